// A static text that is a link: drawn in link colours, underlined while the
// mouse is over it (or always, or never), with a pointing-hand cursor and a
// tooltip with its address. A click opens the address in the web browser.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QUrl;

// Results of opening an address, in the numbering the error texts use: any
// value above 32 is success.
namespace linkresult {
inline constexpr int kOpened = 33;
inline constexpr int kOutOfResources = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kAccessDenied = 5;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kInvalidExe = 11;
inline constexpr int kNoAssociation = 31;
} // namespace linkresult

// The steps a click goes through; tests replace them so nothing is started.
// Each step reports later, on the event loop, and not at all once context is gone.
struct LinkLauncher
{
    using Opened = std::function<void(bool opened)>;
    using Result = std::function<void(int result)>;
    // The desktop's own handler for the address; false when nothing took it.
    std::function<void(const QUrl &address, QObject *context, Opened done)> openWithDesktop;
    // The command line of the desktop's registered web browser (a desktop
    // entry's Exec line, or a program path); empty when there is none.
    std::function<QString()> browserCommand;
    // Starts the program without a shell; a result above 32 when it did its
    // work, else the failure's code.
    std::function<void(const QString &program, const QStringList &arguments, QObject *context, Result done)>
        startProcess;

    static LinkLauncher system();
};

// The program and arguments that open address with a browser command line:
// the line is split into words as QProcess::splitCommand splits it (blanks
// separate, double quotes group, three double quotes make one quote
// character), cut at its first placeholder (%u, %U, %f, %F, %1, ...), and the
// address follows what remains as one more argument.
struct BrowserStart
{
    QString program; // empty when the line names none
    QStringList arguments;
};
BrowserStart browserStartFor(const QString &commandLine, const QString &address);

class CHyperLink : public QLabel
{
    Q_OBJECT
public:
    enum Underline { UnderlineHover = -1, UnderlineNever = 0, UnderlineAlways = 1 };
    static constexpr int kHoverIntervalMs = 100;

    static QColor linkColour() { return QColor(0, 0, 238); }
    static QColor visitedColour() { return QColor(85, 26, 139); }
    static QColor hoverColour() { return QColor(255, 0, 0); }

    // The text is the address too, unless setURL names another.
    explicit CHyperLink(const QString &text, QWidget *parent = nullptr);

    void setURL(const QString &address);
    QString url() const { return m_url; }
    void setUnderline(int mode);
    int underline() const { return m_underline; }
    void setVisited(bool visited);
    bool visited() const { return m_visited; }
    // The pointing hand unless set otherwise.
    void setLinkCursor(const QCursor &cursor);
    void setAdjustToFit(bool adjust);
    // Sizes the control to its text, keeping the edge its alignment names.
    void resizeToFit();

    bool isOverControl() const { return m_overControl; }
    // The colour the text is drawn in now.
    QColor textColour() const;
    bool isHoverTimerActive() const { return m_hoverTimer.isActive(); }

    // Opens the address in the browser: the desktop's handler first, then the
    // registered browser. done gets the result later; above 32 means success.
    static void openAddress(const QString &address, QObject *context, std::function<void(int result)> done);
    // "Unable to open hyperlink:\n\n" and the reason for result.
    static QString errorText(int result);
    // The launcher clicks use; tests replace it.
    static LinkLauncher &launcher();

    // A click: opens the address, then shows it visited once the browser took
    // it, or beeps and explains.
    void followLink();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void checkHover();
    void endHover();
    void applyLook();
    void showOpenResult(int result);

    QString m_url;
    int m_underline = UnderlineHover;
    bool m_visited = false;
    bool m_overControl = false;
    bool m_adjustToFit = true;
    QFont m_standardFont;
    QFont m_underlinedFont;
    QTimer m_hoverTimer;
};

#include "ui/hyper_link.h"

#include "files/program_launch.h"
#include "ui/list_tools_texts.h"
#include "ui/prompter.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <cerrno>

namespace {

struct Reason
{
    int result;
    const char *text;
};
// errorText searches this table by number; a number without an entry gets the general text
// instead.
const Reason kReasons[] = {
    { 0, "The operating system is out\nof memory or resources." },
    { 2, "The specified file was not found." },
    { 3, "The specified path was not found." },
    { 5, "The operating system denied\naccess to the specified file." },
    { 8, "There was not enough memory to complete the operation." },
    { 11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)." },
    { 26, "A sharing violation occurred. " },
    { 27, "The filename association is\nincomplete or invalid." },
    { 28, "The DDE transaction could not\nbe completed because the request timed out." },
    { 29, "The DDE transaction failed." },
    { 30,
        "The DDE transaction could not\nbe completed because other DDE transactions\nwere being "
        "processed." },
    { 31, "There is no application associated\nwith the given filename extension." },
    { 32, "The specified dynamic-link library was not found." },
};

// A desktop entry placeholder ("%u", "%F", ...) or the classic "%1"; "%%" is a percent sign.
bool holdsPlaceholder(const QString &word)
{
    for (qsizetype i = 0; i + 1 < word.size(); ++i) {
        if (word.at(i) != QLatin1Char('%'))
            continue;
        if (word.at(i + 1) == QLatin1Char('%')) {
            // Steps over the second percent sign, so that "%%u" is not taken for the placeholder
            // "%u".
            ++i;
            continue;
        }
        if (word.at(i + 1).isLetterOrNumber())
            return true;
    }
    return false;
}

// The Exec line of the desktop entry the desktop names as its web browser.
QString desktopBrowserExecLine()
{
    QProcess query;
    query.start(QStringLiteral("xdg-settings"),
        { QStringLiteral("get"), QStringLiteral("default-web-browser") });
    // Blocks the caller for up to three seconds. A program that can't be started, crashes or
    // returns an error counts as no browser.
    if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit
        || query.exitCode() != 0)
        return QString();
    const QString entryName = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
    // Only a plain file name is accepted, since it is looked up in the applications directories.
    if (!entryName.endsWith(QLatin1String(".desktop")) || entryName.contains(QLatin1Char('/')))
        return QString();
    // When no such entry exists the located path is empty, and opening it fails just below.
    QFile entry(QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entryName));
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&entry);
    // Other groups, such as those for a launcher's extra actions, can have Exec lines of their
    // own, which must not be picked up.
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return QString();
}

// Tries the desktop's own setting first, then two well-known program names in order. An empty
// result means no browser was found.
QString systemBrowserCommand()
{
    const QString exec = desktopBrowserExecLine();
    if (!exec.isEmpty())
        return exec;
    // Debian's alternatives for the preferred browser.
    for (const char *name : { "x-www-browser", "sensible-browser" }) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        // The quotes keep a path with blanks together when splitCommandLine takes it apart later.
        if (!program.isEmpty())
            return QLatin1Char('"') + program + QLatin1Char('"');
    }
    return QString();
}

// The launch outcome in the numbering of the error texts.
int linkResultOf(const files::LaunchOutcome &outcome)
{
    switch (outcome.status) {
    case files::LaunchStatus::Succeeded:
        return linkresult::kOpened;
    case files::LaunchStatus::Failed:
        return linkresult::kNoAssociation; // the program found nothing to open it with
    case files::LaunchStatus::NotStarted:
        break;
    }
    // Reached only when the program did not start; the code is then read as an errno value.
    switch (outcome.code) {
    case ENOENT:
        return linkresult::kFileNotFound;
    case EACCES:
    case EPERM:
        return linkresult::kAccessDenied;
    case ENOMEM:
        return linkresult::kNotEnoughMemory;
    case ENOEXEC:
        return linkresult::kInvalidExe;
    default:
        // Every other start error is reported as result 0.
        return linkresult::kOutOfResources;
    }
}

void startLinkProcess(
    const QString &program, const QStringList &arguments, QObject *context, LinkLauncher::Result done)
{
    files::launchProgram(program, arguments, QString(), context,
        [done = std::move(done)](const files::LaunchOutcome &outcome) { done(linkResultOf(outcome)); });
}

// Passes on only whether it worked, as any failure here leads to the browser fallback.
void openWithDesktopOpener(const QUrl &address, QObject *context, LinkLauncher::Opened done)
{
    files::launchProgram(QString::fromLatin1(files::kDesktopOpenerProgram), { address.toString() }, QString(),
        context, [done = std::move(done)](const files::LaunchOutcome &outcome) { done(outcome.succeeded()); });
}

} // namespace

LinkLauncher LinkLauncher::system()
{
    // The order must match the order in which LinkLauncher declares its members.
    return LinkLauncher { openWithDesktopOpener, systemBrowserCommand, startLinkProcess };
}

BrowserStart browserStartFor(const QString &commandLine, const QString &address)
{
    QStringList words;
    for (QString word : QProcess::splitCommand(commandLine)) {
        if (holdsPlaceholder(word))
            break; // the placeholder and everything after it are dropped
        words.append(word.replace(QLatin1String("%%"), QLatin1String("%")));
    }
    if (words.isEmpty())
        return {};
    BrowserStart start;
    start.program = words.takeFirst();
    start.arguments = words;
    start.arguments.append(address);
    return start;
}

CHyperLink::CHyperLink(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    // Markup in the text is shown as typed, which also keeps the width measured in resizeToFit
    // true to what is drawn.
    setTextFormat(Qt::PlainText);
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // go unnoticed.
    setMouseTracking(true);
    m_url = text;
    // Both fonts are fixed here. applyLook sets one of them each time, so a font given to the
    // label later lasts only until the next change of look.
    m_standardFont = font();
    m_underlinedFont = m_standardFont;
    m_underlinedFont.setUnderline(true);
    // The background is the dialog's face colour; the text is drawn over it.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);
    setLinkCursor(QCursor(Qt::PointingHandCursor));
    setToolTip(m_url);
    m_hoverTimer.setInterval(kHoverIntervalMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CHyperLink::checkHover);
    applyLook();
    resizeToFit();
}

// The address replaces the text only when there is none, so a link with its own caption keeps it.
void CHyperLink::setURL(const QString &address)
{
    m_url = address;
    if (text().isEmpty())
        setText(address);
    resizeToFit();
    setToolTip(address);
}

void CHyperLink::setUnderline(int mode)
{
    m_underline = mode;
    applyLook();
}

void CHyperLink::setVisited(bool visited)
{
    m_visited = visited;
    applyLook();
}

void CHyperLink::setLinkCursor(const QCursor &cursor)
{
    setCursor(cursor);
}

void CHyperLink::setAdjustToFit(bool adjust)
{
    m_adjustToFit = adjust;
    resizeToFit();
}

// The new size is placed inside the old area by alignment. With left 10, width 100 and a text 60
// wide, left alignment keeps 10, centring gives 30 and right alignment gives 50.
void CHyperLink::resizeToFit()
{
    if (!m_adjustToFit)
        return;
    const QFontMetrics metrics(m_standardFont);
    const QMargins frame = contentsMargins();
    const QSize fitted(
        metrics.horizontalAdvance(text()) + frame.left() + frame.right() + 2 * margin(),
        metrics.height() + frame.top() + frame.bottom() + 2 * margin());
    QRect area = geometry();
    const Qt::Alignment align = alignment();
    int left = area.left();
    if (align & Qt::AlignHCenter)
        left = area.left() + (area.width() - fitted.width()) / 2;
    else if (align & Qt::AlignRight)
        left = area.right() + 1 - fitted.width();
    int top = area.top();
    if (align & Qt::AlignVCenter)
        top = area.top() + (area.height() - fitted.height()) / 2;
    setGeometry(QRect(QPoint(left, top), fitted));
}

// Hovering wins over visited, so a visited link also turns to the hover colour.
QColor CHyperLink::textColour() const
{
    if (m_overControl)
        return hoverColour();
    return m_visited ? visitedColour() : linkColour();
}

// Works out font and colour afresh from the current state, so callers change their field first and
// then call this.
void CHyperLink::applyLook()
{
    const bool underlined
        = m_underline == UnderlineAlways || (m_underline == UnderlineHover && m_overControl);
    setFont(underlined ? m_underlinedFont : m_standardFont);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, textColour());
    setPalette(colours);
    update();
}

void CHyperLink::mouseMoveEvent(QMouseEvent *event)
{
    QLabel::mouseMoveEvent(event);
    // Only the first move over the link changes the look and starts the timer; later ones have
    // nothing to do.
    if (m_overControl)
        return;
    m_overControl = true;
    applyLook();
    m_hoverTimer.start();
}

// Runs every kHoverIntervalMs while hovering and ends the hover even if no leave event arrives.
void CHyperLink::checkHover()
{
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        endHover();
}

void CHyperLink::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    endHover();
}

void CHyperLink::endHover()
{
    // Both the timer and leaveEvent can get here for the same exit; the second call does nothing.
    if (!m_overControl)
        return;
    m_overControl = false;
    m_hoverTimer.stop();
    applyLook();
}

void CHyperLink::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Letting go outside the label does not follow the link, so a press can still be called off by
    // dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        followLink();
}

// The hover look is dropped before opening, and the outcome comes back through showOpenResult.
// Passing this as the context keeps that callback from running once the label is gone.
void CHyperLink::followLink()
{
    m_overControl = false;
    m_hoverTimer.stop();
    applyLook();
    openAddress(m_url, this, [this](int result) { showOpenResult(result); });
}

void CHyperLink::showOpenResult(int result)
{
    if (result > 32) {
        setVisited(true);
        return;
    }
    Prompter::current().beep();
    Prompter::current().message(window(), errorText(result), PromptIcon::Warning);
}

LinkLauncher &CHyperLink::launcher()
{
    // Created on first use and returned by reference, so assigning to it changes what later clicks
    // do.
    static LinkLauncher installed = LinkLauncher::system();
    return installed;
}

void CHyperLink::openAddress(const QString &address, QObject *context, std::function<void(int result)> done)
{
    const LinkLauncher &steps = launcher();
    // The registered browser, when the desktop's handler did not take the address.
    auto fallBack = [address, context, done, steps] {
        const QString command = steps.browserCommand ? steps.browserCommand() : QString();
        const BrowserStart start = browserStartFor(command, address);
        // No command, a command without a program and a missing start step all end as "no
        // association".
        if (start.program.isEmpty() || !steps.startProcess) {
            done(linkresult::kNoAssociation);
            return;
        }
        steps.startProcess(start.program, start.arguments, context, done);
    };
    // A launcher without a desktop step goes straight to the browser.
    if (!steps.openWithDesktop) {
        fallBack();
        return;
    }
    steps.openWithDesktop(QUrl(address), context, [done, fallBack](bool opened) {
        if (opened)
            done(linkresult::kOpened);
        else
            fallBack();
    });
}

QString CHyperLink::errorText(int result)
{
    // Begins with the general text, its "%d" replaced by the number, and swaps it for a known
    // reason. Result 5 gets the access denied text, while 1 keeps the general one.
    QString reason = QString::fromUtf8(listtexts::kUnknownLinkError)
                         .replace(QLatin1String("%d"), QString::number(result));
    for (const Reason &known : kReasons) {
        if (known.result == result)
            reason = QString::fromUtf8(known.text);
    }
    return QString::fromUtf8(listtexts::kUnableToOpenLink) + reason;
}

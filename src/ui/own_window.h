// A window of its own beside the main one (statistics, conversations, a
// stream): modeless, Escape closes it, and its size and place are kept in
// a settings section and laid out again on the parent's screen.
#pragma once

#include <QSize>
#include <QWidget>

class OwnWindow : public QWidget
{
    Q_OBJECT
public:
    OwnWindow(QWidget *parent, const char *layoutSection, QSize firstSize);

protected:
    // Lays the window out as its section remembers; call once its contents are in.
    void restoreLayout();
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    const char *m_layoutSection;
    QSize m_firstSize;
};

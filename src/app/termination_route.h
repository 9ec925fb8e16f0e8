// SIGINT, SIGTERM and SIGHUP end the program as Escape does, also while a
// modal box, a file dialog or a menu is open: those are closed first (and any
// that a handler opens on the way out), so the exit processing still stops
// the capture and deletes the working files.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QDialog;
class QSocketNotifier;

class TerminationRoute : public QObject
{
public:
    TerminationRoute();
    ~TerminationRoute() override;

    // The main dialog, once it exists; a request before then is remembered.
    void setMainDialog(QDialog *dialog);
    // True once a signal asked the program to end.
    bool requested() const { return m_requested; }

private:
    void onSignal();
    void closeSecondaryWindows();

    QSocketNotifier *m_notifier = nullptr;
    QPointer<QDialog> m_mainDialog;
    QTimer m_sweep; // closes what handlers open while the stack unwinds
    bool m_requested = false;
};

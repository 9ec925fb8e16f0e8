/*
 * Turns a termination signal into ordinary window closing. The handler only writes a byte to a
 * pipe; a socket notifier then runs onSignal from the event loop, where Qt calls are allowed. That
 * closes popups, then modal windows, then the main dialog, and a timer repeats the sweep while
 * nested event loops unwind.
 */
#include "app/termination_route.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = { -1, -1 };
constexpr int kSweepMs = 50;
constexpr int kSignals[] = { SIGINT, SIGTERM, SIGHUP };

void onTerminationSignal(int)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &byte, 1);
    errno = saved;
}
} // namespace

TerminationRoute::TerminationRoute()
{
    m_sweep.setInterval(kSweepMs);
    connect(&m_sweep, &QTimer::timeout, this, &TerminationRoute::closeSecondaryWindows);
    // With both ends non-blocking, a full pipe cannot hang the handler, and the read loop in
    // onSignal ends once the pipe is empty. If this fails, the signals keep their previous action.
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationRoute::onSignal);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

TerminationRoute::~TerminationRoute()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

void TerminationRoute::setMainDialog(QDialog *dialog)
{
    m_mainDialog = dialog;
    // CTidewellApp::run calls this before show(), so the main dialog is not rejected here; run
    // tests requested() again and skips showing it.
    if (m_requested)
        closeSecondaryWindows();
}

void TerminationRoute::onSignal()
{
    char buffer[16];
    while (read(g_signalPipe[0], buffer, sizeof buffer) > 0) { }
    m_requested = true;
    closeSecondaryWindows();
    m_sweep.start();
}

void TerminationRoute::closeSecondaryWindows()
{
    while (QWidget *popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            break;
    }
    // Innermost first; each one's event loop returns once control gets back to it.
    for (int guard = 0; guard < 32; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_mainDialog)
            break;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else if (!modal->close())
            break;
        if (QApplication::activeModalWidget() == modal)
            break; // it refused; the sweep tries again
    }
    if (m_mainDialog && m_mainDialog->isVisible())
        m_mainDialog->reject();
}

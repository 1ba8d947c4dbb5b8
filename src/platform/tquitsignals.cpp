/*
 * Turns SIGTERM, SIGHUP and SIGINT into a quit of the Qt event loop through a self-pipe. The
 * handler writes one byte, and a socket notifier on the read end drains it and calls
 * QCoreApplication::quit. The pipe ends sit in a namespace-scope array shared by the handler, the
 * notifier and the destructor.
 */
#include "tquitsignals.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Only async-signal-safe work here: the event loop reads the byte.
void Notify(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}
}  // namespace

TQuitSignals::TQuitSignals(QObject *parent) : QObject(parent)
{
    // Non-blocking ends keep the handler's write and the drain loop from stalling; if the pipe
    // fails, no handler is installed and the destructor does nothing.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [] {
        char bytes[16];
        // Several signals can leave several bytes; reading until empty keeps the notifier from
        // firing again for them.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = Notify;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

TQuitSignals::~TQuitSignals()
{
    if (!m_notifier)
        return;
    // The default handlers return before the pipe closes, so a late signal never writes to a
    // closed descriptor.
    for (const int signal : kSignals)
        std::signal(signal, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

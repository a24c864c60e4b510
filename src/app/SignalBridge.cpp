/*
 * Routes SIGTERM and SIGINT into the Qt event loop through a socket pair. The signal handler
 * writes one byte into the first end, and a QSocketNotifier watching the second end calls the
 * stored callback from the loop. The descriptor pair is file-level and shared by every instance.
 */
#include "app/SignalBridge.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace cloakly {

namespace {

int g_signalFds[2] = {-1, -1};

void onUnixSignal(int)
{
    const char byte = 1;
    // write() may be called from a signal handler; its result is deliberately ignored.
    [[maybe_unused]] const ssize_t n = ::write(g_signalFds[0], &byte, 1);
}

} // namespace

SignalBridge::SignalBridge(std::function<void()> onSignal, QObject* parent)
    : QObject(parent)
    , m_onSignal(std::move(onSignal))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_signalFds[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // One read drains up to 16 bytes, so several signals arriving close together may produce a
        // single callback.
        [[maybe_unused]] const ssize_t n = ::read(g_signalFds[1], buffer, sizeof buffer);
        if (m_onSignal)
            m_onSignal();
    });
    struct sigaction action {};
    action.sa_handler = onUnixSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Default handlers are restored before the notifier and sockets go away, so a late signal never
// writes to a closed descriptor.
SignalBridge::~SignalBridge()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    m_notifier.reset();
    for (int& fd : g_signalFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace cloakly

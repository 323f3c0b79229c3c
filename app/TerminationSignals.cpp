/*
 * Carries a termination signal from its handler into the event loop. The handler records the
 * signal and writes a byte to a socket pair; the notifier then runs onSignal, which closes the
 * windows and ends the loop. The state is at file scope because a signal handler is given no
 * object.
 */
#include "app/TerminationSignals.h"

#include "ui/MenuBar1.h"

#include "serial/ExitGuard.h"
#include "ui/MenuBar1.h"

#include <QApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int wakeFds[2] = {-1, -1};
std::atomic<int> pending{0};

void onTerminate(int sig)
{
    int none = 0;
    // Succeeds only while pending is 0, so SIGINT followed by SIGTERM also counts as asking twice.
    if (!pending.compare_exchange_strong(none, sig)) {
        // Asked twice: the normal path is not getting there; go now, release first.
        ExitGuard::sendArmedFromSignal();
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        // The signal stays blocked while its handler runs, so the raised one acts on return.
        return;
    }
    const char byte = char(sig);
    (void)!::write(wakeFds[1], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0)
        return;
    m_notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::onSignal);
    struct sigaction sa
    {
    };
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::signal(sig, SIG_DFL);
}

int TerminationSignals::received() const
{
    return pending.load();
}

void TerminationSignals::onSignal()
{
    char byte = 0;
    (void)!::read(wakeFds[0], &byte, 1);
    m_notifier->setEnabled(false);
    // A further robot's window asks nobody on the way out.
    MenuBar1::closeEveryWindow();
    // SIGTERM, 15, gives 143.
    QCoreApplication::exit(128 + received());
}

void TerminationSignals::reraise() const
{
    const int sig = received();
    if (sig == 0)
        return;
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

/*
 * Keeps the guardian process under watch from the event loop through two socket notifiers on its
 * channel. The read notifier reports the guardian's end and leads through onReadable() to
 * restartNow(), which starts a new one and has watch() build new notifiers. The write notifier
 * sleeps until the unsent hook wakes it through wantRoom(), and onWritable() puts it back to sleep
 * once nothing is left to send.
 */
#include "serial/GuardianWatch.h"

#include "serial/Guardian.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>

namespace {

// The first instance, which owns the unsent hook; the hook reaches it through this pointer because
// its lambda captures nothing.
GuardianWatch *theWatch = nullptr;

} // namespace

GuardianWatch::GuardianWatch(QObject *parent)
    : QObject(parent)
{
    if (!theWatch) {
        theWatch = this;
        Guardian::setUnsentHook([] {
            if (theWatch)
                theWatch->wantRoom();
        });
    }
    watch();
}

GuardianWatch::~GuardianWatch()
{
    if (theWatch == this) {
        Guardian::setUnsentHook(nullptr);
        theWatch = nullptr;
    }
}

bool GuardianWatch::isRunning() const
{
    return Guardian::isRunning();
}

int GuardianWatch::restarts() const
{
    return Guardian::restarts();
}

void GuardianWatch::watch()
{
    // A notifier is tied to one descriptor, so a new channel needs new ones. Both pointers are
    // null when there is no channel, which is why onWritable() and wantRoom() test m_write.
    delete m_read;
    delete m_write;
    m_read = nullptr;
    m_write = nullptr;
    const int channel = Guardian::channel();
    if (channel < 0)
        return;
    // The guardian's end closing (its death) makes the channel readable.
    m_read = new QSocketNotifier(qintptr(channel), QSocketNotifier::Read, this);
    connect(m_read, &QSocketNotifier::activated, this, &GuardianWatch::onReadable);
    m_write = new QSocketNotifier(qintptr(channel), QSocketNotifier::Write, this);
    // A socket with room is writable all the time, so an enabled write notifier with nothing to
    // send would keep the event loop spinning.
    m_write->setEnabled(Guardian::hasUnsent());
    connect(m_write, &QSocketNotifier::activated, this, &GuardianWatch::onWritable);
}

void GuardianWatch::onReadable()
{
    if (Guardian::isAlive())
        return;
    // One that dies as soon as it starts is not started again in a loop: once a second at most.
    if (m_lastStart.isValid() && m_lastStart.elapsed() < 1000) {
        // A closed channel stays readable; left enabled, the notifier would fire without pause
        // until the timer does.
        m_read->setEnabled(false);
        // Waits out the rest of the second: a guardian that ended 400 ms after its start is
        // replaced 600 ms later.
        QTimer::singleShot(1000 - int(m_lastStart.elapsed()), this, &GuardianWatch::restartNow);
        return;
    }
    restartNow();
}

void GuardianWatch::restartNow()
{
    // Taken before the attempt, so that a start that fails counts towards the once-a-second limit
    // too.
    m_lastStart.start();
    const bool started = Guardian::restart();
    if (started)
        std::fprintf(stderr, "quorvel: the guardian process ended; a new one (%d) guards every line again\n",
                     Guardian::pid());
    else
        std::fprintf(stderr,
                     "quorvel: the guardian process ended and could not be started again; a killed "
                     "Quorvel would leave a held button held\n");
    watch();
    emit restarted(started);
}

void GuardianWatch::onWritable()
{
    Guardian::sendUnsent();
    // If the channel filled up again, something is still unsent and the notifier stays on for the
    // next round.
    if (m_write && !Guardian::hasUnsent())
        m_write->setEnabled(false);
}

void GuardianWatch::wantRoom()
{
    if (m_write)
        m_write->setEnabled(true);
}

/*
 * Rings once at a given time on a clock that start() sets to zero. The constructor settles on one
 * of two ways for the object's whole life, and m_fd >= 0 tells the methods which: a descriptor
 * watched by a notifier, or a QTimer. start() must come before armAt(), whose times count from it.
 * Both ways end in ring(), which emits fired().
 */
#include "motion/StepTimer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

StepTimer::StepTimer(QObject *parent)
    : QObject(parent)
{
    if (openPreciseAlarm()) {
        m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
        m_notifier->setEnabled(false);
        connect(m_notifier, &QSocketNotifier::activated, this, &StepTimer::ring);
        return;
    }
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &StepTimer::ring);
}

StepTimer::~StepTimer()
{
    if (m_fd >= 0) {
        // The notifier goes first: it must not watch a closed descriptor.
        delete m_notifier;
        closePreciseAlarm();
    }
}

void StepTimer::start()
{
    cancel();
    if (m_fd >= 0)
        m_startNs = preciseNowNs();
    m_clock.start();
}

qint64 StepTimer::nowNs() const
{
    return m_fd >= 0 ? preciseNowNs() - m_startNs : m_clock.nsecsElapsed();
}

void StepTimer::armAt(qint64 atNs)
{
    if (m_fd >= 0) {
        // Zero would disarm: a time already past is 1 ns after the clock's start.
        armPreciseAt(std::max<qint64>(m_startNs + atNs, 1));
        m_notifier->setEnabled(true);
        return;
    }
    // Rounded up: a step never goes out early.
    const qint64 remaining = atNs - nowNs();
    // 1.2 ms left becomes 2 ms; a time already past becomes 0, and a day is the most.
    m_timer->start(int(std::clamp<qint64>((remaining + 999'999) / 1'000'000, 0, 24 * 3600 * 1000)));
}

void StepTimer::cancel()
{
    if (m_fd >= 0) {
        cancelPrecise();
        m_notifier->setEnabled(false);
        return;
    }
    m_timer->stop();
}

void StepTimer::ring()
{
    if (m_fd >= 0) {
        // The notifier stays enabled here, since a newer alarm may still be due.
        if (!takePreciseRing())
            return; // disarmed or re-armed since it became readable
        m_notifier->setEnabled(false);
    }
    emit fired();
}

#include "motion/StepTimer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace
#endif

StepTimer::StepTimer(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_LINUX
    m_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
        m_notifier->setEnabled(false);
        connect(m_notifier, &QSocketNotifier::activated, this, &StepTimer::ring);
        return;
    }
#endif
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &StepTimer::ring);
}

StepTimer::~StepTimer()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        delete m_notifier;
        ::close(m_fd);
    }
#endif
}

void StepTimer::start()
{
    cancel();
#ifdef Q_OS_LINUX
    m_startNs = monotonicNs();
#endif
    m_clock.start();
}

qint64 StepTimer::nowNs() const
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        return monotonicNs() - m_startNs;
#endif
    return m_clock.nsecsElapsed();
}

void StepTimer::armAt(qint64 atNs)
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        // Zero would disarm: a time already past is 1 ns after the clock's start.
        const qint64 at = std::max<qint64>(m_startNs + atNs, 1);
        itimerspec when{};
        when.it_value.tv_sec = time_t(at / 1'000'000'000);
        when.it_value.tv_nsec = long(at % 1'000'000'000);
        timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &when, nullptr);
        m_notifier->setEnabled(true);
        return;
    }
#endif
    // Rounded up: a step never goes out early.
    const qint64 remaining = atNs - nowNs();
    m_timer->start(int(std::clamp<qint64>((remaining + 999'999) / 1'000'000, 0, 24 * 3600 * 1000)));
}

void StepTimer::cancel()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        const itimerspec off{};
        timerfd_settime(m_fd, 0, &off, nullptr);
        m_notifier->setEnabled(false);
        return;
    }
#endif
    m_timer->stop();
}

void StepTimer::ring()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        quint64 expirations = 0;
        if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations)
            return; // disarmed or re-armed since it became readable
        m_notifier->setEnabled(false);
    }
#endif
    emit fired();
}

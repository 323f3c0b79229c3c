/*
 * Makes the precise alarm from a timerfd on CLOCK_MONOTONIC, the clock preciseNowNs() reads too,
 * so a time computed from one can be set on the other.
 */
#include "motion/StepTimer.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

bool StepTimer::openPreciseAlarm()
{
    m_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    return m_fd >= 0;
}

void StepTimer::closePreciseAlarm()
{
    ::close(m_fd);
    m_fd = -1;
}

qint64 StepTimer::preciseNowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void StepTimer::armPreciseAt(qint64 absoluteNs)
{
    // it_interval stays zero, so the alarm rings once. 2,500,000,000 ns becomes 2 s and
    // 500,000,000 ns.
    itimerspec when{};
    when.it_value.tv_sec = time_t(absoluteNs / 1'000'000'000);
    when.it_value.tv_nsec = long(absoluteNs % 1'000'000'000);
    timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &when, nullptr);
}

void StepTimer::cancelPrecise()
{
    const itimerspec off{};
    timerfd_settime(m_fd, 0, &off, nullptr);
}

bool StepTimer::takePreciseRing()
{
    // The descriptor does not block: with no expiry waiting, read() fails and this returns false.
    quint64 expirations = 0;
    return ::read(m_fd, &expirations, sizeof expirations) == sizeof expirations;
}

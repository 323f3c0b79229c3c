#include "motion/MotionSchedule.h"

#include <cmath>

MotionSchedule::MotionSchedule(const Motion &motion, double speed, int loops)
    : m_lengthMs(motion.lengthMs())
    , m_speed(speed)
    , m_passes(m_lengthMs == 0 ? 1 : loops)
{
    for (const MotionEvent &e : motion.events)
        m_stepMs.push_back(e.ms);
}

qint64 MotionSchedule::atNs(double motionMs) const
{
    return std::llround(motionMs * 1e6 / m_speed);
}

qint64 MotionSchedule::dueNs(qint64 pass, int step) const
{
    return atNs(double(pass) * double(m_lengthMs) + double(m_stepMs.at(size_t(step))));
}

qint64 MotionSchedule::passStartNs(qint64 pass) const
{
    return atNs(double(pass) * double(m_lengthMs));
}

qint64 MotionSchedule::motionMsAt(qint64 elapsedNs) const
{
    const qint64 ms = std::llround(double(elapsedNs) * m_speed / 1e6);
    if (m_lengthMs == 0)
        return 0;
    if (m_passes != Forever && ms >= m_passes * m_lengthMs)
        return m_lengthMs;
    return ms % m_lengthMs;
}

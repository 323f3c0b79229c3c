#include "motion/MotionSchedule.h"

#include <cmath>

MotionSchedule::MotionSchedule(const Motion &motion, double speed, int loops)
    : m_lengthMs(motion.lengthMs())
    , m_speed(speed)
    , m_passes(m_lengthMs == 0 ? 1 : loops)
    , m_steps(merged(motion.events))
{
}

std::vector<MotionEvent> MotionSchedule::merged(const std::vector<MotionEvent> &events)
{
    std::vector<MotionEvent> out;
    int held = MotionEvent::Release;
    bool stopped = false; // a NEUTRAL reached the robot after `held` was pressed
    for (size_t i = 0; i < events.size();) {
        const qint64 ms = events[i].ms;
        const int heldBefore = held;
        const bool stoppedBefore = stopped;
        bool neutralLast = false;
        for (; i < events.size() && events[i].ms == ms; ++i) {
            const int what = events[i].what;
            if (what == MotionEvent::Neutral) {
                neutralLast = true;
                stopped = held >= 0;
            } else if (what != held) {
                // The hold takes a button already held as nothing new, as it does a release with nothing held.
                held = what;
                stopped = false;
                neutralLast = false;
            }
        }
        if (held != heldBefore) {
            out.push_back({ms, held});
        } else if (stoppedBefore && !stopped) {
            // Pressed again after a NEUTRAL: the hold sends a held button only once, so release it first.
            out.push_back({ms, MotionEvent::Release});
            out.push_back({ms, held});
        }
        if (neutralLast)
            out.push_back({ms, MotionEvent::Neutral});
    }
    return out;
}

qint64 MotionSchedule::atNs(double motionMs) const
{
    return std::llround(motionMs * 1e6 / m_speed);
}

qint64 MotionSchedule::dueNs(qint64 pass, int step) const
{
    return atNs(double(pass) * double(m_lengthMs) + double(m_steps.at(size_t(step)).ms));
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

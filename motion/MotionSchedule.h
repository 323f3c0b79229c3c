#pragma once

#include "motion/Motion.h"

// When each step of a motion is due, counted from the start of the play, never
// from the step before: a long loop keeps its time however late one step went out.
class MotionSchedule
{
public:
    static constexpr int Forever = 0;

    MotionSchedule() = default;
    // speed > 0; loops is the number of passes, or Forever.
    MotionSchedule(const Motion &motion, double speed, int loops);

    // 0 for Forever. A motion that takes no time plays once: looping it would only flood the line.
    qint64 passes() const { return m_passes; }
    // Nanoseconds from the start at which the step is due.
    qint64 dueNs(qint64 pass, int step) const;
    // The start of a pass, which is also when the one before ends.
    qint64 passStartNs(qint64 pass) const;
    // The motion's own milliseconds at elapsedNs into the play, within its pass.
    qint64 motionMsAt(qint64 elapsedNs) const;

private:
    qint64 atNs(double motionMs) const;

    std::vector<qint64> m_stepMs;
    qint64 m_lengthMs = 0;
    double m_speed = 1.0;
    qint64 m_passes = 1;
};

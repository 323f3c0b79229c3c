#pragma once

#include "motion/Motion.h"

// When each step of a motion is due, counted from the start of the play, never
// from the step before: a long loop keeps its time however late one step went out.
// Steps written for the same millisecond are one step here: only where they leave
// the robot is sent, so that thousands of them cost the line no more than one.
class MotionSchedule
{
public:
    static constexpr int Forever = 0;

    MotionSchedule() = default;
    // speed > 0; loops is the number of passes, or Forever.
    MotionSchedule(const Motion &motion, double speed, int loops);

    // The steps as they reach the hold, from a pass's start (nothing held): of the
    // steps at one millisecond, the held button they end in (or the release), and a
    // NEUTRAL when one came after it. A step that changes nothing is left out.
    static std::vector<MotionEvent> merged(const std::vector<MotionEvent> &events);

    int stepCount() const { return int(m_steps.size()); }
    const MotionEvent &step(int index) const { return m_steps.at(size_t(index)); }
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

    qint64 m_lengthMs = 0;
    double m_speed = 1.0;
    qint64 m_passes = 1;
    std::vector<MotionEvent> m_steps;
};

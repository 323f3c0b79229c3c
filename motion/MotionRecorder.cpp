#include "motion/MotionRecorder.h"

#include "motion/MotionFile.h"
#include "pad/PadHold.h"

#include <utility>

MotionRecorder::MotionRecorder(PadHold &hold, QObject *parent)
    : QObject(parent)
    , m_hold(hold)
{
    connect(&hold, &PadHold::heldChanged, this, &MotionRecorder::heldChanged);
    connect(&hold, &PadHold::neutralSent, this, &MotionRecorder::neutralSent);
}

void MotionRecorder::start()
{
    m_motion = {};
    m_clock.invalidate();
    // A button already held when the recording starts is where the motion starts.
    m_held = m_hold.heldButton();
    if (m_held >= 0)
        add(m_held);
    else
        m_held = MotionEvent::Release;
    m_recording = true;
    emit recordingChanged(true);
}

Motion MotionRecorder::stop()
{
    if (!m_recording)
        return {};
    if (m_held >= 0)
        add(MotionEvent::Release);
    m_recording = false;
    emit recordingChanged(false);
    return std::exchange(m_motion, {});
}

void MotionRecorder::heldChanged(int button)
{
    const int what = button >= 0 ? button : MotionEvent::Release;
    // Two sources pressing the same button give the robot nothing new to do.
    if (!m_recording || what == m_held)
        return;
    m_held = what;
    add(what);
}

void MotionRecorder::neutralSent()
{
    if (!m_recording)
        return;
    add(MotionEvent::Neutral);
    // NEUTRAL ended the hold: the release that follows is its own, not another step.
    m_held = MotionEvent::Release;
}

void MotionRecorder::add(int what)
{
    if (!m_clock.isValid())
        m_clock.start();
    // Steps at one millisecond play back as one: each change the robot got keeps a
    // millisecond of its own, so that a quick click plays back as a click.
    qint64 ms = m_clock.elapsed();
    if (!m_motion.events.empty())
        ms = qMax(ms, m_motion.events.back().ms + 1);
    m_motion.events.push_back({qMin(ms, MotionFile::MaxMs), what});
}

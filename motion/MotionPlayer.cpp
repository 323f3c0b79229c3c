/*
 * Carries one robot's part of a play, handing the steps it gets from an ensemble to the hold. A
 * motion for one robot also runs through an ensemble, the player's own m_alone, so no timing is
 * kept here. join() begins the part, sendStep() and stepDone() serve each step, and finish() is
 * where it ends, whatever the cause.
 */
#include "motion/MotionPlayer.h"

#include "motion/MotionEnsemble.h"

#include <utility>

MotionPlayer::MotionPlayer(PadHold &hold, QObject *parent)
    : QObject(parent)
    , m_hold(hold)
    , m_alone(new MotionEnsemble(this))
{
}

MotionPlayer::~MotionPlayer()
{
    // Only its own part: a play on several robots goes on without this one.
    finish(End::Stopped);
}

UserText MotionPlayer::play(const QString &name, const Motion &motion, RobotModel robot, Options options)
{
    return m_alone->play(name, motion, {{this, robot}}, options);
}

void MotionPlayer::stop()
{
    if (m_playing && m_ensemble)
        m_ensemble->stop();
}

qint64 MotionPlayer::positionMs() const
{
    return m_playing && m_ensemble ? m_ensemble->positionMs() : -1;
}

qint64 MotionPlayer::pass() const
{
    return m_playing && m_ensemble ? m_ensemble->pass() : 0;
}

MotionEnsemble *MotionPlayer::ensemble() const
{
    return m_playing && m_ensemble != m_alone ? m_ensemble : nullptr;
}

void MotionPlayer::join(MotionEnsemble *ensemble, const QString &name, RobotModel robot)
{
    // Runs before the fields below change, since ended() must carry the old name. The callback is
    // set only after the hold has ended, so that ending cannot interrupt the new play.
    finish(End::Stopped);
    // The motion drives alone: whatever was held before is released first.
    m_hold.end();
    m_ensemble = ensemble;
    m_name = name;
    m_robot = robot;
    m_playing = true;
    m_hold.setYielding(Source, [this] { finish(End::Interrupted); });
}

bool MotionPlayer::sendStep(const MotionEvent &step)
{
    // Release and neutral report success below, so this check is what reveals a closed line for
    // them.
    if (!m_hold.canSend())
        return false;
    if (step.what == MotionEvent::Release)
        m_hold.endSource(Source);
    else if (step.what == MotionEvent::Neutral)
        m_hold.neutral(m_robot, Source);
    else
        return m_hold.down(step.what, Source, m_robot);
    return true;
}

void MotionPlayer::stepDone(qint64 dueNs, qint64 takenNs, qint64 sentNs, bool sent)
{
    emit stepSent(dueNs, takenNs, sentNs);
    if (!sent)
        finish(End::LineClosed);
}

void MotionPlayer::endPass()
{
    m_hold.endSource(Source);
}

void MotionPlayer::finish(End how)
{
    if (!m_playing)
        return;
    // Cleared first, so a call back into finish() from the steps below returns at once and ended()
    // is sent once.
    m_playing = false;
    if (how != End::Interrupted)
        m_hold.clearYielding();
    m_hold.endSource(Source);
    // The ensemble hears first: whatever listens to the end may start a new play.
    if (MotionEnsemble *from = std::exchange(m_ensemble, nullptr))
        from->partEnded(this);
    emit ended(m_name, how);
}

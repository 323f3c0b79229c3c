#include "motion/MotionPlayer.h"

MotionPlayer::MotionPlayer(PadHold &hold, QObject *parent)
    : QObject(parent)
    , m_hold(hold)
{
    connect(&m_timer, &StepTimer::fired, this, &MotionPlayer::tick);
}

MotionPlayer::~MotionPlayer()
{
    stop();
}

QString MotionPlayer::play(const QString &name, const Motion &motion, Robot robot, Options options)
{
    if (options.loops != Forever && (options.loops < 1 || options.loops > MaxLoops))
        return QStringLiteral("the loop count must be 1 to %1, or forever").arg(MaxLoops);
    if (!(options.speed >= MinSpeed && options.speed <= MaxSpeed))
        return QStringLiteral("the speed must be 0.25x to 4x");
    if (!m_hold.canSend())
        return QStringLiteral("not connected to a robot");
    stop();
    // The motion drives alone: whatever was held before is released first.
    m_hold.end();
    m_name = name;
    m_robot = robot;
    m_schedule = MotionSchedule(motion, options.speed, options.loops);
    m_pass = 0;
    m_step = 0;
    m_playing = true;
    m_hold.setYielding(Source, [this] { finish(End::Interrupted); });
    m_timer.start();
    emit started(name);
    tick();
    return {};
}

void MotionPlayer::stop()
{
    finish(End::Stopped);
}

qint64 MotionPlayer::positionMs() const
{
    return m_playing ? m_schedule.motionMsAt(m_timer.nowNs()) : -1;
}

void MotionPlayer::tick()
{
    const qint64 now = m_timer.nowNs();
    int budget = MaxStepsAtOnce;
    while (m_playing) {
        if (m_step == m_schedule.stepCount()) {
            // A motion never leaves the robot walking: each pass ends released.
            m_hold.endSource(Source);
            ++m_pass;
            const qint64 passes = m_schedule.passes();
            // Behind by whole passes (the process was stopped): skip them, do not replay them.
            while ((passes == Forever || m_pass + 1 < passes) && m_schedule.passStartNs(m_pass + 1) <= now)
                ++m_pass;
            if (passes != Forever && m_pass >= passes) {
                finish(End::Finished);
                return;
            }
            m_step = 0;
            continue;
        }
        const qint64 due = m_schedule.dueNs(m_pass, m_step);
        // Late steps (the process was stopped) go out in turns, each after whatever
        // else waits, so that a Stop, a click or a client is never kept waiting.
        if (due > now || budget-- == 0) {
            m_timer.armAt(due);
            return;
        }
        const MotionEvent &step = m_schedule.step(m_step++);
        const qint64 taken = m_timer.nowNs();
        const bool sent = send(step);
        emit stepSent(due, taken, m_timer.nowNs());
        if (!sent) {
            finish(End::LineClosed);
            return;
        }
    }
}

bool MotionPlayer::send(const MotionEvent &step)
{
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

void MotionPlayer::finish(End how)
{
    if (!m_playing)
        return;
    m_playing = false;
    m_timer.cancel();
    if (how != End::Interrupted)
        m_hold.clearYielding();
    m_hold.endSource(Source);
    emit ended(m_name, how);
}

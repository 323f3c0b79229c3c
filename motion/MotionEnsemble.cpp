/*
 * Plays one motion on several robots from a single timer. play joins the players and starts the
 * clock; tick then sends every step that is due, arms the timer for the next one, and at the end
 * of a pass starts another or finishes. Calls into players, and the signals they cause, can stop
 * the play or remove parts, so the loops run over copies of m_parts and look at m_playing after
 * such calls.
 */
#include "motion/MotionEnsemble.h"

#include <algorithm>
#include <utility>

MotionEnsemble::MotionEnsemble(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &StepTimer::fired, this, &MotionEnsemble::tick);
}

MotionEnsemble::~MotionEnsemble()
{
    finish(MotionPlayer::End::Stopped);
}

UserText MotionEnsemble::optionsProblem(MotionPlayer::Options options)
{
    if (options.loops != MotionPlayer::Forever && (options.loops < 1 || options.loops > MotionPlayer::MaxLoops))
        return UserText::translate("MotionEnsemble", "the loop count must be 1 to %1, or forever")
            .arg(QString::number(MotionPlayer::MaxLoops));
    // Written as a negated range so that a speed that is not a number is refused too: it fails
    // both comparisons.
    if (!(options.speed >= MotionPlayer::MinSpeed && options.speed <= MotionPlayer::MaxSpeed))
        return UserText::translate("MotionEnsemble", "the speed must be 0.25x to 4x");
    return {};
}

UserText MotionEnsemble::play(const QString &name, const Motion &motion, const std::vector<Part> &parts,
                              MotionPlayer::Options options)
{
    if (const UserText problem = optionsProblem(options); !problem.isEmpty())
        return problem;
    // Both checks come before finish, so a refused call leaves the motion that is playing alone.
    if (parts.empty() || std::any_of(parts.begin(), parts.end(), [](const Part &p) { return !p.player->canPlay(); }))
        return UserText::translate("MotionEnsemble", "not connected to a robot");
    finish(MotionPlayer::End::Stopped);
    m_name = name;
    m_schedule = MotionSchedule(motion, options.speed, options.loops);
    m_pass = 0;
    m_step = 0;
    m_parts.clear();
    for (const Part &part : parts) {
        // m_playing is still false while the players join, so a partEnded that reaches this object
        // meanwhile does nothing.
        part.player->join(this, name, part.robot);
        m_parts.emplace_back(part.player);
    }
    m_playing = true;
    m_timer.start();
    for (const Part &part : parts)
        emit part.player->started(name);
    // The steps due at the start go out now, without waiting for the timer. If a listener to
    // started has stopped the play, tick's loop does not run.
    tick();
    return {};
}

void MotionEnsemble::stop()
{
    finish(MotionPlayer::End::Stopped);
}

qint64 MotionEnsemble::positionMs() const
{
    return m_playing ? m_schedule.motionMsAt(m_timer.nowNs()) : -1;
}

void MotionEnsemble::partEnded(MotionPlayer *player)
{
    if (!m_playing)
        return;
    m_parts.erase(std::remove(m_parts.begin(), m_parts.end(), player), m_parts.end());
    // Players that were destroyed left null pointers behind and do not count, so the play ends
    // once no living part is left.
    if (std::none_of(m_parts.begin(), m_parts.end(), [](const QPointer<MotionPlayer> &p) { return bool(p); }))
        endPlay();
}

void MotionEnsemble::tick()
{
    const qint64 now = m_timer.nowNs();
    int budget = MotionPlayer::MaxStepsAtOnce;
    while (m_playing) {
        if (m_step == m_schedule.stepCount()) {
            // A motion never leaves a robot walking: each pass ends released.
            for (const QPointer<MotionPlayer> &part : std::vector(m_parts)) {
                if (part)
                    part->endPass();
            }
            if (!m_playing)
                return;
            // Example with 5 passes: pass 0 has ended and the clock is already within pass 3, so
            // m_pass goes from 1 to 3 and passes 1 and 2 are left out. The last pass is not
            // skipped, however late it is.
            ++m_pass;
            const qint64 passes = m_schedule.passes();
            // Behind by whole passes (the process was stopped): skip them, do not replay them.
            while ((passes == MotionPlayer::Forever || m_pass + 1 < passes)
                   && m_schedule.passStartNs(m_pass + 1) <= now)
                ++m_pass;
            if (passes != MotionPlayer::Forever && m_pass >= passes) {
                finish(MotionPlayer::End::Finished);
                return;
            }
            m_step = 0;
            continue;
        }
        const qint64 due = m_schedule.dueNs(m_pass, m_step);
        // Late steps (the process was stopped) go out in turns, each after whatever
        // else waits, so that a Stop, a click or a client is never kept waiting.
        if (due > now || budget-- == 0) {
            // m_step has not moved, so the next tick takes up at this same step.
            m_timer.armAt(due);
            return;
        }
        if (!sendToAll(m_schedule.step(m_step++), due))
            return;
    }
}

bool MotionEnsemble::sendToAll(const MotionEvent &step, qint64 dueNs)
{
    struct Sent
    {
        QPointer<MotionPlayer> player;
        bool ok;
        qint64 sentNs;
    };
    const qint64 taken = m_timer.nowNs();
    // Every robot's frames first, and only then what listens to them: the robots'
    // spread is the time of the writes alone.
    std::vector<Sent> sent;
    sent.reserve(m_parts.size());
    for (const QPointer<MotionPlayer> &part : std::vector(m_parts)) {
        if (!part || !part->isPartOf(this))
            continue;
        // A failed write does not stop the round; the result is kept and handed to that player in
        // stepDone.
        const bool ok = part->sendStep(step);
        sent.push_back({part, ok, m_timer.nowNs()});
        if (!m_playing)
            return false;
    }
    for (const Sent &s : sent) {
        if (s.player && s.player->isPartOf(this))
            s.player->stepDone(dueNs, taken, s.sentNs, s.ok);
        if (!m_playing)
            return false;
    }
    return true;
}

void MotionEnsemble::finish(MotionPlayer::End how)
{
    if (!m_playing)
        return;
    // Cleared first, so that a player reporting back through partEnded, or a second finish,
    // returns at once and ended is sent once for this play.
    m_playing = false;
    m_timer.cancel();
    for (const QPointer<MotionPlayer> &part : std::exchange(m_parts, {})) {
        if (part && part->isPartOf(this))
            part->finish(how);
    }
    emit ended(m_name);
}

// The end when the parts have gone by themselves: no player is left to finish, so only the timer
// and the state are cleared.
void MotionEnsemble::endPlay()
{
    m_playing = false;
    m_timer.cancel();
    m_parts.clear();
    emit ended(m_name);
}

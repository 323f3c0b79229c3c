/*
 * Runs a match as a state machine over the robots of one fleet. The referee's calls and follow
 * change the phase on request; advance changes it when time is up, woken by a single-shot timer
 * that schedule sets. enter stores the phase and its end, sets the timer and emits changed. The
 * gate given to the fleet reads the phase through holdsStill, so arm, pause and advance set
 * m_phase before they call standStill. Ends are kept on the monotonic m_clock; roomState and
 * follow convert to and from wall time, which another clock can share.
 */
#include "robot/MatchClock.h"

#include "motion/MotionPlayer.h"
#include "pad/PadHold.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <cmath>

// The fleet itself holds the clock as a direct child, so later calls find the same one, and it is
// deleted with the fleet.
MatchClock *MatchClock::of(RobotFleet &fleet)
{
    if (auto *clock = fleet.findChild<MatchClock *>(QString(), Qt::FindDirectChildrenOnly))
        return clock;
    return new MatchClock(fleet);
}

MatchClock::MatchClock(RobotFleet &fleet)
    : QObject(&fleet)
    , m_fleet(fleet)
    , m_timer(new QTimer(this))
{
    // Static, so clocks of several fleets in one process count from the same zero, and the lambda
    // below needs no capture.
    static QElapsedTimer monotonic;
    if (!monotonic.isValid())
        monotonic.start();
    m_clock = [] { return monotonic.elapsed(); };
    m_wallClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_timer->setSingleShot(true);
    // Qt's default coarse timers may be off by some 5 percent, which would show in the countdown
    // and at time-up.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &MatchClock::advance);
    m_fleet.setMatchGate(
        [this](const RobotStation *robot) { return holdsStill(robot) ? QStringLiteral("match: ") + bannerWords() : QString(); });
    // Watchers hear each change of the clock (not each tick of the round).
    connect(this, &MatchClock::changed, this, [this] { emit m_fleet.matchChanged(state()); });
    // A robot renamed stays in the match.
    connect(&m_fleet, &RobotFleet::robotRenamed, this, [this](const QString &from, const QString &to) {
        // Membership goes by name: left under its old name, the robot would drop out of includes
        // and the gate would open for it in mid-match. Its place in the list may change, which
        // does not matter since matchRobots follows the fleet's order.
        if (m_setup.robots.removeAll(from) > 0)
            m_setup.robots << to;
    });
}

// These words go out in state and roomState, so changing one changes what listeners receive.
QString MatchClock::phaseName(Phase phase)
{
    switch (phase) {
    case Phase::Idle: return QStringLiteral("idle");
    case Phase::Armed: return QStringLiteral("armed");
    case Phase::Countdown: return QStringLiteral("countdown");
    case Phase::Running: return QStringLiteral("running");
    case Phase::Paused: return QStringLiteral("paused");
    case Phase::Between: return QStringLiteral("between");
    case Phase::Over: return QStringLiteral("over");
    }
    return {};
}

QList<RobotStation *> MatchClock::matchRobots() const
{
    QList<RobotStation *> out;
    for (RobotStation *robot : m_fleet.robots()) {
        if (includes(robot))
            out << robot;
    }
    return out;
}

// An empty list takes in robots that join the fleet later too. A null robot is in no match.
bool MatchClock::includes(const RobotStation *robot) const
{
    return robot && (m_setup.robots.isEmpty() || m_setup.robots.contains(robot->name()));
}

bool MatchClock::holdsStill(const RobotStation *robot) const
{
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Running:
    case Phase::Over: return false; // Over: STOP ALL holds them
    // Armed, Countdown, Paused and Between hold still. A phase added to the enum would do so as
    // well until it is listed above.
    default: return includes(robot);
    }
}

// Everything is checked before anything is changed, so a refused setup leaves the present match as
// it was. Arming again while armed replaces the setup.
QString MatchClock::arm(const Setup &setup)
{
    if (m_phase != Phase::Idle && m_phase != Phase::Over && m_phase != Phase::Armed)
        return QStringLiteral("a match is under way: abort it first");
    if (setup.roundMs < 1000 || setup.roundMs > MaxRoundMs)
        return QStringLiteral("a round lasts 1 s to 1 hour");
    if (setup.rounds < 1 || setup.rounds > MaxRounds)
        return QStringLiteral("a match has 1 to %1 rounds").arg(MaxRounds);
    if (setup.countdownMs < 0 || setup.countdownMs > MaxCountdownMs)
        return QStringLiteral("the countdown lasts 0 to 60 s");
    if (setup.betweenMs < 0 || setup.betweenMs > MaxBetweenMs)
        return QStringLiteral("the pause between rounds lasts 0 s to 1 hour");
    QStringList unknown;
    for (const QString &name : setup.robots) {
        if (!m_fleet.robot(name))
            unknown << name;
    }
    if (!unknown.isEmpty())
        return QStringLiteral("no robot named \"%1\"").arg(unknown.join(QLatin1String("\", \"")));
    m_following = false;
    m_setup = setup;
    m_round = 1;
    m_result.clear();
    // Armed is a stop: whatever a robot in the match holds ends now.
    m_phase = Phase::Armed;
    // Needs the new m_setup and m_phase: matchRobots picks the robots by the one, the gate refuses
    // them by the other.
    standStill();
    enter(Phase::Armed, 0);
    return {};
}

QString MatchClock::start()
{
    if (m_phase != Phase::Armed)
        return m_phase == Phase::Idle || m_phase == Phase::Over ? QStringLiteral("arm the match first")
                                                                  : QStringLiteral("the match has started");
    if (m_fleet.isStopped())
        return QStringLiteral("STOP ALL holds: resume at the desk first");
    m_following = false;
    // Zero is no second that advance can count while time is left, so the first one is announced
    // even if the last countdown ended on the same number.
    m_lastSecond = 0;
    enter(Phase::Countdown, m_setup.countdownMs);
    // Announces the first second at once. With 3000 ms left the timer first wakes after 1000 ms,
    // at "2", so "3" would go unsaid. A countdown of 0 ms lets the robots go right here.
    advance();
    return {};
}

QString MatchClock::pause()
{
    if (m_phase != Phase::Running && m_phase != Phase::Countdown)
        return QStringLiteral("the match is not running");
    // From here the match is the desk's own, and follow leaves it alone until it is over.
    m_following = false;
    // Read before enter overwrites m_phaseEnd. A pause during the countdown keeps the whole round,
    // and resume then starts it without counting down again.
    m_pausedLeft = m_phase == Phase::Running ? qMax<qint64>(0, m_phaseEnd - now()) : m_setup.roundMs;
    m_phase = Phase::Paused;
    standStill();
    enter(Phase::Paused, 0);
    return {};
}

QString MatchClock::resume()
{
    if (m_phase != Phase::Paused)
        return QStringLiteral("the match is not paused");
    if (m_fleet.isStopped())
        return QStringLiteral("STOP ALL holds: resume at the desk first");
    m_following = false;
    // letGo takes the round's length from m_remoteEnd, so the end is set first: with 45000 ms left
    // at the pause, the round ends 45000 ms from now.
    m_remoteEnd = now() + m_pausedLeft;
    letGo();
    return {};
}

void MatchClock::abort()
{
    const bool under = m_phase != Phase::Idle && m_phase != Phase::Over;
    m_following = false;
    m_phase = Phase::Over;
    // Aborting after the end still stops all robots but keeps the result already reached.
    m_result = under ? QStringLiteral("match aborted") : m_result;
    m_fleet.stopAll();
    enter(Phase::Over, 0);
}

qint64 MatchClock::msLeft() const
{
    switch (m_phase) {
    case Phase::Countdown:
    case Phase::Running:
    case Phase::Between: return qMax<qint64>(0, m_phaseEnd - now());
    case Phase::Paused: return m_pausedLeft;
    case Phase::Armed: return m_setup.roundMs;
    default: return 0;
    }
}

QString MatchClock::bannerWords() const
{
    switch (m_phase) {
    case Phase::Armed: return QStringLiteral("waiting for the start");
    // Rounded up to agree with countdownSecond: 2500 ms left reads 3, 2000 ms reads 2.
    case Phase::Countdown: return QStringLiteral("starting in %1").arg(int(std::ceil(msLeft() / 1000.0)));
    case Phase::Paused: return QStringLiteral("paused by the referee");
    case Phase::Between: return QStringLiteral("%1: the next round starts soon").arg(m_result);
    default: return {};
    }
}

QJsonObject MatchClock::state() const
{
    QJsonObject o{{QStringLiteral("phase"), phaseName(m_phase)},
                  {QStringLiteral("round"), m_round},
                  {QStringLiteral("rounds"), m_setup.rounds},
                  {QStringLiteral("seconds"), m_setup.roundMs / 1000.0},
                  {QStringLiteral("left_ms"), double(msLeft())}};
    if (!m_result.isEmpty())
        o.insert(QStringLiteral("result"), m_result);
    QJsonArray robots;
    for (RobotStation *robot : matchRobots())
        robots.append(robot->name());
    o.insert(QStringLiteral("robots"), robots);
    return o;
}

void MatchClock::standStill()
{
    // In one turn, each robot's release at once; the gate refuses every press from now.
    for (RobotStation *robot : matchRobots()) {
        // Lives to the end of this pass of the loop, so the cause covers both the player's stop
        // and the hold's end.
        const PadHold::Because why(robot->hold(), PadHold::Cause::StopAll);
        robot->player()->stop();
        robot->hold().end();
    }
}

void MatchClock::letGo()
{
    // Every robot in the match is let go in this one turn: the gate opens for all.
    m_letGoAt = now();
    // enter turns the phase to Running, which is what opens the gate, before started is emitted.
    // An end already past gives length 0, and the timer then ends the round at once.
    enter(Phase::Running, qMax<qint64>(0, m_remoteEnd - now()));
    emit started(m_round);
}

// The clock in wall time, with a start and an end while counting down or running. After a resume
// start_at is the moment of resuming, so the span is what was left of the round, not its full
// length.
QJsonObject MatchClock::roomState() const
{
    QJsonObject o{{QStringLiteral("phase"), phaseName(m_phase)},
                  {QStringLiteral("round"), m_round},
                  {QStringLiteral("rounds"), m_setup.rounds}};
    if (m_phase == Phase::Countdown) {
        const qint64 start = wallOf(m_phaseEnd);
        o.insert(QStringLiteral("start_at"), double(start));
        o.insert(QStringLiteral("end_at"), double(start + m_setup.roundMs));
    } else if (m_phase == Phase::Running) {
        o.insert(QStringLiteral("start_at"), double(wallOf(m_letGoAt)));
        o.insert(QStringLiteral("end_at"), double(wallOf(m_phaseEnd)));
    }
    if (!m_result.isEmpty())
        o.insert(QStringLiteral("result"), m_result);
    return o;
}

void MatchClock::follow(const Remote &remote)
{
    const auto takeOver = [this, &remote](qint64 roundMs) {
        m_following = true;
        // The default setup names no robots, so a followed match takes in the whole fleet.
        m_setup = Setup();
        m_setup.rounds = qBound(1, remote.rounds, MaxRounds);
        m_setup.roundMs = int(qBound(qint64(1000), roundMs, qint64(MaxRoundMs)));
        m_round = qBound(1, remote.round, m_setup.rounds);
    };
    const auto standThere = [this](Phase phase) {
        // In these phases the robots were released on entry and the gate has refused them since,
        // so they need no second release.
        const bool wasStill = m_phase == Phase::Armed || m_phase == Phase::Paused || m_phase == Phase::Between;
        m_phase = phase;
        if (!wasStill)
            standStill();
        enter(phase, 0);
    };
    const bool under = m_phase != Phase::Idle && m_phase != Phase::Over;
    // A match of this desk's own is the desk's: another clock does not take it over.
    if (under && !m_following)
        return;
    switch (remote.phase) {
    case Phase::Countdown:
    case Phase::Running: {
        const qint64 wall = wallNow();
        const qint64 length = remote.endAt - remote.startAt;
        // A start counts as fresh if it was not retained, lies near enough to now, and its round
        // lasts more than 0 ms and at most MaxRoundMs.
        const bool fresh = !remote.retained && remote.startAt >= wall - MaxStartLateMs
            && remote.startAt <= wall + MaxCountdownMs + MaxStartLateMs && length > 0 && length <= MaxRoundMs;
        // The same start heard again (its countdown, then its running round) changes nothing.
        const bool same = m_following && (m_phase == Phase::Countdown || m_phase == Phase::Running)
            && qAbs(wallOf(m_phase == Phase::Running ? m_letGoAt : m_phaseEnd) - remote.startAt) <= MaxStartLateMs;
        if (same)
            return;
        if (!fresh) {
            // Joined mid-match, or heard too late: still until the next start.
            takeOver(length);
            m_result = QStringLiteral("joined mid-match");
            standThere(Phase::Armed);
            return;
        }
        if (!under || m_phase == Phase::Running)
            standStill();
        takeOver(length);
        m_result.clear();
        m_lastSecond = 0;
        // The end is fixed now on the monotonic clock, so the round ends when the other clock's
        // does even if this one lets go late. A start 3000 ms ahead with a 120000 ms round gives
        // now + 123000.
        m_remoteEnd = now() + (remote.endAt - wall);
        enter(Phase::Countdown, remote.startAt - wall);
        advance();
        return;
    }
    case Phase::Armed:
    case Phase::Paused:
    case Phase::Between:
        // The length is passed by value, so it outlives the reset of m_setup inside takeOver.
        takeOver(m_setup.roundMs);
        if (remote.phase == Phase::Paused)
            m_pausedLeft = qMax<qint64>(0, m_phaseEnd - now());
        standThere(remote.phase);
        return;
    case Phase::Over:
        // The end of a match not followed here must not latch STOP ALL on this desk.
        if (!under)
            return;
        m_following = true;
        m_phase = Phase::Over;
        m_result = QStringLiteral("match over");
        m_fleet.stopAll();
        enter(Phase::Over, 0);
        return;
    case Phase::Idle: return;
    }
}

// changed comes last, so listeners read the new phase, end and time left.
void MatchClock::enter(Phase phase, qint64 lengthMs)
{
    m_phase = phase;
    m_phaseEnd = now() + lengthMs;
    schedule();
    emit changed();
}

void MatchClock::schedule()
{
    qint64 next = -1;
    const qint64 left = m_phaseEnd - now();
    if (m_phase == Phase::Countdown)
        next = left > 0 ? (left - 1) % 1000 + 1 : 0; // each second's beginning, then the start
    else if (m_phase == Phase::Running || m_phase == Phase::Between)
        next = qMax<qint64>(0, left);
    // Phases without a running time leave next at -1, and a timer still set from the phase before
    // is stopped.
    if (next < 0)
        m_timer->stop();
    else
        m_timer->start(int(qMin<qint64>(next, 24LL * 3600 * 1000)));
}

void MatchClock::advance()
{
    const qint64 left = m_phaseEnd - now();
    switch (m_phase) {
    case Phase::Countdown:
        if (left > 0) {
            // Rounded up, so 2001 to 3000 ms left is second 3. A second already announced is not
            // announced again when the timer wakes early.
            const int second = int((left + 999) / 1000);
            if (second != m_lastSecond) {
                m_lastSecond = second;
                emit countdownSecond(second);
                emit changed();
            }
            schedule();
            return;
        }
        if (m_fleet.isStopped()) { // STOP ALL came during the countdown: nobody starts
            enter(Phase::Armed, 0);
            return;
        }
        // A followed round keeps the end set by follow; the desk's own gets its full length from
        // this moment, however late the timer woke.
        m_remoteEnd = m_following ? m_remoteEnd : now() + m_setup.roundMs;
        letGo();
        return;
    case Phase::Running:
        if (left > 0) {
            schedule();
            return;
        }
        m_result = QStringLiteral("round %1 over").arg(m_round);
        if (m_round >= m_setup.rounds) {
            m_phase = Phase::Over;
            m_fleet.stopAll(); // time-up of the last round: latched until the desk resumes
            // Listeners still read "round N over" here; the result for the whole match is set
            // after it.
            emit timeUp(m_round);
            if (m_setup.rounds > 1)
                m_result = QStringLiteral("match over after %1 rounds").arg(m_round);
            enter(Phase::Over, 0);
            return;
        }
        m_phase = Phase::Between;
        // The release comes before timeUp and changed, so no listener's work delays it.
        standStill();
        emit timeUp(m_round);
        enter(Phase::Between, m_setup.betweenMs);
        return;
    case Phase::Between:
        if (m_following) // the next round starts when its start is heard
            return;
        if (left > 0) {
            schedule();
            return;
        }
        ++m_round;
        // Cleared for the new round, which would otherwise not announce a one-second countdown
        // after the last one ended on 1.
        m_lastSecond = 0;
        enter(Phase::Countdown, m_setup.countdownMs);
        advance();
        return;
    default: return;
    }
}

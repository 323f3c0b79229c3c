#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QTimer;
class RobotFleet;
class RobotStation;

// A match on the desk's robots: armed, every robot in it stands still; a countdown,
// then all of them are let go at one instant; at time-up each gets its release at
// once and stands still again, whoever is pressing. Rounds follow each other with a
// pause between; after the last, STOP ALL holds until the desk resumes. The referee
// may pause, resume and abort. Time is read from a clock the tests may drive; the
// timer only says when to look again.
class MatchClock : public QObject
{
    Q_OBJECT
public:
    enum class Phase { Idle, Armed, Countdown, Running, Paused, Between, Over };

    struct Setup
    {
        int roundMs = 120000;
        int countdownMs = 3000;
        int rounds = 1;
        int betweenMs = 10000;
        QStringList robots; // by name; empty: every robot
    };
    static constexpr int MaxRoundMs = 3600 * 1000;
    static constexpr int MaxRounds = 99;
    static constexpr int MaxCountdownMs = 60 * 1000;
    static constexpr int MaxBetweenMs = 3600 * 1000;

    // The fleet's one clock, made on first need.
    static MatchClock *of(RobotFleet &fleet);

    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Milliseconds since the Unix epoch: how desks on one broker agree on an instant.
    void setWallClock(Clock clock) { m_wallClock = std::move(clock); }

    // Another desk's clock, as it was heard: its phase, and for a start the instant
    // the robots are let go and the instant of time-up, on the wall clock.
    struct Remote
    {
        Phase phase = Phase::Idle;
        int round = 1;
        int rounds = 1;
        qint64 startAt = 0;
        qint64 endAt = 0;
        bool retained = false; // kept by the broker: from before this desk heard it
    };
    // A start heard later than this after its instant is no start: the robots stand
    // still until the next one.
    static constexpr qint64 MaxStartLateMs = 500;
    // Follows another desk's clock on this desk's robots (every one of them), each
    // instant scheduled by this desk's own clocks: a time-up comes even when nothing
    // more is heard. A start heard late or kept from before makes the robots stand
    // still; a match over stops everything.
    void follow(const Remote &remote);
    // True while the phases are another desk's.
    bool following() const { return m_following; }
    // The clock for other desks: phase, round, rounds, and for a countdown or a
    // running round "start_at" and "end_at" in milliseconds since the Unix epoch.
    QJsonObject roomState() const;

    // Empty words when done, else why not.
    QString arm(const Setup &setup);
    QString start();
    QString pause();
    QString resume();
    // Everything stops: STOP ALL, latched until the desk resumes; the match is over.
    void abort();

    Phase phase() const { return m_phase; }
    // A phase whose time runs: the countdown, a round, the pause between rounds.
    bool isCounting() const
    {
        return m_phase == Phase::Countdown || m_phase == Phase::Running || m_phase == Phase::Between;
    }
    static QString phaseName(Phase phase);
    const Setup &setup() const { return m_setup; }
    int round() const { return m_round; }
    // What is left of the phase that counts down (the countdown, the round, the
    // pause between rounds), or of the round while paused.
    qint64 msLeft() const;
    // True while a robot in the match may not be driven.
    bool holdsStill(const RobotStation *robot) const;
    bool includes(const RobotStation *robot) const;
    // The words over a held robot's pad: "waiting for the start", "round 1 over", ...
    QString bannerWords() const;
    // The last result ("round 1 over"), or empty.
    QString result() const { return m_result; }
    // The clock as scripts hear it.
    QJsonObject state() const;

    // Looks at the clock now and moves on when a phase's time is up.
    void advance();

signals:
    void changed();
    // A second of the countdown begins: 3, 2, 1 (then the start).
    void countdownSecond(int secondsLeft);
    // Every robot in the match was let go (started) or made to stand still.
    void started(int round);
    void timeUp(int round);

private:
    explicit MatchClock(RobotFleet &fleet);
    qint64 now() const { return m_clock(); }
    qint64 wallNow() const { return m_wallClock(); }
    // The wall-clock instant of a moment on the monotonic clock.
    qint64 wallOf(qint64 at) const { return wallNow() + (at - now()); }
    void letGo();
    void enter(Phase phase, qint64 lengthMs);
    void standStill();
    void schedule();
    QList<RobotStation *> matchRobots() const;

    RobotFleet &m_fleet;
    Clock m_clock;
    Clock m_wallClock;
    QTimer *m_timer;
    Setup m_setup;
    Phase m_phase = Phase::Idle;
    int m_round = 0;
    qint64 m_phaseEnd = 0; // on the clock, for the phases that count down
    qint64 m_pausedLeft = 0;
    int m_lastSecond = 0;
    bool m_following = false;
    qint64 m_letGoAt = 0; // on the clock: when the running round began
    qint64 m_remoteEnd = 0; // on the clock: the followed round's time-up
    QString m_result;
};

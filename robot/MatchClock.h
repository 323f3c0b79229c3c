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
    void enter(Phase phase, qint64 lengthMs);
    void standStill();
    void schedule();
    QList<RobotStation *> matchRobots() const;

    RobotFleet &m_fleet;
    Clock m_clock;
    QTimer *m_timer;
    Setup m_setup;
    Phase m_phase = Phase::Idle;
    int m_round = 0;
    qint64 m_phaseEnd = 0; // on the clock, for the phases that count down
    qint64 m_pausedLeft = 0;
    int m_lastSecond = 0;
    QString m_result;
};

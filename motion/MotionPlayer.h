#pragma once

#include "motion/Motion.h"
#include "motion/MotionSchedule.h"
#include "pad/FrameEncoder.h"
#include "pad/PadHold.h"
#include "pad/UserText.h"

#include <QObject>

class MotionEnsemble;

// Plays a motion into the hold as a source of its own, alone or as one robot's part
// of a play on several (MotionEnsemble), whose schedule it then follows. It gives way
// to the user: any other source's press or NEUTRAL, or the hold being ended (close,
// port lost, robot switch), stops it first, and only it. However it stops, a button
// it holds is released.
class MotionPlayer : public QObject
{
    Q_OBJECT
public:
    static constexpr int Forever = MotionSchedule::Forever;
    static constexpr int MaxLoops = 999;
    static constexpr double MinSpeed = 0.25;
    static constexpr double MaxSpeed = 4.0;
    static constexpr PadSource Source{PadSource::Motion, 0};
    // Steps sent in one turn of the event loop, however far behind the play is.
    static constexpr int MaxStepsAtOnce = 16;

    struct Options
    {
        int loops = 1; // 1 to MaxLoops, or Forever
        double speed = 1.0; // MinSpeed to MaxSpeed
    };

    enum class End {
        Finished, // every pass played
        Stopped, // stop(), or another motion started
        Interrupted, // the user's hand, or the hold ended
        LineClosed, // a step could not be sent
    };
    Q_ENUM(End)

    explicit MotionPlayer(PadHold &hold, QObject *parent = nullptr);
    ~MotionPlayer() override;

    // Ends any hold, then plays in the robot's form. Empty when it plays, else why not.
    UserText play(const QString &name, const Motion &motion, RobotModel robot, Options options);
    // Stops the play, on every robot it plays on.
    void stop();

    bool isPlaying() const { return m_playing; }
    QString name() const { return m_playing ? m_name : QString(); }
    // The model the last play was sent in.
    RobotModel robot() const { return m_robot; }
    // Where the play is in the motion's own milliseconds, for a playhead; -1 when idle.
    qint64 positionMs() const;
    // The pass under way, from 0.
    qint64 pass() const;
    // The play on several robots this one's part is in; null when alone or idle.
    MotionEnsemble *ensemble() const;

signals:
    void started(const QString &name);
    void ended(const QString &name, MotionPlayer::End how);
    // Each step against its schedule, in nanoseconds from the start: when it was due,
    // when the player took it up, and when its frames had been handed to the line.
    void stepSent(qint64 dueNs, qint64 takenNs, qint64 sentNs);

private:
    // What the ensemble asks of each part.
    friend class MotionEnsemble;
    bool canPlay() const { return m_hold.canSend(); }
    bool isPartOf(const MotionEnsemble *ensemble) const { return m_playing && m_ensemble == ensemble; }
    // Leaves whatever it played and ends any hold: the motion drives alone.
    void join(MotionEnsemble *ensemble, const QString &name, RobotModel robot);
    // Plays one step; false when the line took nothing.
    bool sendStep(const MotionEvent &step);
    void stepDone(qint64 dueNs, qint64 takenNs, qint64 sentNs, bool sent);
    void endPass();
    // Ends this robot's part alone.
    void finish(End how);

    PadHold &m_hold;
    // Its own play, alone on this robot.
    MotionEnsemble *m_alone;
    MotionEnsemble *m_ensemble = nullptr; // the play its part is in; it tells this one when it ends
    QString m_name;
    RobotModel m_robot = RobotModel::Xero;
    bool m_playing = false;
};

#pragma once

#include "motion/Motion.h"
#include "motion/MotionPlayer.h"
#include "motion/MotionSchedule.h"
#include "motion/StepTimer.h"

#include <QObject>
#include <QPointer>

#include <vector>

// One motion on one schedule for one or several robots' players: one alarm, and each
// step handed to every robot's player in the same turn, so that the robots stay in
// step for the whole play, loops and speed included. A robot's part ends on its own
// (the hand on that robot, its hold ending, its line closing) and the others go on;
// stop() ends every part. The play ends with its last part.
class MotionEnsemble : public QObject
{
    Q_OBJECT
public:
    struct Part
    {
        MotionPlayer *player;
        RobotModel robot; // the form its robot takes the frames in
    };

    explicit MotionEnsemble(QObject *parent = nullptr);
    ~MotionEnsemble() override;

    // Why these options cannot be played, or empty.
    static UserText optionsProblem(MotionPlayer::Options options);
    // Each part leaves whatever it played and ends any hold, then all play from one
    // start. Empty when it plays, else why not (and nothing started).
    UserText play(const QString &name, const Motion &motion, const std::vector<Part> &parts,
                  MotionPlayer::Options options);
    // Every part ends, each with its release.
    void stop();

    bool isPlaying() const { return m_playing; }
    QString name() const { return m_name; }
    int partCount() const { return int(m_parts.size()); }
    qint64 nowNs() const { return m_timer.nowNs(); }
    // Where the play is in the motion's own milliseconds; -1 when idle.
    qint64 positionMs() const;
    qint64 pass() const { return m_pass; }

signals:
    // Its last part has ended.
    void ended(const QString &name);

private:
    friend class MotionPlayer;
    // The player's part ended on its own.
    void partEnded(MotionPlayer *player);
    void tick();
    // Hands one step to every part in the same turn; false when the play ended meanwhile.
    bool sendToAll(const MotionEvent &step, qint64 dueNs);
    void finish(MotionPlayer::End how);
    void endPlay();

    StepTimer m_timer;
    MotionSchedule m_schedule;
    QString m_name;
    std::vector<QPointer<MotionPlayer>> m_parts;
    qint64 m_pass = 0;
    int m_step = 0;
    bool m_playing = false;
};

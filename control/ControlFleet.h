#pragma once

#include "motion/MotionPlayer.h"
#include "pad/FrameEncoder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// What only the app's robots as a whole can do for a control client: list them, add
// and remove one, STOP ALL and resume, play a motion on several in step. Each robot's own commands go to its desk.
class ControlFleet
{
public:
    virtual ~ControlFleet() = default;

    // Each robot's name, colour, port, model, connected, held and motion.
    virtual QJsonArray robotList() const = 0;
    // Empty words when done, else why not. An empty name takes the next free number;
    // baudRow, when not -1, is the row of the baud its line starts with.
    virtual QString addRobot(const QString &name, const QString &port, RobotModel model, int baudRow = -1) = 0;
    // The lines of the robots file that could not be used: {"line": N, "why": WORDS}.
    virtual QJsonArray unreadableLines() const { return {}; }
    virtual QString removeRobot(const QString &name) = 0;
    // Every motion stops and every robot gets its release; presses are refused until resume().
    virtual void stopAll() = 0;
    virtual void resume() = 0;
    // Plays the motion `name` on every robot named, on one schedule; a Stop on any of
    // them stops it on all. Empty words when it plays, else why not (nothing started).
    virtual QString playTogether(const QStringList &robots, const QString &name, MotionPlayer::Options options) = 0;
    // The match clock: "arm" (with "seconds", "rounds", "countdown", "between",
    // "robots"), "start", "pause", "resume", "abort" or "state". Empty words when
    // done, else why not; *state is the clock afterwards.
    virtual QString match(const QString &action, const QJsonObject &arguments, QJsonObject *state) = 0;
};

#pragma once

#include "pad/RobotModel.h"

#include <QByteArray>

// Where controller frames go: the open serial line, or a recorder in tests.
class FrameSink
{
public:
    virtual ~FrameSink() = default;
    // False while nothing can be sent (no port open).
    virtual bool canSend() const = 0;
    // Whole frames of one robot model, in order, written as one piece.
    virtual void sendFrames(const QByteArray &frames, RobotModel robot) = 0;
    // The release that must reach the robot however the process ends; empty when
    // nothing is held. Set before the press it answers is sent, cleared after the
    // release has been sent.
    virtual void setLastWord(const QByteArray &release, RobotModel robot) = 0;
};

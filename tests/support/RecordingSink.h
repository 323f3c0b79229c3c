#pragma once

#include "pad/FrameSink.h"
#include "serial/PendingFrames.h"

#include <QByteArray>

#include <utility>

// The robot's end of the line, kept instead of sent: the frames in order and the armed
// release. "open" stands for a connected port (open unless made closed). While the
// robot has stopped the line (XOFF) it keeps what a serial link keeps for it, and a
// line hung up mid-hold owes its release until it is plugged in again.
class RecordingSink : public FrameSink
{
public:
    explicit RecordingSink(bool isOpen = true)
        : open(isOpen)
    {
    }

    bool open;
    bool stopped = false;
    PendingFrames pending;
    QByteArray bytes;
    QByteArray lastWord;
    QByteArray owed; // the release a lost device is owed, as a serial link keeps it

    bool canSend() const override { return open; }
    void sendFrames(const QByteArray &frames, RobotModel robot) override
    {
        if (stopped)
            pending.supersede(robot, frames);
        else
            bytes += frames;
    }
    void setLastWord(const QByteArray &release, RobotModel) override { lastWord = release; }
    void hangUp()
    {
        open = false;
        owed = lastWord;
    }
    void replug()
    {
        open = true;
        bytes += std::exchange(owed, {});
    }
    void resume()
    {
        stopped = false;
        bytes += pending.bytes();
        pending.clear();
    }
};

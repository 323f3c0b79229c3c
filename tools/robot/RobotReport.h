#pragma once

#include "tools/robot/FrameDecoder.h"

#include <QMap>
#include <QStringList>

// One line per event, as a person watching the robot reads it: what was decoded,
// then the bytes that carried it.
QString describeRobotEvent(RobotModel model, const RobotEvent &event);

// Counts what one robot received over a run.
class RobotTally
{
public:
    void add(const RobotEvent &event);
    QStringList summary() const;

private:
    QMap<int, int> m_commands; // by command index, release as -1
    int m_bad = 0;
    int m_foreign = 0;
    qsizetype m_junkBytes = 0;
};

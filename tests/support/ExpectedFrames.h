#pragma once

#include "pad/FrameEncoder.h"

#include <QByteArray>
#include <QString>

// What the robot must get, space-separated: "P4x" the 3 command frames of button 4
// for XERO, "Rz" 3 ZAK release frames, "Nx" 2 XERO release frames (NEUTRAL).
inline QByteArray expectedFrames(const QString &list)
{
    QByteArray out;
    for (const QString &f : list.split(u' ', Qt::SkipEmptyParts)) {
        const RobotModel robot = f.endsWith(u'z') ? RobotModel::Zak : RobotModel::Xero;
        if (f.startsWith(u'P'))
            out += FrameEncoder::frame(robot, f.mid(1).chopped(1).toInt()).repeated(3);
        else
            out += FrameEncoder::frame(robot, -1).repeated(f.startsWith(u'N') ? 2 : 3);
    }
    return out;
}

#pragma once

#include "pad/RobotModel.h"

#include <QByteArray>

// Controller frames for the two robot models. Index 0..13 is a pad button,
// anything else (−1 by convention) is the release command.
namespace FrameEncoder {

constexpr int ReleaseCommand = -1;
constexpr int PadButtonCount = 14;

// The frame of that model for the index.
QByteArray frame(RobotModel robot, int index);

// 8 bytes: 0x80, button byte 1, button byte 2, 0x40 x4, checksum.
QByteArray xeroFrame(int index);
// 4 bytes: code, code, 0, 0.
QByteArray zakFrame(int index);

} // namespace FrameEncoder

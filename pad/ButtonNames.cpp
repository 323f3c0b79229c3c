/*
 * Translates between button numbers and words through one table, where a name's place is its
 * number; an unknown number gives an empty name, an unknown word no button.
 */
#include "pad/ButtonNames.h"

#include "pad/FrameEncoder.h"

#include <QStringView>

namespace {

// Same order as the commands in pad/FrameEncoder.cpp: 4 is "up" in both.
constexpr const char *names[FrameEncoder::PadButtonCount] = {
    "triangle", "circle", "cross", "square", "up", "down", "right", "left", "r1", "r2", "l1", "l2", "start", "select"};

} // namespace

namespace ButtonNames {

QLatin1String name(int button)
{
    if (button < 0 || button >= FrameEncoder::PadButtonCount)
        return {};
    return QLatin1String(names[button]);
}

std::optional<int> button(QStringView name)
{
    for (int i = 0; i < FrameEncoder::PadButtonCount; ++i) {
        if (name == QLatin1String(names[i]))
            return i;
    }
    return std::nullopt;
}

QLatin1String all()
{
    // Written out separately, so a name changed in the table must be changed here too.
    return QLatin1String("up down right left triangle circle cross square l1 l2 r1 r2 select start");
}

} // namespace ButtonNames

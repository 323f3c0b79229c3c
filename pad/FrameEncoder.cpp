/*
 * Builds the bytes that tell a robot which pad button is held, in one of two layouts chosen by the
 * robot model. Both look the button up in one table, and an index outside it, such as -1, gives
 * the release frame.
 */
#include "pad/FrameEncoder.h"

#include <array>
#include <cstdint>

namespace {

struct Command
{
    std::uint8_t xeroByte1;
    std::uint8_t xeroByte2;
    std::uint8_t zakCode;
};

// Indexed by pad button; the XERO bytes give each button a bit of its own.
constexpr std::array<Command, FrameEncoder::PadButtonCount> commands{{
    {0x00, 0x10, 0x05}, // △
    {0x00, 0x40, 0x06}, // ◯
    {0x00, 0x20, 0x07}, // ×
    {0x01, 0x00, 0x08}, // □
    {0x00, 0x01, 0x0B}, // ↑
    {0x00, 0x02, 0x0C}, // ↓
    {0x00, 0x08, 0x0D}, // →
    {0x00, 0x04, 0x0E}, // ←
    {0x08, 0x00, 0x09}, // R1
    {0x02, 0x00, 0x01}, // R2
    {0x04, 0x00, 0x0A}, // L1
    {0x10, 0x00, 0x03}, // L2
    {0x00, 0x03, 0x00}, // small centre key, right
    {0x00, 0x0C, 0x00}, // small centre key, left
}};

constexpr Command release{0x00, 0x00, 0x00};

const Command &commandFor(int index)
{
    if (index < 0 || index >= FrameEncoder::PadButtonCount)
        return release;
    return commands[std::size_t(index)];
}

} // namespace

namespace FrameEncoder {

QByteArray xeroFrame(int index)
{
    const Command &c = commandFor(index);
    const std::uint8_t body[7] = {0x80, c.xeroByte1, c.xeroByte2, 0x40, 0x40, 0x40, 0x40};
    // Triangle sums to 0x190, kept as 0x90 in a byte, and the mask leaves 0x10. The mask keeps the
    // last byte below 0x80, the value that starts the frame.
    std::uint8_t sum = 0;
    for (std::uint8_t b : body)
        sum = std::uint8_t(sum + b);
    QByteArray frame(reinterpret_cast<const char *>(body), sizeof body);
    frame.append(char(sum & 0x7F));
    return frame;
}

QByteArray zakFrame(int index)
{
    const char code = char(commandFor(index).zakCode);
    // Triangle gives 05 05 00 00. The two small centre keys have code 0, so here their frames
    // equal the release.
    return QByteArray{} + code + code + '\0' + '\0';
}

QByteArray frame(RobotModel robot, int index)
{
    return robot == RobotModel::Xero ? xeroFrame(index) : zakFrame(index);
}

} // namespace FrameEncoder

#pragma once

#include <QtGlobal>

#include <optional>

// The keyboard's pad, laid out as popular console emulators on PC do: the arrow keys
// and W A S D for the D-pad, I L K J for △ ◯ × □, Q 1 E 3 for L1 L2 R1 R2,
// Backspace and Return for the two small centre buttons, Escape for NEUTRAL.
//
// A key is known by its place on the keyboard, not by what it types: Shift, Caps
// Lock or a layout switch in the middle of a hold must not change which key goes
// up, and an AZERTY or QWERTZ keyboard gets the same hand positions as QWERTY.
namespace KeyMap {

// Stands for the NEUTRAL button, which is no pad button of its own.
constexpr int Neutral = -2;

// The pad button (0..13) a key (a Qt::Key) drives, Neutral, or none for keys the
// pad leaves to the window. For events that carry no place (synthetic ones).
std::optional<int> buttonForKey(int key);

// The same by place: an XKB keycode (the evdev code + 8), what Linux platforms
// report as a key's native scan code.
std::optional<int> buttonForKeycode(quint32 keycode);

// One physical key: its place when the platform reports it, else what it types.
struct PadKey
{
    quint32 id;
    int button;
};
std::optional<PadKey> padKey(quint32 nativeScanCode, int key);

} // namespace KeyMap

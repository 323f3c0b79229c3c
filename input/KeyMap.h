#pragma once

#include <QtGlobal>

#include <optional>

// The keyboard's keys that drive a pad, laid out as popular console emulators on PC
// do: the arrow keys and W A S D for the D-pad, I L K J for △ ◯ × □, Q 1 E 3 for
// L1 L2 R1 R2, Backspace and Return for the two small centre buttons, Escape for
// NEUTRAL. What each key does is the keyboard's profile; this is where the keys are.
//
// A key is known by its place on the keyboard, not by what it types: Shift, Caps
// Lock or a layout switch in the middle of a hold must not change which key goes
// up, and an AZERTY or QWERTZ keyboard gets the same hand positions as QWERTY.
namespace KeyMap {

// Stands for the NEUTRAL button, which is no pad button of its own.
constexpr int Neutral = -2;

struct Key
{
    const char *name; // "i", "up", "return", ... as a profile names it
    quint32 keycode; // its place: an XKB keycode (the evdev code + 8)
    int qtKey; // what it types on a QWERTY keyboard
    int button; // what it has always driven: a pad button (0..13) or Neutral
};
constexpr int KeyCount = 20;
// Key 0..KeyCount-1.
const Key &key(int index);

// The key by place, as Linux platforms report a key's native scan code.
std::optional<int> keyForKeycode(quint32 keycode);
// The key by what it types, for events that carry no place (synthetic ones).
std::optional<int> keyForQtKey(int qtKey);

// The pad button (0..13) a key has always driven, Neutral, or none.
std::optional<int> buttonForKey(int qtKey);

// One physical key: its place when the platform reports it, else what it types.
struct PadKey
{
    quint32 id;
    int key; // KeyMap's index
};
std::optional<PadKey> padKey(quint32 nativeScanCode, int qtKey);

} // namespace KeyMap

#pragma once

#include <optional>

// The keyboard's pad, laid out as popular console emulators on PC do: the arrow keys
// and W A S D for the D-pad, I L K J for △ ◯ × □, Q 1 E 3 for L1 L2 R1 R2,
// Backspace and Return for the two small centre buttons, Escape for NEUTRAL.
namespace KeyMap {

// Stands for the NEUTRAL button, which is no pad button of its own.
constexpr int Neutral = -2;

// The pad button (0..13) a key (a Qt::Key) drives, Neutral, or none for keys the
// pad leaves to the window.
std::optional<int> buttonForKey(int key);

} // namespace KeyMap

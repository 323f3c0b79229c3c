#include "input/KeyMap.h"

#include <Qt>

namespace KeyMap {

std::optional<int> buttonForKey(int key)
{
    switch (key) {
    case Qt::Key_I: return 0; // △
    case Qt::Key_L: return 1; // ◯
    case Qt::Key_K: return 2; // ×
    case Qt::Key_J: return 3; // □
    case Qt::Key_Up:
    case Qt::Key_W: return 4;
    case Qt::Key_Down:
    case Qt::Key_S: return 5;
    case Qt::Key_Right:
    case Qt::Key_D: return 6;
    case Qt::Key_Left:
    case Qt::Key_A: return 7;
    case Qt::Key_E: return 8; // R1
    case Qt::Key_3: return 9; // R2
    case Qt::Key_Q: return 10; // L1
    case Qt::Key_1: return 11; // L2
    case Qt::Key_Return:
    case Qt::Key_Enter: return 12; // small centre button, right
    case Qt::Key_Backspace: return 13; // small centre button, left
    case Qt::Key_Escape: return Neutral;
    default: return std::nullopt;
    }
}

std::optional<int> buttonForKeycode(quint32 keycode)
{
    // The keys where QWERTY has the letters above, whatever the layout prints on them.
    switch (keycode) {
    case 31: return 0; // I
    case 46: return 1; // L
    case 45: return 2; // K
    case 44: return 3; // J
    case 111: // Up
    case 25: return 4; // W
    case 116: // Down
    case 39: return 5; // S
    case 114: // Right
    case 40: return 6; // D
    case 113: // Left
    case 38: return 7; // A
    case 26: return 8; // E
    case 12: return 9; // 3
    case 24: return 10; // Q
    case 10: return 11; // 1
    case 36: // Return
    case 104: return 12; // keypad Enter
    case 22: return 13; // Backspace
    case 9: return Neutral; // Escape
    default: return std::nullopt;
    }
}

std::optional<PadKey> padKey(quint32 nativeScanCode, int key)
{
#ifdef Q_OS_LINUX
    if (nativeScanCode != 0) {
        if (const auto button = buttonForKeycode(nativeScanCode))
            return PadKey{nativeScanCode, *button};
        return std::nullopt;
    }
#else
    Q_UNUSED(nativeScanCode)
#endif
    // Marked, so that a Qt key never shares an id with a keycode.
    if (const auto button = buttonForKey(key))
        return PadKey{quint32(key) | 0x80000000u, *button};
    return std::nullopt;
}

} // namespace KeyMap

/*
 * Maps a Qt key code to a pad button index with a single stateless switch; keys that share a case
 * are alternatives, so Up and W both give 4.
 */
#include "pad/KeyMap.h"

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
    // Neutral is -2 inside a filled optional, so callers must test for it before using the value
    // as an index.
    case Qt::Key_Escape: return Neutral;
    default: return std::nullopt;
    }
}

} // namespace KeyMap

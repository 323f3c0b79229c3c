#include "input/KeyMap.h"

#include <Qt>

#include <array>

namespace KeyMap {

namespace {

// The places are where QWERTY has these letters, whatever the layout prints on them.
constexpr std::array<Key, KeyCount> keys{{
    {"i", 31, Qt::Key_I, 0}, // △
    {"l", 46, Qt::Key_L, 1}, // ◯
    {"k", 45, Qt::Key_K, 2}, // ×
    {"j", 44, Qt::Key_J, 3}, // □
    {"up", 111, Qt::Key_Up, 4},
    {"w", 25, Qt::Key_W, 4},
    {"down", 116, Qt::Key_Down, 5},
    {"s", 39, Qt::Key_S, 5},
    {"right", 114, Qt::Key_Right, 6},
    {"d", 40, Qt::Key_D, 6},
    {"left", 113, Qt::Key_Left, 7},
    {"a", 38, Qt::Key_A, 7},
    {"e", 26, Qt::Key_E, 8}, // R1
    {"3", 12, Qt::Key_3, 9}, // R2
    {"q", 24, Qt::Key_Q, 10}, // L1
    {"1", 10, Qt::Key_1, 11}, // L2
    {"return", 36, Qt::Key_Return, 12}, // small centre button, right
    {"enter", 104, Qt::Key_Enter, 12}, // the keypad's
    {"backspace", 22, Qt::Key_Backspace, 13}, // small centre button, left
    {"escape", 9, Qt::Key_Escape, Neutral},
}};

} // namespace

const Key &key(int index)
{
    return keys[size_t(index)];
}

std::optional<int> keyForKeycode(quint32 keycode)
{
    for (int i = 0; i < KeyCount; ++i) {
        if (keys[size_t(i)].keycode == keycode)
            return i;
    }
    return std::nullopt;
}

std::optional<int> keyForQtKey(int qtKey)
{
    for (int i = 0; i < KeyCount; ++i) {
        if (keys[size_t(i)].qtKey == qtKey)
            return i;
    }
    return std::nullopt;
}

std::optional<int> buttonForKey(int qtKey)
{
    const std::optional<int> k = keyForQtKey(qtKey);
    return k ? std::optional<int>(keys[size_t(*k)].button) : std::nullopt;
}

std::optional<PadKey> padKey(quint32 nativeScanCode, int qtKey)
{
#ifdef Q_OS_LINUX
    if (nativeScanCode != 0) {
        if (const auto k = keyForKeycode(nativeScanCode))
            return PadKey{nativeScanCode, *k};
        return std::nullopt;
    }
#else
    Q_UNUSED(nativeScanCode)
#endif
    // Marked, so that a Qt key never shares an id with a keycode.
    if (const auto k = keyForQtKey(qtKey))
        return PadKey{quint32(qtKey) | 0x80000000u, *k};
    return std::nullopt;
}

} // namespace KeyMap

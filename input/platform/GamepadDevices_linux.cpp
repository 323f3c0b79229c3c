/*
 * Tells whether an input device could be a game controller by asking the kernel which key codes it
 * can send, without reading its events. The folder check applies that test to the event nodes and
 * stops at the first match.
 */
#include "input/GamepadDevices.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace GamepadDevices {

QString folder()
{
    return QStringLiteral("/dev/input");
}

bool mayBeGamepad(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A device that cannot be opened, for lack of permission for example, counts as no gamepad.
    if (fd < 0)
        return false;
    constexpr size_t bitsPerWord = 8 * sizeof(unsigned long);
    unsigned long keys[KEY_MAX / bitsPerWord + 1] = {};
    const bool read = ::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) >= 0;
    ::close(fd);
    if (!read)
        return false;
    // With 64-bit words, code 288 is bit 32 of keys[4].
    const auto has = [&](int key) { return (keys[size_t(key) / bitsPerWord] >> (size_t(key) % bitsPerWord)) & 1; };
    // The kernel's joystick and gamepad button codes, and the extra ones of pads
    // with more buttons than those have names for.
    for (int key = BTN_JOYSTICK; key < BTN_DIGI; ++key) {
        if (has(key))
            return true;
    }
    for (int key = BTN_TRIGGER_HAPPY; key <= BTN_TRIGGER_HAPPY40; ++key) {
        if (has(key))
            return true;
    }
    return false;
}

bool anyMayBeGamepad(const QString &folder)
{
    // Device nodes are neither regular files nor directories; QDir lists them only with the System
    // filter.
    const QStringList devices = QDir(folder).entryList({QStringLiteral("event*")}, QDir::System);
    return std::any_of(devices.begin(), devices.end(),
                       [&](const QString &name) { return mayBeGamepad(folder + u'/' + name); });
}

} // namespace GamepadDevices

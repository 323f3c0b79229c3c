#include "input/GamepadDevices.h"

namespace GamepadDevices {

// Elsewhere SDL is started at once and asked for news now and then.
QString folder()
{
    return {};
}

bool mayBeGamepad(const QString &)
{
    return true;
}

bool anyMayBeGamepad(const QString &)
{
    return true;
}

} // namespace GamepadDevices

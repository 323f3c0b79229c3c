#pragma once

#include <QString>

// The system's input devices, looked at without SDL: is there anything that may be
// a game controller?
namespace GamepadDevices {

// The folder where input devices appear and go (empty where there is none to watch).
QString folder();

// Whether the device file reports joystick or gamepad buttons. Devices this process
// may not read do not count: SDL could not read them either.
bool mayBeGamepad(const QString &path);

// Whether any device in the folder may be a game controller.
bool anyMayBeGamepad(const QString &folder);

} // namespace GamepadDevices

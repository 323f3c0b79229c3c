/*
 * Loads the SDL 2 library at run time and fills SdlLibrary's function pointers from it by name.
 * load stops at a library that does not open; otherwise it looks up every function and then fails
 * if a required one was not found. After a false result some pointers may be set already, so
 * callers must go by the result and not by a single pointer.
 */
#include "input/SdlLibrary.h"

#include <QLibrary>

namespace {

// Shared by the whole process and read at each load, so a test has to set it before it calls load.
QString testFileName;

QString fileName()
{
    if (!testFileName.isEmpty())
        return testFileName;
#if defined(Q_OS_WIN)
    return QStringLiteral("SDL2.dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("libSDL2-2.0.0.dylib");
#else
    return QStringLiteral("libSDL2-2.0.so.0");
#endif
}

} // namespace

void SdlLibrary::setFileNameForTesting(const QString &name)
{
    testFileName = name;
}

bool SdlLibrary::load(QString *error)
{
    // This object goes away when load returns, but QLibrary's destructor does not unload the
    // library, so the pointers stay good.
    QLibrary library(fileName());
    if (!library.load()) {
        *error = QStringLiteral("cannot load %1").arg(fileName());
        return false;
    }
    QString missing;
    // Casts each symbol to the type of the field it fills, which comes from SDL's headers. Only
    // the first missing required name is noted, for the message.
    const auto resolve = [&](auto &function, const char *name, bool required = true) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        if (!function && required && missing.isEmpty())
            missing = QLatin1String(name);
    };
    resolve(SetHint, "SDL_SetHint");
    resolve(InitSubSystem, "SDL_InitSubSystem");
    resolve(QuitSubSystem, "SDL_QuitSubSystem");
    resolve(WasInit, "SDL_WasInit");
    resolve(Quit, "SDL_Quit");
    resolve(GetError, "SDL_GetError");
    resolve(PumpEvents, "SDL_PumpEvents");
    resolve(PeepEvents, "SDL_PeepEvents");
    resolve(NumJoysticks, "SDL_NumJoysticks");
    resolve(IsGameController, "SDL_IsGameController");
    resolve(JoystickNameForIndex, "SDL_JoystickNameForIndex");
    resolve(JoystickIsVirtual, "SDL_JoystickIsVirtual");
    resolve(GameControllerOpen, "SDL_GameControllerOpen");
    resolve(GameControllerClose, "SDL_GameControllerClose");
    resolve(GameControllerGetAttached, "SDL_GameControllerGetAttached");
    resolve(GameControllerGetJoystick, "SDL_GameControllerGetJoystick");
    resolve(JoystickInstanceID, "SDL_JoystickInstanceID");
    resolve(JoystickGetGUID, "SDL_JoystickGetGUID");
    resolve(JoystickGetGUIDString, "SDL_JoystickGetGUIDString");
    resolve(GameControllerName, "SDL_GameControllerName");
    resolve(JoystickOpen, "SDL_JoystickOpen");
    resolve(JoystickClose, "SDL_JoystickClose");
    resolve(JoystickGetDeviceInstanceID, "SDL_JoystickGetDeviceInstanceID");
    resolve(JoystickGetDeviceGUID, "SDL_JoystickGetDeviceGUID");
    resolve(GameControllerAddMapping, "SDL_GameControllerAddMapping");
    resolve(JoystickNumAxes, "SDL_JoystickNumAxes");
    resolve(JoystickGetAxis, "SDL_JoystickGetAxis");
    // From here on a missing function is no failure: the field stays null, and callers must test
    // it before the call.
    resolve(JoystickPath, "SDL_JoystickPath", false);
    resolve(GameControllerGetSerial, "SDL_GameControllerGetSerial", false);
    resolve(GameControllerSetPlayerIndex, "SDL_GameControllerSetPlayerIndex", false);
    resolve(GameControllerSetLED, "SDL_GameControllerSetLED", false);
    resolve(GameControllerRumble, "SDL_GameControllerRumble", false);
    if (!missing.isEmpty()) {
        *error = QStringLiteral("%1 has no %2 (SDL 2.0.14 or later is needed)").arg(fileName(), missing);
        return false;
    }
    return true;
}

#pragma once

#include <SDL.h>

#include <QString>

// The SDL functions that the gamepad source calls, found at run time: the app
// starts and runs without SDL, and loads it only once a pad is there. SDL's
// headers give the types.
struct SdlLibrary
{
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_WasInit) WasInit = nullptr;
    decltype(&SDL_Quit) Quit = nullptr;
    decltype(&SDL_GetError) GetError = nullptr;
    decltype(&SDL_PumpEvents) PumpEvents = nullptr;
    decltype(&SDL_PeepEvents) PeepEvents = nullptr;
    decltype(&SDL_NumJoysticks) NumJoysticks = nullptr;
    decltype(&SDL_IsGameController) IsGameController = nullptr;
    decltype(&SDL_JoystickNameForIndex) JoystickNameForIndex = nullptr;
    decltype(&SDL_JoystickIsVirtual) JoystickIsVirtual = nullptr;
    decltype(&SDL_GameControllerOpen) GameControllerOpen = nullptr;
    decltype(&SDL_GameControllerClose) GameControllerClose = nullptr;
    decltype(&SDL_GameControllerGetAttached) GameControllerGetAttached = nullptr;
    decltype(&SDL_GameControllerGetJoystick) GameControllerGetJoystick = nullptr;
    decltype(&SDL_JoystickInstanceID) JoystickInstanceID = nullptr;
    decltype(&SDL_JoystickGetGUID) JoystickGetGUID = nullptr;
    decltype(&SDL_JoystickGetGUIDString) JoystickGetGUIDString = nullptr;
    decltype(&SDL_GameControllerName) GameControllerName = nullptr;
    // Unknown pads, opened as joysticks to be mapped, and their mappings.
    decltype(&SDL_JoystickOpen) JoystickOpen = nullptr;
    decltype(&SDL_JoystickClose) JoystickClose = nullptr;
    decltype(&SDL_JoystickGetDeviceInstanceID) JoystickGetDeviceInstanceID = nullptr;
    decltype(&SDL_JoystickGetDeviceGUID) JoystickGetDeviceGUID = nullptr;
    decltype(&SDL_GameControllerAddMapping) GameControllerAddMapping = nullptr;
    decltype(&SDL_JoystickNumAxes) JoystickNumAxes = nullptr;
    decltype(&SDL_JoystickGetAxis) JoystickGetAxis = nullptr;
    // Since SDL 2.24; null with an older SDL.
    decltype(&SDL_JoystickPath) JoystickPath = nullptr;
    // A pad's serial number and what shows its robot on the pad; null where the library
    // has none (or a pad none: then they do nothing).
    decltype(&SDL_GameControllerGetSerial) GameControllerGetSerial = nullptr;
    decltype(&SDL_GameControllerSetPlayerIndex) GameControllerSetPlayerIndex = nullptr;
    decltype(&SDL_GameControllerSetLED) GameControllerSetLED = nullptr;
    decltype(&SDL_GameControllerRumble) GameControllerRumble = nullptr;

    // False, with the reason in *error, when the library or a function is missing.
    bool load(QString *error);

    // Another library file to load; empty means SDL 2's own.
    static void setFileNameForTesting(const QString &fileName);
};

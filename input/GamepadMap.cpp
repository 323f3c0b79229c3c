/*
 * Turns raw SDL controller values into pad buttons: controller buttons by a fixed table, triggers
 * and sticks by a threshold that is lower once pressed. Nothing is remembered here, so the caller
 * must pass in the previous result each time for that lower threshold to work.
 */
#include "input/GamepadMap.h"

#include <SDL_gamecontroller.h>

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>

namespace GamepadMap {

int button(int controllerButton)
{
    // SDL names the face buttons by their place on an Xbox pad: Y north, B east,
    // A south, X west.
    switch (controllerButton) {
    case SDL_CONTROLLER_BUTTON_Y: return 0; // △
    case SDL_CONTROLLER_BUTTON_B: return 1; // ◯
    case SDL_CONTROLLER_BUTTON_A: return 2; // ×
    case SDL_CONTROLLER_BUTTON_X: return 3; // □
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Down;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Right;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Left;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return 8; // R1
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return 10; // L1
    case SDL_CONTROLLER_BUTTON_START: return 12; // small centre key, right
    case SDL_CONTROLLER_BUTTON_BACK: return 13; // small centre key, left
    case SDL_CONTROLLER_BUTTON_GUIDE: return Neutral;
    default: return NoButton;
    }
}

bool trigger(int value, bool wasDown, int threshold)
{
    // With the default threshold a trigger goes down at 16384 and stays down until it reads below
    // 14746 (16384 - 1638).
    return value >= (wasDown ? threshold - Band : threshold);
}

int pastDeadZone(int value, int deadZone)
{
    if (deadZone <= 0)
        return value;
    const int travel = std::abs(value);
    if (travel <= deadZone)
        return 0;
    // The range starts at 0 again at the zone's edge, so there is no jump there: with a zone of
    // 8000, 20000 becomes 12000 * 32767 / 24767 = 15876.
    const int stretched = int((qint64(travel) - deadZone) * AxisMax / (AxisMax - deadZone));
    return value < 0 ? -stretched : stretched;
}

int stick(int x, int y, int held, int threshold)
{
    const int ax = std::abs(x);
    const int ay = std::abs(y);
    const auto along = [&](int direction) {
        switch (direction) {
        case Up: return -y;
        case Down: return y;
        case Left: return -x;
        case Right: return x;
        default: return 0;
        }
    };
    if (held != NoButton) {
        const int across = held == Up || held == Down ? ax : ay;
        // Held Up at x 16000, y -15000 stays Up: 15000 is above 14746, and 16000 does not lead it
        // by more than 1638.
        if (along(held) >= threshold - Band && across <= along(held) + Band)
            return held;
    }
    if (std::max(ax, ay) < threshold)
        return NoButton;
    // A tie goes to the vertical axis.
    if (ay >= ax)
        return y < 0 ? Up : Down;
    return x < 0 ? Left : Right;
}

} // namespace GamepadMap

#pragma once

#include <SDL.h>

#include <QtGlobal>

// A virtual game controller: SDL maps its buttons and axes one to one onto its
// game controller layout.
class VirtualPad
{
public:
    VirtualPad()
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Virtual pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        m_joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (!m_joystick)
            qFatal("no virtual pad: %s", SDL_GetError());
        // Triggers rest at the low end of the joystick's full range.
        SDL_JoystickSetVirtualAxis(m_joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
        SDL_JoystickSetVirtualAxis(m_joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    }

    ~VirtualPad() { unplug(); }

    void button(int button, bool down) { SDL_JoystickSetVirtualButton(m_joystick, button, down); }

    // value as the game controller reports it: 0 to 32767 for the triggers.
    void axis(int axis, int value)
    {
        const bool trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        SDL_JoystickSetVirtualAxis(m_joystick, axis, Sint16(trigger ? 2 * value + SDL_JOYSTICK_AXIS_MIN : value));
    }

    void unplug()
    {
        if (!m_joystick)
            return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(m_joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
        }
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
    }

private:
    SDL_Joystick *m_joystick = nullptr;
};

#pragma once

#include <SDL.h>

#include <QString>
#include <QtGlobal>

// A virtual game controller: SDL maps its buttons and axes one to one onto its
// game controller layout. It keeps what it was shown: its player number, its
// light's colour and whether it rumbled.
class VirtualPad
{
public:
    explicit VirtualPad(const char *name = "Virtual pad")
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = name;
        desc.userdata = this;
        desc.SetPlayerIndex = [](void *self, int index) { static_cast<VirtualPad *>(self)->playerIndex = index; };
        desc.SetLED = [](void *self, Uint8 r, Uint8 g, Uint8 b) {
            auto *pad = static_cast<VirtualPad *>(self);
            pad->light = QString::asprintf("#%02x%02x%02x", r, g, b);
            ++pad->lightChanges;
            return 0;
        };
        desc.Rumble = [](void *self, Uint16 low, Uint16 high) {
            auto *pad = static_cast<VirtualPad *>(self);
            pad->rumbling = low || high;
            if (pad->rumbling)
                ++pad->rumbles;
            return 0;
        };
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        m_joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (!m_joystick)
            qFatal("no virtual pad: %s", SDL_GetError());
        // Triggers rest at the low end of the joystick's full range.
        SDL_JoystickSetVirtualAxis(m_joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
        SDL_JoystickSetVirtualAxis(m_joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    }

    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad &) = delete;
    VirtualPad &operator=(const VirtualPad &) = delete;

    // The pad's source, as the gamepad source reports it.
    int instanceId() const { return int(SDL_JoystickInstanceID(m_joystick)); }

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

    int playerIndex = -1;
    QString light; // "#rrggbb" as last set; empty until then
    int lightChanges = 0;
    int rumbles = 0;
    bool rumbling = false;

private:
    SDL_Joystick *m_joystick = nullptr;
};

#pragma once

// How a game controller drives the pad. SDL reports every pad it knows in one
// layout (the Xbox pad's, by position); these pure functions turn its buttons and
// axes into pad buttons.
namespace GamepadMap {

// Pad buttons that the controller's axes stand for.
enum PadButton : int { Up = 4, Down = 5, Right = 6, Left = 7, R2 = 9, L2 = 11 };
constexpr int NoButton = -1;
// Not a pad button: the NEUTRAL command.
constexpr int Neutral = -2;

// Full travel of SDL's axes in one direction.
constexpr int AxisMax = 32767;
// Past half travel counts as pressed.
constexpr int Threshold = AxisMax / 2 + 1;
// Once pressed, an axis lets go only a twentieth of the travel below the threshold,
// and the stick's other axis takes over only when it leads by as much: a thumb
// resting on an edge would otherwise make the robot stop and go at every tremor.
constexpr int Band = AxisMax / 20;

// The pad button, Neutral or NoButton that an SDL_GameControllerButton stands for.
int button(int controllerButton);

// Whether a trigger (0 to AxisMax) is pressed, given whether it was.
bool trigger(int value, bool wasDown, int threshold = Threshold);

// The direction (Up, Down, Right, Left or NoButton) that a stick at x, y stands for,
// given the one it stood for until now. y grows downwards.
int stick(int x, int y, int held, int threshold = Threshold);

// An axis with a dead zone around its centre: inside it reads 0, and the travel
// beyond it is stretched back to the full range.
int pastDeadZone(int value, int deadZone);

} // namespace GamepadMap

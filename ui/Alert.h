#pragma once

#include <functional>

// The system alert sound: the app's one signal that a port could not be opened.
namespace Alert {

void beep();

// Tests count alerts through this; nothing else sets it.
void setHookForTesting(std::function<void()> hook);

} // namespace Alert

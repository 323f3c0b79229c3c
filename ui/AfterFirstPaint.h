#pragma once

#include <functional>

class QWindow;

// Runs `then` once, from the event loop, just after the window's first paint
// (which exposing it starts); at once if it is already exposed. Work that the
// first picture does not need waits here.
void AfterFirstPaint(QWindow *window, std::function<void()> then);

#pragma once

#include "tools/robot/ObservedLine.h"

// Kept apart from <termios.h>: these use the kernel's termios2, which reports any
// rate (not only the standard ones) and whose header clashes with glibc's.

bool probeLine(int ttyFd, ObservedLine *out);

// Raw, like a serial device, so nothing the robot sends is echoed back to it before
// a controller opens the port; rate 0 so that a controller setting the line up,
// and putting it back on close, always shows as a change.
bool makeLineRawAndIdle(int ttyFd);

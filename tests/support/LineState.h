#pragma once

// The line settings a serial device has right now, as the kernel reports them.
struct LineState
{
    unsigned rate = 0;
    bool twoStopBits = false;
    bool hardwareFlow = false;
    bool softwareFlow = false;
};

// False when fd is no terminal. Reads the exact rate, also for non-standard ones.
bool readLineState(int fd, LineState &state);

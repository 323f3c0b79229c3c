// Kept apart: the kernel's termios2 header cannot share a file with <termios.h>.
#include "support/LineState.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool readLineState(int fd, LineState &state)
{
    struct termios2 t
    {
    };
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    state.rate = t.c_ospeed;
    state.twoStopBits = (t.c_cflag & CSTOPB) != 0;
    state.hardwareFlow = (t.c_cflag & CRTSCTS) != 0;
    state.softwareFlow = (t.c_iflag & IXON) != 0;
    return true;
}

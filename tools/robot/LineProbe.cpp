/*
 * Reads and resets a terminal's settings through the kernel's termios2 ioctls. One function turns
 * the flag bits into an ObservedLine; the other puts the port in the state that later readings are
 * compared with.
 */
#include "tools/robot/LineProbe.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool probeLine(int ttyFd, ObservedLine *out)
{
    termios2 t{};
    // *out is written only after a successful read, so on failure the caller keeps its old value.
    if (::ioctl(ttyFd, TCGETS2, &t) != 0)
        return false;
    ObservedLine line;
    line.rate = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
    case CS5: line.dataBits = 5; break;
    case CS6: line.dataBits = 6; break;
    case CS7: line.dataBits = 7; break;
    default: line.dataBits = 8; break;
    }
    // CMSPAR turns the odd/even choice into mark/space: PARENB, CMSPAR and PARODD together give
    // 'M'.
    if (!(t.c_cflag & PARENB))
        line.parity = 'N';
    else if (t.c_cflag & CMSPAR)
        line.parity = (t.c_cflag & PARODD) ? 'M' : 'S';
    else
        line.parity = (t.c_cflag & PARODD) ? 'O' : 'E';
    line.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    line.rtsCts = t.c_cflag & CRTSCTS;
    line.xonXoff = t.c_iflag & (IXON | IXOFF);
    *out = line;
    return true;
}

bool makeLineRawAndIdle(int ttyFd)
{
    termios2 t{};
    if (::ioctl(ttyFd, TCGETS2, &t) != 0)
        return false;
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | CIBAUD);
    t.c_cflag |= CS8 | B0;
    t.c_ispeed = 0;
    t.c_ospeed = 0;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return ::ioctl(ttyFd, TCSETS2, &t) == 0;
}

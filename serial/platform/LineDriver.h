#pragma once

// What only the system can say or do about a line's descriptor (a device or a
// socket to a bridge); one implementation per system, chosen by the build.
namespace LineDriver {

// Bytes the driver still holds: a UART shifting out an earlier state, or on a TCP
// socket, bytes the bridge has not acknowledged.
bool hasQueuedOutput(int fd);
// Waits up to timeoutMs for the line to take more.
void waitWritable(int fd, int timeoutMs);
// The device behind fd has gone (unplugged), as opposed to a line stopped by flow control.
bool deviceGone(int fd);
// A descriptor of its own that turns readable when the device behind fd hangs up or
// fails, and stays quiet otherwise; -1 if the system gives none. For an event loop's
// notifier: the hang-up wakes it at once, an idle line never does.
int openHangUpWatch(int fd);
// Takes what the watch reports; true when the device has hung up or failed.
bool hangUpReported(int watchFd);
// Adds XON/XOFF to the hardware flow control already set; Qt offers one or the other.
bool addSoftwareFlow(int fd);
// A socket to a bridge: a bridge that stops answering for ms ends the connection,
// idle or sending.
void endSilentConnectionWithin(int fd, int ms);

} // namespace LineDriver

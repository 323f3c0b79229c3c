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
// Adds XON/XOFF to the hardware flow control already set; Qt offers one or the other.
bool addSoftwareFlow(int fd);
// A socket to a bridge: a bridge that stops answering for ms ends the connection,
// idle or sending.
void endSilentConnectionWithin(int fd, int ms);

} // namespace LineDriver

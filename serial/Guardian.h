#pragma once

#include <cstddef>
#include <cstdint>

// The robot's last word when nothing in this process can say it (SIGKILL, the OOM
// killer, _exit inside a library): a small second process (quorvel-guard, started
// beside the app, never a fork of it) holds a duplicate of each robot's line
// descriptor and reads the armed releases from the exit guard's shared states
// (serial/GuardianProtocol.h). When its end of their socket pair closes, it writes
// every release still armed, waiting for a stopped line as long as the device is
// there, and ends. It sleeps in one blocking read meanwhile and takes none of the
// terminal's signals (its own session).
//
// A guardian that dies is started again (GuardianWatch, on the event loop) and
// handed every line again; the armed releases it finds in the shared states. Every
// call here is a no-op without a guardian (the test programs that build windows
// in-process start none).
namespace Guardian {

// Starts the guardian from its program, found relative to this executable. Call first
// in main, before anything can be held. False when it could not be started: the app
// runs on without it.
bool start();
bool isRunning();
// Its process id, 0 when there is none.
int pid();
// How many times it was started again after it died.
int restarts();

// Each robot's line has a slot of its own (0 to GuardianProtocol::MaxSlots - 1). The
// guardian gets its own copy of the descriptor, known by `line`, the id the armed
// states name.
void passLine(int slot, int fd, std::uint32_t line);
// The app is about to close its line: the guardian drops its copy first (and is
// waited for, briefly), so the device or the bridge's connection closes with the app's.
void forget(int slot);

// Lines the channel could not take yet (a guardian that does not read: stopped, or
// busy). Each slot's newest line, not every message, goes once it drains.
bool hasUnsent();
// Sends what is unsent, as far as the channel takes it now.
void sendUnsent();
// Called whenever a line is left unsent, so that the event loop can watch the
// channel for room.
void setUnsentHook(void (*hook)());

// The app's end of the channel, -1 without a guardian: readable when the guardian
// has gone (or answers a forget).
int channel();
// Reads what the guardian said; false once it has gone.
bool isAlive();
// Ends what is left of a gone guardian and starts a new one, handed every line.
bool restart();

// At a normal end, once the release has gone out: closes the channel and waits up
// to waitMs for the guardian to end, so that it ends with the app and not after it.
// A release still armed (a stopped line) it keeps on its own, as long as it must.
void finish(int waitMs);

} // namespace Guardian

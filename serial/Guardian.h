#pragma once

#include <cstddef>

// The robot's last word when nothing in this process can say it (SIGKILL, the OOM
// killer, _exit inside a library): a small second process (quorvel-guard, started
// beside the app, never a fork of it) holds a duplicate of each robot's line descriptor and its armed release. When its
// end of their socket pair closes while a release is still armed, it writes it and ends. It ends with the app in any
// case, sleeps in one blocking read meanwhile, and takes none of the terminal's signals (its own session).
//
// The app disarms it whenever it has delivered the release itself, so a normal end
// sends nothing twice. Every call here is async-signal-safe and a no-op without a
// guardian (the test programs that build windows in-process start none).
namespace Guardian {

// Starts the guardian from its program, found relative to this executable. Call first
// in main, before anything can be held. False when it could not be started: the app
// runs on without it.
bool start();
bool isRunning();
// Its process id, 0 when there is none.
int pid();

// Each robot's line has a slot of its own (0 to GuardianProtocol::MaxSlots - 1).
// The bytes to write should the app vanish now; the descriptor travels only when it
// is not the one the guardian already holds. Repeating the same state costs nothing.
void arm(int slot, int fd, const char *bytes, std::size_t length);
void disarm(int slot);
// The app is about to close its line: the guardian drops its copy first (and is
// waited for, briefly), so the device or the bridge's connection closes with the app's.
void forget(int slot);

// At a normal end, once the release has gone out: closes the channel and waits up
// to waitMs for the guardian to end, so that it ends with the app and not after it.
void finish(int waitMs);

// From a signal handler whose process is about to end: only the message, the
// descriptor always passed along, no bookkeeping.
void armFromSignal(int slot, int fd, const char *bytes, std::size_t length);
void disarmFromSignal(int slot);

} // namespace Guardian

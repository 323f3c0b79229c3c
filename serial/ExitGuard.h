#pragma once

#include <QByteArray>

// The robots' last word: while a hold is open (or its release is still unsent),
// each robot's release bytes and its port's descriptor are armed here in a slot of
// that line's own, so that every way out of the process can still send them all,
// even a crash. The armed states are in memory the guardian process (serial/Guardian.h)
// maps too: arming one arms the guardian in the same store.
namespace ExitGuard {

// A slot for a line, for as long as the line's owner lives; -1 when all are taken
// (that line then has no last word here).
int claimSlot();
void releaseSlot(int slot);

// A line the guardian has not had yet is passed to it along the way.
void arm(int slot, int fd, const QByteArray &release);
void disarm(int slot);
// Disarms before the line closes; the guardian lets go of its copy of the line too.
void forgetLine(int slot);

// Writes every armed release, waiting up to timeoutMs for a stopped line; what a line
// did not take stays armed, for the guardian once this process has gone. Not for
// signal handlers.
void sendArmed(int timeoutMs);

// The same from a signal handler: write() alone, no wait.
void sendArmedFromSignal();

// Crash signals (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) and every other signal
// whose default ends the process (SIGQUIT, SIGUSR1, SIGPWR, real-time ones...) write
// the armed bytes with write() alone and end the process as the signal would; an
// exit from inside a library (Qt's own exit when the X connection breaks) sends them
// too. What none of these can answer (SIGKILL, _exit) is the guardian's.
void installLastResort();

// The descriptor of the shared states, for the guardian; -1 when they are this
// process's alone.
int sharedTable();

} // namespace ExitGuard

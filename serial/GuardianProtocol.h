#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <pthread.h>

// What the app and its guardian process share.
//
// The armed releases are states, not messages: each robot's line has a slot in one
// table of shared memory (a memfd both map), which the app's exit guard writes and
// the guardian reads only once the app has gone. Whatever the guardian was doing
// meanwhile (stopped, busy, started again), it finds the newest state of every slot;
// nothing about a release ever waits in a queue that could fill.
//
// Only the lines' descriptors travel, over their socket pair: one message a datagram,
// its first byte the kind and its second the slot, so that a descriptor always travels
// with its own message. A line message the channel could not take is not queued
// either: the app remembers the slot as unsent and sends its newest line when the
// channel drains.
namespace GuardianProtocol {

// As much as the exit guard ever arms: a begun state, an earlier model's release and
// the held one's, 0xFF doubled for a telnet bridge.
constexpr std::size_t MaxBytes = 256;
// As many lines as the app may have robots.
constexpr int MaxSlots = 40;
// The guardian reads its end of the pair here, and finds the table here at its start.
constexpr int SocketFd = 3;
constexpr int TableFd = 4;
// And the app's life, as a lock, here.
constexpr int AliveFd = 5;

// Line: the slot's descriptor (attached) and its number, a 32-bit line id.
// Forget: the slot has no line any more; answered with its one-byte ticket.
enum Kind : char { Line = 'L', Forget = 'F' };

// One armed state, whole: written by the app while it is not the published one.
struct Half
{
    std::int32_t fd; // the app's own descriptor, for its exit guard
    std::uint32_t line; // the id of the line the bytes are for; the guardian writes them only to that line
    std::uint32_t length;
    char bytes[MaxBytes];
};

struct Slot
{
    // The published half (0 or 1), or -1: nothing armed.
    std::atomic<std::int32_t> current;
    Half halves[2];
};

struct Table
{
    Slot entries[MaxSlots];
};

// The app's life: a robust, process-shared mutex that the app's main thread takes at
// the guardian's first start and never lets go, in a memfd of its own with these seals.
// The guardian waits to take it; the kernel hands it over (EOWNERDEAD) as that thread
// ends, the earliest word of the app's end, before its memory and descriptors are gone.
struct Alive
{
    pthread_mutex_t lock;
};
constexpr int AliveSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW;

static_assert(std::atomic<std::int32_t>::is_always_lock_free, "shared between processes and read from signal handlers");

} // namespace GuardianProtocol

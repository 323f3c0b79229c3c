#pragma once

#include <cstddef>

// What the app and its guardian process say to each other over their socket pair:
// one message a datagram, its first byte the kind and its second the slot (one a
// robot's line), so that a descriptor always travels with its own message.
namespace GuardianProtocol {

// As much as the exit guard ever arms.
constexpr std::size_t MaxBytes = 256;
// As many lines as the app may have robots.
constexpr int MaxSlots = 40;
// How long the guardian waits for a line stopped by flow control, as the app does.
constexpr int DrainMs = 2000;
// The guardian reads its end of the pair here.
constexpr int SocketFd = 3;

enum Kind : char { Arm = 'A', Disarm = 'D', Forget = 'F' };

} // namespace GuardianProtocol

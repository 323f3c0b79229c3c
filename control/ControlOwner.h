#pragma once

#include <initializer_list>

// Who a transport's clients are. The app's own user (the local socket, the windows):
// a timed press runs its course after the client has gone, and the user's `release`
// from any client ends it. A device (a phone's page): whatever it holds ends with its
// connection. A broker: as a device, and each of its clients drives the robot its
// topic names. A referee (a phone paired with the referee's code): drives no robot,
// runs the match clock the desk armed.
enum class ControlOwner { User, Device, Broker, Referee };

// Some of the owners: who may run a command.
class OwnerSet
{
public:
    constexpr OwnerSet() = default;
    constexpr OwnerSet(std::initializer_list<ControlOwner> owners)
    {
        for (ControlOwner o : owners)
            m_bits |= bit(o);
    }
    constexpr bool contains(ControlOwner owner) const { return (m_bits & bit(owner)) != 0; }

private:
    static constexpr unsigned bit(ControlOwner owner) { return 1u << unsigned(owner); }
    unsigned m_bits = 0;
};

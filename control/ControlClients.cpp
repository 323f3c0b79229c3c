/*
 * Keeps owners and pins in two hashes under one client id. Ids count up from 1, so a client that
 * leaves does not pass its id to the next one, and removal clears both hashes.
 */
#include "control/ControlClients.h"

int ControlClients::add(ControlOwner owner)
{
    m_owners.insert(++m_last, owner);
    return m_last;
}

void ControlClients::pin(int client, int robotKey, const QString &robotName)
{
    m_pins.insert(client, {robotKey, robotName});
}

const ControlClients::Pin *ControlClients::pinOf(int client) const
{
    // The pointer leads into the hash, so use it before the pins change.
    const auto it = m_pins.constFind(client);
    return it == m_pins.cend() ? nullptr : &*it;
}

void ControlClients::renamed(int robotKey, const QString &to)
{
    for (Pin &pin : m_pins) {
        if (pin.key == robotKey)
            pin.name = to;
    }
}

bool ControlClients::remove(int client, ControlOwner &owner)
{
    const auto it = m_owners.find(client);
    if (it == m_owners.end())
        return false;
    owner = it.value();
    m_owners.erase(it);
    m_pins.remove(client);
    return true;
}

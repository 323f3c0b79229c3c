#pragma once

#include "control/ControlOwner.h"

#include <QHash>
#include <QString>

// The dispatcher's clients: whose each is, and the robot a pinned one drives.
class ControlClients
{
public:
    struct Pin
    {
        int key; // the robot's key; 0: no robot had that name
        QString name; // its last name, for the words of a refusal
    };

    int add(ControlOwner owner);
    void pin(int client, int robotKey, const QString &robotName);
    bool contains(int client) const { return m_owners.contains(client); }
    // Whose the client is; `ifGone` for one that has gone.
    ControlOwner ownerOf(int client, ControlOwner ifGone) const { return m_owners.value(client, ifGone); }
    // Null for a client that may name any robot.
    const Pin *pinOf(int client) const;
    // The pins to the robot follow its new name.
    void renamed(int robotKey, const QString &to);
    // False when it had already gone; else `owner` is whose it was.
    bool remove(int client, ControlOwner &owner);

private:
    QHash<int, ControlOwner> m_owners; // the clients still there
    QHash<int, Pin> m_pins;
    int m_last = 0;
};

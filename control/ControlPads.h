#pragma once

#include <QJsonArray>
#include <QString>

// What the app's gamepads offer a control client: the pads plugged in or known, and
// the choice of each one's profile.
class ControlPads
{
public:
    virtual ~ControlPads() = default;

    // Each pad's "id", "number" (from 1), "name", "robot", "profile" and "connected".
    virtual QJsonArray padList() const = 0;
    // The pad by its id, or by its number when the id is empty; why not, or empty.
    virtual QString choosePadProfile(const QString &id, int number, const QString &profile) = 0;
};

#pragma once

#include "pad/FrameEncoder.h"

#include <QByteArray>
#include <QString>

#include <vector>

// What a stopped line still owes the robot: the newest unsent state of each robot
// model, oldest first. A newer state replaces an unsent one of the same model only,
// so a model switch on a stopped line never drops the old model's release.
class PendingFrames
{
public:
    struct State
    {
        RobotModel robot;
        QByteArray bytes;
    };

    bool isEmpty() const { return m_states.empty(); }
    qsizetype size() const;
    void clear() { m_states.clear(); }

    // The newest state for its model; an unsent older one of that model is dropped.
    void supersede(RobotModel robot, const QByteArray &bytes);
    // The oldest state, removed.
    State takeFirst();
    // A state taken but not begun goes back to the front, as it was.
    void putBack(State state);

    // Everything owed, in order; with `last` non-empty, that replaces its model's
    // state (the release that ends an open hold).
    QByteArray bytes(const State &last = {RobotModel::Xero, {}}) const;

private:
    std::vector<State> m_states;
};

// Releases that robots are owed because their line ended before delivering them, each
// kept with its port (device name or network address, and what it was: serial/PortIdentity)
// until that port opens again, by its name or as the same device under another:
// connecting elsewhere meanwhile must not lose one. A handful of ports at most; past
// that the longest-owed is dropped, as memory must stay bounded.
class OwedReleases
{
public:
    static constexpr int MaxPorts = 16;

    // Replaces what the port was owed before; nothing owed clears it.
    void owe(const QString &port, const PendingFrames &releases, const QString &identity = QString());
    // What the port is owed, under its name or (identity non-empty) as that device, removed.
    PendingFrames take(const QString &port, const QString &identity = QString());
    bool isOwed(const QString &port) const;

private:
    struct Entry
    {
        QString port;
        QString identity;
        PendingFrames releases;
    };
    std::vector<Entry> m_entries; // longest-owed first
};

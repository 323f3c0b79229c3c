/*
 * Queues unsent frames per robot model and keeps leftovers per port. States join at the back and
 * leave from the front, where one that was taken can return. Leftover queues are merged through
 * the same superseding step, so a model ends up with one state.
 */
#include "serial/PendingFrames.h"

#include <algorithm>

qsizetype PendingFrames::size() const
{
    qsizetype total = 0;
    for (const State &s : m_states)
        total += s.bytes.size();
    return total;
}

void PendingFrames::supersede(RobotModel robot, const QByteArray &bytes)
{
    // Erase, then append: with A, B queued, a new A gives B, A.
    m_states.erase(std::remove_if(m_states.begin(), m_states.end(), [&](const State &s) { return s.robot == robot; }),
                   m_states.end());
    m_states.push_back({robot, bytes});
}

PendingFrames::State PendingFrames::takeFirst()
{
    // The queue must not be empty here: front() of an empty vector is undefined.
    State first = std::move(m_states.front());
    m_states.erase(m_states.begin());
    return first;
}

void PendingFrames::putBack(State state)
{
    m_states.insert(m_states.begin(), std::move(state));
}

QByteArray PendingFrames::bytes(const State &last) const
{
    QByteArray out;
    for (const State &s : m_states) {
        // The replaced state is skipped in its old place: A, B with a last A gives B, then the
        // last A.
        if (last.bytes.isEmpty() || s.robot != last.robot)
            out += s.bytes;
    }
    return out + last.bytes;
}

void OwedReleases::owe(const QString &port, const PendingFrames &releases, const QString &identity)
{
    // Comes before the size check, so a port already listed frees its own place instead of pushing
    // out another's.
    take(port, identity);
    if (releases.isEmpty())
        return;
    if (m_entries.size() >= size_t(MaxPorts))
        m_entries.erase(m_entries.begin());
    m_entries.push_back({port, identity, releases});
}

PendingFrames OwedReleases::take(const QString &port, const QString &identity)
{
    PendingFrames owed;
    for (auto at = m_entries.begin(); at != m_entries.end();) {
        // Empty identities never match each other, or unrelated devices would share releases.
        if (at->port != port && (identity.isEmpty() || at->identity != identity)) {
            ++at;
            continue;
        }
        // Entries are read oldest first, so the later one wins for a model both hold.
        for (PendingFrames releases = std::move(at->releases); !releases.isEmpty();) {
            const PendingFrames::State state = releases.takeFirst();
            owed.supersede(state.robot, state.bytes);
        }
        at = m_entries.erase(at);
    }
    return owed;
}

bool OwedReleases::isOwed(const QString &port) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.port == port; });
}

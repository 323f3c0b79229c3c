/*
 * Keeps the pad-to-robot pairs in one list, oldest first, and mirrors it to disk. load must come
 * first: it sets the path and replaces the list. Later changes edit the list and then call save,
 * which rewrites the whole file. With an empty path the list works in memory alone.
 */
#include "input/PadBindings.h"

#include "robot/UserNotices.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>

void PadBindings::load(const QString &path, const std::function<bool(const QString &robot)> &exists)
{
    // Kept even when there is no file to read yet, so that the first change is written there.
    m_path = path;
    m_bindings.clear();
    if (path.isEmpty())
        return;
    // Reading writes nothing: what is dropped here leaves the file at its next change.
    for (const PadsFile::Binding &b : PadsFile::read(path)) {
        if (exists(b.robot))
            m_bindings << b;
    }
}

QString PadBindings::robotOf(const QString &key) const
{
    for (const PadsFile::Binding &b : m_bindings) {
        if (b.key == key)
            return b.robot;
    }
    return {};
}

QStringList PadBindings::keysOf(const QString &robot) const
{
    QStringList keys;
    for (const PadsFile::Binding &b : m_bindings) {
        if (b.robot == robot)
            keys << b.key;
    }
    return keys;
}

void PadBindings::bind(const QString &key, const QString &robot)
{
    // A key stands in the list at most once (PadsFile::read drops repeats, and this search
    // precedes each append), so the first match is the only one.
    const auto it = std::find_if(m_bindings.begin(), m_bindings.end(), [&](const auto &b) { return b.key == key; });
    if (it != m_bindings.end()) {
        if (it->robot == robot)
            return;
        // A pad that moves keeps its place: bind A, bind B, bind A to another robot, and A is
        // still the first to make room.
        it->robot = robot;
    } else {
        // The oldest binding of a pad gone for good makes room.
        if (m_bindings.size() >= PadsFile::MaxBindings)
            m_bindings.removeFirst();
        m_bindings << PadsFile::Binding{robot, key};
    }
    save();
}

void PadBindings::unbind(const QString &key)
{
    if (m_bindings.removeIf([&](const auto &b) { return b.key == key; }) > 0)
        save();
}

void PadBindings::robotRemoved(const QString &robot)
{
    if (m_bindings.removeIf([&](const auto &b) { return b.robot == robot; }) > 0)
        save();
}

void PadBindings::robotRenamed(const QString &from, const QString &to)
{
    // Several pads may share the robot, so the loop goes on past the first match and one write
    // covers them all.
    bool changed = false;
    for (PadsFile::Binding &b : m_bindings) {
        if (b.robot == from) {
            b.robot = to;
            changed = true;
        }
    }
    if (changed)
        save();
}

void PadBindings::save() const
{
    if (m_path.isEmpty())
        return;
    // A failed write undoes nothing in memory: the bindings hold for this run, and the next change
    // writes the full list again.
    if (PadsFile::write(m_path, m_bindings))
        return;
    std::fprintf(stderr, "quorvel: could not write %s\n", qPrintable(m_path));
    UserNotices::post(UserNotices::Robots,
                      QCoreApplication::translate("PadBindings", "Quorvel could not write the pads file %1, so which "
                                                                 "pad drives which robot will not be kept. Make room "
                                                                 "on the disk or let Quorvel write that folder, then "
                                                                 "bind a pad again.")
                          .arg(m_path));
}

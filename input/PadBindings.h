#pragma once

#include "input/PadsFile.h"

#include <QStringList>

#include <functional>

// The robot each known pad is bound to, by the pad's key, kept in the pads file: written
// at each change, so a binding outlives the pad's unplugging and the app's end.
class PadBindings
{
public:
    // Reads `path` (none when empty); bindings to robots `exists` does not know are
    // dropped. Every later change writes the whole file there.
    void load(const QString &path, const std::function<bool(const QString &robot)> &exists);
    QString path() const { return m_path; }
    const QList<PadsFile::Binding> &all() const { return m_bindings; }

    // Empty when the pad is bound to none.
    QString robotOf(const QString &key) const;
    QStringList keysOf(const QString &robot) const;
    // A pad bound to another robot moves.
    void bind(const QString &key, const QString &robot);
    void unbind(const QString &key);
    // The robot's pads are bound to none.
    void robotRemoved(const QString &robot);
    void robotRenamed(const QString &from, const QString &to);

private:
    void save() const;

    QString m_path;
    QList<PadsFile::Binding> m_bindings;
};

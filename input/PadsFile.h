#pragma once

#include <QList>
#include <QString>

// Which pad drives which robot, one binding a line: the robot's name, then the pad's
// key (PadKey), tab-separated. Written whole at each change; read back bounded, with
// every line that does not fit skipped.
namespace PadsFile {

constexpr int MaxBindings = 64;
constexpr qint64 MaxFileBytes = 64 * 1024;

struct Binding
{
    QString robot;
    QString key;

    bool operator==(const Binding &o) const { return robot == o.robot && key == o.key; }
};

// A second line for a key already read is skipped.
QList<Binding> read(const QString &path);
// Atomically; false (with nothing half-written) when it could not.
bool write(const QString &path, const QList<Binding> &bindings);

} // namespace PadsFile

#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

// The network robots the user added from the port popup, kept in a file of their own
// beside the settings file (settings/AppFiles.h), one address a line, so
// the settings file keeps its format. Lines that are no well-formed address are
// skipped; a hand-edited or damaged file costs bounded memory.
namespace NetworkRobots {

constexpr int MaxRobots = 100;

QStringList read(const QString &file);
QStringList readFrom(QIODevice &in);

// Adds the address at the end (once) and rewrites the file whole; false with the
// reason in words when it could not be saved.
bool add(const QString &file, const QString &address, QString *error = nullptr);

} // namespace NetworkRobots

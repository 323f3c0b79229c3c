#pragma once

#include "pad/FrameEncoder.h"

#include <QList>
#include <QString>

// The robots beyond the first, one a line: name, colour, model and port, tab-separated.
// Written whole at each change; read back with every line that does not fit skipped.
namespace RobotsFile {

constexpr int MaxNameLength = 32;
constexpr int MaxRobots = 32;
constexpr qint64 MaxFileBytes = 64 * 1024;

struct Entry
{
    QString name;
    QString colour; // "#rrggbb"
    Robot model = Robot::Xero;
    QString port; // empty: none chosen yet
};

// Why `name` cannot be a robot's name, or empty.
QString nameProblem(const QString &name);
// Why a robot cannot be given `name` now (added or renamed): nameProblem(), and no
// noncharacter, which a broker's topic cannot carry. A file's older names stay.
QString newNameProblem(const QString &name);
// "#rrggbb", else false.
bool isColour(const QString &colour);

// `taken` names robots already there (the first): a line reusing one is skipped too.
QList<Entry> read(const QString &path, const QStringList &taken);
// Atomically; false (with nothing half-written) when it could not.
bool write(const QString &path, const QList<Entry> &robots);

} // namespace RobotsFile

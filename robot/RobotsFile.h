#pragma once

#include "pad/FrameEncoder.h"
#include "serial/LineSettings.h"
#include "pad/UserText.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The robots beyond the first, one a line: name, colour, model and port, tab-separated,
// each followed by a line of its line settings that begins with a tab (which a reader
// of the four fields alone skips, as it names no robot). A line the reader cannot use
// is kept as it is and written back at every change; nothing the user wrote is erased.
namespace RobotsFile {

constexpr int MaxNameLength = 32;
constexpr int MaxRobots = 32;
constexpr qint64 MaxFileBytes = 64 * 1024;

struct Entry
{
    QString name;
    QString colour; // "#rrggbb"
    RobotModel model = RobotModel::Xero;
    QString port; // empty: none chosen yet
    std::optional<LineSettings> line; // none: the file had none for it
};

struct Unreadable
{
    int line = 0; // counting from 1
    UserText why;
};

// What a robots file holds.
struct Contents
{
    QList<Entry> robots;
    // The lines the reader could not use, as they were, in their order.
    QList<QByteArray> kept;
    // The last kept line had no end of line: it is written back without one, so that
    // it stays a line cut short rather than becoming whole.
    bool lastCut = false;
    QList<Unreadable> unreadable;

    int indexOf(const QString &name) const;
};

// Why `name` cannot be a robot's name, or empty.
UserText checkName(const QString &name);
// checkName()'s English, as scripts read it.
QString nameProblem(const QString &name);
// Why a robot cannot be given `name` now (added or renamed): checkName(), and no
// noncharacter, which a broker's topic cannot carry. A file's older names stay.
UserText checkNewName(const QString &name);
// "#rrggbb", else false.
bool isColour(const QString &colour);

// `taken` names robots already there (the first): a line reusing one is kept unread.
Contents parse(const QByteArray &bytes, const QStringList &taken);
// The robots, each with its line settings, then every kept line.
QByteArray compose(const Contents &contents);

// The file's contents, or nothing with why in *error: a file that cannot be read, or
// one larger than MaxFileBytes, is not read at all. A missing file holds no robots.
std::optional<Contents> read(const QString &path, const QStringList &taken, QString *error);

// Under the file's lock, so that two Quorvels on one home never write over each other:
// reads what the file holds now, lets `change` edit it (its words, when not empty,
// refuse the change) and writes it back atomically. Empty when done, else why not,
// with the file as it was. *now gets what the file holds afterwards.
QString update(const QString &path, const QStringList &taken, const std::function<QString(Contents &)> &change,
               Contents *now = nullptr);

// Moves the file aside to a dated name beside it (holding the lock); that name, or
// empty with why in *error.
QString setAside(const QString &path, QString *error);

// The line settings' line, and back; why not in *error.
QByteArray lineSettingsLine(const LineSettings &line);
std::optional<LineSettings> parseLineSettings(const QByteArray &raw, UserText *error);

} // namespace RobotsFile

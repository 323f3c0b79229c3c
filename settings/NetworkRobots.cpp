/*
 * Keeps a list of network addresses in a text file. add() reads the list through read(), appends
 * to it and writes it back whole, so lines that readFrom() skips are gone after the next
 * successful save.
 */
#include "settings/NetworkRobots.h"

#include "serial/NetworkAddress.h"
#include "settings/BoundedLineReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace NetworkRobots {

QStringList read(const QString &file)
{
    QFile in(file);
    if (file.isEmpty() || !in.open(QIODevice::ReadOnly))
        return {};
    return readFrom(in);
}

QStringList readFrom(QIODevice &device)
{
    // An address is short: a longer line is junk, cut by the reader.
    BoundedLineReader in(device, BoundedLineReader::kChunkSize, 512);
    QStringList robots;
    while (!in.atEnd() && robots.size() < MaxRobots) {
        const QString line = in.readLine().trimmed();
        if (NetworkAddress::parse(line) && !robots.contains(line))
            robots << line;
    }
    return robots;
}

bool add(const QString &file, const QString &address, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The same parse() filters the lines in readFrom(); an address it turns down would be lost at
    // the next read.
    if (!NetworkAddress::parse(address))
        return fail(QStringLiteral("%1 is no network address: %2").arg(address, NetworkAddress::problemWith(address)));
    if (file.isEmpty())
        return fail(QStringLiteral("no folder for settings was found"));
    QStringList robots = read(file);
    // Tested before the limit, so an address already listed succeeds even when the list is full.
    if (robots.contains(address))
        return true;
    if (robots.size() >= MaxRobots)
        return fail(QStringLiteral("the list already holds %1 robots").arg(MaxRobots));
    robots << address;
    // QSaveFile replaces the old file only in commit(), so a failed open or flush leaves the
    // stored list as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    out.write((robots.join(u'\n') + u'\n').toUtf8());
    if (!out.flush() || out.error() != QFileDevice::NoError || !out.commit())
        return fail(out.errorString());
    return true;
}

} // namespace NetworkRobots

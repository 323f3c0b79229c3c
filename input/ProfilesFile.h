#pragma once

#include "input/PadProfile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The pads' profiles, and which profile each known pad uses, one item a line,
// tab-separated:
//   profile NAME stick=50 trigger=50 deadzone=0 [enable=INPUT]
//   <tab>INPUT ACTION [repeat=MS] [toggle]      (a binding of the profile above)
//   use PROFILE PADKEY                           (PadKey's key, or "keyboard")
// The built-in "default" profile is never written. A line the reader cannot use, and
// a remark (a line that begins with "#"), is kept as it is and written back at every
// change, after a remark: nothing the user wrote is erased.
namespace ProfilesFile {

constexpr int MaxProfiles = 32;
constexpr int MaxUses = 64;
constexpr qint64 MaxFileBytes = 128 * 1024;

struct Use
{
    QString profile;
    QString key;
    bool operator==(const Use &o) const { return profile == o.profile && key == o.key; }
};

struct Unreadable
{
    int line = 0; // counting from 1
    QString why;
};

struct Contents
{
    QList<PadProfile> profiles; // the default one is not among them
    QList<Use> uses;
    QList<QByteArray> kept; // the lines the reader could not use and the remarks, as they were
    bool lastCut = false; // the last kept line had no end of line; it keeps none
    QList<Unreadable> unreadable;

    const PadProfile *profile(const QString &name) const;
};

Contents parse(const QByteArray &bytes);
// The profiles, the uses, then every kept line after a remark (so that a binding line
// kept there belongs to no profile when read again), a line cut short last.
QByteArray compose(const Contents &contents);
// One profile alone, as a file to give someone.
QByteArray composeProfile(const PadProfile &profile);

// The file's contents, or nothing with why in *error: one that cannot be read, or
// one larger than MaxFileBytes, is not read at all. A missing file holds nothing.
std::optional<Contents> read(const QString &path, QString *error);
// Atomically; why not, or empty.
QString write(const QString &path, const Contents &contents);

} // namespace ProfilesFile

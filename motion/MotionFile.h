#pragma once

#include "motion/Motion.h"
#include "pad/UserText.h"

#include <QByteArray>
#include <QString>

// The motion file: plain text a person can read, write and diff.
//
//   # quorvel motion 1
//   # key F5
//   0 up
//   400 release
//   1000 neutral
//
// Each step is "MS WHAT": whole milliseconds from the start, never fewer than the
// line before, and a button name, "release" or "neutral". Other "#" lines are
// comments; blank lines are skipped; CR LF is taken as LF.
namespace MotionFile {

inline constexpr char Header[] = "# quorvel motion 1";
inline constexpr char Suffix[] = ".motion";
inline constexpr qint64 MaxMs = 86'400'000;
// A day of steps every few milliseconds fits; a file larger than this is no motion.
inline constexpr qint64 MaxBytes = 4 * 1024 * 1024;

struct Parsed
{
    Motion motion;
    // Empty when the file is good, else "walk.motion, line 3: …" in both languages.
    UserText error;
    bool ok() const { return error.isEmpty(); }
};

// fileName names the file in the error message.
Parsed parse(const QByteArray &text, const QString &fileName);
// Reads the file at path, refusing anything that is not a regular file of at most MaxBytes.
Parsed read(const QString &path);

QByteArray write(const Motion &motion);

// The same text with its hotkey line replaced, added after the first line, or
// (key empty) removed; every other line stays as it was.
QByteArray withHotkey(const QByteArray &text, const QString &key);

// "up", "release", "neutral".
QString whatName(int what);

} // namespace MotionFile

#pragma once

#include "pad/UserText.h"

#include <QString>

// A port's name as every way in takes it (--port, a control client's connect, the
// network robot dialog): the settings file keeps it on one line, and the port list
// shows it in one row.
namespace PortName {

// Longest path the system takes (PATH_MAX, in bytes).
inline constexpr qsizetype MaxBytes = 4096;

// Why the name cannot be a port's, in words; empty when it can. A network robot's
// address must also be one that can be connected to.
UserText check(const QString &name);
// check()'s English, as scripts read it.
QString problemWith(const QString &name);

// The name with its control characters written out ("\n", "\t", "\x7f"), for words
// that must stay on one line.
QString visible(const QString &name);

} // namespace PortName

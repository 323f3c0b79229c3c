#pragma once

#include <QString>

// The folder of the app's pictures: <prefix>/share/quorvel beside the executable's
// bin/, in the build tree as when installed.
namespace ResourcesFolder {

QString path();

// Tests point this elsewhere; empty restores the default.
void setPathForTesting(const QString &folder);

} // namespace ResourcesFolder

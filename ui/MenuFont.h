#pragma once

#include <QFont>

// The menus' font: "base" in the family that the build makes for the Japanese
// captions (QuorvelMenu-Regular.ttf in the resources folder), so that showing
// them opens no large system font. Without that file, "base" as it is.
QFont MenuFont(const QFont &base);

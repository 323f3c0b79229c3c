#pragma once

#include <QLatin1String>

#include <optional>

// The pad buttons' names in words, as people type them in files and commands:
// "triangle" is 0, "circle" 1, ... "select" 13.
namespace ButtonNames {

// The name of pad button 0..13.
QLatin1String name(int button);
// The button a name stands for; none for anything else (names are lower case).
std::optional<int> button(QStringView name);
// Every name, in the order people read a pad: "up down right left triangle ...".
QLatin1String all();

} // namespace ButtonNames

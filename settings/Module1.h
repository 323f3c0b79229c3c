#pragma once

#include "settings/TermPreferClass.h"

#include <memory>

namespace Module1 {

// The one settings object of the run; null until Init.
extern std::unique_ptr<TermPreferClass> gPref;

// Finds or creates the settings file and loads it into gPref, and the network
// robots the user added into the port list.
void Init();

} // namespace Module1

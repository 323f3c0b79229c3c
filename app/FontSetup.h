#pragma once

// Loads the system's font configuration on a thread of its own, beside the
// start of the application object, so that the window's first text does not wait
// for it. Does nothing where Qt does not use fontconfig.
namespace FontSetup {

void start();

} // namespace FontSetup

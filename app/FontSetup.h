#pragma once

// Loads the system's font configuration, which Qt otherwise loads on the main
// thread when the first text is measured. Does nothing where Qt does not use
// fontconfig.
namespace FontSetup {

void load();

} // namespace FontSetup

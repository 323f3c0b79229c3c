#pragma once

#include <string>

namespace ControlPath {

// Where the app listens and quorvel-ctl looks: "$XDG_RUNTIME_DIR/quorvel/control.sock",
// or "/tmp/quorvel-UID/control.sock" without a runtime folder. Plain C++, as
// quorvel-ctl links no Qt.
std::string defaultPath();

} // namespace ControlPath

#pragma once

#include <QString>

namespace ControlPath {

// Where the app listens and quorvel-ctl looks: "$XDG_RUNTIME_DIR/quorvel/control.sock",
// or "/tmp/quorvel-UID/control.sock" without a runtime folder.
QString defaultPath();

} // namespace ControlPath

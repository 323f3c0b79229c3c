#pragma once

#include <string>

namespace ControlPath {

// Where the app listens and quorvel-ctl looks: "$XDG_RUNTIME_DIR/quorvel/control.sock",
// or "/tmp/quorvel-UID/control.sock" without a runtime folder. Plain C++, as
// quorvel-ctl links no Qt.
std::string defaultPath();

// Why the app would not listen in the folder of this socket path, in words: it must
// be a folder of this user's alone (mode 700). Empty when it would, or when the
// folder is not there (the app makes it).
std::string folderProblem(const std::string &socketPath);

} // namespace ControlPath

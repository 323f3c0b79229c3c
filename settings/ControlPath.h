#pragma once

#include <string>

namespace ControlPath {

// Where the app listens and quorvel-ctl looks: "$XDG_RUNTIME_DIR/quorvel/control.sock",
// or "/tmp/quorvel-UID/control.sock" without a runtime folder. Plain C++, as
// quorvel-ctl links no Qt.
std::string defaultPath();

// What stands at a folder meant for the socket: the app listens only in a folder of
// this user's alone (mode 700).
struct FolderCheck
{
    int readError = 0; // errno of a folder that could not be read, ENOENT when it is not there
    std::string fault; // why the app would not listen there, in words; empty when it would
    bool tooOpen = false; // the fault is its mode, which chmod 700 mends
};
FolderCheck checkFolder(const std::string &folder);

// Why the app would not listen in the folder of this socket path, in words, with the
// way out. Empty when it would, or when the folder is not there (the app makes it).
std::string folderProblem(const std::string &socketPath);

} // namespace ControlPath

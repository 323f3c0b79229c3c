/*
 * Builds the control socket's path from the environment or the user id, and judges the folder
 * around a socket by type, owner and mode, in that order, wording the first fault found.
 */
#include "control/ControlPath.h"

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace ControlPath {

std::string defaultPath()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/quorvel/control.sock";
    return "/tmp/quorvel-" + std::to_string(::getuid()) + "/control.sock";
}

std::string folderProblem(const std::string &socketPath)
{
    const size_t slash = socketPath.rfind('/');
    // Without a slash the folder is the current one; a slash at 0 means the root, where substr
    // would give an empty name.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : socketPath.substr(0, slash);
    struct stat st = {};
    // lstat does not follow links, so a symlink to a folder is refused below as not a folder.
    if (::lstat(folder.c_str(), &st) != 0)
        return {};
    const std::string refused = ", so Quorvel does not listen there";
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder" + refused;
    if (st.st_uid != ::getuid())
        return "the folder " + folder + " belongs to another user" + refused;
    // 077 keeps the group and other bits: mode 750 leaves 050 and is refused.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", unsigned(st.st_mode & 0777));
        return "the folder " + folder + " is open to other users (mode " + mode + "; it must be 700)" + refused
            + ": run chmod 700 " + folder + " and start Quorvel again";
    }
    return {};
}

} // namespace ControlPath

/*
 * Gives the control socket's default path and judges whether the folder around a socket path is
 * this user's alone. folderProblem cuts the folder off the path, has checkFolder look at it and
 * words the refusal, adding the chmod advice only where the mode is at fault. The folder itself is
 * never made or changed here.
 */
#include "settings/ControlPath.h"

#include <cerrno>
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

FolderCheck checkFolder(const std::string &folder)
{
    FolderCheck check;
    struct stat st = {};
    // Unlike stat, lstat judges a symbolic link itself, so a link to a folder is refused as no
    // folder.
    if (::lstat(folder.c_str(), &st) != 0) {
        check.readError = errno;
        return check;
    }
    // Whoever can write there could put their own socket in the app's place.
    if (!S_ISDIR(st.st_mode)) {
        check.fault = folder + " is not a folder";
    } else if (st.st_uid != ::getuid()) {
        check.fault = "the folder " + folder + " belongs to another user";
    } else if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", unsigned(st.st_mode & 0777));
        check.fault = "the folder " + folder + " is open to other users (mode " + mode + "; it must be 700)";
        check.tooOpen = true;
    }
    return check;
}

std::string folderProblem(const std::string &socketPath)
{
    const size_t slash = socketPath.rfind('/');
    // "control.sock" gives ".", "/control.sock" gives "/", "/a/b.sock" gives "/a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : socketPath.substr(0, slash);
    const FolderCheck check = checkFolder(folder);
    if (check.fault.empty())
        return {};
    const std::string refused = check.fault + ", so Quorvel does not listen there";
    return check.tooOpen ? refused + ": run chmod 700 " + folder + " and start Quorvel again" : refused;
}

} // namespace ControlPath

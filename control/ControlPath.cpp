#include "control/ControlPath.h"

#include <cstdlib>

#include <unistd.h>

namespace ControlPath {

std::string defaultPath()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/quorvel/control.sock";
    return "/tmp/quorvel-" + std::to_string(::getuid()) + "/control.sock";
}

} // namespace ControlPath

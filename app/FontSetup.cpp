#include "app/FontSetup.h"

#ifdef QUORVEL_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>

#include <future>
#endif

namespace FontSetup {

void start()
{
#ifdef QUORVEL_HAVE_FONTCONFIG
    // Qt's own FcInit() later finds the work done; fontconfig is thread-safe.
    static const std::future<void> loaded = std::async(std::launch::async, [] { FcInit(); });
#endif
}

} // namespace FontSetup

#include "app/FontSetup.h"

#ifdef QUORVEL_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace FontSetup {

void load()
{
#ifdef QUORVEL_HAVE_FONTCONFIG
    // Qt's own FcInit() later finds the work done; fontconfig is thread-safe.
    FcInit();
#endif
}

} // namespace FontSetup

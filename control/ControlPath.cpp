#include "control/ControlPath.h"

#include <QtGlobal>

#include <unistd.h>

namespace ControlPath {

QString defaultPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/quorvel/control.sock");
    return QStringLiteral("/tmp/quorvel-%1/control.sock").arg(::getuid());
}

} // namespace ControlPath

#pragma once

#include <QString>

class Window1;

// Once the window has painted and shows the stored line settings, its fleet listens
// for control clients at `path` (the default path when empty) and, when `remote`
// names [ADDRESS:]PORT, switches the phone remote on there.
void startControlSocket(Window1 &window, const QString &path, const QString &remote = QString());

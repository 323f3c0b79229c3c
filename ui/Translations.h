#pragma once

#include <QLocale>

// The texts the user reads, in the desktop's language (English when there is no
// translation for it). The main window's own captions and the menus are not among them:
// they read the same in every language.
namespace Translations {

// Installs the app's translation, and Qt's own for its standard buttons, for the
// locale; a second call replaces the first. Returns whether the app's was found.
bool install(const QLocale &locale = QLocale());

} // namespace Translations

#include "app/App.h"

#include "settings/AppFiles.h"
#include "settings/Module1.h"
#include "ui/DeferredIconStyle.h"
#include "ui/MenuBar1.h"
#include "ui/PadPicture.h"
#include "ui/Translations.h"

App::App(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("quorvel"));
    // No display name: Qt would append it to every window title.
    setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    setDesktopFileName(QStringLiteral("quorvel"));
#ifndef Q_OS_MACOS
    // The menu bar belongs in the window. Asking the session bus whether the
    // desktop would rather show it in a global menu took about 4 ms of every start.
    setAttribute(Qt::AA_DontUseNativeMenuBar);
#endif
    setStyle(new DeferredIconStyle);
    PrefetchPadPicture();
    // Before any window or notice is made, so that each reads in the desktop's language.
    Translations::install();
    m_menuBar = MenuBar1::Instance();
}

App::~App()
{
    MenuBar1::Release();
}

void App::Event_Open()
{
    Module1::Init();
    // Beside the settings, known only now.
    MenuBar1::loadMenuLanguage(AppFiles::menuLanguage(AppFiles::settingsFile()));
}

#include "app/App.h"

#include "settings/Module1.h"
#include "ui/DeferredIconStyle.h"
#include "ui/MenuBar1.h"
#include "ui/PadPicture.h"

App::App(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("quorvel"));
    // No display name: Qt would append it to every window title.
    setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    setDesktopFileName(QStringLiteral("quorvel"));
    setStyle(new DeferredIconStyle);
    PrefetchPadPicture();
    m_menuBar = MenuBar1::Instance();
}

App::~App()
{
    MenuBar1::Release();
}

void App::Event_Open()
{
    Module1::Init();
}

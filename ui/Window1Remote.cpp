// The phone remote's window, from the Tools menu.
#include "remote/RemoteHost.h"
#include "ui/RemoteWindow.h"
#include "ui/Window1.h"

void Window1::setRemoteHost(RemoteHost *host)
{
    mRemoteHost = host;
}

RemoteHost *Window1::remoteHost() const
{
    return mRemoteHost;
}

RemoteWindow *Window1::remoteWindow() const
{
    return mRemoteWindow;
}

void Window1::ToolsRemote_Action()
{
    if (!mRemoteHost)
        return;
    if (!mRemoteWindow)
        mRemoteWindow = new RemoteWindow(*mRemoteHost, this);
    mRemoteWindow->show();
    mRemoteWindow->raise();
    mRemoteWindow->activateWindow();
}

// The phone remote's window, from the Tools menu.
#include "control/ControlCore.h"
#include "remote/RemoteHost.h"
#include "robot/RobotFleet.h"
#include "ui/RemoteWindow.h"
#include "ui/Window1.h"

RemoteHost *Window1::remoteHost() const
{
    return RemoteHost::of(*ControlCore::of(*mFleet));
}

RemoteWindow *Window1::remoteWindow() const
{
    return mRemoteWindow;
}

void Window1::ToolsRemote_Action()
{
    // One phone remote window for every robot: the first window's.
    if (Window1 *first = Window1::ForRobot(mFleet->robot()); first && first != this) {
        first->ToolsRemote_Action();
        return;
    }
    if (!mRemoteWindow)
        mRemoteWindow = new RemoteWindow(*remoteHost(), this);
    mRemoteWindow->show();
    mRemoteWindow->raise();
    mRemoteWindow->activateWindow();
}

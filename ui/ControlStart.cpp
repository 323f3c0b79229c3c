#include "ui/ControlStart.h"

#include "control/ControlCore.h"
#include "remote/RemoteHost.h"
#include "robot/RobotFleet.h"
#include "ui/AfterFirstPaint.h"
#include "ui/Window1.h"

#include <QPointer>
#include <QTimer>

void startControlSocket(Window1 &window, const QString &path, const QString &remote)
{
    QPointer<Window1> w(&window);
    QPointer<RobotFleet> fleet(window.Fleet());
    const auto listen = [fleet, path, remote] {
        if (!fleet)
            return;
        ControlCore *core = ControlCore::of(*fleet);
        core->listen(path);
        if (!remote.isEmpty())
            RemoteHost::of(*core)->switchOnAt(remote);
    };
    AfterFirstPaint(window.windowHandle(), [w, listen] {
        // A client's connect takes the line settings the window shows: not before the
        // start copy has put the stored ones there.
        if (w && w->InitTimer()->isActive())
            QObject::connect(w->InitTimer(), &QTimer::timeout, w, listen, Qt::SingleShotConnection);
        else
            listen();
    });
}

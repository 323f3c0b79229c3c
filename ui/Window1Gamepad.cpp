#include "ui/Window1.h"

#include "input/GamepadRouter.h"
#include "ui/AfterFirstPaint.h"
#include "ui/ControllersWindow.h"

#include <QAction>
#include <QPointer>

void Window1::connectGamepad()
{
    // The fleet's one router drives every robot; a window only starts it, once.
    QPointer<GamepadRouter> router = GamepadRouter::of(*mFleet);
    // Loading SDL must not delay the first paint.
    AfterFirstPaint(windowHandle(), [router] {
        if (router)
            router->watch();
    });
    connect(menuItem("ToolsControllers"), &QAction::triggered, this, [this] { ControllersWindow::open(*mFleet); });
}

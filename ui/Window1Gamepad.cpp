#include "ui/Window1.h"

#include "input/GamepadRouter.h"
#include "input/GamepadSource.h"
#include "ui/AfterFirstPaint.h"
#include "ui/ControllersWindow.h"

#include <QAction>
#include <QMessageBox>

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
    // A pad SDL does not know drives nothing: the user hears of it here, not only on stderr.
    connect(router->source(), &GamepadSource::unknownPadsChanged, this, [this, router] {
        if (!router || router->source()->unknownPads().isEmpty() || !isActiveWindow())
            return;
        auto *box = new QMessageBox(QMessageBox::Information, windowTitle(),
                                    QStringLiteral("\"%1\" is a pad Quorvel cannot read yet: it drives nothing until it "
                                                   "is mapped in Tools › Controllers.")
                                        .arg(router->source()->unknownPads().last().name),
                                    QMessageBox::Ok, this);
        // Not modal: the other pads and the window go on driving.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    });
}

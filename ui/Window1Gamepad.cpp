#include "ui/Window1.h"

#include "input/GamepadSource.h"
#include "pad/PadHold.h"
#include "ui/AfterFirstPaint.h"

void Window1::connectGamepad()
{
    auto *pads = new GamepadSource(this);
    pads->setObjectName(QStringLiteral("Gamepads"));
    connect(pads, &GamepadSource::buttonDown, this,
            [this](int button, PadSource source) { mHold->down(button, source, chosenRobot()); });
    connect(pads, &GamepadSource::buttonUp, mHold, &PadHold::up);
    connect(pads, &GamepadSource::neutral, this, &Window1::PushButton2_Action);
    connect(pads, &GamepadSource::padGone, mHold, &PadHold::endSource);
    // Loading SDL must not delay the first paint.
    AfterFirstPaint(windowHandle(), [pads] { pads->watch(); });
}

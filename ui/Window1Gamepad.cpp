/*
 * Passes controller buttons to the robot together with their source, so that a controller that
 * goes away ends its own hold.
 */
#include "ui/Window1.h"

#include "input/GamepadSource.h"
#include "robot/RobotStation.h"
#include "ui/AfterFirstPaint.h"

void Window1::connectGamepad()
{
    auto *pads = new GamepadSource(this);
    pads->setObjectName(QStringLiteral("Gamepads"));
    // The lambdas capture the robot, while the window as context ends the connections with it.
    RobotInput *robot = mRobot;
    connect(pads, &GamepadSource::buttonDown, this,
            [robot](int button, PadSource source) { robot->down(button, source); });
    connect(pads, &GamepadSource::buttonUp, this, [robot](int button, PadSource source) { robot->up(button, source); });
    connect(pads, &GamepadSource::neutral, this, &Window1::PushButton2_Action);
    connect(pads, &GamepadSource::padGone, this, [robot](PadSource source) { robot->hold().endSource(source); });
    // Loading SDL must not delay the first paint.
    AfterFirstPaint(windowHandle(), [pads] { pads->watch(); });
}

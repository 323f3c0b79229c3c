#include "ui/Window1.h"

#include "pad/PadHold.h"
#include "robot/RobotStation.h"
#include "ui/PadCanvas.h"
#include "ui/PadHighlight.h"
#include "ui/PadPicture.h"

#include <QPainter>
#include <QRadioButton>

void Window1::CtrCV_MouseEnter(PadCanvas &canvas)
{
    canvas.setCursor(Qt::PointingHandCursor);
}

void Window1::CtrCV_MouseExit(PadCanvas &canvas)
{
    canvas.setCursor(Qt::ArrowCursor);
}

bool Window1::CtrCV_MouseDown(PadCanvas &canvas, int, int)
{
    // Refused while nothing can be sent.
    return mRobot->down(canvas.Index(), {PadSource::Mouse});
}

void Window1::CtrCV_MouseUp(PadCanvas &canvas, int, int)
{
    mRobot->up(canvas.Index(), {PadSource::Mouse});
}

void Window1::CtrCV_Paint(PadCanvas &canvas, QPainter &g, const QRegion &)
{
    // Only the held canvas shows the highlight, whatever else the system repaints.
    if (!mBtnPic.isNull() && canvas.Index() == mLitIndex)
        g.drawImage(0, 0, mBtnPic);
}

void Window1::PushButton2_Action()
{
    mRobot->neutral();
}

Robot Window1::chosenRobot() const
{
    return RoboSelectRB(0)->isChecked() ? Robot::Xero : Robot::Zak;
}

PadHold *Window1::Hold() const
{
    return &mRobot->hold();
}

void Window1::robotChoiceChanged()
{
    // The robot ends its hold first: a hold never changes model.
    mRobot->setModel(chosenRobot());
}

void Window1::showModel(Robot robot)
{
    RoboSelectRB(robot == Robot::Zak ? 1 : 0)->setChecked(true);
}

void Window1::showHeld(int button)
{
    const int previous = mLitIndex;
    PadCanvas *canvas = button >= 0 ? CtrCV(button) : nullptr;
    mLitIndex = canvas ? button : -1;
    // The canvas's place in the picture canvas is its place in the picture.
    mBtnPic = canvas ? PadHighlight(PadPicture(), canvas->geometry()) : QImage();
    // Drawn with the window's next frame, not now: a press on another robot in the
    // same turn of the event loop must not wait for this window's painting.
    if (PadCanvas *old = previous >= 0 && previous != mLitIndex ? CtrCV(previous) : nullptr) {
        old->setShownPressed(false);
        old->update();
    }
    if (canvas) {
        canvas->setShownPressed(true);
        canvas->update();
    }
}

#include "ui/Window1.h"

#include "pad/PadHold.h"
#include "robot/RobotStation.h"
#include "ui/PadCanvas.h"
#include "ui/PadHighlight.h"
#include "ui/PadPicture.h"

#include <QPainter>
#include <QRadioButton>
#include <QScopedValueRollback>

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
    runAtDesk({{QLatin1String("cmd"), QLatin1String("neutral")}});
}

RobotModel Window1::chosenRobot() const
{
    return RoboSelectRB(0)->isChecked() ? RobotModel::Xero : RobotModel::Zak;
}

PadHold *Window1::Hold() const
{
    return &mRobot->hold();
}

void Window1::robotChoiceChanged()
{
    if (!mPanelShowsRobot || mShowingRobot)
        return;
    // The robot ends its hold first: a hold never changes model.
    runAtDesk({{QLatin1String("cmd"), QLatin1String("robot")},
               {QLatin1String("model"), chosenRobot() == RobotModel::Zak ? QLatin1String("zak") : QLatin1String("xero")}});
}

void Window1::showModel(RobotModel robot)
{
    if (!mPanelShowsRobot)
        return;
    // The other button of the pair clears on the way: not a choice of the user's.
    const QScopedValueRollback showing(mShowingRobot, true);
    RoboSelectRB(robot == RobotModel::Zak ? 1 : 0)->setChecked(true);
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

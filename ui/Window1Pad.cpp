#include "ui/Window1.h"

#include "ui/PadHighlight.h"
#include "pad/PadHold.h"
#include "ui/PadCanvas.h"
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
    return mHold->down(canvas.Index(), {PadSource::Mouse}, chosenRobot());
}

void Window1::CtrCV_MouseUp(PadCanvas &canvas, int, int)
{
    mHold->up(canvas.Index(), {PadSource::Mouse});
}

void Window1::CtrCV_Paint(PadCanvas &canvas, QPainter &g, const QRegion &)
{
    // Only the held canvas shows the highlight, whatever else the system repaints.
    if (!mBtnPic.isNull() && canvas.Index() == mLitIndex)
        g.drawImage(0, 0, mBtnPic);
}

void Window1::PushButton2_Action()
{
    mHold->neutral(chosenRobot());
}

Robot Window1::chosenRobot() const
{
    return RoboSelectRB(0)->isChecked() ? Robot::Xero : Robot::Zak;
}

void Window1::showHeld(int button)
{
    const int previous = mLitIndex;
    PadCanvas *canvas = button >= 0 ? CtrCV(button) : nullptr;
    mLitIndex = canvas ? button : -1;
    // The canvas's place in the picture canvas is its place in the picture.
    mBtnPic = canvas ? PadHighlight(PadPicture(), canvas->geometry()) : QImage();
    if (PadCanvas *old = previous >= 0 && previous != mLitIndex ? CtrCV(previous) : nullptr)
        old->repaint();
    if (canvas)
        canvas->repaint();
}

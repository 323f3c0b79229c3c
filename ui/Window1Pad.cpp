#include "ui/Window1.h"

#include "pad/Brightness.h"
#include "pad/FrameEncoder.h"
#include "pad/PadCanvas.h"
#include "pad/PadPicture.h"
#include "ui/PictureCanvas.h"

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
    const int index = canvas.Index();
    if (!mConnected)
        return false;
    // A new press while another hold is still open ends that hold first.
    endHold();

    const QImage picture = PadPicture();
    QImage area(canvas.width(), canvas.height(), QImage::Format_RGB888);
    area.fill(Qt::white);
    if (!picture.isNull()) {
        QPainter p(&area);
        const QPoint source = canvas.pos(); // relative to the picture canvas
        p.drawImage(QRect(0, 0, canvas.width(), canvas.height()), picture,
                    QRect(source, canvas.size()));
        mBtnPic = ChangeBrightnessAbsolute(area, 30.0);
    } else {
        mBtnPic = QImage();
    }
    mHeldIndex = index;
    canvas.repaint();

    sendCommand(index, 3);
    return true;
}

void Window1::CtrCV_MouseUp(PadCanvas &canvas, int, int)
{
    // The hold may already have been ended for a lost mouse; never release twice.
    if (mHeldIndex != canvas.Index())
        return;
    endHold();
}

void Window1::endHold()
{
    if (mHeldIndex < 0)
        return;
    const int index = mHeldIndex;
    mHeldIndex = -1;
    sendCommand(FrameEncoder::ReleaseCommand, 3);
    mBtnPic = QImage();
    if (PadCanvas *canvas = CtrCV(index))
        canvas->repaint();
}

void Window1::CtrCV_Paint(PadCanvas &canvas, QPainter &g, const QRegion &)
{
    // Only the held canvas shows the highlight, whatever else the system repaints.
    if (!mBtnPic.isNull() && canvas.Index() == mHeldIndex)
        g.drawImage(0, 0, mBtnPic);
}

void Window1::PushButton2_Action()
{
    sendCommand(FrameEncoder::ReleaseCommand, 2);
}

void Window1::sendCommand(int index, int times)
{
    const bool xero = RoboSelectRB(0)->isChecked();
    for (int i = 0; i < times; ++i) {
        if (xero)
            SendToXero(index);
        else
            SendToZak(index);
    }
}

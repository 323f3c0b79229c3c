/*
 * Keeps one image and paints it unscaled; setting another schedules a repaint, and a null one
 * leaves the canvas bare.
 */
#include "ui/PictureCanvas.h"

#include <QPainter>

PictureCanvas::PictureCanvas(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void PictureCanvas::setBackdrop(const QImage &picture)
{
    m_backdrop = picture;
    update();
}

void PictureCanvas::paintEvent(QPaintEvent *)
{
    if (m_backdrop.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_backdrop);
}

/*
 * Cuts one area out of a picture and returns it brightened.
 */
#include "ui/PadHighlight.h"

#include "ui/Brightness.h"

#include <QPainter>

QImage PadHighlight(const QImage &picture, const QRect &area)
{
    if (picture.isNull() || area.isEmpty())
        return {};
    QImage copy(area.size(), QImage::Format_RGB888);
    copy.fill(Qt::white);
    {
        // The inner scope ends the painter before the copy is read.
        QPainter p(&copy);
        p.drawImage(QRect(QPoint(0, 0), area.size()), picture, area);
    }
    return ChangeBrightnessAbsolute(copy, 30.0);
}

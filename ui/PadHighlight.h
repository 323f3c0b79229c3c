#pragma once

#include <QImage>
#include <QRect>

// The highlight of a held pad button: the area of the controller picture under it,
// copied 1:1 into a 24-bit picture of the area's size and brightened by 30. Null
// when there is no picture.
QImage PadHighlight(const QImage &picture, const QRect &area);

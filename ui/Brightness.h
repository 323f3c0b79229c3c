#pragma once

#include <QImage>

// A copy of the picture with brightness added to every colour channel, clamped
// to 0..255; the same size and format. A null picture gives a null picture.
QImage ChangeBrightnessAbsolute(const QImage &picture, double brightness);

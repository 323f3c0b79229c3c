/*
 * Shifts a picture's brightness through a 256-entry table, so the clamp is worked out once per
 * possible value.
 */
#include "ui/Brightness.h"

#include <algorithm>
#include <array>
#include <cmath>

QImage ChangeBrightnessAbsolute(const QImage &picture, double brightness)
{
    if (picture.isNull())
        return {};
    // 20.4 rounds to 20, so 10 becomes 30 and 250 becomes 255.
    const int delta = int(std::lround(brightness));
    std::array<uchar, 256> lut{};
    for (int v = 0; v < 256; ++v)
        lut[std::size_t(v)] = uchar(std::clamp(v + delta, 0, 255));

    QImage result = picture.convertToFormat(QImage::Format_RGB888);
    // Leaves out the padding that may end a scan line.
    const int rowBytes = result.width() * 3;
    for (int y = 0; y < result.height(); ++y) {
        uchar *row = result.scanLine(y);
        for (int i = 0; i < rowBytes; ++i)
            row[i] = lut[row[i]];
    }
    return result;
}

/*
 * Holds one image in a function-local static, where null means not loaded yet, so a reset makes
 * the next call read the file again.
 */
#include "pad/PadPicture.h"

#include "pad/ResourcesFolder.h"

#include <QDir>

namespace {
QImage &cache()
{
    static QImage picture;
    return picture;
}
} // namespace

QImage PadPicture()
{
    if (cache().isNull()) {
        const QString folder = ResourcesFolder::path();
        if (!folder.isEmpty())
            cache().load(QDir(folder).filePath(QStringLiteral("pad.png")));
    }
    return cache();
}

void ResetPadPictureForTesting()
{
    cache() = QImage();
}

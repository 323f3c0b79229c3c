#include "ui/PadPicture.h"

#include "app/ResourcesFolder.h"

#include <QDir>

QImage PadPicture()
{
    static QString loadedFrom;
    static QImage picture;
    const QString folder = ResourcesFolder::path();
    // Kept per folder, so pointing the folder elsewhere (tests do) loads afresh.
    if (folder != loadedFrom)
        picture = QImage();
    if (picture.isNull() && !folder.isEmpty()) {
        picture.load(QDir(folder).filePath(QStringLiteral("pad.png")));
        loadedFrom = folder;
    }
    return picture;
}

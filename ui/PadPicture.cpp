#include "ui/PadPicture.h"

#include "ui/ResourcesFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <future>
#include <optional>

namespace {

QImage readPicture(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("pad.png"));
    // A reader told the format complains about a missing file instead of failing quietly.
    if (!QFileInfo::exists(path))
        return QImage();
    // Named as PNG and read as PNG only: guessing the format would load every
    // image-format plug-in first, which costs more than the picture.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    QImage picture = reader.read();
    // The picture is opaque: three bytes a pixel keep it whole in three quarters
    // of the memory that the reader's four take, for the whole run.
    picture.convertTo(QImage::Format_RGB888);
    return picture;
}

struct Prefetch
{
    QString folder;
    std::future<QImage> picture;
};

std::optional<Prefetch> &prefetched()
{
    static std::optional<Prefetch> p;
    return p;
}

} // namespace

QImage PadPicture()
{
    static QString loadedFrom;
    static QImage picture;
    const QString folder = ResourcesFolder::path();
    // Kept per folder, so pointing the folder elsewhere (tests do) loads afresh.
    if (folder != loadedFrom)
        picture = QImage();
    if (std::optional<Prefetch> &p = prefetched()) {
        QImage read = p->picture.get();
        if (p->folder == folder && picture.isNull()) {
            picture = read;
            loadedFrom = folder;
        }
        p.reset();
    }
    if (picture.isNull() && !folder.isEmpty()) {
        picture = readPicture(folder);
        loadedFrom = folder;
    }
    return picture;
}

void PrefetchPadPicture()
{
    const QString folder = ResourcesFolder::path();
    if (!folder.isEmpty())
        prefetched() = Prefetch{folder, std::async(std::launch::async, readPicture, folder)};
}

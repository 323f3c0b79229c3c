#include "ui/ResourcesFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {
// The static is built on first use, so callers need no set-up order.
QString &overridePath()
{
    static QString p;
    return p;
}
} // namespace

namespace ResourcesFolder {

QString path()
{
    if (!overridePath().isEmpty())
        return overridePath();
    // Asked at every press (the pad picture is looked up by folder): made once, and
    // only once the application knows where it runs from.
    static QString installed;
    if (installed.isEmpty() && QCoreApplication::instance())
        installed = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../")
                         + QStringLiteral(QUORVEL_DATA_SUBDIR))
                        .absolutePath();
    return installed;
}

void setPathForTesting(const QString &folder)
{
    overridePath() = folder;
}

} // namespace ResourcesFolder

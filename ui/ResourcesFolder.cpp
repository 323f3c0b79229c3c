/*
 * Derives the pictures folder from the executable's own location on each call, unless an override
 * has been set.
 */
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
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../") + QStringLiteral(QUORVEL_DATA_SUBDIR))
        .absolutePath();
}

void setPathForTesting(const QString &folder)
{
    overridePath() = folder;
}

} // namespace ResourcesFolder

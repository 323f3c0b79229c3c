#include "ui/MenuFont.h"

#include "ui/ResourcesFolder.h"

#include <QDir>
#include <QFontDatabase>

QFont MenuFont(const QFont &base)
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QDir(ResourcesFolder::path()).filePath(QStringLiteral("QuorvelMenu-Regular.ttf")));
        return QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    QFont font = base;
    // Characters that the subset lacks still come from the system's fonts.
    if (!family.isEmpty())
        font.setFamilies({family});
    return font;
}

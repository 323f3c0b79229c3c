/*
 * Loads the app's translator and then Qt's, and swaps each into its own static slot, so that no
 * more than one of each is installed however often install() is called.
 */
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
QTranslator *&appTranslator()
{
    static QTranslator *translator = nullptr;
    return translator;
}

QTranslator *&qtTranslator()
{
    static QTranslator *translator = nullptr;
    return translator;
}

// Takes ownership of next; null just empties the slot. The old translator is uninstalled before it
// is deleted.
void replace(QTranslator *&slot, QTranslator *next)
{
    if (slot) {
        QCoreApplication::removeTranslator(slot);
        delete slot;
    }
    slot = next;
    if (slot)
        QCoreApplication::installTranslator(slot);
}
} // namespace

bool Translations::install(const QLocale &locale)
{
    // English is the texts' own language: nothing to load, and a stale one goes.
    auto *app = new QTranslator;
    const bool found = app->load(locale, QStringLiteral("quorvel"), QStringLiteral("_"), QStringLiteral(":/i18n"));
    replace(appTranslator(), found ? app : nullptr);
    if (!found)
        delete app;

    auto *qt = new QTranslator;
    // Qt's texts are loaded only along with the app's, so the standard buttons do not speak
    // another language than the rest.
    const bool qtFound = found
        && qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    replace(qtTranslator(), qtFound ? qt : nullptr);
    if (!qtFound)
        delete qt;
    return found;
}

/*
 * Keeps a sorted list of the motion files in one folder and turns each change into a file
 * operation followed by a fresh listing. reload() is the one place that replaces the list, whether
 * the constructor, a changing method or the settled file watcher calls it, and it ends with
 * changed(). Pointers from find() and withHotkey() point into that list, so they hold only until
 * the next reload().
 */
#include "motion/MotionLibrary.h"

#include "settings/AppFiles.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

QString &folderOverride()
{
    static QString path;
    return path;
}

// Counted in QChar units, so a character outside the basic plane, such as an emoji, counts as two.
constexpr int MaxNameLength = 120;
// NAME_MAX of the file systems in use: ext4, btrfs, xfs, tmpfs.
constexpr qsizetype MaxFileNameBytes = 255;

} // namespace

QString MotionLibrary::folder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return AppFiles::motionsFolder();
}

// Reaches only libraries made afterwards, because the constructor copies folder() into m_folder.
void MotionLibrary::setFolderForTesting(const QString &path)
{
    folderOverride() = path;
}

UserText MotionLibrary::checkName(const QString &name)
{
    // A name of spaces alone is refused, but spaces around other text are kept as part of the
    // name.
    if (name.trimmed().isEmpty())
        return UserText::translate("MotionLibrary", "a motion needs a name");
    if (name.size() > MaxNameLength)
        return UserText::translate("MotionLibrary", "a name has at most %1 characters")
            .arg(QString::number(MaxNameLength));
    // The file system counts bytes: 120 characters of Japanese are 360 of them.
    const qsizetype bytes = QFile::encodeName(name + QLatin1String(MotionFile::Suffix)).size();
    // The suffix takes 7 bytes. In UTF-8, 82 three-byte characters give 246 + 7 = 253 and pass,
    // while 83 give 256 and are refused.
    if (bytes > MaxFileNameBytes)
        return UserText::translate("MotionLibrary",
                                   "the name is too long for a file name: %1 bytes with \"%2\", at most %3")
            .arg(QString::number(bytes), QString::fromLatin1(MotionFile::Suffix), QString::number(MaxFileNameBytes));
    // The listing in reload() does not ask for hidden files, so on Unix a motion with such a name
    // would be saved and then never appear.
    if (name.startsWith(QLatin1Char('.')))
        return UserText::translate("MotionLibrary", "a name cannot start with a dot");
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return UserText::translate("MotionLibrary", "a name cannot hold \"/\", \"\\\" or control characters");
    }
    return {};
}

QString MotionLibrary::nameError(const QString &name)
{
    return checkName(name).english();
}

MotionLibrary::MotionLibrary(QObject *parent)
    : QObject(parent)
    , m_folder(folder())
{
    // The folder has to exist before reload() runs, which watches it only if it is there.
    QDir().mkpath(m_folder);
    m_settle.setSingleShot(true);
    // Each event starts the 50 ms again: events at 0, 20 and 45 ms lead to one listing at about 95
    // ms. The library's own writes reach the watcher too, so a direct reload() can be followed by
    // a second one.
    m_settle.setInterval(50);
    connect(&m_settle, &QTimer::timeout, this, &MotionLibrary::reload);
    connect(&m_watch, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watch, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    reload();
}

void MotionLibrary::reload()
{
    QList<Entry> entries;
    const QDir dir(m_folder);
    // QDir::System also lists pipes, sockets and broken links, so they reach MotionFile::read()
    // and can show up with its error instead of being passed over.
    const QStringList files =
        dir.entryList({QStringLiteral("*") + QLatin1String(MotionFile::Suffix)}, QDir::Files | QDir::System);
    for (const QString &file : files) {
        Entry entry;
        entry.name = file.chopped(int(qstrlen(MotionFile::Suffix)));
        // A file whose name breaks the rules gets no entry at all, whereas one with bad contents
        // stays in the list and carries its error.
        if (!nameError(entry.name).isEmpty())
            continue;
        MotionFile::Parsed parsed = MotionFile::read(dir.filePath(file));
        entry.motion = std::move(parsed.motion);
        entry.error = std::move(parsed.error);
        entries.append(std::move(entry));
    }
    // The exact comparison settles names that differ only in case, so "Walk" comes before "walk"
    // on each listing. Without it their order could change, and with it which of them withHotkey()
    // finds first.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    m_entries = std::move(entries);
    // Files edited in place change no folder entry: each is watched on its own too.
    if (!m_watch.files().isEmpty())
        m_watch.removePaths(m_watch.files());
    // The watcher drops a folder that is deleted, so an empty list here means it has to be added
    // again once the folder is back.
    if (m_watch.directories().isEmpty() && QFileInfo::exists(m_folder))
        m_watch.addPath(m_folder);
    // A save that puts a new file in place of the old one ends the watch on the old one, which is
    // why the paths are added afresh on each listing.
    QStringList paths;
    for (const Entry &e : std::as_const(m_entries))
        paths << pathOf(e.name);
    if (!paths.isEmpty())
        m_watch.addPaths(paths);
    // Sent even when the listing came out the same. Directly connected slots run before the method
    // that called reload() returns its error.
    emit changed();
}

const MotionLibrary::Entry *MotionLibrary::find(const QString &name) const
{
    for (const Entry &e : m_entries) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

const MotionLibrary::Entry *MotionLibrary::withHotkey(const QString &key) const
{
    for (const Entry &e : m_entries) {
        // An empty key would otherwise match the first motion that has no hotkey.
        if (!key.isEmpty() && e.motion.hotkey == key)
            return &e;
    }
    return nullptr;
}

QString MotionLibrary::pathOf(const QString &name) const
{
    return m_folder + QLatin1Char('/') + name + QLatin1String(MotionFile::Suffix);
}

MotionFile::Parsed MotionLibrary::load(const QString &name) const
{
    // The refused name can be of any length, so the message quotes at most its first MaxNameLength
    // units.
    if (const UserText why = checkName(name); !why.isEmpty()) {
        MotionFile::Parsed refused;
        refused.error = UserText(QStringLiteral("\"%1\": ").arg(name.left(MaxNameLength))) + why;
        return refused;
    }
    return MotionFile::read(pathOf(name));
}

// QSaveFile writes to a temporary file and puts it in place only on commit(). A failed open or a
// short write skips the commit, so the old file keeps its contents.
QString MotionLibrary::writeText(const QString &name, const QByteArray &text)
{
    QDir().mkpath(m_folder);
    QSaveFile file(pathOf(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return QStringLiteral("%1%2: %3").arg(name, QLatin1String(MotionFile::Suffix), file.errorString());
    return {};
}

QString MotionLibrary::save(const QString &name, const Motion &motion)
{
    if (const QString why = nameError(name); !why.isEmpty())
        return why;
    if (QFileInfo::exists(pathOf(name)))
        return QStringLiteral("a motion named \"%1\" is already there").arg(name);
    // The error is kept across reload(), which runs after a failed write too, so the list matches
    // the folder either way.
    const QString error = writeText(name, MotionFile::write(motion));
    reload();
    return error;
}

UserText MotionLibrary::rename(const QString &from, const QString &to)
{
    if (from == to)
        return {};
    if (const UserText why = checkName(to); !why.isEmpty())
        return why;
    // A name that differs only in letter case is another file here, and the same one elsewhere.
    if (QFileInfo::exists(pathOf(to)) && from.compare(to, Qt::CaseInsensitive) != 0)
        return UserText::translate("MotionLibrary", "a motion named \"%1\" is already there").arg(to);
    // QFile::rename() does not overwrite: if "Walk" and "walk" are two files, renaming one to the
    // other passes the check above and fails here.
    UserText error;
    if (!QFile::rename(pathOf(from), pathOf(to)))
        error = UserText::translate("MotionLibrary", "could not rename \"%1\" to \"%2\"").arg(from, to);
    reload();
    return error;
}

UserText MotionLibrary::moveToTrash(const QString &name)
{
    UserText error;
    QFile file(pathOf(name));
    if (!file.moveToTrash())
        error = UserText::translate("MotionLibrary", "could not move \"%1\" to the trash: %2")
                    .arg(name, file.errorString());
    reload();
    return error;
}

UserText MotionLibrary::removeForGood(const QString &name)
{
    UserText error;
    QFile file(pathOf(name));
    if (!file.remove())
        error = UserText::translate("MotionLibrary", "could not delete \"%1\": %2").arg(name, file.errorString());
    reload();
    return error;
}

// Rewrites the named motion and each other one that claims the key: giving F5 to "walk" while
// "turn" has it removes the line from "turn". With an empty key only the named motion is touched.
// One failure does not stop the rest, and the last one is returned. The listing waits until after
// the loop because it replaces the entries being walked.
QString MotionLibrary::setHotkey(const QString &name, const QString &key)
{
    QString error;
    for (const Entry &e : std::as_const(m_entries)) {
        const bool mine = e.name == name;
        if (!mine && (key.isEmpty() || e.motion.hotkey != key))
            continue;
        QFile file(pathOf(e.name));
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("%1: %2").arg(e.name, file.errorString());
            continue;
        }
        // One byte past the limit is enough to tell that a file is too large, and its cut-off text
        // must not be written back.
        const QByteArray text = file.read(MotionFile::MaxBytes + 1);
        file.close();
        if (text.size() > MotionFile::MaxBytes)
            continue;
        // Works on the file's text, not the parsed motion, so comments and lines with errors
        // survive the change.
        if (const QString failed = writeText(e.name, MotionFile::withHotkey(text, mine ? key : QString()));
            !failed.isEmpty())
            error = failed;
    }
    reload();
    return error;
}

// Tries "walk", "walk (2)", "walk (3)" until no such file exists. Nothing is reserved, so save()
// checks again.
QString MotionLibrary::freeName(const QString &base) const
{
    QString name = base;
    for (int n = 2; QFileInfo::exists(pathOf(name)); ++n)
        name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    return name;
}

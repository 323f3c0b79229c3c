#pragma once

#include "motion/MotionFile.h"
#include "pad/UserText.h"

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QTimer>

// The user's motions: NAME.motion files in one folder, watched so that a file
// edited by hand elsewhere shows up at once. Every change goes through the files,
// written whole (QSaveFile), so the folder is always the one truth.
class MotionLibrary : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        QString name;
        Motion motion;
        UserText error; // the file's first error; the motion is empty then
    };

    // $XDG_DATA_HOME/quorvel/motions.
    static QString folder();
    // Set by the test sandboxes only; empty means the user's own folder.
    static void setFolderForTesting(const QString &path);
    // Why a name cannot be a motion's; empty when it can.
    static UserText checkName(const QString &name);
    // checkName()'s English, as scripts read it.
    static QString nameError(const QString &name);

    // Makes the folder when it is missing, lists it and watches it.
    explicit MotionLibrary(QObject *parent = nullptr);

    const QList<Entry> &entries() const { return m_entries; }
    // Null when no motion has that name.
    const Entry *find(const QString &name) const;
    // The motion with that hotkey ("F5"), the first by name when several claim it.
    const Entry *withHotkey(const QString &key) const;
    QString pathOf(const QString &name) const;

    // Reads one motion from its file now, whatever the list last saw.
    MotionFile::Parsed load(const QString &name) const;
    // Each returns why it failed, or empty.
    QString save(const QString &name, const Motion &motion);
    UserText rename(const QString &from, const QString &to);
    // To the desktop's trash, where a routine deleted by mistake can be found again.
    UserText moveToTrash(const QString &name);
    UserText removeForGood(const QString &name);
    // Gives the key to this motion alone; an empty key takes it away.
    QString setHotkey(const QString &name, const QString &key);
    // base, or "base (2)", "base (3)"… when taken.
    QString freeName(const QString &base) const;

    // Lists the folder again now.
    void reload();

signals:
    void changed();

private:
    QString writeText(const QString &name, const QByteArray &text);

    QString m_folder;
    QList<Entry> m_entries;
    QFileSystemWatcher m_watch;
    QTimer m_settle; // an editor's save is several events: list once they settle
};

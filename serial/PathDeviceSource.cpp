/*
 * Turns inotify events in the folders of the given paths into deviceAdded and deviceRemoved
 * signals. The constructor watches each folder once and maps the absolute form of a path back to
 * the spelling it was given in. receive() looks up an event's folder and name in those maps, so
 * other files in the folder are passed over. covers() answers from the same map, which leaves out
 * paths whose folder could not be watched.
 */
#include "serial/PathDeviceSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

PathDeviceSource::PathDeviceSource(const QStringList &paths, QObject *parent)
    : DeviceSource(parent)
{
    if (paths.isEmpty())
        return;
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    // Failed watches are kept too, as -1, so such a folder is tried once and its paths are
    // skipped.
    QHash<QString, int> watched;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        const QString folder = QDir::cleanPath(info.absolutePath());
        if (!watched.contains(folder)) {
            // A link re-pointed by rename arrives as a move into the folder.
            const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                               IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM);
            watched.insert(folder, wd);
            if (wd >= 0)
                m_folders.insert(wd, folder);
        }
        if (watched.value(folder) >= 0)
            m_paths.insert(QDir::cleanPath(info.absoluteFilePath()), path);
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PathDeviceSource::receive);
}

PathDeviceSource::~PathDeviceSource()
{
    // As a child, the notifier would otherwise be deleted only after the descriptor it listens on
    // had been closed.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PathDeviceSource::covers(const QString &path) const
{
    return m_paths.contains(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

void PathDeviceSource::receive()
{
    alignas(inotify_event) char buffer[4096];
    // The descriptor is non-blocking: once the queue is empty, read gives -1 and the loop ends.
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Step on before the checks, so that a continue cannot meet the same event again; len
            // includes the name's padding.
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->len == 0 || !m_folders.contains(event->wd))
                continue;
            const QString full = QDir(m_folders.value(event->wd)).filePath(QFile::decodeName(event->name));
            const auto given = m_paths.constFind(full);
            if (given == m_paths.cend())
                continue;
            if (event->mask & (IN_CREATE | IN_MOVED_TO))
                emit deviceAdded(*given);
            else if (event->mask & (IN_DELETE | IN_MOVED_FROM))
                emit deviceRemoved(*given);
        }
    }
}

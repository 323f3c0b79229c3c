#pragma once

#include "serial/DeviceSource.h"

#include <QHash>
#include <QStringList>

class QSocketNotifier;

// Devices named by path (with --port) that no device manager announces: a link to a
// pseudo-terminal, a bridge's node. Their folders are watched with inotify.
class PathDeviceSource : public DeviceSource
{
    Q_OBJECT
public:
    explicit PathDeviceSource(const QStringList &paths, QObject *parent = nullptr);
    ~PathDeviceSource() override;

    bool covers(const QString &path) const override;

private:
    void receive();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    // Watched folder by watch descriptor; each path as given, by its absolute form.
    QHash<int, QString> m_folders;
    QHash<QString, QString> m_paths;
};

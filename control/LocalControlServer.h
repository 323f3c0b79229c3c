#pragma once

#include "pad/UserText.h"

#include <QObject>
#include <QString>

#include <sys/types.h>

class ControlDispatcher;
class QSocketNotifier;

// The control protocol on a Unix socket. It only moves bytes: each client gets a
// ClientSession, and only the app's own user gets one. The socket's folder must be
// the user's alone; a stale socket is replaced, a live one (another Quorvel) kept.
// Plain POSIX sockets on QtCore's notifiers, so that the peer's credentials can be read.
class LocalControlServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxClients = 32;
    // Replies and events a client leaves unread; beyond it the client is dropped.
    static constexpr qint64 MaxUnsentBytes = 256 * 1024;

    explicit LocalControlServer(ControlDispatcher &dispatcher, QObject *parent = nullptr);
    // Takes its socket away.
    ~LocalControlServer() override;

    // False, with the reason in failure(), when there is no socket at `path`.
    bool listen(const QString &path);
    QString failure() const { return m_failure.english(); }
    // The same in both languages, for a window.
    const UserText &failureWords() const { return m_failure; }
    QString path() const { return m_path; }

private:
    bool fail(const UserText &why);
    bool prepareFolder(const QString &folder);
    void acceptAll();
    void serve(int fd);

    ControlDispatcher &m_dispatcher;
    QObject *m_clients; // the parent of each client's connection, and nothing else
    int m_listenFd = -1;
    QSocketNotifier *m_accept = nullptr;
    QString m_path;
    UserText m_failure;
    int m_lockFd = -1;
    // The socket file this server made, so that it never removes another's.
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

#include "control/LocalControlServer.h"

#include "control/ClientSession.h"
#include "control/Protocol.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool fillAddress(sockaddr_un &address, const QByteArray &file)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (size_t(file.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
    return true;
}

// True when something accepts connections at the socket.
bool answers(const sockaddr_un &address)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool live = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return live;
}

} // namespace

LocalControlServer::LocalControlServer(ControlDispatcher &dispatcher, QObject *parent)
    : QObject(parent)
    , m_dispatcher(dispatcher)
{
}

LocalControlServer::~LocalControlServer()
{
    delete m_server; // its clients' sessions end with their sockets
    struct stat st
    {
    };
    const QByteArray file = QFile::encodeName(m_path);
    if (m_inode != 0 && ::lstat(file.constData(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
        ::unlink(file.constData());
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool LocalControlServer::fail(const QString &why)
{
    m_failure = why;
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
    return false;
}

bool LocalControlServer::prepareFolder(const QString &folder)
{
    const QByteArray dir = QFile::encodeName(folder);
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QStringLiteral("cannot make the folder %1: %2").arg(folder, systemError()));
    struct stat st
    {
    };
    if (::lstat(dir.constData(), &st) != 0)
        return fail(QStringLiteral("cannot read the folder %1: %2").arg(folder, systemError()));
    // Whoever can write there could put their own socket in the app's place.
    if (!S_ISDIR(st.st_mode))
        return fail(QStringLiteral("%1 is not a folder").arg(folder));
    if (st.st_uid != ::getuid())
        return fail(QStringLiteral("the folder %1 belongs to another user").arg(folder));
    if ((st.st_mode & 077) != 0)
        return fail(QStringLiteral("the folder %1 is open to other users (mode %2; it must be 700)")
                        .arg(folder)
                        .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0')));
    return true;
}

bool LocalControlServer::listen(const QString &path)
{
    m_path = QFileInfo(path).absoluteFilePath();
    const QByteArray file = QFile::encodeName(m_path);
    sockaddr_un address{};
    if (!fillAddress(address, file))
        return fail(QStringLiteral("the path %1 is too long for a socket").arg(m_path));
    if (!prepareFolder(QFileInfo(m_path).absolutePath()))
        return false;

    // Two instances starting together: the lock decides, not a race over the file.
    m_lockFd = ::open((file + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0)
        return fail(QStringLiteral("cannot lock %1.lock: %2").arg(m_path, systemError()));
    const QString taken = QStringLiteral("another Quorvel already listens at %1").arg(m_path);
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0 || answers(address))
        return fail(taken);

    struct stat st
    {
    };
    if (::lstat(file.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return fail(QStringLiteral("%1 is there and is not a socket").arg(m_path));
        ::unlink(file.constData()); // left by a run that ended without removing it
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(QStringLiteral("cannot make a socket: %1").arg(systemError()));
    // Nobody can connect before listen(), so the mode is right before anyone can.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::chmod(file.constData(), 0600) != 0 || ::lstat(file.constData(), &st) != 0 || ::listen(fd, 16) != 0) {
        const QString why = systemError();
        ::close(fd);
        return fail(QStringLiteral("cannot listen at %1: %2").arg(m_path, why));
    }
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_server = new QLocalServer(this);
    if (!m_server->listen(qintptr(fd))) {
        ::close(fd);
        return fail(QStringLiteral("cannot listen at %1: %2").arg(m_path, m_server->errorString()));
    }
    connect(m_server, &QLocalServer::newConnection, this, &LocalControlServer::acceptAll);
    return true;
}

void LocalControlServer::acceptAll()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection())
        serve(socket);
}

void LocalControlServer::serve(QLocalSocket *socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0
        || peer.uid != ::getuid()) {
        turnAway(socket, QStringLiteral("refused: this control socket serves only the user who runs Quorvel"));
        return;
    }
    if (m_server->findChildren<ClientSession *>().size() >= MaxClients) {
        turnAway(socket, QStringLiteral("refused: %1 clients are connected already").arg(MaxClients));
        return;
    }
    // Read no further ahead than a line or so: a flood waits in the kernel.
    socket->setReadBufferSize(2 * Protocol::MaxLineBytes);
    auto *session = new ClientSession(m_dispatcher, socket);
    connect(session, &ClientSession::send, socket, [socket](const QByteArray &line) {
        if (socket->bytesToWrite() > MaxUnsentBytes) {
            socket->abort(); // a client that never reads must not grow the app
            return;
        }
        socket->write(line);
    });
    connect(session, &ClientSession::closeRequested, socket, &QLocalSocket::disconnectFromServer, Qt::QueuedConnection);
    connect(socket, &QLocalSocket::readyRead, session, [socket, session] { session->receive(socket->readAll()); });
    connect(socket, &QLocalSocket::disconnected, socket, [socket, session] {
        session->closed();
        socket->deleteLater();
    });
    if (socket->bytesAvailable() > 0)
        session->receive(socket->readAll());
}

void LocalControlServer::turnAway(QLocalSocket *socket, const QString &why)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(Protocol::errorReply(QJsonValue::Undefined, why));
    socket->disconnectFromServer();
}

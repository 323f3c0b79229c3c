#include "control/LocalControlServer.h"

#include "control/ClientSession.h"
#include "settings/ControlPath.h"
#include "control/Protocol.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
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

// The file name must be shorter than sun_path, so that a zero from the memset() still ends it.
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
    // A socket file whose process is gone refuses the connection and a missing file fails too, so
    // both count as not live.
    const bool live = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return live;
}

// Sends one line, best effort, and closes.
void turnAway(int fd, const QString &why)
{
    const QByteArray line = Protocol::errorReply(QJsonValue::Undefined, why);
    [[maybe_unused]] const ssize_t n = ::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

// One client's socket: its bytes to its session, the session's lines back, with a
// bounded backlog.
class ClientConnection : public QObject
{
public:
    ClientConnection(int fd, ControlDispatcher &dispatcher, QObject *parent)
        : QObject(parent)
        , m_fd(fd)
        , m_readable(fd, QSocketNotifier::Read)
        , m_writable(fd, QSocketNotifier::Write)
        , m_session(dispatcher)
    {
        m_writable.setEnabled(false);
        connect(&m_readable, &QSocketNotifier::activated, this, &ClientConnection::readSome);
        connect(&m_writable, &QSocketNotifier::activated, this, &ClientConnection::flush);
        connect(&m_session, &ClientSession::send, this, &ClientConnection::sendLine);
        connect(&m_session, &ClientSession::closeRequested, this, &ClientConnection::closeWhenSent);
        // A go's lines one a turn, so that another client's STOP ALL goes in between;
        // nothing more is read until the go is taken.
        m_session.setOneLineATurn(true);
        connect(&m_session, &ClientSession::goTaken, this, [this] {
            if (m_dropped)
                return;
            m_readable.setEnabled(!m_closing);
            if (std::exchange(m_endAfterGo, false)) {
                m_session.closed();
                closeWhenSent();
            }
        });
    }

    ~ClientConnection() override
    {
        // The session may have been told already, at the end of input or in drop(), so closed()
        // has to bear being called again.
        m_session.closed();
        ::close(m_fd);
    }

private:
    void readSome()
    {
        if (m_session.isTaking())
            return; // what comes now is the next go
        // Everything readable now is one go (a backlog after a stall plays as its newest
        // state), up to a bound: a flood waits in the kernel, and other clients get their turn.
        QByteArray piece(ReadBytes, Qt::Uninitialized);
        qsizetype got = 0;
        bool ended = false;
        while (got < piece.size()) {
            const ssize_t n = ::recv(m_fd, piece.data() + got, size_t(piece.size() - got), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n <= 0) {
                ended = true;
                break;
            }
            got += n;
        }
        if (got > 0) {
            piece.truncate(got);
            // Whatever another client has sent meanwhile (a STOP ALL) goes in before each
            // further line of this go.
            QPointer<ClientConnection> self(this);
            m_session.receive(piece, [self](qsizetype line) {
                if (self && line > 0)
                    self->serveOthers();
            });
            if (!self)
                return;
            if (m_session.isTaking())
                m_readable.setEnabled(false);
        }
        if (ended && !m_dropped && m_session.isTaking()) {
            m_endAfterGo = true; // its last lines are still to be taken
        } else if (ended && !m_dropped) {
            // Gone, or done sending: its lease ends now; replies still due go out.
            m_session.closed();
            closeWhenSent();
        }
    }

    bool waiting() const { return !m_session.isTaking() && !m_closing && !m_dropped; }

    void serveOthers()
    {
        if (!parent())
            return;
        for (ClientConnection *other : parent()->findChildren<ClientConnection *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other == this || !other->waiting())
                continue;
            pollfd p{other->m_fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN))
                other->readSome();
        }
    }

    void sendLine(const QByteArray &line)
    {
        // Tested before the line is added, so the backlog stays within the limit: with 262000
        // bytes waiting, a line of 200 would pass 262144 and drops the client.
        if (m_unsent.size() + line.size() > MaxUnsent) {
            drop(); // a client that never reads must not grow the app
            return;
        }
        m_unsent += line;
        flush();
    }

    void flush()
    {
        while (!m_unsent.isEmpty()) {
            // send() may take only part of the backlog; the rest stays at the front for the next
            // round. MSG_NOSIGNAL turns a vanished peer into an error here, where SIGPIPE would
            // end the whole app.
            const ssize_t n = ::send(m_fd, m_unsent.constData(), size_t(m_unsent.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n <= 0) {
                drop();
                return;
            }
            m_unsent.remove(0, n);
        }
        m_writable.setEnabled(!m_unsent.isEmpty());
        if (m_closing && m_unsent.isEmpty())
            drop();
    }

    void closeWhenSent()
    {
        m_closing = true;
        // A socket at its end stays readable, so this notifier would fire again and again while
        // the backlog drains.
        m_readable.setEnabled(false);
        flush();
    }

    void drop()
    {
        // Several paths lead here, and closed() below could lead back through sendLine(); the flag
        // is set before that call so that the work is done once.
        if (m_dropped)
            return;
        m_dropped = true;
        m_session.closed();
        m_readable.setEnabled(false);
        m_writable.setEnabled(false);
        // The caller may be a signal of the session or of a notifier, both members of this object,
        // so it has to outlive the current call.
        deleteLater();
    }

    static constexpr qint64 MaxUnsent = LocalControlServer::MaxUnsentBytes;
    static constexpr qsizetype ReadBytes = 64 * 1024;

    const int m_fd;
    QSocketNotifier m_readable;
    QSocketNotifier m_writable;
    ClientSession m_session;
    QByteArray m_unsent;
    bool m_endAfterGo = false; // the client is done sending; its go is still being taken
    // Once set, flush() drops the connection as soon as nothing is left to send.
    bool m_closing = false;
    bool m_dropped = false;
};

} // namespace

LocalControlServer::LocalControlServer(ControlDispatcher &dispatcher, QObject *parent)
    : QObject(parent)
    , m_dispatcher(dispatcher)
    , m_clients(new QObject(this))
{
}

// The order matters: the lock goes last, so that another instance cannot take it and bind the path
// while this one is still removing its file.
LocalControlServer::~LocalControlServer()
{
    delete m_clients; // their sessions end with them
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    struct stat st = {};
    const QByteArray file = QFile::encodeName(m_path);
    // An inode of 0 means listen() never succeeded. Otherwise device and inode must both match, so
    // a file that has since replaced ours stays.
    if (m_inode != 0 && ::lstat(file.constData(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
        ::unlink(file.constData());
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool LocalControlServer::fail(const UserText &why)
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
        return fail(UserText::translate("LocalControlServer", "cannot make the folder %1: %2").arg(folder, systemError()));
    const ControlPath::FolderCheck check = ControlPath::checkFolder(dir.toStdString());
    if (check.readError != 0)
        return fail(UserText::translate("LocalControlServer", "cannot read the folder %1: %2")
                        .arg(folder, QString::fromLocal8Bit(std::strerror(check.readError))));
    if (!check.fault.empty())
        return fail(UserText(QFile::decodeName(check.fault.c_str())));
    return true;
}

bool LocalControlServer::listen(const QString &path)
{
    m_path = QFileInfo(path).absoluteFilePath();
    const QByteArray file = QFile::encodeName(m_path);
    sockaddr_un address{};
    if (!fillAddress(address, file))
        return fail(UserText::translate("LocalControlServer", "the path %1 is too long for a socket").arg(m_path));
    if (!prepareFolder(QFileInfo(m_path).absolutePath()))
        return false;

    // Two instances starting together: the lock decides, not a race over the file.
    m_lockFd = ::open((file + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0)
        return fail(UserText::translate("LocalControlServer", "cannot lock %1.lock: %2").arg(m_path, systemError()));
    const UserText taken = UserText::translate("LocalControlServer", "another Quorvel already listens at %1").arg(m_path);
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0 || answers(address))
        return fail(taken);

    struct stat st = {};
    if (::lstat(file.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return fail(UserText::translate("LocalControlServer", "%1 is there and is not a socket").arg(m_path));
        ::unlink(file.constData()); // left by a run that ended without removing it
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(UserText::translate("LocalControlServer", "cannot make a socket: %1").arg(systemError()));
    // Nobody can connect before listen(), so the mode is right before anyone can.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::chmod(file.constData(), 0600) != 0 || ::lstat(file.constData(), &st) != 0 || ::listen(fd, 16) != 0) {
        const QString why = systemError();
        ::close(fd);
        return fail(UserText::translate("LocalControlServer", "cannot listen at %1: %2").arg(m_path, why));
    }
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_listenFd = fd;
    m_accept = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_accept, &QSocketNotifier::activated, this, &LocalControlServer::acceptAll);
    return true;
}

// Takes every waiting client in one go. The loop ends when accept4() fails, normally because none
// is left, which needs the listening socket to be non-blocking.
void LocalControlServer::acceptAll()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
            // Out of descriptors: a waiting client would wake this notifier without end.
            m_accept->setEnabled(false);
            // The notifier is the timer's context, so a server destroyed within these 100 ms
            // leaves no call to a dead object.
            QTimer::singleShot(100, m_accept, [notifier = m_accept] { notifier->setEnabled(true); });
        }
        if (fd < 0)
            return;
        serve(fd);
    }
}

// Owns fd from here on: turnAway() closes it, or the new connection does.
void LocalControlServer::serve(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel supplies the peer's user id, so the client cannot choose it. Any other user is
    // refused, root included unless the app runs as root.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid())
        return turnAway(fd, QStringLiteral("refused: this control socket serves only the user who runs Quorvel"));
    // A dropped connection still counts until its deferred deletion has run.
    if (m_clients->children().size() >= MaxClients)
        return turnAway(fd, QStringLiteral("refused: %1 clients are connected already").arg(MaxClients));
    new ClientConnection(fd, m_dispatcher, m_clients);
}

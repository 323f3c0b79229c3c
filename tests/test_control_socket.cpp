// The control socket: who may reach it, where it is made, what happens to a socket
// left behind or held by another instance, and clients that attack it.
#include "control/LocalControlServer.h"
#include "control/Protocol.h"
#include "support/ControlRig.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Builds the socket address for a path. The struct starts zeroed and at most sizeof sun_path - 1
// bytes are copied into it, so the path ends in a zero byte even when it had to be cut short.
sockaddr_un addressOf(const QString &path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray file = QFile::encodeName(path);
    std::memcpy(a.sun_path, file.constData(), size_t(std::min<qsizetype>(file.size(), sizeof a.sun_path - 1)));
    return a;
}

// A client on a non-blocking socket, read while the test's event loop serves it.
class Client
{
public:
    // Connects while the socket still blocks, and turns non-blocking only afterwards, so connect()
    // gives a plain yes or no. The kernel queues the connection for the listening socket, so this
    // works before the server's event loop has accepted it.
    explicit Client(const QString &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un a = addressOf(path);
        if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
            ::close(m_fd);
            // Marks the failure for isConnected() and keeps the destructor from closing the same
            // number twice.
            m_fd = -1;
        }
        if (m_fd >= 0)
            ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isConnected() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // False once the app has dropped the connection.
    bool send(const QByteArray &bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // would end the whole test program. A short write, as when the socket's buffer is full,
        // gives false too.
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // The next line, serving the app meanwhile; empty when none came in time.
    QByteArray line(int timeoutMs = 3000)
    {
        // Server and client share one thread, so a blocking read here would wait for a reply that
        // the server never gets to write. Short non-blocking reads take turns with qWait(), which
        // runs the event loop.
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            take();
            const qsizetype end = m_in.indexOf('\n');
            if (end >= 0) {
                const QByteArray l = m_in.left(end);
                // Keeps what follows the newline, so two replies that arrive together are handed
                // out by two calls.
                m_in.remove(0, end + 1);
                return l;
            }
            QTest::qWait(2);
        }
        return {};
    }
    // True once the app has closed its end.
    bool closedByApp(int timeoutMs = 3000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            // Data still waiting is put into m_in and the loop goes on, so unread replies do not
            // hide the close and line() can still return them.
            if (take() == 0)
                return true;
            QTest::qWait(2);
        }
        return false;
    }

private:
    // Bytes read now; 0 at the end of the stream, -1 when none are waiting.
    ssize_t take()
    {
        char buf[4096];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            m_in.append(buf, n);
        // A real error, such as a reset, counts as the end of the stream: a peer that closes with
        // our bytes unread may cause one. Only "nothing waiting yet" stays -1.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return 0;
        return n;
    }

    // Owned by this object; -1 when the connection could not be made.
    int m_fd = -1;
    // Bytes received but not yet returned by line(); may end in half a line.
    QByteArray m_in;
};

// Type and permission bits together: callers mask with 07777 for the permissions and use S_ISSOCK
// for the type. lstat() reports a link as itself and not as its target; a path where nothing is
// found gives 0.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Carries no "ms", so the button stays held after the reply. The tests use that to see whether the
// end of a connection also ends its hold.
const QByteArray pressUp = "{\"cmd\":\"press\",\"button\":\"up\"}\n";

} // namespace

// Each test runs a real LocalControlServer on a socket in a fresh temporary folder, over a
// ControlRig whose hold and sink show what reached the robot. Clients live in the same thread and
// drive the event loop while they wait; otherUserRefused() alone needs a second process, since it
// must connect under another uid.
class ControlSocketTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void folderRules_data();
    void folderRules();
    void servesItsUser();
    void doneSendingEndsTheLease();
    void staleSocketReplaced();
    void liveSocketKept();
    void otherUserRefused();
    void lineTooLongCloses();
    void clientThatNeverReadsIsDropped();
    void tooManyClients();

private:
    // Replaced by init() before each test and each data row; letting go of the old one removes its
    // folder with what is in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Where the server is told to listen. Its folder does not exist after init(), and
    // folderRules() changes the path itself for the row with a long name.
    QString m_path;
};

void ControlSocketTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The "quorvel" folder is left unmade, so that listen() has to make it unless a test puts
    // something there first.
    m_path = m_dir->path() + QStringLiteral("/quorvel/control.sock");
}

void ControlSocketTest::folderRules_data()
{
    // What is in the socket's place before the server starts.
    QTest::addColumn<int>("folderMode"); // 0: no folder yet
    QTest::addColumn<bool>("folderIsLink");
    QTest::addColumn<bool>("folderOfNobody");
    QTest::addColumn<bool>("fileInPlace");
    QTest::addColumn<int>("nameLength"); // 0: "control.sock"
    QTest::addColumn<QString>("failure"); // empty: it listens
    QTest::newRow("folder made, 700") << 0 << false << false << false << 0 << "";
    QTest::newRow("folder 700 already") << 0700 << false << false << false << 0 << "";
    // Group access alone is enough for a refusal: 0750 leaves 050 once the owner's bits are taken
    // away. The message gives the mode in octal.
    QTest::newRow("folder open to the group")
        << 0750 << false << false << false << 0 << "is open to other users (mode 750; it must be 700)";
    // The sticky bit, as on /tmp, does not make up for a folder that others can write to.
    QTest::newRow("folder open to all") << 01777 << false << false << false << 0 << "is open to other users";
    // The mode is the right one here, so the owner alone decides.
    QTest::newRow("folder of another user") << 0700 << false << true << false << 0 << "belongs to another user";
    // The link leads to a real folder, so a check that followed it would find nothing wrong.
    QTest::newRow("folder is a link") << 0 << true << false << false << 0 << "is not a folder";
    QTest::newRow("a file in the socket's place")
        << 0700 << false << false << true << 0 << "is there and is not a socket";
    // On Linux sun_path holds 108 bytes, so a name of 120 is too long by itself, however short the
    // temporary folder's path is.
    QTest::newRow("path too long") << 0 << false << false << false << 120 << "is too long for a socket";
}

void ControlSocketTest::folderRules()
{
    QFETCH(int, folderMode);
    QFETCH(bool, folderIsLink);
    QFETCH(bool, folderOfNobody);
    QFETCH(bool, fileInPlace);
    QFETCH(int, nameLength);
    QFETCH(QString, failure);
    const QString folder = QFileInfo(m_path).absolutePath();
    const QByteArray dir = QFile::encodeName(folder);
    if (folderIsLink) {
        QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/elsewhere")));
        QVERIFY(QFile::link(m_dir->path() + QStringLiteral("/elsewhere"), folder));
    }
    if (folderMode != 0) {
        QVERIFY(QDir().mkpath(folder));
        // A separate chmod, because the mode mkpath() gives depends on the umask.
        QCOMPARE(::chmod(dir.constData(), mode_t(folderMode)), 0);
    }
    if (folderOfNobody) {
        const passwd *nobody = ::getpwnam("nobody");
        if (::getuid() != 0 || !nobody)
            QSKIP("Needs root and the user nobody, to give the folder away");
        // The server runs as root in this row, and root could use the folder whoever owns it. The
        // refusal must therefore come from the server's own look at the owner.
        QCOMPARE(::chown(dir.constData(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    if (fileInPlace) {
        // The file closes at the end of this block, so its 7 bytes are on disk before the server
        // looks at the path.
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    if (nameLength != 0)
        m_path = m_dir->path() + QLatin1Char('/') + QString(nameLength, u'x');

    ControlRig rig;
    LocalControlServer server(rig.dispatcher);
    const bool listening = server.listen(m_path);
    if (failure.isEmpty()) {
        QVERIFY2(listening, qPrintable(server.failure()));
        // Holds for a folder the server made and for one that was there already.
        QCOMPARE(modeOf(folder) & 07777, mode_t(0700));
        QCOMPARE(modeOf(m_path) & 07777, mode_t(0600));
        QVERIFY(S_ISSOCK(modeOf(m_path)));
    } else {
        QVERIFY(!listening);
        // The rows give only a part of the message, hence contains() and not a comparison of the
        // whole.
        QVERIFY2(server.failure().contains(failure), qPrintable(server.failure()));
        // Never listening, and never removing what is not its own.
        if (fileInPlace)
            QCOMPARE(QFile(m_path).size(), 7);
        else
            QVERIFY(!S_ISSOCK(modeOf(m_path)));
    }
}

void ControlSocketTest::servesItsUser()
{
    // Declared outside the block so that it outlives the server: the hold and the sent bytes are
    // checked after the server has gone.
    ControlRig rig;
    {
        LocalControlServer server(rig.dispatcher);
        QVERIFY2(server.listen(m_path), qPrintable(server.failure()));
        Client client(m_path);
        QVERIFY(client.isConnected());
        QVERIFY(client.send("{\"cmd\":\"status\",\"id\":1}\n"));
        // QJsonObject writes its keys in sorted order, which is why the whole reply can be
        // compared byte by byte. The request's id comes back in it.
        QCOMPARE(client.line(),
                 QByteArray("{\"colour\":\"\",\"connected\":false,\"held\":null,\"id\":1,\"model\":\"xero\",\"motion\":null,"
                            "\"name\":\"1\",\"ok\":true,\"port\":null,\"robot\":\"xero\",\"stopped\":false}"));
        rig.connectPort();
        QVERIFY(client.send(pressUp));
        QCOMPARE(client.line(), QByteArray("{\"ok\":true}"));
        // Button 4 is "up", the same number xeroFrame() takes below.
        QCOMPARE(rig.hold.heldButton(), 4);
    }
    // The app's socket went with it, and the client's hold with its connection.
    QVERIFY(!QFile::exists(m_path));
    // The client, declared last, is destroyed first, and the event loop does not run again before
    // the server follows. The hold thus ends with the server's destruction, without the disconnect
    // having been read.
    QCOMPARE(rig.hold.isHeld(), false);
    // Everything sent during the test: the press three times, then the release three times. An
    // extra or repeated frame would fail here.
    QCOMPARE(rig.sink.bytes, FrameEncoder::xeroFrame(4).repeated(3) + FrameEncoder::xeroFrame(-1).repeated(3));
}

void ControlSocketTest::doneSendingEndsTheLease()
{
    // As `printf '...' | socat - UNIX-CONNECT:...` does: send, then close the sending side.
    ControlRig rig;
    rig.connectPort();
    LocalControlServer server(rig.dispatcher);
    QVERIFY(server.listen(m_path));
    Client client(m_path);
    // Both requests go in one write, so the server has to split them and carry them out in order.
    QVERIFY(client.send(pressUp + "{\"cmd\":\"status\"}\n"));
    // The server meets the end of the stream right behind the requests, yet must still answer
    // both, as this direction alone is closed.
    QCOMPARE(::shutdown(client.fd(), SHUT_WR), 0);
    QCOMPARE(client.line(), QByteArray("{\"ok\":true}"));
    // The press is still held when the status is answered: the end of the stream may take effect
    // only after the lines before it.
    QVERIFY(client.line().contains("\"held\":\"up\""));
    QVERIFY(client.closedByApp());
    QCOMPARE(rig.hold.isHeld(), false);
}

void ControlSocketTest::staleSocketReplaced()
{
    // What a crashed run leaves: a socket file that nothing answers.
    QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    ::chmod(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), 0700);
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un a = addressOf(m_path);
    // bind() creates the socket's file, and closing the descriptor does not remove it. That leaves
    // a file with no one behind it.
    QCOMPARE(::bind(stale, reinterpret_cast<const sockaddr *>(&a), sizeof a), 0);
    ::close(stale);
    // Makes sure that the leftover really refuses connections before the server is tried on it.
    QVERIFY(!Client(m_path).isConnected());

    ControlRig rig;
    LocalControlServer server(rig.dispatcher);
    // Binding to a path that already exists fails, so listen() has to clear the stale file away
    // first.
    QVERIFY2(server.listen(m_path), qPrintable(server.failure()));
    Client client(m_path);
    QVERIFY(client.send("{\"cmd\":\"ping\"}\n"));
    QCOMPARE(client.line(), QByteArray("{\"ok\":true}"));
}

void ControlSocketTest::liveSocketKept()
{
    ControlRig rig;
    // On the heap, so that it can be ended halfway through the test while the others are still in
    // scope.
    auto first = std::make_unique<LocalControlServer>(rig.dispatcher);
    QVERIFY(first->listen(m_path));
    // A rig of its own, so the second server shares nothing with the first but the path.
    ControlRig other;
    {
        LocalControlServer second(other.dispatcher);
        QVERIFY(!second.listen(m_path));
        QCOMPARE(second.failure(), QStringLiteral("another Quorvel already listens at %1").arg(m_path));
    }
    // The second one's going took nothing of the first.
    Client client(m_path);
    // An answer shows more than the file's presence would: the first server is still behind that
    // path.
    QVERIFY(client.send("{\"cmd\":\"ping\"}\n"));
    QCOMPARE(client.line(), QByteArray("{\"ok\":true}"));
    first.reset();
    LocalControlServer third(other.dispatcher);
    // Once its holder has gone, the path can be taken again, by the same kind of server that was
    // refused before.
    QVERIFY2(third.listen(m_path), qPrintable(third.failure()));
}

void ControlSocketTest::otherUserRefused()
{
    const passwd *nobody = ::getpwnam("nobody");
    if (::getuid() != 0 || !nobody)
        QSKIP("Needs root and the user nobody, to connect as another user in a child process");
    ControlRig rig;
    rig.connectPort();
    LocalControlServer server(rig.dispatcher);
    QVERIFY(server.listen(m_path));
    // Only the uid check is left standing between them.
    for (const QString &open : {m_dir->path(), QFileInfo(m_path).absolutePath()})
        QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    // With the server's own modes, 700 and 600, the kernel would stop the other user at connect(),
    // and the server's check would never be reached.
    QCOMPARE(::chmod(QFile::encodeName(m_path).constData(), 0666), 0);

    // Brings back to the parent what the child read from the server.
    int out[2];
    QCOMPARE(::pipe(out), 0);
    // Looked up and copied before the fork, so that the child needs only system calls and its own
    // variables.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const sockaddr_un a = addressOf(m_path);
    // Giving up root cannot be undone within a process, and this one must stay as it is to run the
    // server. Hence a child.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        ::alarm(10);
        // The order matters: after setuid() the process may no longer change its groups. Exit
        // codes 2, 3 and 4 tell which part failed: changing user, connecting or reading.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0)
            ::_exit(3);
        const char press[] = "{\"cmd\":\"press\",\"button\":\"up\"}\n";
        // The result is not checked, as the server may have refused and closed already. sizeof
        // press - 1 leaves out the closing zero byte.
        [[maybe_unused]] ssize_t n = ::send(fd, press, sizeof press - 1, MSG_NOSIGNAL);
        char buf[4096];
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            [[maybe_unused]] const ssize_t w = ::write(out[1], buf, size_t(n));
        // The app closed the connection; unread bytes of ours may turn that into a reset.
        ::_exit(n == 0 || errno == ECONNRESET ? 0 : 4);
    }
    ::close(out[1]);
    int status = 0;
    bool ended = false;
    // Polls without blocking, since the child waits for the server that this event loop runs. Once
    // the child has been reaped, a second waitpid() would fail, so "ended" keeps the first
    // success.
    QTRY_VERIFY_WITH_TIMEOUT(ended = ended || ::waitpid(child, &status, WNOHANG) == child, 10000);
    QByteArray seen;
    char buf[4096];
    // Read after the child has ended: the short reply fits in the pipe, and with both writing ends
    // closed the loop comes to an end.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        seen.append(buf, n);
    ::close(out[0]);
    // A child stopped by its alarm did not exit by itself and fails here too.
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QString::number(status)));
    // The refusal and nothing after it: the press got no reply.
    QCOMPARE(seen,
             QByteArray("{\"error\":\"refused: this control socket serves only the user who runs Quorvel\","
                        "\"ok\":false}\n"));
    // The port was connected, so a press let through would have shown up here.
    QVERIFY(rig.sink.bytes.isEmpty());
}

void ControlSocketTest::lineTooLongCloses()
{
    ControlRig rig;
    rig.connectPort();
    LocalControlServer server(rig.dispatcher);
    QVERIFY(server.listen(m_path));
    Client client(m_path);
    QVERIFY(client.send(pressUp));
    QCOMPARE(client.line(), QByteArray("{\"ok\":true}"));
    // No newline comes at all, so the limit has to apply to a line still unfinished. At the 4096
    // bytes the message names, this sends 12288.
    client.send(QByteArray(Protocol::MaxLineBytes * 3, '{'));
    QCOMPARE(client.line(),
             QByteArray("{\"error\":\"line longer than 4096 bytes; closing the connection\","
                        "\"ok\":false}"));
    QVERIFY(client.closedByApp());
    QCOMPARE(rig.hold.isHeld(), false);
}

void ControlSocketTest::clientThatNeverReadsIsDropped()
{
    ControlRig rig;
    rig.connectPort();
    LocalControlServer server(rig.dispatcher);
    QVERIFY(server.listen(m_path));
    Client client(m_path);
    QVERIFY(client.send(pressUp));
    // Requests without end, their replies never read: the app must not keep them all.
    const QByteArray pings = QByteArray("{\"cmd\":\"ping\"}\n").repeated(256);
    bool dropped = false;
    QDeadlineTimer deadline(20000);
    while (!dropped && !deadline.hasExpired()) {
        const ssize_t n = ::send(client.fd(), pings.constData(), size_t(pings.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        // A full buffer only means that the app is behind; another error means that the connection
        // is gone.
        dropped = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
        // Lets the app read and reply without a pause, so that the replies pile up quickly.
        QCoreApplication::processEvents();
    }
    QVERIFY(dropped);
    QCOMPARE(rig.hold.isHeld(), false);
}

void ControlSocketTest::tooManyClients()
{
    ControlRig rig;
    LocalControlServer server(rig.dispatcher);
    QVERIFY(server.listen(m_path));
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < LocalControlServer::MaxClients; ++i) {
        clients.push_back(std::make_unique<Client>(m_path));
        QVERIFY(clients.back()->send("{\"cmd\":\"ping\"}\n"));
        // Waiting for each reply makes sure the server has accepted this client before the next
        // one connects. A connection alone may still be sitting in the kernel's queue.
        QCOMPARE(clients.back()->line(), QByteArray("{\"ok\":true}"));
    }
    Client extra(m_path);
    // The refusal comes unasked, as the extra client has sent nothing. The 32 in the text ties
    // this test to the value of MaxClients.
    QCOMPARE(extra.line(), QByteArray("{\"error\":\"refused: 32 clients are connected already\",\"ok\":false}"));
    QVERIFY(extra.closedByApp());
    // A place that frees up is taken again.
    clients.pop_back();
    // The server learns of the closed connection through its event loop; until that has run, the
    // place still counts as taken.
    QTest::qWait(50);
    Client next(m_path);
    QVERIFY(next.send("{\"cmd\":\"ping\"}\n"));
    QCOMPARE(next.line(), QByteArray("{\"ok\":true}"));
}

// Gives the tests an event loop without needing a display.
QTEST_GUILESS_MAIN(ControlSocketTest)
#include "test_control_socket.moc"

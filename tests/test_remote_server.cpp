// The phone remote's server on a real listener (127.0.0.1), with the command core on
// a recording robot: what every kind of request gets, who is let in, and the
// protocol over a real WebSocket client, leases and limits included.
#include "control/ControlFleet.h"
#include "remote/PhoneConnection.h"
#include "remote/RemoteServer.h"
#include "remote/RequestHead.h"
#include "support/ControlRig.h"
#include "support/ExpectedFrames.h"

#include <QFile>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QWebSocket>
#include <QDateTime>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The bytes the recording robot should hold so far: three copies of the button's frame, then three
// copies of the -1 frame for each release. frames(4) is three frames, a press still held;
// frames(4, 1) is six, the same press and its end. Tests compare the whole record, so a stray or
// repeated frame fails them too.
QByteArray frames(int button, int releases = 0)
{
    return FrameEncoder::xeroFrame(button).repeated(3) + FrameEncoder::xeroFrame(-1).repeated(3 * releases);
}

struct Reply
{
    // Stays 0 when the connection was not made or the first line carries no number, so a
    // comparison with a real status fails.
    int status = 0;
    QByteArray head;
    QByteArray body;
    bool closed = false; // the server ended the connection
};

// One raw request; what came back, once the server closed the connection. The
// server runs on this thread: waiting here keeps its events going.
Reply exchange(int port, const QByteArray &bytes, const QString &from = QString(), int waitMs = 5000)
{
    QTcpSocket socket;
    if (!from.isEmpty())
        socket.bind(QHostAddress(from));
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    Reply reply;
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000))
        return reply;
    QByteArray all;
    // Collects the answer as it arrives, since the wait below ends on the socket's state and not
    // on any amount of data.
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { all += socket.readAll(); });
    socket.write(bytes);
    // An answer that arrives on a connection left open is still parsed after waitMs; only closed
    // tells the two cases apart.
    reply.closed = QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, waitMs);
    all += socket.readAll();
    const qsizetype end = all.indexOf("\r\n\r\n");
    reply.head = all.left(end);
    reply.body = all.mid(end + 4);
    // The status is the second word: "HTTP/1.1 303 ..." gives 303.
    const QList<QByteArray> first = reply.head.split(' ');
    reply.status = first.size() > 1 ? first[1].toInt() : 0;
    return reply;
}

// One masked frame, as a browser sends it: 0x81 text, 0x89 ping.
QByteArray maskedFrame(const QByteArray &payload, char first = '\x81')
{
    // A WebSocket server takes only masked frames from a client. Any four bytes will do as the
    // mask, and a fixed one keeps the bytes the same from run to run.
    const QByteArray mask("\x12\x34\x56\x78", 4);
    QByteArray out(1, first);
    // Up to 125 bytes the length sits in the second byte beside the mask bit: 125 gives 0x80 | 125
    // = 0xFD.
    if (payload.size() < 126) {
        out += char(0x80 | payload.size());
    } else { // the shortest form of a length is the only one taken
        // 126 announces a two-byte length, high byte first: 3022 bytes go out as 0x0B 0xCE. The
        // eight-byte form is not built here, so a payload must stay under 65536 bytes.
        out += char(0x80 | 126);
        out += char(payload.size() >> 8);
        out += char(payload.size() & 0xff);
    }
    out += mask;
    for (int i = 0; i < payload.size(); ++i)
        out += char(payload[i] ^ mask[i % 4]);
    return out;
}

bool sendAll(int fd, const QByteArray &bytes)
{
    // MSG_NOSIGNAL turns a write to a closed connection into a plain false; without it SIGPIPE
    // would end the test program. A partly sent buffer counts as failure as well.
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// The memory this process has in RAM, read from Linux's own report, or 0 if that can't be read.
// Server and client share the process, so the figure covers both.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line gives kilobytes after a six-character label: "VmRSS: 12345 kB" becomes 12345 *
        // 1024 = 12641280 bytes.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

// A complete GET. Whatever is passed as extra must be whole header lines, each with its own line
// end, because the blank line that ends the head follows directly. The User-Agent is what a paired
// device's description is later checked against.
QByteArray get(const QByteArray &target, const QByteArray &host, const QByteArray &extra = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: Test/1.0 (Linux; Android 14)\r\n" + extra
        + "\r\n";
}

// A second robot beside the rig's first ("1", XERO): "zak", a ZAK.
struct SecondRobot
{
    SecondRobot() { desk.chosen = RobotModel::Zak; }
    RecordingSink sink{false};
    PadHold hold{sink};
    StandInDesk desk{sink, hold};
};

// The fleet's part as far as the match clock goes: what reached it.
struct MatchRecorder : ControlFleet
{
    QStringList actions; // every match action that reached it, in order
    int stops = 0;
    int resumes = 0;
    QJsonArray robotList() const override { return {}; }
    QString addRobot(const QString &, const QString &, RobotModel, int) override { return QStringLiteral("not here"); }
    QString removeRobot(const QString &) override { return QStringLiteral("not here"); }
    void stopAll() override { ++stops; }
    void resume() override { ++resumes; }
    QString playTogether(const QStringList &, const QString &, MotionPlayer::Options) override
    {
        return QStringLiteral("not here");
    }
    QString match(const QString &action, const QJsonObject &, QJsonObject *state) override
    {
        actions << action;
        if (state)
            *state = {{QStringLiteral("phase"), QStringLiteral("running")}, {QStringLiteral("left_ms"), 60000}};
        return {};
    }
};

// What a row does to a connection whose client holds a press.
using EndConnection = std::function<void(QWebSocket &, RemoteServer &, ControlDispatcher &)>;

// The cookie a row sends, made from the one its pairing gave.
using CookieFrom = std::function<QByteArray(const QByteArray &paired)>;
const CookieFrom pairedCookie = [](const QByteArray &paired) { return paired; };
const CookieFrom noCookie = [](const QByteArray &) { return QByteArray(); };
// One character changed: a fixed one would be the cookie's own once in 64 runs.
const CookieFrom oneCharOff = [](const QByteArray &paired) {
    // "abc" becomes "xbc" and "xbc" becomes "ybc", so the result differs from the real cookie in
    // one place and keeps its length.
    return (paired.startsWith('x') ? "y" : "x") + paired.mid(1);
};

} // namespace

// A test table stores its cells as QVariant, so the column types used by the rows need to be known
// to Qt's meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(EndConnection)
Q_DECLARE_METATYPE(CookieFrom)
Q_DECLARE_METATYPE(QWebSocketProtocol::CloseCode)

class RemoteServerTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pairingSetsAStrictCookie();
    void refusals_data();
    void refusals();
    void wrongTokensSlowDown();
    void oversizedHeadsAreRefused_data();
    void oversizedHeadsAreRefused();
    void slowHeadIsCutOff();
    void webSocketRefusals_data();
    void webSocketRefusals();
    void pressOverWebSocket();
    void deskCommandsAreRefused();
    void connectionEnds_data();
    void connectionEnds();
    void leaseLapses();
    void backlogActsAsItsNewest();
    void unreadRepliesCloseTheConnection();
    void pingsCount_data();
    void pingsCount();
    void messagesPerSlidingSecond();
    void oneAddressCannotTakeEverySlot();
    void onAgainWhereItServesChangesNothing();
    void eightDevicesAtMost();
    void switchedOffIsOff();
    void allAddressesAnswerToEachName();
    void pairedForOneRobot_data();
    void pairedForOneRobot();
    void nothingButTheTokenChoosesTheRobot();
    void removedRobotsPhonesAreRefused();
    void renamedRobotKeepsItsPhones();
    void identifyReachesTheRobotsPhonesOnly();
    void refereeRunsTheMatchClockOnly_data();
    void refereeRunsTheMatchClockOnly();
    void refereeBacklogActsAsItsNewestMove();
    void refereeGoingLeavesTheMatchRunning_data();
    void refereeGoingLeavesTheMatchRunning();
    void refereeGetsItsOwnPage();

private:
    // Reads the port at the time of the call, because the system picks it and a restart may change
    // it. Use it only while the server is on.
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(m_server->port()); }
    // Pairs a phone from the given address, or from the default one, and returns its cookie value;
    // empty when the server refused the pairing.
    QByteArray pair(const QString &from = QString());
    QByteArray cookieHeader(const QByteArray &cookie) const
    {
        return "Cookie: " + m_server->cookieName() + '=' + cookie + "\r\n";
    }
    // A raw client's WebSocket that never reads: a small window and small segments, so
    // that the kernel's buffers fill soon and the rest waits in the app. Its socket, or -1.
    int rawSocket(const QByteArray &cookie);
    // A WebSocket to /ws with the cookie and origin; connected or not, within 3 s.
    std::unique_ptr<QWebSocket> openSocket(const QByteArray &cookie, const QString &origin,
                                           const QByteArray &hostName = "127.0.0.1");

    // A phone paired for the robot: its WebSocket and what it was sent.
    struct Phone
    {
        std::unique_ptr<QWebSocket> ws;
        std::shared_ptr<QStringList> heard = std::make_shared<QStringList>();
        QByteArray cookie;
    };
    Phone phoneFor(const QString &robot) { return phoneAt(m_server->newPairingAddress(robot)); }
    Phone phoneAt(const QString &pairingAddress);
    // A referee's phone, with the fleet's match clock recorded.
    Phone referee();
    MatchRecorder m_match;

    std::unique_ptr<SecondRobot> m_zak;
    // The server works on the rig's dispatcher. Declared in this order, the server is destroyed
    // before the rig even without cleanup.
    std::unique_ptr<ControlRig> m_rig;
    std::unique_ptr<RemoteServer> m_server;
};

void RemoteServerTest::init()
{
    m_zak = std::make_unique<SecondRobot>();
    m_rig = std::make_unique<ControlRig>();
    m_rig->connectPort();
    m_rig->dispatcher.addRobot(QStringLiteral("zak"), m_zak->hold, m_zak->desk);
    m_zak->desk.connectPort(QString(), [](const QString &) {});
    m_server = std::make_unique<RemoteServer>(m_rig->dispatcher);
    const QString error = m_server->start(QStringLiteral("127.0.0.1"), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void RemoteServerTest::cleanup()
{
    m_match = MatchRecorder();
    m_server.reset();
    m_rig.reset();
    m_zak.reset();
}

QByteArray RemoteServerTest::pair(const QString &from)
{
    // Everything after the first '=' of the address is the token. Each call asks for a new
    // address, so pair can be used several times in one test.
    const QByteArray token = m_server->newPairingAddress().section(QLatin1Char('='), 1).toLatin1();
    // The address given as from matters later: a session is honoured only from the address that
    // paired.
    const Reply reply = exchange(m_server->port(), get("/?pair=" + token, host()), from);
    for (const QByteArray &line : reply.head.split('\n')) {
        const QByteArray prefix = "Set-Cookie: " + m_server->cookieName() + '=';
        // Cuts the attributes off at the first ';' and leaves the bare value. A refusal has no
        // such line and falls through to the empty result.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).split(';').first();
    }
    return {};
}

std::unique_ptr<QWebSocket> RemoteServerTest::openSocket(const QByteArray &cookie, const QString &origin,
                                                         const QByteArray &hostName)
{
    auto ws = std::make_unique<QWebSocket>(origin);
    QNetworkRequest request(QUrl(QStringLiteral("ws://%1:%2/ws").arg(QLatin1String(hostName)).arg(m_server->port())));
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", m_server->cookieName() + '=' + cookie);
    // Both spies are in place before open, so neither outcome can slip by. The wait ends on either
    // one, and callers check the socket's state to learn which it was.
    QSignalSpy connected(ws.get(), &QWebSocket::connected);
    QSignalSpy failed(ws.get(), &QWebSocket::disconnected);
    ws->open(request);
    [[maybe_unused]] const bool settled =
        QTest::qWaitFor([&] { return !connected.isEmpty() || !failed.isEmpty(); }, 3000);
    return ws;
}

int RemoteServerTest::rawSocket(const QByteArray &cookie)
{
    // A plain system socket is used because QWebSocket reads whatever arrives, and these tests
    // need a client that leaves its replies lying.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Both sizes are set before connecting, since the window and the segment size are agreed while
    // the connection is being made.
    const int small = 1024;
    const int segment = 536;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(m_server->port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A blocking connect works although the server runs on this same thread: the kernel completes
    // it for a listening socket. The server handles the upgrade only once events run again, so
    // callers wait for connectionCount before they send frames.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0
        || !sendAll(fd,
                    "GET /ws HTTP/1.1\r\nHost: " + host()
                        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: "
                        + m_server->origin().toLatin1() + "\r\n" + cookieHeader(cookie) + "\r\n")) {
        ::close(fd);
        // The descriptor is already closed here, so a caller that gets -1 has nothing to release.
        return -1;
    }
    // The caller owns the descriptor and must close it. The answer to the upgrade is not read or
    // checked here.
    return fd;
}

void RemoteServerTest::pairingSetsAStrictCookie()
{
    const QString address = m_server->newPairingAddress();
    QVERIFY(address.startsWith(QStringLiteral("http://127.0.0.1:%1/?pair=").arg(m_server->port())));
    const QByteArray token = address.section(QLatin1Char('='), 1).toLatin1();
    const Reply paired = exchange(m_server->port(), get("/?pair=" + token, host()));
    // The answer to a good token is a redirect to "/" that carries the cookie, so the page itself
    // loads without the token in its address.
    QCOMPARE(paired.status, 303);
    QVERIFY(paired.head.contains("\r\nLocation: /\r\n"));
    QVERIFY2(paired.head.contains("; Path=/; HttpOnly; SameSite=Strict"), paired.head.constData());
    QCOMPARE(m_server->devices().size(), 1);
    QCOMPARE(m_server->devices().first().address, QStringLiteral("127.0.0.1"));
    // Worked out from the User-Agent that get() sends, which names Android.
    QCOMPARE(m_server->devices().first().browser, QStringLiteral("a browser on Android"));

    // Takes the pair's value by hand instead of through pair(), because the head itself is under
    // test. If the name is missing, at is -1 and the check two lines down fails.
    const qsizetype at = paired.head.indexOf(m_server->cookieName() + '=');
    const QByteArray cookie = paired.head.mid(at).split(';').first().split('=').value(1);
    QVERIFY(at >= 0 && !cookie.isEmpty());
    const Reply page = exchange(m_server->port(), get("/", host(), cookieHeader(cookie)));
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains("pad.js"));
    QVERIFY(page.head.contains("Cache-Control: no-store"));
    // The page's own files need the cookie just as the page does, so each request carries it.
    for (const char *file : {"/pad.js", "/pad.css", "/pad.svg"})
        QCOMPARE(exchange(m_server->port(), get(QByteArray(file), host(), cookieHeader(cookie))).status, 200);
    // Spent.
    QCOMPARE(exchange(m_server->port(), get("/?pair=" + token, host())).status, 403);
}

// The rows with the menu hint are requests from someone not paired. A wrong Host, method or path
// gets no such hint, as pairing again would not help.
void RemoteServerTest::refusals_data()
{
    // The request's Host fields; {served} stands for the address served, {port} for its port.
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("hostFields");
    QTest::addColumn<bool>("withCookie");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("namesTheMenu"); // the refusal says where to pair, as the menu bar shows it
    const QByteArray served("Host: {served}\r\n");
    QTest::newRow("no cookie: page") << QByteArray("/") << served << false << QByteArray("GET") << QString() << 403
                                     << true;
    QTest::newRow("no cookie: script") << QByteArray("/pad.js") << served << false << QByteArray("GET") << QString()
                                       << 403 << true;
    // Without a session each path gets the same 403, whether it exists or not; compare "unknown
    // path" below, where a paired phone gets 404.
    QTest::newRow("no cookie: anything") << QByteArray("/../etc/passwd") << served << false << QByteArray("GET")
                                         << QString() << 403 << true;
    QTest::newRow("wrong token") << QByteArray("/?pair=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA") << served << false
                                 << QByteArray("GET") << QString() << 403 << true;
    // Here and in the next rows the cookie is good, so the refusal can come only from the Host
    // field.
    QTest::newRow("wrong Host, cookie") << QByteArray("/") << QByteArray("Host: evil.example:8642\r\n") << true
                                        << QByteArray("GET") << QString() << 403 << false;
    QTest::newRow("Host without port") << QByteArray("/") << QByteArray("Host: 127.0.0.1\r\n") << true
                                       << QByteArray("GET") << QString() << 403 << false;
    // This name leads to the same listener, yet the Host must be the address served, not merely
    // one that arrives.
    QTest::newRow("localhost for Host") << QByteArray("/") << QByteArray("Host: localhost:{port}\r\n") << true
                                        << QByteArray("GET") << QString() << 403 << false;
    QTest::newRow("no Host") << QByteArray("/") << QByteArray() << true << QByteArray("GET") << QString() << 403
                             << false;
    // Both fields are right on their own; it is the repetition that is refused.
    QTest::newRow("two Hosts") << QByteArray("/") << served + served << true << QByteArray("GET") << QString() << 403
                               << false;
    // The session was made from 127.0.0.1. From another address the same cookie counts for
    // nothing, and the answer is the one an unpaired phone gets.
    QTest::newRow("cookie from another address")
        << QByteArray("/") << served << true << QByteArray("GET") << QStringLiteral("127.0.0.2") << 403 << true;
    QTest::newRow("POST") << QByteArray("/") << served << true << QByteArray("POST") << QString() << 405 << false;
    QTest::newRow("unknown path") << QByteArray("/secret") << served << true << QByteArray("GET") << QString() << 404
                                  << false;
    QTest::newRow("ws without upgrade") << QByteArray("/ws") << served << true << QByteArray("GET") << QString() << 426
                                        << false;
}

void RemoteServerTest::refusals()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, hostFields);
    QFETCH(bool, withCookie);
    QFETCH(QByteArray, method);
    QFETCH(QString, from);
    QFETCH(int, status);
    QFETCH(bool, namesTheMenu);
    // Pairs in each row, even where no cookie is sent, so that the refusal holds while a valid
    // session exists.
    const QByteArray cookie = pair();
    QVERIFY(!cookie.isEmpty());
    // {served} already brings the port along; {port} is for rows that name another host on the
    // right port.
    QByteArray fields = hostFields.replace("{served}", host()).replace("{port}", QByteArray::number(m_server->port()));
    if (withCookie)
        fields += cookieHeader(cookie);
    // Built by hand and not with get(), which would add a correct Host field of its own.
    const Reply reply = exchange(m_server->port(), method + ' ' + target + " HTTP/1.1\r\n" + fields + "\r\n", from);
    QCOMPARE(reply.status, status);
    QVERIFY(reply.closed);
    if (namesTheMenu)
        QVERIFY2(reply.body.contains("window (" + QStringLiteral("ツール › スマートフォンで操作…").toUtf8() + ")"),
                 reply.body.constData());
}

void RemoteServerTest::wrongTokensSlowDown()
{
    // The wrong guesses up to the limit are still answered as ordinary refusals; the slowdown
    // shows with the request after them.
    for (int i = 0; i < RemoteAccess::MaxWrongTries; ++i)
        QCOMPARE(exchange(m_server->port(), get("/?pair=guess" + QByteArray::number(i), host())).status, 403);
    const QByteArray token = m_server->newPairingAddress().section(QLatin1Char('='), 1).toLatin1();
    // Even a valid token gets 429 now, and it is not used up by that: the last line pairs with the
    // same token from another address.
    QCOMPARE(exchange(m_server->port(), get("/?pair=" + token, host())).status, 429);
    // The block covers the address as a whole, not just pairing requests.
    QCOMPARE(exchange(m_server->port(), get("/", host())).status, 429);
    // Another address is heard.
    QCOMPARE(exchange(m_server->port(), get("/?pair=" + token, host()), QStringLiteral("127.0.0.3")).status, 303);
}

void RemoteServerTest::oversizedHeadsAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    // No line end ever comes, so the server has to refuse by size while the head is still
    // incomplete.
    QTest::newRow("endless head") << QByteArray(64 * 1024, 'a') << 431;
    // This head is complete and well formed. The field's value alone has MaxBytes bytes, and the
    // request line puts the whole over the limit.
    QTest::newRow("one long field") << "GET / HTTP/1.1\r\nX: " + QByteArray(RequestHead::MaxBytes, 'b') + "\r\n\r\n"
                                    << 431;
    // The length is given because the bytes include zeros, at which a plain C string would end.
    // The closing blank line makes it a finished head, so it is judged on content and gets 400,
    // not 431.
    QTest::newRow("garbage") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15) << 400;
}

void RemoteServerTest::oversizedHeadsAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    const Reply reply = exchange(m_server->port(), bytes);
    QCOMPARE(reply.status, status);
    QVERIFY(reply.closed);
}

void RemoteServerTest::slowHeadIsCutOff()
{
    m_server->setHeadTimeoutForTesting(300);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_server->port()));
    QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
    // A head that never ends, a byte now and then.
    socket.write("GET / HTTP/1.1\r\nHost: ");
    QElapsedTimer clock;
    clock.start();
    // A byte each 50 ms would keep renewing a limit that counts from the last byte. The connection
    // must end all the same, so the 300 ms have to cover the whole head.
    QTimer drip;
    connect(&drip, &QTimer::timeout, &socket, [&] { socket.write("a"); });
    drip.start(50);
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 3000);
    // Far looser than 300 ms, to allow for a busy machine, but still well short of a head that is
    // allowed to go on.
    QVERIFY(clock.elapsed() < 2000);
}

void RemoteServerTest::webSocketRefusals_data()
{
    QTest::addColumn<CookieFrom>("cookie");
    QTest::addColumn<QString>("origin"); // {origin} stands for the server's own
    QTest::addColumn<QByteArray>("hostName");
    const QString served = QStringLiteral("{origin}");
    QTest::newRow("no cookie") << noCookie << served << QByteArray("127.0.0.1");
    QTest::newRow("wrong cookie") << oneCharOff << served << QByteArray("127.0.0.1");
    QTest::newRow("wrong Origin") << pairedCookie << QStringLiteral("http://evil.example") << QByteArray("127.0.0.1");
    // The same host on another port is another origin, so comparing host names alone would not be
    // enough.
    QTest::newRow("Origin on another port")
        << pairedCookie << QStringLiteral("http://127.0.0.1:1") << QByteArray("127.0.0.1");
    // With an empty origin QWebSocket leaves the header out, and a missing one is refused like a
    // wrong one.
    QTest::newRow("no Origin") << pairedCookie << QString() << QByteArray("127.0.0.1");
    QTest::newRow("wrong Host") << pairedCookie << served << QByteArray("localhost");
}

void RemoteServerTest::webSocketRefusals()
{
    QFETCH(CookieFrom, cookie);
    QFETCH(QString, origin);
    QFETCH(QByteArray, hostName);
    // Pairing goes through the right host in each row; only the WebSocket request carries the
    // row's cookie, origin and host name.
    auto ws = openSocket(cookie(pair()), origin.replace(QStringLiteral("{origin}"), m_server->origin()), hostName);
    QCOMPARE(ws->state(), QAbstractSocket::UnconnectedState);
    // A refused upgrade must not linger in the count of connections either.
    QCOMPARE(m_server->connectionCount(), 0);
}

void RemoteServerTest::pressOverWebSocket()
{
    auto ws = openSocket(pair(), m_server->origin());
    QCOMPARE(ws->state(), QAbstractSocket::ConnectedState);
    QStringList replies;
    connect(ws.get(), &QWebSocket::textMessageReceived, this, [&](const QString &m) { replies << m; });
    ws->sendTextMessage(QStringLiteral("{\"cmd\":\"status\",\"id\":1}"));
    QTRY_COMPARE(replies.size(), 1);
    QVERIFY2(replies[0].contains(QLatin1String("\"connected\":true")), qPrintable(replies[0]));
    // Sent before the press, so that this client is also told of the "held" event, which comes in
    // addition to replies.
    ws->sendTextMessage(QStringLiteral("{\"cmd\":\"watch\"}"));
    ws->sendTextMessage(QStringLiteral("{\"cmd\":\"press\",\"button\":\"triangle\",\"id\":2}"));
    // Triangle is button 0.
    QTRY_COMPARE(m_rig->sink.bytes, frames(0));
    // Compared as exact text, so the order of the keys and the robot's number as a string are part
    // of what is checked.
    QTRY_VERIFY(replies.contains(QStringLiteral("{\"button\":\"triangle\",\"event\":\"held\",\"robot\":\"1\"}")));
    ws->sendTextMessage(QStringLiteral("{\"cmd\":\"release\"}"));
    // The record is cumulative: the three press frames from before plus one release.
    QTRY_COMPARE(m_rig->sink.bytes, frames(0, 1));
    // A message that is no line of the protocol gets words, not a closed connection.
    ws->sendTextMessage(QStringLiteral("press up"));
    QTRY_VERIFY(replies.last().contains(QLatin1String("not a JSON object")));
    QCOMPARE(ws->state(), QAbstractSocket::ConnectedState);
}

void RemoteServerTest::deskCommandsAreRefused()
{
    auto ws = openSocket(pair(), m_server->origin());
    QStringList replies;
    connect(ws.get(), &QWebSocket::textMessageReceived, this, [&](const QString &m) { replies << m; });
    const QStringList desk{QStringLiteral("{\"cmd\":\"connect\"}"), QStringLiteral("{\"cmd\":\"disconnect\"}"),
                           QStringLiteral("{\"cmd\":\"robot\",\"model\":\"zak\"}"),
                           QStringLiteral("{\"cmd\":\"remote\"}"),
                           QStringLiteral("{\"cmd\":\"remote\",\"state\":\"off\"}")};
    for (const QString &m : desk)
        ws->sendTextMessage(m);
    QTRY_COMPARE(replies.size(), desk.size());
    for (const QString &r : replies)
        QVERIFY2(r.contains(QLatin1String("is not taken on this connection")), qPrintable(r));
    QVERIFY(m_rig->sink.open);
    QCOMPARE(m_rig->desk.chosen, RobotModel::Xero);
    QVERIFY(m_server->isOn());
}

void RemoteServerTest::connectionEnds_data()
{
    QTest::addColumn<EndConnection>("end");
    QTest::addColumn<bool>("timed"); // a press for a minute, which is no lease
    QTest::addColumn<QString>("robot"); // the one the phone is paired for
    QTest::addColumn<QWebSocketProtocol::CloseCode>("closeCode");
    const EndConnection clientCloses = [](QWebSocket &ws, RemoteServer &, ControlDispatcher &) { ws.close(); };
    const EndConnection revoke = [](QWebSocket &, RemoteServer &server, ControlDispatcher &) {
        server.revoke(server.devices().first().id);
    };
    const EndConnection switchOff = [](QWebSocket &, RemoteServer &server, ControlDispatcher &) { server.stop(); };
    const EndConnection tooLong = [](QWebSocket &ws, RemoteServer &, ControlDispatcher &) {
        ws.sendTextMessage(QStringLiteral("{\"cmd\":\"ping\",\"id\":\"%1\"}")
                               .arg(QString(RemoteServer::MaxMessageBytes, QLatin1Char('x'))));
    };
    const EndConnection flood = [](QWebSocket &ws, RemoteServer &, ControlDispatcher &) {
        for (int i = 0; i <= RemoteServer::MaxMessagesPerSecond; ++i)
            ws.sendTextMessage(QStringLiteral("{\"cmd\":\"ping\"}"));
    };
    const EndConnection binary = [](QWebSocket &ws, RemoteServer &, ControlDispatcher &) {
        ws.sendBinaryMessage("{\"cmd\":\"ping\"}");
    };
    const EndConnection robotRemoved = [](QWebSocket &, RemoteServer &, ControlDispatcher &dispatcher) {
        dispatcher.removeRobot(QStringLiteral("zak"));
    };
    using Code = QWebSocketProtocol::CloseCode;
    const QString first = QStringLiteral("1");
    const QString zak = QStringLiteral("zak");
    QTest::newRow("client closes") << clientCloses << false << first << Code::CloseCodeNormal;
    QTest::newRow("message too long") << tooLong << false << first << Code::CloseCodeTooMuchData;
    QTest::newRow("too many messages") << flood << false << first << Code::CloseCodePolicyViolated;
    QTest::newRow("binary message") << binary << false << first << Code::CloseCodeDatatypeNotSupported;
    QTest::newRow("revoked") << revoke << false << first << Code::CloseCodePolicyViolated;
    QTest::newRow("switched off") << switchOff << false << first << Code::CloseCodePolicyViolated;
    QTest::newRow("timed press, client closes") << clientCloses << true << first << Code::CloseCodeNormal;
    QTest::newRow("timed press, revoked") << revoke << true << first << Code::CloseCodePolicyViolated;
    QTest::newRow("timed press, switched off") << switchOff << true << first << Code::CloseCodePolicyViolated;
    QTest::newRow("another robot's phone closes") << clientCloses << false << zak << Code::CloseCodeNormal;
    QTest::newRow("its robot removed") << robotRemoved << false << zak << Code::CloseCodePolicyViolated;
    QTest::newRow("timed press, its robot removed") << robotRemoved << true << zak << Code::CloseCodePolicyViolated;
}

void RemoteServerTest::connectionEnds()
{
    QFETCH(EndConnection, end);
    QFETCH(bool, timed);
    QFETCH(QString, robot);
    QFETCH(QWebSocketProtocol::CloseCode, closeCode);
    const bool onZak = robot == QLatin1String("zak");
    RecordingSink &sink = onZak ? m_zak->sink : m_rig->sink;
    RecordingSink &other = onZak ? m_rig->sink : m_zak->sink;
    PadHold &hold = onZak ? m_zak->hold : m_rig->hold;
    auto ws = std::move(phoneFor(robot).ws);
    QCOMPARE(ws->state(), QAbstractSocket::ConnectedState);
    ws->sendTextMessage(timed ? QStringLiteral("{\"cmd\":\"press\",\"button\":\"up\",\"ms\":60000}")
                              : QStringLiteral("{\"cmd\":\"press\",\"button\":\"up\"}"));
    QTRY_COMPARE(sink.bytes, expectedFrames(onZak ? QStringLiteral("P4z") : QStringLiteral("P4x")));
    QElapsedTimer clock;
    clock.start();
    end(*ws, *m_server, m_rig->dispatcher);
    // At once, not when the lease runs out, and in the robot's own form.
    QTRY_COMPARE_WITH_TIMEOUT(sink.bytes, expectedFrames(onZak ? QStringLiteral("P4z Rz") : QStringLiteral("P4x Rx")),
                              2000);
    QVERIFY2(clock.elapsed() < ClientSession::LeaseMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(hold.heldButton(), -1);
    QTRY_COMPARE_WITH_TIMEOUT(ws->state(), QAbstractSocket::UnconnectedState, 3000);
    QCOMPARE(ws->closeCode(), closeCode);
    QTRY_COMPARE(m_server->connectionCount(), 0);
    QCOMPARE(other.bytes, QByteArray());
}

void RemoteServerTest::leaseLapses()
{
    auto ws = openSocket(pair(), m_server->origin());
    ws->sendTextMessage(QStringLiteral("{\"cmd\":\"press\",\"button\":\"left\"}"));
    QTRY_COMPARE(m_rig->sink.bytes, frames(7));
    // Pings keep it, as the page sends them while a finger is down.
    for (int i = 0; i < 8; ++i) {
        // Eight pings 100 ms apart cover about 800 ms, and the wait also lets the server, on this
        // thread, handle them.
        QTest::qWait(100);
        ws->sendTextMessage(QStringLiteral("{\"cmd\":\"ping\"}"));
    }
    QCOMPARE(m_rig->sink.bytes, frames(7));
    QElapsedTimer clock;
    // Measured from the last ping, which renews the lease. The check below allows 150 ms for
    // timers that fire early.
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->sink.bytes, frames(7, 1), 1500);
    QVERIFY(clock.elapsed() >= ClientSession::LeaseMs - 150);
    // A lapsed lease ends the hold, not the connection: the phone can press again without
    // reconnecting.
    QCOMPARE(ws->state(), QAbstractSocket::ConnectedState);
}

// Messages that come in one read (as after a stall of the network or of the app) act
// as their newest; a stamped one that came late does not act.
void RemoteServerTest::backlogActsAsItsNewest()
{
    auto ws = openSocket(pair(), m_server->origin());
    QStringList replies;
    connect(ws.get(), &QWebSocket::textMessageReceived, this, [&](const QString &m) { replies << m; });
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Sent without a turn of the loop between them: one write, one read.
    ws->sendTextMessage(QStringLiteral(R"({"cmd":"press","button":"left","at":%1})").arg(now - 3000));
    ws->sendTextMessage(QStringLiteral(R"({"cmd":"press","button":"right"})"));
    ws->sendTextMessage(QStringLiteral(R"({"cmd":"press","button":"left"})"));
    ws->sendTextMessage(QStringLiteral(R"({"cmd":"press","button":"up","at":%1})").arg(now));
    QTRY_COMPARE(replies.size(), 4);
    QCOMPARE(m_rig->sink.bytes, frames(4));
    QCOMPARE(replies.filter(QStringLiteral("overtaken: a newer command for the robot")).size(), 3);
    // Alone, a late one is refused, and the press it would have replaced ends.
    ws->sendTextMessage(QStringLiteral(R"({"cmd":"press","button":"down","at":%1})").arg(now - 3000));
    QTRY_COMPARE(replies.size(), 5);
    QVERIFY2(replies.last().contains(QLatin1String("stale: sent")), qPrintable(replies.last()));
    QCOMPARE(m_rig->sink.bytes, frames(4, 1));
}

// A paired phone that sends within the limits but never reads what it is sent: the
// replies pile up in the app until the connection is closed, and its hold ends.
void RemoteServerTest::unreadRepliesCloseTheConnection()
{
    // A small limit fills soon: beyond what the kernel buffers, about five replies of 3,000 bytes
    // pass 16 KiB.
    m_server->setMaxUnsentForTesting(16 * 1024);
    const int fd = rawSocket(pair());
    QVERIFY(fd >= 0);
    // Closes the descriptor on each way out, including a failed check, which returns from the
    // function early.
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    // The upgrade is done once the connection is counted; only then are frames sent.
    QTRY_COMPARE(m_server->connectionCount(), 1);
    const auto frame = [](const QByteArray &text) { return maskedFrame(text); };
    const auto sendAll = [fd](const QByteArray &bytes) { return ::sendAll(fd, bytes); };
    QVERIFY(sendAll(frame("{\"cmd\":\"press\",\"button\":\"up\"}")));
    QTRY_COMPARE(m_rig->sink.bytes, frames(4));
    // Each ping's reply carries its 3,000-byte id back; 40 a second keep the lease and
    // stay under the rate limit.
    const QByteArray ping = frame("{\"cmd\":\"ping\",\"id\":\"" + QByteArray(3000, 'x') + "\"}");
    QElapsedTimer clock;
    clock.start();
    // The time limit only keeps a failing run from looping for good. If it is reached, the count
    // is still 1 and the check after the loop fails.
    while (m_server->connectionCount() == 1 && clock.elapsed() < 20000) {
        if (!sendAll(ping))
            break; // the server is gone
        // The server runs during this wait: it reads the ping, queues the reply and notices how
        // much is unsent.
        QTest::qWait(25);
    }
    QTRY_COMPARE(m_server->connectionCount(), 0);
    // One release and no more, although the connection ended by the server's own choice.
    QCOMPARE(m_rig->sink.bytes, frames(4, 1));
}

// Qt answers each ping itself; a paired phone that pings and never reads must be
// closed by the message rate or by what it leaves unread, and its hold ends.
void RemoteServerTest::pingsCount_data()
{
    QTest::addColumn<int>("pingsPerSecond"); // 0: as fast as the socket takes them
    QTest::newRow("a ping flood") << 0;
    QTest::newRow("within the rate, the pongs never read") << 40;
}

void RemoteServerTest::pingsCount()
{
    QFETCH(int, pingsPerSecond);
    m_server->setMaxUnsentForTesting(16 * 1024);
    const int fd = rawSocket(pair());
    QVERIFY(fd >= 0);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    QTRY_COMPARE(m_server->connectionCount(), 1);
    // A press for a minute has no lease, so within this test's time the release can come only from
    // the connection's end.
    QVERIFY(sendAll(fd, maskedFrame("{\"cmd\":\"press\",\"button\":\"up\",\"ms\":60000}")));
    QTRY_COMPARE(m_rig->sink.bytes, frames(4));
    // Taken once the connection and the press are set up, so the growth measured is that of the
    // pings.
    const qint64 before = residentBytes();
    // 125 bytes is the most a ping may carry, which makes each pong as large as it can be.
    const QByteArray ping = maskedFrame(QByteArray(125, 'p'), '\x89');
    QElapsedTimer clock;
    clock.start();
    while (m_server->connectionCount() == 1 && clock.elapsed() < 30000) {
        if (pingsPerSecond > 0) {
            if (!sendAll(fd, ping))
                break; // the server is gone
            // 40 a second means a wait of 25 ms, during which the server runs.
            QTest::qWait(1000 / pingsPerSecond);
            continue;
        }
        // 64 pings of 131 bytes each (2 of header, 4 of mask, 125 of payload) make 8384 bytes for
        // one send.
        QByteArray burst;
        for (int i = 0; i < 64; ++i)
            burst += ping;
        // Must not block: the server reads on this same thread, so a send waiting for room would
        // wait forever. EAGAIN only means the buffer is full for now, and the server gets its turn
        // below.
        if (::send(fd, burst.constData(), size_t(burst.size()), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN)
            break;
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(m_server->connectionCount(), 0);
    QCOMPARE(m_rig->sink.bytes, frames(4, 1));
    const qint64 grown = residentBytes() - before;
    // Closing the connection is not enough: what was queued before that has to stay bounded, here
    // under 32 MiB.
    QVERIFY2(grown < 32 * 1024 * 1024, qPrintable(QString::number(grown)));
}

// Two bursts across the turn of a second counted from the first message: within
// one sliding second they are too many.
void RemoteServerTest::messagesPerSlidingSecond()
{
    auto ws = openSocket(pair(), m_server->origin());
    QCOMPARE(ws->state(), QAbstractSocket::ConnectedState);
    // One less than the limit. The first ping and the first burst together make exactly
    // MaxMessagesPerSecond, which is still allowed.
    const int half = RemoteServer::MaxMessagesPerSecond - 1;
    ws->sendTextMessage(QStringLiteral("{\"cmd\":\"ping\"}"));
    QTest::qWait(900);
    for (int i = 0; i < half; ++i)
        ws->sendTextMessage(QStringLiteral("{\"cmd\":\"ping\"}"));
    // Sends the first burst before the wait, so that it falls near 900 ms and the second near 1100
    // ms. A count restarted at 1000 ms would find neither too many, but the two bursts lie within
    // about 200 ms of each other.
    ws->flush();
    QTest::qWait(200);
    for (int i = 0; i < half; ++i)
        ws->sendTextMessage(QStringLiteral("{\"cmd\":\"ping\"}"));
    QTRY_COMPARE_WITH_TIMEOUT(ws->state(), QAbstractSocket::UnconnectedState, 3000);
    QCOMPARE(ws->closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
}

// Heads dripping from one address take its own slots, not a paired phone's.
void RemoteServerTest::oneAddressCannotTakeEverySlot()
{
    // Paired before the slots are taken, so the test is about serving a known phone, not about
    // pairing.
    const QByteArray cookie = pair();
    std::vector<std::unique_ptr<QTcpSocket>> drips;
    for (int i = 0; i < 40; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->bind(QHostAddress(QStringLiteral("127.0.0.2")));
        socket->connectToHost(QHostAddress::LocalHost, quint16(m_server->port()));
        drips.push_back(std::move(socket));
    }
    // Waits until each attempt is settled one way or the other; a socket the server has already
    // closed counts as settled.
    QTRY_VERIFY(std::all_of(drips.begin(), drips.end(), [](const auto &s) {
        return s->state() != QAbstractSocket::ConnectingState && s->state() != QAbstractSocket::HostLookupState;
    }));
    for (const auto &s : drips)
        s->write("GET / HTTP/1.1\r\nHost: ");
    // Gives the server time to take in the unfinished heads and drop the surplus.
    QTest::qWait(200);
    const Reply page = exchange(m_server->port(), get("/", host(), cookieHeader(cookie)), QString(), 3000);
    QCOMPARE(page.status, 200);
    auto ws = openSocket(cookie, m_server->origin());
    QCOMPARE(ws->state(), QAbstractSocket::ConnectedState);
    // The dripping address has its own bound.
    const auto open = std::count_if(drips.begin(), drips.end(),
                                    [](const auto &s) { return s->state() == QAbstractSocket::ConnectedState; });
    // Exactly the bound stays open out of 40: fewer would mean the server turned away too many,
    // more that the bound is not kept.
    QCOMPARE(int(open), RemoteServer::MaxPendingPerAddress);
}

void RemoteServerTest::onAgainWhereItServesChangesNothing()
{
    auto ws = openSocket(pair(), m_server->origin());
    QCOMPARE(ws->state(), QAbstractSocket::ConnectedState);
    const int port = m_server->port();
    QVERIFY(m_server->serves(QStringLiteral("127.0.0.1"), port));
    QVERIFY(!m_server->serves(QStringLiteral("127.0.0.1"), port + 1));
    QVERIFY(!m_server->serves(QStringLiteral("0.0.0.0"), port));
    // Created after pairing and connecting, so it counts only signals from the second start.
    QSignalSpy changed(m_server.get(), &RemoteService::changed);
    QVERIFY(m_server->start(QStringLiteral("127.0.0.1"), port).isEmpty());
    // A closed connection or a late signal would show only once events run, so the checks wait for
    // them.
    QTest::qWait(100);
    QCOMPARE(ws->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(m_server->connectionCount(), 1);
    QCOMPARE(m_server->devices().size(), 1);
    QCOMPARE(changed.count(), 0);
}

void RemoteServerTest::eightDevicesAtMost()
{
    // All of these pair from the same address and still count one by one: the limit is on
    // sessions, not on addresses.
    for (int i = 0; i < RemoteAccess::MaxSessions; ++i)
        QVERIFY(!pair().isEmpty());
    const QByteArray token = m_server->newPairingAddress().section(QLatin1Char('='), 1).toLatin1();
    const Reply ninth = exchange(m_server->port(), get("/?pair=" + token, host()));
    // The token is valid, so the 403 comes from the full list, and the text says what to do about
    // it.
    QCOMPARE(ninth.status, 403);
    QVERIFY(ninth.body.contains("revoke one"));
}

void RemoteServerTest::switchedOffIsOff()
{
    const QByteArray cookie = pair();
    const int port = m_server->port();
    m_server->stop();
    QVERIFY(!m_server->isOn());
    // While off there is nothing to pair with, and the answer is an empty address.
    QVERIFY(m_server->newPairingAddress().isEmpty());
    QVERIFY(m_server->devices().isEmpty());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    // The socket leaves this state as soon as connectToHost is called, so being back in it means
    // the attempt is over. The error then shows that nothing listens on the port.
    QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    // On again: the old session is gone.
    QVERIFY(m_server->start(QStringLiteral("127.0.0.1"), port).isEmpty());
    // Same port, address and cookie as before the stop, so only the forgotten session can explain
    // the refusal.
    QCOMPARE(exchange(port, get("/", host(), cookieHeader(cookie))).status, 403);
}

void RemoteServerTest::allAddressesAnswerToEachName()
{
    m_server->stop();
    QVERIFY(m_server->start(QStringLiteral("0.0.0.0"), 0).isEmpty());
    const QString pairing = m_server->newPairingAddress();
    // A phone is given an address it can reach, never 0.0.0.0.
    QVERIFY2(!pairing.contains(QLatin1String("0.0.0.0")), qPrintable(pairing));
    const QByteArray token = pairing.section(QLatin1Char('='), 1).toLatin1();
    QCOMPARE(
        exchange(m_server->port(), get("/?pair=" + token, "0.0.0.0:" + QByteArray::number(m_server->port()))).status,
        403);
    QCOMPARE(exchange(m_server->port(), get("/?pair=" + token, "evil.example:" + QByteArray::number(m_server->port())))
                 .status,
             403);
    const Reply paired = exchange(m_server->port(), get("/?pair=" + token, host()));
    QCOMPARE(paired.status, 303);
    const qsizetype at = paired.head.indexOf(m_server->cookieName() + '=');
    const QByteArray cookie = paired.head.mid(at).split(';').first().split('=').value(1);
    // The WebSocket's origin must be the name the page was loaded by.
    auto ws = openSocket(cookie, QStringLiteral("http://") + QString::fromLatin1(host()));
    QCOMPARE(ws->state(), QAbstractSocket::ConnectedState);
}

RemoteServerTest::Phone RemoteServerTest::phoneAt(const QString &pairingAddress)
{
    Phone phone;
    const QByteArray token = pairingAddress.section(QLatin1Char('='), 1).toLatin1();
    const Reply reply = exchange(m_server->port(), get("/?pair=" + token, host()));
    const QByteArray prefix = "Set-Cookie: " + m_server->cookieName() + '=';
    for (const QByteArray &line : reply.head.split('\n')) {
        if (line.startsWith(prefix))
            phone.cookie = line.mid(prefix.size()).split(';').first();
    }
    phone.ws = openSocket(phone.cookie, m_server->origin());
    connect(phone.ws.get(), &QWebSocket::textMessageReceived, this,
            [heard = phone.heard](const QString &m) { *heard << m; });
    return phone;
}

void RemoteServerTest::pairedForOneRobot_data()
{
    QTest::addColumn<QString>("pairedFor");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reply"); // contained in the reply
    QTest::addColumn<QString>("first"); // what robot "1" (XERO) got
    QTest::addColumn<QString>("zak"); // and robot "zak" (ZAK)
    const QString pinned = QStringLiteral("a phone drives only the robot it was paired for");
    const QString ok = QStringLiteral("{\"ok\":true}");
    QTest::newRow("zak's phone, no name") << "zak"
                                          << R"({"cmd":"press","button":"up","ms":50})" << ok << ""
                                          << "P4z Rz";
    QTest::newRow("zak's phone, its name") << "zak"
                                           << R"({"cmd":"press","button":"r1","ms":50,"robot":"zak"})" << ok << ""
                                           << "P8z Rz";
    QTest::newRow("zak's phone, the first's name")
        << "zak"
        << R"({"cmd":"press","button":"up","ms":50,"robot":"1"})" << pinned << ""
        << "";
    QTest::newRow("zak's phone, NEUTRAL for the first") << "zak"
                                                        << R"({"cmd":"neutral","robot":"1"})" << pinned << ""
                                                        << "";
    QTest::newRow("zak's phone, NEUTRAL") << "zak"
                                          << R"({"cmd":"neutral"})" << ok << ""
                                          << "Nz";
    QTest::newRow("zak's phone, the first's status") << "zak"
                                                     << R"({"cmd":"status","robot":"1"})" << pinned << ""
                                                     << "";
    QTest::newRow("zak's phone, its status: name and colour") << "zak"
                                                              << R"({"cmd":"status"})"
                                                              << R"("name":"zak")"
                                                              << ""
                                                              << "";
    QTest::newRow("zak's phone, the first's watch") << "zak"
                                                    << R"({"cmd":"watch","robot":"1"})" << pinned << ""
                                                    << "";
    // No list of the robots there are, as a desk's client gets.
    QTest::newRow("zak's phone, no such robot") << "zak"
                                                << R"({"cmd":"press","button":"up","robot":"purple"})" << pinned << ""
                                                << "";
    QTest::newRow("the first's phone, zak's name")
        << "1"
        << R"({"cmd":"press","button":"up","ms":50,"robot":"zak"})" << pinned << ""
        << "";
    QTest::newRow("the first's phone, no name") << "1"
                                                << R"({"cmd":"press","button":"up","ms":50})" << ok << "P4x Rx"
                                                << "";
}

// Whatever a message names, a phone's requests reach the robot it was paired for or
// nothing; a refusal acts on no robot.
void RemoteServerTest::pairedForOneRobot()
{
    QFETCH(QString, pairedFor);
    QFETCH(QString, message);
    QFETCH(QString, reply);
    QFETCH(QString, first);
    QFETCH(QString, zak);
    Phone phone = phoneFor(pairedFor);
    QCOMPARE(phone.ws->state(), QAbstractSocket::ConnectedState);
    phone.ws->sendTextMessage(message);
    QTRY_COMPARE(phone.heard->size(), 1);
    QVERIFY2(phone.heard->first().contains(reply), qPrintable(phone.heard->first()));
    QTest::qWait(120);
    QCOMPARE(m_rig->sink.bytes, expectedFrames(first));
    QCOMPARE(m_zak->sink.bytes, expectedFrames(zak));
    // A refused watch hears nothing of the other robot.
    phone.heard->clear();
    QVERIFY(m_rig->hold.down(5, {PadSource::Mouse}, RobotModel::Xero));
    QVERIFY(m_zak->hold.down(6, {PadSource::Mouse}, RobotModel::Zak));
    QTest::qWait(50);
    for (const QString &line : std::as_const(*phone.heard))
        QVERIFY2(!line.contains(QLatin1String("\"robot\":\"1\"")) || pairedFor == QLatin1String("1"), qPrintable(line));
}

// The token alone says which robot: what the pairing address, the page's address, a
// cookie or a header add changes nothing; a token made for no robot is none.
void RemoteServerTest::nothingButTheTokenChoosesTheRobot()
{
    QVERIFY(m_server->newPairingAddress(QStringLiteral("purple")).isEmpty());
    const QByteArray token = m_server->newPairingAddress(QStringLiteral("zak")).section(QLatin1Char('='), 1).toLatin1();
    const Reply paired = exchange(
        m_server->port(), get("/?robot=1&pair=" + token + "&robot=1", host(), "Cookie: robot=1\r\nX-Robot: 1\r\n"));
    QCOMPARE(paired.status, 303);
    QCOMPARE(m_server->devices().size(), 1);
    QCOMPARE(m_server->devices().first().robot, QStringLiteral("zak"));
    const qsizetype at = paired.head.indexOf(m_server->cookieName() + '=');
    const QByteArray cookie = paired.head.mid(at).split(';').first().split('=').value(1);

    // The WebSocket's address and its cookie field name the first robot: still zak's.
    auto ws = std::make_unique<QWebSocket>(m_server->origin());
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws?robot=1").arg(m_server->port())));
    request.setRawHeader("Cookie", "robot=1; " + m_server->cookieName() + '=' + cookie + "; robot=1");
    QSignalSpy connected(ws.get(), &QWebSocket::connected);
    ws->open(request);
    QVERIFY(connected.wait(3000));
    QStringList heard;
    connect(ws.get(), &QWebSocket::textMessageReceived, this, [&](const QString &m) { heard << m; });
    ws->sendTextMessage(QStringLiteral("{\"cmd\":\"press\",\"button\":\"up\",\"ms\":50}"));
    QTRY_COMPARE(m_zak->sink.bytes, expectedFrames(QStringLiteral("P4z Rz")));
    QCOMPARE(m_rig->sink.bytes, QByteArray());
    // A session's cookie is the session's: zak's, whatever it is sent with.
    QCOMPARE(exchange(m_server->port(), get("/?pair=" + token, host())).status, 403); // spent
}

// The robot removed: its phone hears why and is closed, its session and its unspent
// tokens end, and another robot's phone drives on.
void RemoteServerTest::removedRobotsPhonesAreRefused()
{
    Phone zaks = phoneFor(QStringLiteral("zak"));
    Phone firsts = phoneFor(QStringLiteral("1"));
    QCOMPARE(zaks.ws->state(), QAbstractSocket::ConnectedState);
    const QString unspent = m_server->newPairingAddress(QStringLiteral("zak"));
    zaks.ws->sendTextMessage(QStringLiteral("{\"cmd\":\"watch\"}"));
    zaks.ws->sendTextMessage(QStringLiteral("{\"cmd\":\"press\",\"button\":\"up\"}"));
    QTRY_COMPARE(m_zak->sink.bytes, expectedFrames(QStringLiteral("P4z")));

    m_rig->dispatcher.removeRobot(QStringLiteral("zak"));
    QCOMPARE(m_zak->sink.bytes, expectedFrames(QStringLiteral("P4z Rz")));
    QTRY_COMPARE_WITH_TIMEOUT(zaks.ws->state(), QAbstractSocket::UnconnectedState, 3000);
    QCOMPARE(zaks.ws->closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    QCOMPARE(zaks.ws->closeReason(), QStringLiteral("the robot \"zak\" was removed"));
    QVERIFY2(zaks.heard->contains(QStringLiteral("{\"event\":\"removed\",\"robot\":\"zak\"}")),
             qPrintable(zaks.heard->join(u'\n')));
    QCOMPARE(m_server->devices().size(), 1);
    QCOMPARE(m_server->devices().first().robot, QStringLiteral("1"));
    QCOMPARE(exchange(m_server->port(), get("/", host(), cookieHeader(zaks.cookie))).status, 403);
    QCOMPARE(exchange(m_server->port(), get("/?" + QUrl(unspent).query().toLatin1(), host())).status, 403);

    // A robot added under the old name is not the one the phone was paired for.
    SecondRobot again;
    m_rig->dispatcher.addRobot(QStringLiteral("zak"), again.hold, again.desk);
    again.desk.connectPort(QString(), [](const QString &) {});
    auto retry = openSocket(zaks.cookie, m_server->origin());
    QCOMPARE(retry->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(again.sink.bytes, QByteArray());

    QCOMPARE(firsts.ws->state(), QAbstractSocket::ConnectedState);
    firsts.ws->sendTextMessage(QStringLiteral("{\"cmd\":\"press\",\"button\":\"up\",\"ms\":50}"));
    QTRY_COMPARE(m_rig->sink.bytes, expectedFrames(QStringLiteral("P4x Rx")));
    m_rig->dispatcher.removeRobot(QStringLiteral("zak"));
}

// Renamed, the robot keeps its phones: its new name is its own, the old one is
// nobody's, and the page hears the new name.
void RemoteServerTest::renamedRobotKeepsItsPhones()
{
    Phone phone = phoneFor(QStringLiteral("zak"));
    const QString unspent = m_server->newPairingAddress(QStringLiteral("zak"));
    phone.ws->sendTextMessage(QStringLiteral("{\"cmd\":\"watch\"}"));
    QTRY_COMPARE(phone.heard->size(), 1);
    m_rig->dispatcher.renameRobot(QStringLiteral("zak"), QStringLiteral("Zed"));
    QTRY_VERIFY(phone.heard->contains(QStringLiteral("{\"event\":\"renamed\",\"from\":\"zak\",\"robot\":\"Zed\"}")));
    QCOMPARE(m_server->devices().first().robot, QStringLiteral("Zed"));
    phone.heard->clear();
    phone.ws->sendTextMessage(QStringLiteral("{\"cmd\":\"press\",\"button\":\"up\",\"ms\":50,\"robot\":\"Zed\"}"));
    phone.ws->sendTextMessage(QStringLiteral("{\"cmd\":\"press\",\"button\":\"up\",\"ms\":50,\"robot\":\"zak\"}"));
    QTRY_VERIFY(phone.heard->size() >= 4);
    QVERIFY2(phone.heard->contains(QStringLiteral("{\"button\":\"up\",\"event\":\"held\",\"robot\":\"Zed\"}")),
             qPrintable(phone.heard->join(u'\n')));
    QTRY_COMPARE(m_zak->sink.bytes, expectedFrames(QStringLiteral("P4z Rz")));
    QVERIFY2(!phone.heard->filter(QStringLiteral("a phone drives only the robot it was paired for")).isEmpty(),
             qPrintable(phone.heard->join(u'\n')));
    // The token made before the rename pairs for the robot under its new name.
    QCOMPARE(exchange(m_server->port(), get("/?" + QUrl(unspent).query().toLatin1(), host())).status, 303);
    QCOMPARE(m_server->devices().last().robot, QStringLiteral("Zed"));
}

void RemoteServerTest::identifyReachesTheRobotsPhonesOnly()
{
    Phone zaks = phoneFor(QStringLiteral("zak"));
    Phone firsts = phoneFor(QStringLiteral("1"));
    for (Phone *p : {&zaks, &firsts})
        p->ws->sendTextMessage(QStringLiteral("{\"cmd\":\"watch\"}"));
    QTRY_VERIFY(zaks.heard->size() == 1 && firsts.heard->size() == 1);
    QVERIFY(m_rig->dispatcher.identify(QStringLiteral("zak")));
    QVERIFY(!m_rig->dispatcher.identify(QStringLiteral("purple")));
    QTRY_COMPARE(zaks.heard->size(), 2);
    QCOMPARE(zaks.heard->last(), QStringLiteral("{\"event\":\"identify\",\"robot\":\"zak\"}"));
    QTest::qWait(50);
    QCOMPARE(firsts.heard->size(), 1);
}

RemoteServerTest::Phone RemoteServerTest::referee()
{
    m_rig->dispatcher.setFleet(&m_match);
    return phoneAt(m_server->newRefereeAddress());
}

void RemoteServerTest::refereeRunsTheMatchClockOnly_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reply"); // contained in the reply
    QTest::addColumn<QString>("reached"); // the match action that reached the fleet, if any
    const QString ok = QStringLiteral("\"ok\":true");
    const QString onlyMatch = QStringLiteral("a referee's phone only starts, pauses, resumes and aborts");
    QTest::newRow("start") << R"({"cmd":"match","action":"start","id":1})" << ok << "start";
    QTest::newRow("pause") << R"({"cmd":"match","action":"pause"})" << ok << "pause";
    QTest::newRow("resume") << R"({"cmd":"match","action":"resume"})" << ok << "resume";
    QTest::newRow("abort") << R"({"cmd":"match","action":"abort"})" << ok << "abort";
    QTest::newRow("state, and its phase") << R"({"cmd":"match","action":"state"})" << "\"phase\":\"running\""
                                          << "state";
    QTest::newRow("no action: the state") << R"({"cmd":"match"})" << ok << "state";
    // Which robots play, and for how long, is the desk's to arm.
    QTest::newRow("arm") << R"({"cmd":"match","action":"arm"})" << onlyMatch << "";
    QTest::newRow("arm with settings") << R"({"cmd":"match","action":"arm","seconds":5,"rounds":2})" << onlyMatch
                                       << "";
    QTest::newRow("start with settings") << R"({"cmd":"match","action":"start","seconds":5})" << onlyMatch << "";
    QTest::newRow("start naming robots") << R"({"cmd":"match","action":"start","robots":["1"]})" << onlyMatch << "";
    QTest::newRow("start naming a robot") << R"({"cmd":"match","action":"start","robot":"1"})" << onlyMatch << "";
    QTest::newRow("press") << R"({"cmd":"press","button":"up"})" << onlyMatch << "";
    QTest::newRow("timed press") << R"({"cmd":"press","button":"up","ms":500})" << onlyMatch << "";
    QTest::newRow("release") << R"({"cmd":"release"})" << onlyMatch << "";
    QTest::newRow("NEUTRAL") << R"({"cmd":"neutral"})" << onlyMatch << "";
    QTest::newRow("connect") << R"({"cmd":"connect"})" << onlyMatch << "";
    QTest::newRow("disconnect") << R"({"cmd":"disconnect"})" << onlyMatch << "";
    QTest::newRow("status") << R"({"cmd":"status"})" << onlyMatch << "";
    QTest::newRow("watch") << R"({"cmd":"watch"})" << onlyMatch << "";
    QTest::newRow("STOP ALL") << R"({"cmd":"stop-all"})" << onlyMatch << "";
    QTest::newRow("resume after STOP ALL") << R"({"cmd":"resume"})" << onlyMatch << "";
    QTest::newRow("remote") << R"({"cmd":"remote","referee":true})" << onlyMatch << "";
    QTest::newRow("play") << R"({"cmd":"play","name":"wave"})" << onlyMatch << "";
    QTest::newRow("not JSON") << "start" << "not a JSON object" << "";
    QTest::newRow("a late start") << QStringLiteral(R"({"cmd":"match","action":"start","at":%1})")
                                         .arg(QDateTime::currentMSecsSinceEpoch() - 3000)
                                  << "stale: sent" << "";
}

// A referee's phone drives no robot: the match clock's moves reach the fleet, and
// everything else is refused before it acts, on any robot or on the desk.
void RemoteServerTest::refereeRunsTheMatchClockOnly()
{
    QFETCH(QString, message);
    QFETCH(QString, reply);
    QFETCH(QString, reached);
    Phone phone = referee();
    QCOMPARE(phone.ws->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(m_server->devices().size(), 1);
    QVERIFY(m_server->devices().first().referee);
    phone.ws->sendTextMessage(message);
    QTRY_COMPARE(phone.heard->size(), 1);
    QVERIFY2(phone.heard->first().contains(reply), qPrintable(phone.heard->first()));
    QCOMPARE(m_match.actions, reached.isEmpty() ? QStringList() : QStringList{reached});
    QTest::qWait(120);
    QCOMPARE(m_rig->sink.bytes, QByteArray());
    QCOMPARE(m_zak->sink.bytes, QByteArray());
    QVERIFY(m_rig->sink.open);
    QCOMPARE(m_rig->desk.chosen, RobotModel::Xero);
    QCOMPARE(m_match.stops + m_match.resumes, 0);
    QVERIFY(m_server->isOn());
    // An ordinary phone is no referee: the match is not its to run.
    Phone driver = phoneFor(QStringLiteral("1"));
    driver.ws->sendTextMessage(QStringLiteral(R"({"cmd":"match","action":"abort"})"));
    QTRY_COMPARE(driver.heard->size(), 1);
    QVERIFY2(driver.heard->first().contains(QLatin1String("is not taken on this connection")),
             qPrintable(driver.heard->first()));
    QCOMPARE(m_match.actions, reached.isEmpty() ? QStringList() : QStringList{reached});
}

// Moves that come in one read (after a stall) act as their newest: a stalled start,
// pause and resume never play out as a sequence; an abort among them always acts.
void RemoteServerTest::refereeBacklogActsAsItsNewestMove()
{
    Phone phone = referee();
    QCOMPARE(phone.ws->state(), QAbstractSocket::ConnectedState);
    for (const char *action : {"start", "pause", "abort", "resume", "state"})
        phone.ws->sendTextMessage(QStringLiteral(R"({"cmd":"match","action":"%1"})").arg(QLatin1String(action)));
    QTRY_COMPARE(phone.heard->size(), 5);
    QCOMPARE(m_match.actions, (QStringList{"abort", "resume", "state"}));
    QCOMPARE(phone.heard->filter(QStringLiteral("overtaken: a newer move of the match clock")).size(), 2);
    // One at a time, each acts.
    phone.heard->clear();
    m_match.actions.clear();
    for (const char *action : {"start", "pause"}) {
        phone.ws->sendTextMessage(QStringLiteral(R"({"cmd":"match","action":"%1"})").arg(QLatin1String(action)));
        QTRY_COMPARE(m_match.actions.size(), action[0] == 's' ? 1 : 2);
    }
    QCOMPARE(m_match.actions, (QStringList{"start", "pause"}));
}

void RemoteServerTest::refereeGoingLeavesTheMatchRunning_data()
{
    QTest::addColumn<EndConnection>("end");
    QTest::newRow("closed by the phone") << EndConnection([](QWebSocket &ws, RemoteServer &, ControlDispatcher &) {
        ws.close();
    });
    QTest::newRow("dropped") << EndConnection([](QWebSocket &ws, RemoteServer &, ControlDispatcher &) { ws.abort(); });
    QTest::newRow("revoked") << EndConnection([](QWebSocket &, RemoteServer &server, ControlDispatcher &) {
        server.revoke(server.devices().first().id);
    });
    QTest::newRow("the first robot removed") << EndConnection([](QWebSocket &, RemoteServer &,
                                                                  ControlDispatcher &dispatcher) {
        dispatcher.removeRobot(QStringLiteral("1"));
    });
}

// The match runs on the desk's clock, which ends every round with its releases: a
// referee's phone that goes (a dropped network, a closed tab) stops nothing and
// starts nothing. A robot removed is not the referee's: it stays paired.
void RemoteServerTest::refereeGoingLeavesTheMatchRunning()
{
    QFETCH(EndConnection, end);
    Phone phone = referee();
    Phone driver = phoneFor(QStringLiteral("zak"));
    QCOMPARE(phone.ws->state(), QAbstractSocket::ConnectedState);
    phone.ws->sendTextMessage(QStringLiteral(R"({"cmd":"match","action":"start"})"));
    QTRY_COMPARE(m_match.actions, QStringList{"start"});
    driver.ws->sendTextMessage(QStringLiteral(R"({"cmd":"press","button":"up"})"));
    QTRY_COMPARE(m_zak->sink.bytes, expectedFrames(QStringLiteral("P4z")));
    end(*phone.ws, *m_server, m_rig->dispatcher);
    QTest::qWait(150);
    QCOMPARE(m_match.actions, QStringList{"start"});
    QCOMPARE(m_match.stops, 0);
    QCOMPARE(m_zak->sink.bytes, expectedFrames(QStringLiteral("P4z")));
    QCOMPARE(driver.ws->state(), QAbstractSocket::ConnectedState);
    const bool revoked = QTest::currentDataTag() == QLatin1String("revoked");
    QCOMPARE(m_server->devices().size(), revoked ? 1 : 2);
    if (!revoked) {
        // Paired still: the page connects again and runs the clock.
        Phone again;
        again.ws = openSocket(phone.cookie, m_server->origin());
        QCOMPARE(again.ws->state(), QAbstractSocket::ConnectedState);
        connect(again.ws.get(), &QWebSocket::textMessageReceived, this,
                [heard = again.heard](const QString &m) { *heard << m; });
        again.ws->sendTextMessage(QStringLiteral(R"({"cmd":"match","action":"pause"})"));
        QTRY_COMPARE(m_match.actions, (QStringList{"start", "pause"}));
    }
}

void RemoteServerTest::refereeGetsItsOwnPage()
{
    Phone phone = referee();
    Phone driver = phoneFor(QStringLiteral("1"));
    const Reply refereePage = exchange(m_server->port(), get("/", host(), cookieHeader(phone.cookie)));
    QCOMPARE(refereePage.status, 200);
    QVERIFY2(refereePage.body.contains("referee.js"), refereePage.body.constData());
    QVERIFY(!refereePage.body.contains("pad.js"));
    const Reply padPage = exchange(m_server->port(), get("/", host(), cookieHeader(driver.cookie)));
    QCOMPARE(padPage.status, 200);
    QVERIFY(padPage.body.contains("pad.js"));
    QVERIFY(!padPage.body.contains("referee.js"));
    QCOMPARE(exchange(m_server->port(), get("/referee.js", host(), cookieHeader(phone.cookie))).status, 200);
    QCOMPARE(exchange(m_server->port(), get("/referee.js", host())).status, 403);
}

// Runs with a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(RemoteServerTest)
#include "test_remote_server.moc"

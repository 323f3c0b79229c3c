// Network robots below the window: addresses, the telnet serial option, the list of
// added robots, and the link against real ser2net bridges in front of a
// pseudo-terminal robot, and against bridges that fail.
#include "pad/FrameEncoder.h"
#include "serial/ExitGuard.h"
#include "serial/NetworkAddress.h"
#include "serial/SerialLink.h"
#include "serial/TelnetComPort.h"
#include "settings/AppFiles.h"
#include "settings/NetworkRobots.h"
#include "support/ExpectedFrames.h"
#include "support/LineState.h"
#include "support/Pty.h"
#include "support/Ser2net.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Runs from parsers with no I/O, through real ser2net bridges, to hand-made sockets that misbehave
// on purpose. Where a slot has a _data twin, Qt Test calls the slot once per row added there. The
// live tests share one order: start the bridge, put a signal spy on the link, call open(), let
// connectEnds() spin the event loop until the connect has ended, then compare the bytes on the far
// side. Silence from a dead bridge cannot be made inside the test process, so that case starts
// this same program again with an argument, and main() sends the copy to deadBridgeChild(), which
// answers by exit code and printed text.
class NetworkLinkTest : public QObject
{
    Q_OBJECT
private slots:
    void addresses_data();
    void addresses();
    void telnet_data();
    void telnet();
    void telnetRefusals_data();
    void telnetRefusals();
    void robotsFile();
    void framesArriveByteExact_data();
    void framesArriveByteExact();
    void lineSettingsReachTheRobot_data();
    void lineSettingsReachTheRobot();
    void failuresInWords_data();
    void failuresInWords();
    void bridgeGoneMidHoldOwesTheRelease_data();
    void bridgeGoneMidHoldOwesTheRelease();
    void stalledConnectionGetsOnlyTheNewestState();
    void suspendedBridgeGetsOnlyTheNewestState_data();
    void suspendedBridgeGetsOnlyTheNewestState();
    void deadBridgeIsNoticedWithin5s_data();
    void deadBridgeIsNoticedWithin5s();
    void closeWhileConnectingGivesUp();
    void exitGuardSurvivesAGoneBridge();
};

namespace {

const QByteArray IAC("\xff", 1);

// Takes ints so that telnet codes can be written in decimal as the standard has them; char(v)
// keeps the low eight bits, so 255 becomes the byte ff.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

// Arguments are row numbers, not values: row 3 is 9600 bit/s and row 10 is 115200, as the byte
// patterns further down show. The defaults give 8 data bits, no parity, 1 stop bit and no flow
// control, so most tests name only the rate.
LineSettings line(int baudRow, int bitsRow = 3, int parityRow = 0, int stopRow = 0, bool xon = false, bool cts = false)
{
    LineSettings s;
    s.baudRow = baudRow;
    s.bitsRow = bitsRow;
    s.parityRow = parityRow;
    s.stopRow = stopRow;
    s.xon = xon;
    s.cts = cts;
    return s;
}

// Waits for the link's connect to end; its result.
bool connectEnds(SerialLink &link, QSignalSpy &finished, int timeoutMs = 15000)
{
    // The connect may already have ended, and wait() counts only signals that come after it is
    // called, so waiting then would run into the timeout. The state is asked first for that
    // reason.
    if (!link.isConnecting())
        return link.isOpen();
    if (!finished.wait(timeoutMs))
        return false;
    // The last signal, not the first: some tests open several connections with one spy.
    return finished.last().at(0).toBool();
}

} // namespace

void NetworkLinkTest::addresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("rfc2217");
    // Invalid rows leave host and port empty, because addresses() returns before it looks at them.
    QTest::newRow("raw") << "tcp://192.168.4.1:23" << true << "192.168.4.1" << 23 << false;
    QTest::newRow("rfc2217 by name") << "rfc2217://robot.local:2000" << true << "robot.local" << 2000 << true;
    QTest::newRow("scheme in capitals") << "TCP://h:1" << true << "h" << 1 << false;
    QTest::newRow("IPv6") << "tcp://[::1]:4000" << true << "::1" << 4000 << false;
    // Without brackets nothing tells which colon starts the port.
    QTest::newRow("IPv6 without brackets") << "tcp://::1:4000" << false << "" << 0 << false;
    QTest::newRow("no port") << "tcp://host" << false << "" << 0 << false;
    QTest::newRow("port 0") << "tcp://host:0" << false << "" << 0 << false;
    // One above the largest 16-bit port, so a parser that cut the number to 16 bits would end up
    // with port 0.
    QTest::newRow("port too big") << "tcp://host:65536" << false << "" << 0 << false;
    // General number parsers such as QString::toInt take a leading plus, so digits have to be
    // checked for themselves.
    QTest::newRow("port with sign") << "tcp://host:+23" << false << "" << 0 << false;
    QTest::newRow("no host") << "rfc2217://:23" << false << "" << 0 << false;
    QTest::newRow("path after the port") << "tcp://host:23/x" << false << "" << 0 << false;
    QTest::newRow("space in host") << "tcp://my host:23" << false << "" << 0 << false;
    QTest::newRow("line break") << "tcp://host\n:23" << false << "" << 0 << false;
    QTest::newRow("device path") << "/dev/ttyUSB0" << false << "" << 0 << false;
    QTest::newRow("other scheme") << "udp://host:23" << false << "" << 0 << false;
    QTest::newRow("endless host") << QStringLiteral("tcp://%1:23").arg(QString(100000, u'a')) << false << "" << 0
                                  << false;
}

void NetworkLinkTest::addresses()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<NetworkAddress> a = NetworkAddress::parse(text);
    // parse() and problemWith() must agree on each text: words about a problem exactly when there
    // is no address.
    QCOMPARE(a.has_value(), valid);
    QCOMPARE(NetworkAddress::problemWith(text).isEmpty(), valid);
    if (!valid)
        return;
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, rfc2217);
    QCOMPARE(a->host, host);
    QCOMPARE(int(a->port), port);
    QCOMPARE(a->kind == NetworkAddress::Kind::Rfc2217, rfc2217);
    QCOMPARE(NetworkAddress::parse(a->toString()), a);
}

// Bridge bytes in (hex, IAC as ff), then the data the robot sent and the answers owed.
void NetworkLinkTest::telnet_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("answers");
    QTest::newRow("plain data") << QByteArray("hello") << QByteArray("hello") << QByteArray();
    QTest::newRow("doubled 0xFF is one data byte")
        << bytes({0x41, 255, 255, 0x42}) << bytes({0x41, 255, 0x42}) << QByteArray();
    // 251 is WILL and the answer 254 is DONT: the bridge offers to do something, and is told not
    // to.
    QTest::newRow("echo offered: refused") << bytes({255, 251, 1}) << QByteArray() << bytes({255, 254, 1});
    // The other direction: 253 is DO, a request to this side, so the refusal is 252, WONT.
    QTest::newRow("unknown option asked of us: refused")
        << bytes({255, 253, 24}) << QByteArray() << bytes({255, 252, 24});
    QTest::newRow("suppress-go-ahead both ways: agreed")
        << bytes({255, 251, 3, 255, 253, 3}) << QByteArray() << bytes({255, 253, 3, 255, 251, 3});
    // The greeting has already offered binary mode (option 0) both ways, so DO 0 and WILL 0 are
    // the bridge's agreement. Answering an agreement could set both ends answering each other
    // without end.
    QTest::newRow("answers to our offers are not answered")
        << bytes({255, 253, 0, 255, 251, 0}) << QByteArray() << QByteArray();
    // Five bytes halve into two and three, so the cut made in telnet() falls right behind the 255.
    // The parser has to remember between calls that a command has begun.
    QTest::newRow("command split between reads")
        << bytes({0x41, 255}) + bytes({251, 1, 0x42}) << QByteArray("AB") << bytes({255, 254, 1});
    // Nine bytes are cut after the fourth, inside the subnegotiation. Only the 0x31 before it and
    // the 0x32 after its closing 255 240 are robot data.
    QTest::newRow("notification among data")
        << bytes({0x31, 255, 250, 44, 107, 0, 255, 240, 0x32}) << QByteArray("12") << QByteArray();
    // The 100000 filler bytes must neither come out as data nor make the parser miss the end mark;
    // the 0x5a behind it is the "Z" expected.
    QTest::newRow("endless subnegotiation is cut, data after it kept")
        << bytes({255, 250, 44}) + QByteArray(100000, 'x') + bytes({255, 240, 0x5a}) << QByteArray("Z") << QByteArray();
    // NOP has no option byte. A parser that took three bytes for each command would swallow the
    // "A".
    QTest::newRow("NOP") << bytes({255, 241, 0x41}) << QByteArray("A") << QByteArray();
}

void NetworkLinkTest::telnet()
{
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, answers);
    TelnetComPort t(line(3));
    // The greeting offers the serial port option (WILL 44) and binary mode in both directions
    // (WILL 0, DO 0). It comes as the return value and is not among the replies, which is why the
    // plain data row can expect no answers. Hex text is compared so that a failure prints readable
    // bytes.
    QCOMPARE(t.greeting().toHex(' '), bytes({255, 251, 44, 255, 251, 0, 255, 253, 0}).toHex(' '));
    // Fed in two pieces, as reads may cut it anywhere.
    const qsizetype half = wire.size() / 2;
    QByteArray got = t.receive(wire.left(half));
    got += t.receive(wire.mid(half));
    QCOMPARE(got.toHex(' '), data.toHex(' '));
    QCOMPARE(t.takeReplies().toHex(' '), answers.toHex(' '));
    // No row contains the bridge's agreement to option 44 (255 253 44), so the negotiation must
    // still be open whatever else was received.
    QCOMPARE(t.state(), TelnetComPort::State::Negotiating);
}

// Every setting the bridge answers with another value is refused in its words; the
// data the link then sends doubles 0xFF and, outside binary mode, follows CR with NUL.
void NetworkLinkTest::telnetRefusals_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("refusal");
    // Wraps a bridge answer as telnet wants it: 255 250 44 in front, 255 240 behind. In the
    // answers, the first number is the client's command plus 100, so 101 replies to the rate
    // command 1.
    const auto sub = [](std::initializer_list<int> v) { return bytes({255, 250, 44}) + bytes(v) + bytes({255, 240}); };
    // What a bridge says when it took line(10) as asked: 0x0001c200 is 115200, then 8 data bits,
    // no parity, 1 stop bit, no flow control.
    const QByteArray good = sub({101, 0, 1, 0xc2, 0}) + sub({102, 8}) + sub({103, 1}) + sub({104, 1}) + sub({105, 1});
    QTest::newRow("all taken") << good << QString();
    // 0x2580 is 9600 where 115200 was asked. The matching answers follow at once, so the row also
    // shows that a later good answer does not take the refusal back. The words name the value
    // asked for, not the one the bridge gave.
    QTest::newRow("rate") << sub({101, 0, 0, 0x25, 0x80}) + good << "115200 bit/s";
    QTest::newRow("data bits") << sub({102, 7}) + good << "8 data bits";
    QTest::newRow("stop bits") << sub({104, 2}) + good << "1 stop bits";
    QTest::newRow("flow control") << sub({105, 3}) + good << "no flow control";
    // DONT 44: the bridge turns down the whole option, so no single setting can be named.
    QTest::newRow("serial option refused") << bytes({255, 254, 44})
                                           << "the serial port option (RFC 2217 is off on "
                                              "the bridge)";
}

void NetworkLinkTest::telnetRefusals()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, refusal);
    TelnetComPort t(line(10));
    // Called for its effect on the negotiation; its bytes are compared in telnet().
    t.greeting();
    t.receive(bytes({255, 253, 44})); // the bridge agrees: the settings follow
    const QByteArray settings = t.takeReplies();
    // Command 1 with the rate as four bytes, highest first: 00 01 c2 00 is 115200. The settings
    // must start with it.
    QVERIFY(settings.startsWith(bytes({255, 250, 44, 1, 0, 1, 0xc2, 0, 255, 240})));
    QVERIFY(settings.contains(bytes({255, 250, 44, 5, 9, 255, 240}))); // DTR off
    t.receive(answer);
    QCOMPARE(t.state(), refusal.isEmpty() ? TelnetComPort::State::Ready : TelnetComPort::State::Refused);
    QCOMPARE(t.refusal(), refusal);
    // 0x80 passes as it is, 255 is doubled, and 13 gets a 0 behind it, since in telnet's text mode
    // a bare CR is not a complete sequence.
    QCOMPARE(t.encode(bytes({0x80, 255, 13, 0x41})).toHex(' '), bytes({0x80, 255, 255, 13, 0, 0x41}).toHex(' '));
    // DO 0 accepts this side's offer to send binary. From here CR travels alone, while 255 stays
    // doubled, because it still starts commands in binary mode.
    t.receive(bytes({255, 253, 0}));
    QCOMPARE(t.encode(bytes({0x80, 255, 13, 0x41})).toHex(' '), bytes({0x80, 255, 255, 13, 0x41}).toHex(' '));
}

void NetworkLinkTest::robotsFile()
{
    QTemporaryDir dir;
    const QString file = AppFiles::networkRobots(dir.filePath(QStringLiteral("Quorvel_DovoDed.Pref")));
    QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("Quorvel_DovoDed.NetworkRobots"));
    // No file yet means no robots, not an error.
    QVERIFY(NetworkRobots::read(file).isEmpty());
    QVERIFY(NetworkRobots::add(file, QStringLiteral("tcp://a:1")));
    QVERIFY(NetworkRobots::add(file, QStringLiteral("rfc2217://b:2")));
    // Adding an address that is already there succeeds but changes nothing; the list compared
    // below has it once, in its first place.
    QVERIFY(NetworkRobots::add(file, QStringLiteral("tcp://a:1")));
    QString error;
    QVERIFY(!NetworkRobots::add(file, QStringLiteral("tcp://a"), &error));
    QVERIFY(error.contains(QStringLiteral("port")));
    QCOMPARE(NetworkRobots::read(file), (QStringList{"tcp://a:1", "rfc2217://b:2"}));

    // A damaged file: junk, CR LF, an endless line, too many robots.
    QByteArray junk("tcp://c:3\r\n/dev/ttyUSB0\r\n\x01\x02\r\n");
    // One line of 200000 characters: it has to be skipped as a whole, without its tail being taken
    // for a line of its own.
    junk += QByteArray(200000, 'z') + "\n";
    for (int i = 1; i <= 300; ++i)
        junk += "tcp://r:" + QByteArray::number(i) + "\n";
    QBuffer in(&junk);
    in.open(QIODevice::ReadOnly);
    const QStringList robots = NetworkRobots::readFrom(in);
    // The reader stops at its limit and keeps the addresses that came first.
    QCOMPARE(robots.size(), NetworkRobots::MaxRobots);
    QCOMPARE(robots.first(), QStringLiteral("tcp://c:3"));
    QCOMPARE(robots.at(1), QStringLiteral("tcp://r:1"));
}

void NetworkLinkTest::framesArriveByteExact_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("raw tcp") << int(Ser2net::Kind::RawTcp);
    QTest::newRow("telnet rfc2217") << int(Ser2net::Kind::Rfc2217);
}

// The same calls must give the robot the same bytes over both kinds of bridge: raw TCP carries
// them as they are, while for telnet the link escapes them and ser2net undoes it.
void NetworkLinkTest::framesArriveByteExact()
{
    QFETCH(int, kind);
    // Declared before the bridge, which needs the slave's path, and so destroyed after it.
    Pty robot;
    Ser2net bridge(robot.slavePath(), Ser2net::Kind(kind));
    QVERIFY2(bridge.start(), qPrintable(bridge.log()));
    SerialLink link;
    // The spy has to exist before open(), or an early signal would be missed. The other live tests
    // keep this order too.
    QSignalSpy finished(&link, &SerialLink::connectFinished);
    QVERIFY(link.open(bridge.address(), line(10)));
    // A true from open() means the connect has begun, not that the link is up; isOpen() turns true
    // only once it has ended well.
    QVERIFY(link.isConnecting());
    QVERIFY(!link.isOpen());
    QVERIFY2(connectEnds(link, finished), qPrintable(link.lastFailure().text() + u'\n' + bridge.log()));
    QVERIFY(link.isOpen());
    // Every byte value, the telnet escape and CR among them, as one state.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    link.sendFrames(all, RobotModel::Xero);
    const QByteArray press = FrameEncoder::xeroFrame(4).repeated(3);
    link.sendFrames(press, RobotModel::Xero);
    // 256 bytes and then the press, in the order sent: the second state follows the first and does
    // not replace it.
    QCOMPARE(robot.read(all.size() + press.size(), 5000).toHex(' '), (all + press).toHex(' '));
    // And back: what the robot says arrives unescaped.
    QVERIFY(robot.write(bytes({0x10, 255, 13, 0, 0x20})));
    QByteArray heard;
    // QTRY_COMPARE evaluates its expression again at each try, so += gathers the pieces as they
    // come in. The 13 0 is the robot's own data here and must not be shortened to a lone 13.
    QTRY_COMPARE((heard += link.readAll()).toHex(' '), bytes({0x10, 255, 13, 0, 0x20}).toHex(' '));
    QVERIFY2(bridge.isRunning(), qPrintable(bridge.log()));
}

void NetworkLinkTest::lineSettingsReachTheRobot_data()
{
    // The expected stop bits have their own column because the row number in LineSettings is no
    // yes or no: row 2 means two stop bits, row 0 one.
    QTest::addColumn<LineSettings>("chosen");
    QTest::addColumn<bool>("twoStop");
    QTest::newRow("115200, 2 stop bits") << line(10, 3, 0, 2) << true;
    QTest::newRow("9600, XON") << line(3, 3, 0, 0, true) << false;
    QTest::newRow("76800, CTS") << line(9, 3, 0, 0, false, true) << false;
    QTest::newRow("921600") << line(13) << false;
}

// Only RFC 2217 is tried, as a raw TCP connection has no way to carry line settings.
void NetworkLinkTest::lineSettingsReachTheRobot()
{
    QFETCH(LineSettings, chosen);
    QFETCH(bool, twoStop);
    Pty robot;
    Ser2net bridge(robot.slavePath(), Ser2net::Kind::Rfc2217);
    QVERIFY2(bridge.start(), qPrintable(bridge.log()));
    SerialLink link;
    QSignalSpy finished(&link, &SerialLink::connectFinished);
    QVERIFY(link.open(bridge.address(), chosen));
    QVERIFY2(connectEnds(link, finished), qPrintable(link.lastFailure().text() + u'\n' + bridge.log()));
    LineState state;
    // ser2net sets the line on the pseudo-terminal's slave side, so reading the state through the
    // slave's descriptor shows what the robot's port was really given.
    QVERIFY(readLineState(robot.slaveFd(), state));
    QCOMPARE(state.rate, unsigned(chosen.rate()));
    QCOMPARE(state.twoStopBits, twoStop);
    QCOMPARE(state.softwareFlow, chosen.xon);
    QCOMPARE(state.hardwareFlow, chosen.cts);
}

void NetworkLinkTest::failuresInWords_data()
{
    // The words in capitals stand in place of a port number and choose how the far side behaves;
    // failuresInWords() replaces them with real ports.
    QTest::addColumn<QString>("bridge");
    QTest::addColumn<LineSettings>("chosen");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("words");
    // The .invalid ending is reserved and resolves nowhere, so the row does not depend on the
    // network it runs in.
    QTest::newRow("name that does not resolve")
        << "tcp://no-such-robot.invalid:23" << line(3) << int(OpenFailure::Reason::NameNotFound) << "is not found";
    QTest::newRow("closed port") << "tcp://127.0.0.1:CLOSED" << line(3) << int(OpenFailure::Reason::Refused)
                                 << "connection was refused";
    QTest::newRow("bridge closes at once")
        << "tcp://127.0.0.1:CLOSING" << line(3) << int(OpenFailure::Reason::ClosedByBridge) << "closed the connection";
    QTest::newRow("rfc2217 bridge closes at once")
        << "rfc2217://127.0.0.1:CLOSING" << line(3) << int(OpenFailure::Reason::ClosedByBridge)
        << "closed the connection";
    QTest::newRow("bridge refuses the serial option")
        << "rfc2217://127.0.0.1:REFUSING" << line(3) << int(OpenFailure::Reason::SettingRefused)
        << "refused a line setting";
    // The connection is accepted but no telnet answer comes. The link has to stop waiting by
    // itself, within the 15 s that connectEnds() allows.
    QTest::newRow("raw bridge addressed as RFC 2217")
        << "rfc2217://127.0.0.1:SILENT" << line(3) << int(OpenFailure::Reason::Other) << "use tcp:// instead";
    // RFC 2217 sets one kind of flow control, so the two cannot be asked for together. Nobody
    // listens on the port, yet the reason expected is the setting and not a refused connection.
    QTest::newRow("XON with CTS over RFC 2217")
        << "rfc2217://127.0.0.1:CLOSED" << line(3, 3, 0, 0, true, true) << int(OpenFailure::Reason::UnsupportedSetting)
        << "XON together with CTS";
    QTest::newRow("malformed address") << "tcp://127.0.0.1" << line(3) << int(OpenFailure::Reason::Other)
                                       << "port number is missing";
}

void NetworkLinkTest::failuresInWords()
{
    QFETCH(QString, bridge);
    QFETCH(LineSettings, chosen);
    QFETCH(int, reason);
    QFETCH(QString, words);
    // A bridge that takes the connection and ends it, or answers telnet with a refusal.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Read before the replacements below, which take these words out of the address.
    const bool refusing = bridge.endsWith(QLatin1String("REFUSING"));
    const bool silent = bridge.endsWith(QLatin1String("SILENT"));
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *client = server.nextPendingConnection();
        // DONT 44, the refusal of the serial option. A silent bridge gets neither branch: its
        // connection stays open with nothing said.
        if (refusing)
            client->write(bytes({255, 254, 44}));
        else if (!silent)
            client->close();
    });
    // A port found free and then left without a listener, so the system refuses the connection.
    // The other words become the port of the server above.
    bridge.replace(QLatin1String("CLOSED"), QString::number(Ser2net::freePort()));
    bridge.replace(QLatin1String("CLOSING"), QString::number(server.serverPort()));
    bridge.replace(QLatin1String("REFUSING"), QString::number(server.serverPort()));
    bridge.replace(QLatin1String("SILENT"), QString::number(server.serverPort()));

    SerialLink link;
    QSignalSpy finished(&link, &SerialLink::connectFinished);
    QSignalSpy failed(&link, &SerialLink::failed);
    // A false means the failure was known at once. Then no signal follows and lastFailure()
    // already holds the reason.
    const bool started = link.open(bridge, chosen);
    if (started)
        QVERIFY(!connectEnds(link, finished));
    QVERIFY(!link.isOpen());
    QVERIFY(!link.isConnecting());
    QCOMPARE(int(link.lastFailure().reason), reason);
    QVERIFY2(link.lastFailure().text().contains(words), qPrintable(link.lastFailure().text()));
    // The user must be able to tell which robot is meant, so the text names the address; an
    // unsupported setting has nothing to do with the address and is excused.
    QVERIFY2(link.lastFailure().text().contains(bridge) || reason == int(OpenFailure::Reason::UnsupportedSetting),
             qPrintable(link.lastFailure().text()));
    QCOMPARE(failed.count(), 0); // a failed connect is no lost link
    // One signal for each connect that was started, none when open() itself said no.
    QCOMPARE(finished.count(), started ? 1 : 0);
}

void NetworkLinkTest::bridgeGoneMidHoldOwesTheRelease_data()
{
    QTest::addColumn<bool>("detour"); // another robot connected and disconnected meanwhile
    QTest::newRow("straight back") << false;
    QTest::newRow("another robot meanwhile") << true;
}

// The bridge dies while a button is held: the loss is noticed within 5 s, and when the
// same bridge is back, the robot gets the release it is owed and nothing older, even
// when another robot was connected in between (which never gets it).
void NetworkLinkTest::bridgeGoneMidHoldOwesTheRelease()
{
    QFETCH(bool, detour);
    Pty robot;
    Ser2net bridge(robot.slavePath(), Ser2net::Kind::RawTcp);
    QVERIFY2(bridge.start(), qPrintable(bridge.log()));
    SerialLink link;
    QSignalSpy finished(&link, &SerialLink::connectFinished);
    QSignalSpy failed(&link, &SerialLink::failed);
    QVERIFY(link.open(bridge.address(), line(3)));
    QVERIFY2(connectEnds(link, finished), qPrintable(bridge.log()));
    const QByteArray press = FrameEncoder::zakFrame(2).repeated(3);
    const QByteArray release = FrameEncoder::zakFrame(-1).repeated(3);
    link.sendFrames(press, RobotModel::Zak);
    // Leaves the release with the link as what the robot is owed should the connection be lost
    // before the button is let go.
    link.setLastWord(release, RobotModel::Zak);
    // The press is read here so that the robot's side is empty before the bridge dies; otherwise
    // it could turn up in the comparison after the reconnect.
    QCOMPARE(robot.read(press.size()).toHex(' '), press.toHex(' '));

    bridge.kill();
    QVERIFY(failed.wait(5000));
    QVERIFY(!link.isOpen());
    // A link that was up and got lost is not a failed open: lastFailure() stays empty and
    // lossCause() has the reason.
    QCOMPARE(link.lastFailure().reason, OpenFailure::Reason::None);
    QCOMPARE(link.lossCause().reason, OpenFailure::Reason::ClosedByBridge);

    // Made in both rows, but its bridge starts only for the detour.
    Pty other;
    Ser2net otherBridge(other.slavePath(), Ser2net::Kind::RawTcp);
    if (detour) {
        QVERIFY2(otherBridge.start(), qPrintable(otherBridge.log()));
        QVERIFY(link.open(otherBridge.address(), line(3)));
        QVERIFY2(connectEnds(link, finished), qPrintable(link.lastFailure().text() + u'\n' + otherBridge.log()));
        link.close();
        // The debt belongs to the robot at the first address. Sent here, the release would reach a
        // robot that was never pressed.
        QCOMPARE(other.readUntilQuiet(200), QByteArray());
    }

    QVERIFY2(bridge.start(), qPrintable(bridge.log()));
    QVERIFY(link.open(bridge.address(), line(3)));
    QVERIFY2(connectEnds(link, finished), qPrintable(link.lastFailure().text() + u'\n' + bridge.log()));
    // Compared with everything the robot hears until it is quiet, so a press sent again ahead of
    // the release would fail here.
    QCOMPARE(robot.readUntilQuiet(300).toHex(' '), release.toHex(' '));
    // Owed once: a later reconnect sends nothing.
    link.close();
    QVERIFY(link.open(bridge.address(), line(3)));
    QVERIFY(connectEnds(link, finished));
    QCOMPARE(robot.readUntilQuiet(200), QByteArray());
}

// A bridge that stops taking data (its window closed, as over a WiFi drop-out): the
// states pressed meanwhile wait in the link, each replacing the one before, and the
// bridge gets the state begun before the stall, then only the newest.
void NetworkLinkTest::stalledConnectionGetsOnlyTheNewestState()
{
    // Plain sockets instead of QTcpServer, because Qt would read the data into its own buffer and
    // the stall would never build up.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    const int small = 2048;
    // Set before listen(), so that the accepted connection inherits the small receive buffer and
    // its window closes early.
    QCOMPARE(::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    QCOMPARE(::listen(listener, 1), 0);
    // Bound to port 0, so the system chose the port; this asks which one.
    QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&at), &length), 0);

    SerialLink link;
    QSignalSpy finished(&link, &SerialLink::connectFinished);
    QVERIFY(link.open(QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(at.sin_port)), line(3)));
    // The connect can succeed before accept() is called: the kernel finishes the handshake for a
    // listening socket by itself.
    QVERIFY(connectEnds(link, finished));
    const int bridge = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    QVERIFY(bridge >= 0);

    // More than the bridge's window: the rest of it waits, unacknowledged.
    const QByteArray begun(256 * 1024, '\x55');
    link.sendFrames(begun, RobotModel::Zak);
    // Time for the link to begin sending the large state. It counts as begun from then on and must
    // arrive whole; cut off, it would leave the robot half a state.
    QTest::qWait(50);
    for (int button = 0; button < 10; ++button) {
        link.sendFrames(FrameEncoder::xeroFrame(button).repeated(3), RobotModel::Xero);
        QTest::qWait(5);
    }
    QVERIFY(link.hasUnsent());

    QByteArray got;
    // Ends half a second after the last bytes, as each successful read below starts the time
    // again.
    QDeadlineTimer quiet(500);
    while (!quiet.hasExpired()) {
        // The link lives in this same thread and sends its rest from the event loop, so reading
        // and event processing have to take turns. A blocking recv() would stop both.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        char buffer[65536];
        const ssize_t n = ::recv(bridge, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            got.append(buffer, qsizetype(n));
            quiet.setRemainingTime(500);
        }
    }
    ::close(bridge);
    // 24 bytes are three 8-byte frames: of the ten presses only one state has come through, and
    // the next comparison shows it is the last, button 9.
    QCOMPARE(got.size(), begun.size() + 24);
    QVERIFY(got.startsWith(begun));
    QCOMPARE(got.mid(begun.size()).toHex(' '), FrameEncoder::xeroFrame(9).repeated(3).toHex(' '));
}

void NetworkLinkTest::suspendedBridgeGetsOnlyTheNewestState_data()
{
    // Each word is one state: P with a button number is a press, R the release, and the last
    // letter gives the model, x for Xero and z for Zak.
    QTest::addColumn<QString>("states"); // sent while the bridge has suspended the data
    QTest::addColumn<QString>("current"); // what the bridge gets when it resumes
    QTest::addColumn<bool>("quits"); // the app quits instead, while the bridge is suspended
    QTest::newRow("clicks ending held") << "P0x Rx P4x Rx P9x"
                                        << "P9x" << false;
    QTest::newRow("clicks ending released") << "P0x Rx P4x Rx"
                                            << "Rx" << false;
    // P0x waits, Rx replaces it, and P1z belongs to the other model and so waits beside Rx. Were
    // the Xero release dropped, a Xero robot would be left with its button held.
    QTest::newRow("model switch keeps the old release") << "P0x Rx P1z"
                                                        << "Rx P1z" << false;
    // The bridge keeps the release for the robot: it is the last word.
    QTest::newRow("the app quits after the release") << "P0x Rx P4x Rx"
                                                     << "Rx" << true;
}

// An RFC 2217 bridge whose serial line is stopped says FLOWCONTROL-SUSPEND: the states
// pressed meanwhile wait in the link, each replacing the one of its model before, and
// on FLOWCONTROL-RESUME the bridge gets only what the robot should be doing now.
void NetworkLinkTest::suspendedBridgeGetsOnlyTheNewestState()
{
    QFETCH(QString, states);
    QFETCH(QString, current);
    QFETCH(bool, quits);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket *bridge = nullptr;
    QByteArray heard;
    // The test plays the bridge itself, since it has to suspend and resume at chosen moments.
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        bridge = server.nextPendingConnection();
        connect(bridge, &QTcpSocket::readyRead, bridge, [&] { heard += bridge->readAll(); });
        // Agrees to everything at once: the serial option, binary both ways, and 9600 8N1
        // without flow control taken.
        const auto taken = [](std::initializer_list<int> v) {
            return bytes({255, 250, 44}) + bytes(v) + bytes({255, 240});
        };
        // Sent without waiting for the link's own offers. 0x2580 is 9600, matching the line(3)
        // opened below; another value would be taken as a refusal.
        bridge->write(bytes({255, 253, 44, 255, 253, 0, 255, 251, 0}) + taken({101, 0, 0, 0x25, 0x80}) + taken({102, 8})
                      + taken({103, 1}) + taken({104, 1}) + taken({105, 1}));
    });
    // Held by pointer so that the row in which the app quits can destroy the link halfway through
    // the test.
    auto owner = std::make_unique<SerialLink>();
    SerialLink &link = *owner;
    QSignalSpy finished(&link, &SerialLink::connectFinished);
    QVERIFY(link.open(QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.serverPort()), line(3)));
    QVERIFY2(connectEnds(link, finished), qPrintable(link.lastFailure().text()));
    QVERIFY(bridge);

    // The data byte after the suspension tells the test the link has read it.
    bridge->write(bytes({255, 250, 44, 108, 255, 240}) + QByteArray("S"));
    QByteArray data;
    QTRY_COMPARE(data += link.readAll(), QByteArray("S"));
    // The settings, DTR last, are all the link has said so far.
    QTRY_VERIFY(heard.endsWith(bytes({255, 250, 44, 5, 9, 255, 240})));
    // Everything up to here was negotiation. From now on, heard holds only what the link sends for
    // the robot.
    heard.clear();
    for (const QString &state : states.split(u' ')) {
        link.sendFrames(expectedFrames(state), state.endsWith(u'z') ? RobotModel::Zak : RobotModel::Xero);
        // Runs the event loop between the states, so that the link gets a chance to send each one
        // and has to hold it back because of the suspension.
        QTest::qWait(10);
    }
    QVERIFY(link.hasUnsent());
    QTest::qWait(100);
    // Still nothing after 100 ms of running events: the states are in the link, not on their way.
    QCOMPARE(heard.toHex(' '), QByteArray());

    if (quits) {
        // Destroying the link must hand over the waiting release although the bridge has not
        // resumed. The reference named link is dead after this, hence the return below.
        owner.reset();
        QTRY_COMPARE(heard.toHex(' '), expectedFrames(current).toHex(' '));
        return;
    }
    bridge->write(bytes({255, 250, 44, 109, 255, 240}));
    QTRY_COMPARE(heard.toHex(' '), expectedFrames(current).toHex(' '));
    // A state sent too much would come after the right ones, so the same comparison is made again
    // a little later.
    QTest::qWait(100);
    QCOMPARE(heard.toHex(' '), expectedFrames(current).toHex(' '));
    QVERIFY(!link.hasUnsent());
}

void NetworkLinkTest::deadBridgeIsNoticedWithin5s_data()
{
    // The two rows end differently inside TCP: an idle connection is found dead by keepalive
    // probes, while one with unacknowledged data keeps retransmitting and needs its own time
    // limit.
    QTest::addColumn<bool>("sending");
    QTest::newRow("idle link") << false;
    QTest::newRow("a press sent into the silence") << true;
}

// A bridge that loses power sends nothing more, not even a close. The child runs in a
// network namespace of its own, where every packet on loopback can be dropped.
void NetworkLinkTest::deadBridgeIsNoticedWithin5s()
{
    QFETCH(bool, sending);
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        QSKIP("unshare is not installed");
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // -r makes the user root inside a new user namespace and -n gives it an empty network, so the
    // child can drop packets without real privileges and without touching this machine's network.
    child.start(unshare,
                {QStringLiteral("-rn"), QCoreApplication::applicationFilePath(), QStringLiteral("--dead-bridge"),
                 sending ? QStringLiteral("sending") : QString()});
    QVERIFY(child.waitForFinished(30000));
    const QString said = QString::fromLocal8Bit(child.readAll());
    // 77 is the child's word for a machine where the set-up is not possible; that skips the test
    // instead of failing it.
    if (child.exitCode() == 77)
        QSKIP(qPrintable(QStringLiteral("no private network here: ") + said.trimmed()));
    QVERIFY2(child.exitCode() == 0, qPrintable(said));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("noticed after (\\d+) ms")).match(said);
    QVERIFY2(m.hasMatch(), qPrintable(said));
    qInfo().noquote() << said.trimmed().split(u'\n').last();
    // The limit is checked here, not in the child, which waits up to 15 s so that a late notice is
    // reported with its time.
    QVERIFY2(m.captured(1).toInt() < 5000, qPrintable(said));
}

void NetworkLinkTest::closeWhileConnectingGivesUp()
{
    // Given up during the name's look-up: nothing more is told.
    SerialLink link;
    QSignalSpy finished(&link, &SerialLink::connectFinished);
    QVERIFY(link.open(QStringLiteral("tcp://no-such-robot.invalid:23"), line(3)));
    QVERIFY(link.isConnecting());
    // The look-up may still be running. Its result, arriving later, must not bring the link back
    // or send connectFinished.
    link.close();
    QVERIFY(!link.isConnecting());
    QVERIFY(!link.isOpen());
    // Gives such a late result time to show itself before the signals are counted.
    QTest::qWait(200);
    QCOMPARE(finished.count(), 0);
}

// The exit guard writes the release from a signal handler; a bridge that has gone must
// not raise SIGPIPE and end the process before the rest of the way out.
void NetworkLinkTest::exitGuardSurvivesAGoneBridge()
{
    int pair[2];
    // With the far end closed, a write fails with EPIPE and by default raises SIGPIPE, which ends
    // the process. That is the case of a bridge that has gone.
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::close(pair[1]);
    const int slot = ExitGuard::claimSlot();
    ExitGuard::arm(slot, pair[0], FrameEncoder::xeroFrame(-1));
    ExitGuard::sendArmedFromSignal();
    // Armed again so that the second way out, the ordinary one, has a frame to write whatever the
    // first did with its own.
    ExitGuard::arm(slot, pair[0], FrameEncoder::xeroFrame(-1));
    ExitGuard::sendArmed(100);
    ExitGuard::releaseSlot(slot);
    ::close(pair[0]);
    // Still here.
    QVERIFY(true);
}

namespace {

// True only if the program started, ended within 5 s, did not crash and returned 0. Its output
// goes to this process's own, so the parent sees why a tool failed.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// In its own network namespace: a bridge in front of a robot, the link up, then every
// packet dropped. Prints how long the link took to notice; 77 when the namespace
// cannot be set up here.
int deadBridgeChild(bool sending)
{
    // The sbin folders are named because they are often missing from an ordinary user's PATH.
    const QString ip =
        QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    const QString tc =
        QStandardPaths::findExecutable(QStringLiteral("tc"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (ip.isEmpty() || tc.isEmpty()
        || !run(ip, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")})) {
        std::printf("no ip, or loopback cannot be brought up\n");
        return 77;
    }
    // Name look-ups (ser2net's of 127.0.0.1 too) want an address beyond loopback.
    run(ip,
        {QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.1.1.1/32"), QStringLiteral("dev"),
         QStringLiteral("lo")});
    Pty robot;
    Ser2net bridge(robot.slavePath(), Ser2net::Kind::RawTcp);
    if (!bridge.start()) {
        std::printf("ser2net did not start:\n%s\n", qPrintable(bridge.log()));
        return 1;
    }
    SerialLink link;
    QSignalSpy finished(&link, &SerialLink::connectFinished);
    QSignalSpy failed(&link, &SerialLink::failed);
    // finished.wait() also returns true for a connect that failed, so isOpen() has to be asked as
    // well.
    if (!link.open(bridge.address(), line(3)) || !finished.wait(10000) || !link.isOpen()) {
        std::printf("no link: %s\n%s\n", qPrintable(link.lastFailure().text()), qPrintable(bridge.log()));
        return 1;
    }
    link.setLastWord(FrameEncoder::xeroFrame(-1).repeated(3), RobotModel::Xero);
    QTest::qWait(1500); // long enough for keepalive to have started
    // The queue drops packets without a word: no reset and no close reach the link, just as when
    // the bridge's power goes. Closing a socket or killing ser2net would be noticed at once and
    // prove nothing.
    if (!run(tc,
             {QStringLiteral("qdisc"), QStringLiteral("add"), QStringLiteral("dev"), QStringLiteral("lo"),
              QStringLiteral("root"), QStringLiteral("blackhole")})) {
        std::printf("no blackhole queue here\n");
        return 77;
    }
    QElapsedTimer since;
    // Started only after the drop is in place, so the time tc needs is not counted.
    since.start();
    if (sending)
        link.sendFrames(FrameEncoder::xeroFrame(4).repeated(3), RobotModel::Xero);
    if (!failed.wait(15000)) {
        std::printf("not noticed in 15 s\n");
        return 1;
    }
    // The test in the parent process picks the number out of this wording, so the two have to
    // change together.
    std::printf("noticed after %lld ms: %s\n", static_cast<long long>(since.elapsed()),
                qPrintable(link.lossCause().text()));
    // Noticing is not enough: a loss for another reason would mean the link was told of it and did
    // not find the silence by itself.
    return link.lossCause().reason == OpenFailure::Reason::TimedOut ? 0 : 1;
}

} // namespace

// Written out instead of using QTEST_MAIN, because the child's argument must be caught before Qt
// Test reads the command line and rejects it.
int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--dead-bridge") == 0) {
        QCoreApplication app(argc, argv);
        return deadBridgeChild(argc > 2 && std::strcmp(argv[2], "sending") == 0);
    }
    QCoreApplication app(argc, argv);
    NetworkLinkTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_network_link.moc"

// A control client's hold is a lease: it ends on silence, on close, on release and
// on the client's next press, and a timed press ends on time even after its client
// is gone. Only an accepted press or ping for the robot keeps it; a client's holds
// are each robot's own. Lines that arrive together set a robot's hold once, to the
// newest; a stamped command that comes late does not act. Also what a client that
// breaks the line limit gets.
#include "control/Protocol.h"
#include "support/ControlRig.h"

#include <QtTest>

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace {

const QByteArray pressUp = "{\"cmd\":\"press\",\"button\":\"up\"}\n";
const QByteArray ping = "{\"cmd\":\"ping\"}\n";

QByteArray frames(int button, int releases = 0)
{
    return FrameEncoder::xeroFrame(button).repeated(3) + FrameEncoder::xeroFrame(-1).repeated(3 * releases);
}

int saying(const QList<QByteArray> &lines, const char *words)
{
    return int(std::count_if(lines.begin(), lines.end(), [words](const QByteArray &l) { return l.contains(words); }));
}

QByteArray releaseFrames()
{
    return FrameEncoder::xeroFrame(-1).repeated(3);
}

// "AT" in a line stands for the clock now, "AT-3000" for three seconds ago.
QByteArray stamp(QByteArray line)
{
    static const QRegularExpression at(QStringLiteral("AT([+-][0-9]+)?"));
    const QRegularExpressionMatch m = at.match(QString::fromUtf8(line));
    if (m.hasMatch()) {
        const qint64 when = QDateTime::currentMSecsSinceEpoch() + m.captured(1).toLongLong();
        line.replace(m.capturedStart(), m.capturedLength(), QByteArray::number(when));
    }
    return line.endsWith('\n') ? line : line + '\n';
}

// The rig's robot "1" and a second robot "a", each with its own line.
struct TwoRobots : ControlRig
{
    RecordingSink sinkA{false};
    PadHold holdA{sinkA};
    StandInDesk deskA{sinkA, holdA};
    TwoRobots()
    {
        dispatcher.addRobot(QStringLiteral("a"), holdA, deskA);
        connectPort();
        deskA.connectPort(QString(), [](const QString &) {});
    }
};

// What a row does to the client that holds a press.
using EndHold = std::function<void(ControlRig::Client &)>;

} // namespace

Q_DECLARE_METATYPE(EndHold)

class ControlLeaseTest : public QObject
{
    Q_OBJECT
private slots:
    void silenceEndsTheHold();
    void onlyAcceptedRenewalsKeepIt_data();
    void onlyAcceptedRenewalsKeepIt();
    void holdsAreEachRobots();
    void linesTogether_data();
    void linesTogether();
    void stampedCommands_data();
    void stampedCommands();
    void ends_data();
    void ends();
    void timedPressOutlivesItsClient();
    void timedPressIsNoLease();
    void lineTooLong_data();
    void lineTooLong();
};

void ControlLeaseTest::silenceEndsTheHold()
{
    ControlRig rig;
    rig.driveClock();
    rig.connectPort();
    auto client = rig.client();
    client->session->receive(pressUp);
    rig.advance(ClientSession::LeaseMs - 1);
    QCOMPARE(rig.sink.bytes, frames(4)); // still held
    rig.advance(1);
    QCOMPARE(rig.sink.bytes, frames(4, 1));
    QCOMPARE(rig.hold.isHeld(), false);
    QVERIFY(rig.sink.lastWord.isEmpty());
}

void ControlLeaseTest::onlyAcceptedRenewalsKeepIt_data()
{
    QTest::addColumn<QByteArrayList>("lines"); // sent in turn, 150 ms apart, while "up" is held
    QTest::addColumn<bool>("keeps");
    QTest::newRow("pings") << QByteArrayList{ping} << true;
    QTest::newRow("pings for the robot by name") << QByteArrayList{R"({"cmd":"ping","robot":"1"})"} << true;
    QTest::newRow("the press again, stamped") << QByteArrayList{R"({"cmd":"press","button":"up","at":AT})"}
                                              << true;
    QTest::newRow("refused lines") << QByteArrayList{"nonsense", "", R"({"cmd":"press"})",
                                                     R"({"cmd":"ping","robot":"ghost"})"}
                                   << false;
    QTest::newRow("status") << QByteArrayList{R"({"cmd":"status"})"} << false;
    QTest::newRow("pings for another robot") << QByteArrayList{R"({"cmd":"ping","robot":"a"})"} << false;
    QTest::newRow("late pings") << QByteArrayList{R"({"cmd":"ping","at":AT-3000})"} << false;
}

void ControlLeaseTest::onlyAcceptedRenewalsKeepIt()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(bool, keeps);
    TwoRobots rig;
    rig.driveClock();
    auto client = rig.client();
    client->session->receive(pressUp);
    QCOMPARE(rig.sink.bytes, frames(4));
    for (int i = 0; i < 8; ++i) {
        rig.advance(150);
        client->session->receive(stamp(lines[i % lines.size()]));
    }
    // 1.2 s on: held still only if each line renewed it.
    QCOMPARE(rig.sink.bytes, keeps ? frames(4) : frames(4, 1));
    rig.advance(ClientSession::LeaseMs);
    QCOMPARE(rig.sink.bytes, frames(4, 1));
    QCOMPARE(rig.sinkA.bytes, QByteArray());
}

void ControlLeaseTest::holdsAreEachRobots()
{
    TwoRobots rig;
    rig.driveClock();
    auto client = rig.client();
    // One client's timed presses on two robots: the second leaves the first alone.
    client->session->receive(R"({"cmd":"press","button":"left","ms":5000,"robot":"a"})"
                             "\n");
    client->session->receive(R"({"cmd":"press","button":"right","ms":5000})"
                             "\n");
    QCOMPARE(rig.sinkA.bytes, frames(7));
    QCOMPARE(rig.sink.bytes, frames(6));
    // An open hold on "1" ends the press on "1" alone, and its lease is its own.
    client->session->receive(pressUp);
    QCOMPARE(rig.sink.bytes, frames(6, 1) + frames(4));
    rig.advance(ClientSession::LeaseMs);
    QCOMPARE(rig.sink.bytes, frames(6, 1) + frames(4, 1));
    QCOMPARE(rig.sinkA.bytes, frames(7));
    // The client goes; its timed presses run on. Another client's release names "a":
    // "a" alone is released.
    client->session->receive(R"({"cmd":"press","button":"right","ms":5000})"
                             "\n");
    client->session->closed();
    auto other = rig.client();
    other->session->receive(R"({"cmd":"release","robot":"a"})"
                            "\n");
    QCOMPARE(rig.sinkA.bytes, frames(7, 1));
    QCOMPARE(rig.sink.bytes, frames(6, 1) + frames(4, 1) + frames(6));
    other->session->receive("{\"cmd\":\"release\"}\n");
    QCOMPARE(rig.sink.bytes, frames(6, 1) + frames(4, 1) + frames(6, 1));
}

void ControlLeaseTest::linesTogether_data()
{
    QTest::addColumn<QByteArray>("lines"); // one read
    QTest::addColumn<QByteArray>("robot1");
    QTest::addColumn<QByteArray>("robotA");
    QTest::addColumn<int>("overtaken");
    const QByteArray left = R"({"cmd":"press","button":"left","id":1})"
                            "\n";
    const QByteArray right = R"({"cmd":"press","button":"right","id":2})"
                             "\n";
    const QByteArray release = R"({"cmd":"release","id":3})"
                               "\n";
    QTest::newRow("presses: the newest") << (left + right + left + right + ping + right) << frames(6) << QByteArray()
                                         << 4;
    QTest::newRow("a press, then its release") << (left + right + release) << QByteArray() << QByteArray() << 2;
    QTest::newRow("a release, then a press") << (release + left + ping) << frames(7) << QByteArray() << 1;
    QTest::newRow("each robot its newest")
        << (left + QByteArray(R"({"cmd":"press","button":"up","robot":"a"})"
                              "\n")
            + right + QByteArray(R"({"cmd":"press","button":"down","robot":"a"})"
                                 "\n"))
        << frames(6) << frames(5) << 2;
    QTest::newRow("NEUTRAL, then a press") << (QByteArray("{\"cmd\":\"neutral\"}\n") + right) << frames(6)
                                           << QByteArray() << 1;
    // Its lease lapses before the end of the test.
    QTest::newRow("unstamped timed presses: the newest, as a lease")
        << QByteArray(R"({"cmd":"press","button":"left","ms":60000})"
                      "\n"
                      R"({"cmd":"press","button":"right","ms":60000})"
                      "\n")
        << frames(6, 1) << QByteArray() << 1;
}

void ControlLeaseTest::linesTogether()
{
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, robot1);
    QFETCH(QByteArray, robotA);
    QFETCH(int, overtaken);
    TwoRobots rig;
    auto client = rig.client();
    client->session->receive(lines);
    QCOMPARE(rig.sink.bytes, robot1.left(FrameEncoder::xeroFrame(-1).size() * 3));
    QTRY_COMPARE_WITH_TIMEOUT(rig.sink.bytes, robot1, 1000);
    QCOMPARE(rig.sinkA.bytes, robotA);
    // Every request is answered, in order; the overtaken ones say why they did nothing.
    QCOMPARE(client->lines.size(), lines.count('\n'));
    QCOMPARE(saying(client->lines, "overtaken: a newer command for the robot"), overtaken);
    // The same lines one read each play in turn.
    TwoRobots apart;
    auto one = apart.client();
    for (const QByteArray &line : lines.split('\n')) {
        if (!line.isEmpty())
            one->session->receive(line + '\n');
    }
    QCOMPARE(saying(one->lines, "overtaken"), 0);
}

void ControlLeaseTest::stampedCommands_data()
{
    QTest::addColumn<QByteArray>("line"); // while the client holds "left" for 5 s
    QTest::addColumn<QByteArray>("frames"); // what the robot gets after the press
    QTest::addColumn<QString>("reply");
    QTest::newRow("fresh press") << QByteArray(R"({"cmd":"press","button":"up","at":AT-100})") << releaseFrames() + frames(4) << "\"ok\":true";
    QTest::newRow("press 3 s old") << QByteArray(R"({"cmd":"press","button":"up","at":AT-3000})")
                                   << releaseFrames() << "stale: sent 3\\d\\d\\d ms ago";
    QTest::newRow("press from 2 s ahead") << QByteArray(R"({"cmd":"press","button":"up","at":AT+2000})")
                                          << releaseFrames() << "stale: sent (19\\d\\d|20\\d\\d) ms in the future";
    QTest::newRow("late NEUTRAL") << QByteArray(R"({"cmd":"neutral","at":AT-3000})") << QByteArray()
                                  << "stale: sent";
    QTest::newRow("late release still releases") << QByteArray(R"({"cmd":"release","at":AT-3000})")
                                                 << releaseFrames() << "\"ok\":true";
    QTest::newRow("late stop-all still stops") << QByteArray(R"({"cmd":"stop-all","at":AT-3000})") << QByteArray()
                                               << "needs the app's robots";
    // A question changes nothing, so its answer is given however long it waited.
    QTest::newRow("late status is answered") << QByteArray(R"({"cmd":"status","at":AT-3000})") << QByteArray()
                                             << "\"held\":\"left\"";
    QTest::newRow("late motions list is answered") << QByteArray(R"({"cmd":"motions","at":AT-3000})") << QByteArray()
                                                   << "\"motions\":";
    QTest::newRow("late ping renews nothing") << QByteArray(R"({"cmd":"ping","at":AT-3000})") << QByteArray()
                                              << "stale: sent";
    QTest::newRow("not a clock") << QByteArray(R"({"cmd":"press","button":"up","at":"now"})") << QByteArray()
                                 << "must be the sender's clock in whole milliseconds since 1970";
}

void ControlLeaseTest::stampedCommands()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, frames);
    QFETCH(QString, reply);
    ControlRig rig;
    rig.connectPort();
    auto client = rig.client();
    client->session->receive(stamp(R"({"cmd":"press","button":"left","ms":5000,"at":AT})"));
    QCOMPARE(client->lines.value(0), QByteArray(R"({"ok":true})"));
    client->session->receive(stamp(line));
    QCOMPARE(rig.sink.bytes, ::frames(7) + frames);
    QVERIFY2(QString::fromUtf8(client->lines.value(1)).contains(QRegularExpression(reply)), client->lines.value(1));
}

void ControlLeaseTest::ends_data()
{
    QTest::addColumn<EndHold>("end");
    QTest::newRow("connection closed") << EndHold([](ControlRig::Client &c) { c.session->closed(); });
    QTest::newRow("session gone without a word") << EndHold([](ControlRig::Client &c) { c.session.reset(); });
    QTest::newRow("release") << EndHold([](ControlRig::Client &c) { c.session->receive("{\"cmd\":\"release\"}\n"); });
    QTest::newRow("a line too long") << EndHold(
        [](ControlRig::Client &c) { c.session->receive(QByteArray(Protocol::MaxLineBytes + 2, ' ')); });
}

void ControlLeaseTest::ends()
{
    QFETCH(EndHold, end);
    ControlRig rig;
    rig.driveClock();
    rig.connectPort();
    auto client = rig.client();
    client->session->receive(pressUp);
    end(*client);
    // At once, not when the lease runs out.
    QCOMPARE(rig.sink.bytes, frames(4, 1));
    rig.advance(ClientSession::LeaseMs + 100);
    QCOMPARE(rig.sink.bytes, frames(4, 1));
}

void ControlLeaseTest::timedPressOutlivesItsClient()
{
    ControlRig rig;
    rig.driveClock();
    rig.connectPort();
    auto client = rig.client();
    client->session->receive("{\"cmd\":\"press\",\"button\":\"left\",\"ms\":300}\n");
    client->session->closed();
    client.reset();
    rig.advance(299);
    QCOMPARE(rig.sink.bytes, frames(7));
    QCOMPARE(rig.sink.lastWord, FrameEncoder::xeroFrame(-1).repeated(3));
    rig.advance(1);
    QCOMPARE(rig.sink.bytes, frames(7, 1));
    QVERIFY(rig.sink.lastWord.isEmpty());
}

void ControlLeaseTest::timedPressIsNoLease()
{
    ControlRig rig;
    rig.driveClock();
    rig.connectPort();
    auto client = rig.client();
    client->session->receive("{\"cmd\":\"press\",\"button\":\"left\",\"ms\":1200}\n");
    rig.advance(ClientSession::LeaseMs + 300); // silent, yet held
    QCOMPARE(rig.sink.bytes, frames(7));
    rig.advance(1200 - ClientSession::LeaseMs - 300);
    QCOMPARE(rig.sink.bytes, frames(7, 1));
    // An open press after it is a lease again.
    client->session->receive(pressUp);
    rig.advance(ClientSession::LeaseMs - 1);
    QCOMPARE(rig.sink.bytes, frames(7, 1) + frames(4));
    rig.advance(1);
    QCOMPARE(rig.sink.bytes, frames(7, 1) + frames(4, 1));
}

void ControlLeaseTest::lineTooLong_data()
{
    QTest::addColumn<int>("bytes"); // sent without a line end, in 64 KiB pieces
    QTest::addColumn<bool>("newline");
    QTest::newRow("4097 bytes and a line end") << Protocol::MaxLineBytes + 1 << true;
    QTest::newRow("4098 bytes, no line end yet") << Protocol::MaxLineBytes + 2 << false;
    QTest::newRow("64 MiB without a line end") << 64 * 1024 * 1024 << false;
}

void ControlLeaseTest::lineTooLong()
{
    QFETCH(int, bytes);
    QFETCH(bool, newline);
    ControlRig rig;
    auto client = rig.client();
    const QByteArray piece(64 * 1024, 'a');
    for (int sent = 0; sent < bytes; sent += piece.size()) {
        client->session->receive(piece.left(bytes - sent));
        QVERIFY(client->session->pendingBytes() <= Protocol::MaxLineBytes + 1);
    }
    if (newline)
        client->session->receive("\n");
    client->session->receive(ping); // taken no more
    QCOMPARE(client->lines.size(), 1);
    QVERIFY2(client->lines[0].contains("line longer than 4096 bytes; closing the connection"), client->lines[0]);
    QVERIFY(client->closeRequested);
}

QTEST_GUILESS_MAIN(ControlLeaseTest)
#include "test_control_lease.moc"

// A control client's hold is a lease: it ends on silence, on close, on release and
// on the client's next press, and a timed press ends on time even after its client
// is gone. Also what a client that breaks the line limit gets.
#include "control/Protocol.h"
#include "support/ControlRig.h"

#include <QtTest>

#include <functional>

namespace {

const QByteArray pressUp = "{\"cmd\":\"press\",\"button\":\"up\"}\n";
const QByteArray ping = "{\"cmd\":\"ping\"}\n";

QByteArray frames(int button, int releases = 0)
{
    return FrameEncoder::xeroFrame(button).repeated(3) + FrameEncoder::xeroFrame(-1).repeated(3 * releases);
}

// What a row does to the client that holds a press.
using EndHold = std::function<void(ControlRig::Client &)>;

} // namespace

Q_DECLARE_METATYPE(EndHold)

class ControlLeaseTest : public QObject
{
    Q_OBJECT
private slots:
    void silenceEndsTheHold();
    void anyLineKeepsItAlive();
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
    rig.connectPort();
    auto client = rig.client();
    client->session->receive(pressUp);
    QTest::qWait(ClientSession::LeaseMs - 150);
    QCOMPARE(rig.sink.bytes, frames(4)); // still held
    QTRY_COMPARE_WITH_TIMEOUT(rig.sink.bytes, frames(4, 1), 1000);
    QCOMPARE(rig.hold.isHeld(), false);
    QVERIFY(rig.sink.lastWord.isEmpty());
}

void ControlLeaseTest::anyLineKeepsItAlive()
{
    ControlRig rig;
    rig.connectPort();
    auto client = rig.client();
    client->session->receive(pressUp);
    // Pings, a wrong line and an empty one, each well inside the lease.
    const QList<QByteArray> lines{ping, "nonsense\n", "\n", ping, ping, ping, ping, ping};
    for (const QByteArray &line : lines) {
        QTest::qWait(150);
        client->session->receive(line);
    }
    QCOMPARE(rig.sink.bytes, frames(4));
    QTRY_COMPARE_WITH_TIMEOUT(rig.sink.bytes, frames(4, 1), 1000);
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
    rig.connectPort();
    auto client = rig.client();
    client->session->receive(pressUp);
    end(*client);
    // At once, not when the lease runs out.
    QCOMPARE(rig.sink.bytes, frames(4, 1));
    QTest::qWait(ClientSession::LeaseMs + 100);
    QCOMPARE(rig.sink.bytes, frames(4, 1));
}

void ControlLeaseTest::timedPressOutlivesItsClient()
{
    ControlRig rig;
    rig.connectPort();
    auto client = rig.client();
    client->session->receive("{\"cmd\":\"press\",\"button\":\"left\",\"ms\":300}\n");
    client->session->closed();
    client.reset();
    QTest::qWait(150);
    QCOMPARE(rig.sink.bytes, frames(7));
    QCOMPARE(rig.sink.lastWord, FrameEncoder::xeroFrame(-1).repeated(3));
    QTRY_COMPARE_WITH_TIMEOUT(rig.sink.bytes, frames(7, 1), 1000);
    QVERIFY(rig.sink.lastWord.isEmpty());
}

void ControlLeaseTest::timedPressIsNoLease()
{
    ControlRig rig;
    rig.connectPort();
    auto client = rig.client();
    client->session->receive("{\"cmd\":\"press\",\"button\":\"left\",\"ms\":1200}\n");
    QTest::qWait(ClientSession::LeaseMs + 300); // silent, yet held
    QCOMPARE(rig.sink.bytes, frames(7));
    QTRY_COMPARE_WITH_TIMEOUT(rig.sink.bytes, frames(7, 1), 1500);
    // An open press after it is a lease again.
    client->session->receive(pressUp);
    QTRY_COMPARE_WITH_TIMEOUT(rig.sink.bytes, frames(7, 1) + frames(4, 1), 1500);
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

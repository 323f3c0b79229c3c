// The robot with no window: a control client connects it and chooses its model, every
// kind of source drives it through the same input, and a lost device comes back. The
// pseudo-terminal gets the exact bytes a robot would.
#include "control/ClientSession.h"
#include "control/ControlCore.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "serial/SerialLink.h"
#include "support/CoreSandbox.h"
#include "support/LineState.h"
#include "support/ExpectedFrames.h"
#include "support/Pty.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// One robot on a pseudo-terminal, and one control client of its fleet.
struct Rig
{
    // The sandbox is the first member, so it stands before the fleet is built and is torn down
    // after it.
    explicit Rig(const QString &port)
        : sandbox({port})
    {
        // Drops the last byte of what the session sends, its line end, so replies compare as bare
        // JSON.
        QObject::connect(&session, &ClientSession::send, [this](const QByteArray &l) { lines << l.chopped(1); });
        fleet.watchDevices();
    }
    // Relies on the session answering inside receive(): the reply is taken straight after the
    // call. With no answer the result is empty.
    QByteArray ask(const QByteArray &request)
    {
        lines.clear();
        session.receive(request + '\n');
        return lines.value(0);
    }
    RobotStation &robot() { return *fleet.robot(); }

    CoreSandbox sandbox;
    RobotFleet fleet;
    ClientSession session{*ControlCore::of(fleet)->dispatcher()};
    QList<QByteArray> lines;
};

using Drive = std::function<void(Rig &)>;
// What spoils a connect; `other` stays open until the case ends.
using Spoil = std::function<bool(CoreSandbox &, Pty &, SerialLink &other)>;
// Presses a button (0 or 4) and holds it.
using Press = std::function<void(Rig &, int button)>;

} // namespace

Q_DECLARE_METATYPE(Drive)
Q_DECLARE_METATYPE(Press)
Q_DECLARE_METATYPE(Spoil)

class RobotStationTest : public QObject
{
    Q_OBJECT
private slots:
    void everySourceReachesTheLine_data();
    void everySourceReachesTheLine();
    void endingTheRobotReleases_data();
    void endingTheRobotReleases();
    void lostDeviceComesBack();
    void replugMidHold_data();
    void replugMidHold();
    void connectionCases_data();
    void connectionCases();
};

void RobotStationTest::everySourceReachesTheLine_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<Drive>("drive");
    QTest::addColumn<QString>("frames");

    QTest::newRow("mouse press and release") << QByteArray("xero") << Drive([](Rig &r) {
        QVERIFY(r.robot().down(4, {PadSource::Mouse}));
        r.robot().up(4, {PadSource::Mouse});
    }) << "P4x Rx";
    QTest::newRow("keyboard, ZAK") << QByteArray("zak") << Drive([](Rig &r) {
        QVERIFY(r.robot().down(8, {PadSource::Keyboard}));
        r.robot().up(8, {PadSource::Keyboard});
    }) << "P8z Rz";
    QTest::newRow("NEUTRAL mid-hold") << QByteArray("zak") << Drive([](Rig &r) {
        QVERIFY(r.robot().down(4, {PadSource::Gamepad, 1}));
        r.robot().neutral();
    }) << "P4z Nz";
    QTest::newRow("a motion") << QByteArray("zak") << Drive([](Rig &r) {
        QVERIFY(r.sandbox.writeMotion(QStringLiteral("walk"), "# quorvel motion 1\n0 triangle\n80 release\n"));
        QCOMPARE(r.robot().playMotion(QStringLiteral("walk"), {}).english(), QString());
    }) << "P0z Rz";
    // An open hold lives only while its client speaks.
    QTest::newRow("a client's lease lapses") << QByteArray("zak") << Drive([](Rig &r) {
        QCOMPARE(r.ask("{\"cmd\":\"press\",\"button\":\"up\"}"), QByteArray("{\"ok\":true}"));
    }) << "P4z Rz";
    QTest::newRow("another model mid-hold") << QByteArray("xero") << Drive([](Rig &r) {
        QVERIFY(r.robot().down(4, {PadSource::Mouse}));
        QCOMPARE(r.ask("{\"cmd\":\"robot\",\"model\":\"zak\"}"), QByteArray("{\"ok\":true}"));
        QVERIFY(r.robot().down(4, {PadSource::Mouse}));
        r.robot().up(4, {PadSource::Mouse});
    }) << "P4x Rx P4z Rz";
}

void RobotStationTest::everySourceReachesTheLine()
{
    QFETCH(QByteArray, model);
    QFETCH(Drive, drive);
    QFETCH(QString, frames);
    Pty pty;
    Rig rig(pty.slavePath());
    // Watches from before the connect, because the single change is counted right after the reply,
    // without waiting.
    QSignalSpy state(&rig.robot(), &RobotStation::connectionStateChanged);
    const QByteArray reply = rig.ask("{\"cmd\":\"connect\",\"port\":\"" + pty.slavePath().toUtf8() + "\"}");
    QVERIFY2(reply.contains("\"connected\":true"), reply);
    QVERIFY(rig.robot().isConnected());
    QCOMPARE(state.size(), 1);
    QCOMPARE(rig.ask("{\"cmd\":\"robot\",\"model\":\"" + model + "\"}"), QByteArray("{\"ok\":true}"));

    drive(rig);
    const QByteArray expected = expectedFrames(frames);
    // Reads just as many bytes as expected; the quiet read below catches anything sent beyond
    // them.
    const QByteArray got = pty.read(expected.size());
    if (got != expected)
        std::fprintf(stderr, "the robot got: %s\n", got.toHex(' ').constData());
    QCOMPARE(got.toHex(' '), expected.toHex(' '));
    QCOMPARE(pty.readUntilQuiet(50), QByteArray());
    QVERIFY(!rig.robot().hold().isHeld());
}

void RobotStationTest::endingTheRobotReleases_data()
{
    QTest::addColumn<Drive>("drive");
    QTest::addColumn<QString>("pressed");

    QTest::newRow("a pressed button") << Drive([](Rig &r) { QVERIFY(r.robot().down(4, {PadSource::Mouse})); }) << "P4x";
    QTest::newRow("a motion") << Drive([](Rig &r) {
        QVERIFY(r.sandbox.writeMotion(QStringLiteral("walk"), "# quorvel motion 1\n0 triangle\n600000 release\n"));
        QCOMPARE(r.robot().playMotion(QStringLiteral("walk"), {}).english(), QString());
    }) << "P0x";
    QTest::newRow("a client's open hold")
        << Drive([](Rig &r) { QCOMPARE(r.ask("{\"cmd\":\"press\",\"button\":\"r1\"}"), QByteArray("{\"ok\":true}")); })
        << "P8x";
}

// Whatever holds a button when the robot ends, the robot gets its release.
void RobotStationTest::endingTheRobotReleases()
{
    QFETCH(Drive, drive);
    QFETCH(QString, pressed);
    Pty pty;
    auto rig = std::make_unique<Rig>(pty.slavePath());
    rig->robot().setChosenPort(pty.slavePath());
    rig->robot().toggleConnection(QString());
    QVERIFY(rig->robot().isConnected());
    drive(*rig);
    QCOMPARE(pty.read(24).toHex(' '), expectedFrames(pressed).toHex(' '));
    // Destroying the rig ends the robot, while the pseudo-terminal lives on to receive what is
    // sent on the way out.
    rig.reset();
    QCOMPARE(pty.readUntilQuiet(50).toHex(' '), expectedFrames("Rx").toHex(' '));
}

// A device that breaks mid-hold ends the hold; when the device watch says it is back,
// the robot reopens it with the settings in force, sends what it owes and nothing more.
void RobotStationTest::lostDeviceComesBack()
{
    QTemporaryDir dir;
    // The robot is known by the name of this link, so another pseudo-terminal can later come back
    // under the same name.
    const QString link = dir.filePath(QStringLiteral("robot"));
    auto pty = std::make_unique<Pty>();
    QVERIFY(QFile::link(pty->slavePath(), link));
    Rig rig(link);
    RobotStation &robot = rig.robot();
    QSignalSpy lost(&robot, &RobotStation::connectionLost);
    QSignalSpy settled(&robot, &RobotStation::lossSettled);
    QSignalSpy finished(&robot, &RobotStation::connectFinished);
    robot.setChosenPort(link);
    robot.toggleConnection(QString());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0), (QList<QVariant>{true, QString()}));
    QVERIFY(robot.down(4, {PadSource::Mouse}));
    QCOMPARE(pty->read(12).toHex(' '), expectedFrames("P4x").toHex(' '));

    pty->closeMaster();
    QTRY_VERIFY(!robot.isConnected());
    QVERIFY(!robot.hold().isHeld());
    QCOMPARE(lost.size(), 1);
    QCOMPARE(lost.at(0).at(0).toString(), link);
    QVERIFY(lost.at(0).at(1).toBool()); // it will be reopened
    settled.clear();

    Pty back;
    QVERIFY(QFile::remove(link) && QFile::link(back.slavePath(), link));
    // The link must already lead to the new device here: the reopening happens within add(), and
    // the next line finds the robot connected without waiting.
    rig.sandbox.devices().add(link);
    QVERIFY(robot.isConnected());
    QCOMPARE(robot.link()->deviceName(), link);
    QCOMPARE(settled.size(), 1);
    QCOMPARE(finished.size(), 1); // nobody asked: nobody is answered
    // The press for button 4 is not repeated on the new device; its first bytes are the release
    // owed since the loss.
    QCOMPARE(back.readUntilQuiet(50).toHex(' '), expectedFrames("Rx").toHex(' '));
    QVERIFY(robot.down(9, {PadSource::Keyboard}));
    QCOMPARE(back.read(12).toHex(' '), expectedFrames("P9x").toHex(' '));
    // Standing down while button 9 is held sends the release before the port closes.
    robot.standDown();
    QCOMPARE(back.read(12).toHex(' '), expectedFrames("Rx").toHex(' '));
    QVERIFY(!robot.isConnected());
}

void RobotStationTest::replugMidHold_data()
{
    QTest::addColumn<Press>("press");

    QTest::newRow("a client holds") << Press([](Rig &r, int button) {
        const QByteArray name = button == 0 ? "triangle" : "up";
        QCOMPARE(r.ask("{\"cmd\":\"press\",\"button\":\"" + name + "\"}"), QByteArray("{\"ok\":true}"));
    });
    QTest::newRow("the mouse holds") << Press([](Rig &r, int button) { QVERIFY(r.robot().down(button, {PadSource::Mouse})); });
}

// The adapter goes away mid-hold after the robot has said more than anyone read, and
// comes back as a new device under the same name. The loss is seen on the descriptor
// itself, not at the next write: the robot is not connected and nothing is held while
// the holder is still there; once the device is back its owed release goes before
// anything else.
void RobotStationTest::replugMidHold()
{
    QFETCH(Press, press);
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("robot"));
    auto pty = std::make_unique<Pty>();
    QVERIFY(QFile::link(pty->slavePath(), link));
    Rig rig(link);
    RobotStation &robot = rig.robot();
    QVERIFY(rig.ask("{\"cmd\":\"connect\",\"port\":\"" + link.toUtf8() + "\"}").contains("\"connected\":true"));
    press(rig, 0);
    QCOMPARE(pty->read(24).toHex(' '), expectedFrames("P0x").toHex(' '));
    // Unread, the robot's words fill the link's buffer: the serial port stops reading.
    QVERIFY(pty->write(QByteArray(int(SerialLink::ReadBufferBound) + 4096, 'a')));
    QTRY_COMPARE(robot.link()->bytesAvailable(), SerialLink::ReadBufferBound);
    QVERIFY(robot.hold().isHeld());

    pty->closeMaster();
    // Asking keeps a client's hold alive: only the loss can end it.
    QTRY_VERIFY(rig.ask("{\"cmd\":\"status\"}").contains("\"connected\":false,\"held\":null"));
    QVERIFY(!robot.hold().isHeld());

    Pty back;
    QVERIFY(QFile::remove(link) && QFile::link(back.slavePath(), link));
    rig.sandbox.devices().add(link);
    QVERIFY(robot.isConnected());
    press(rig, 4);
    const QByteArray expected = expectedFrames("Rx P4x");
    const QByteArray got = back.read(expected.size());
    QCOMPARE(got.toHex(' '), expected.toHex(' '));
    QCOMPARE(back.readUntilQuiet(50), QByteArray());
    robot.standDown();
    QCOMPARE(back.read(24).toHex(' '), expectedFrames("Rx").toHex(' '));
}


void RobotStationTest::connectionCases_data()
{
    QTest::addColumn<int>("baudRow");
    QTest::addColumn<int>("stopRow");
    QTest::addColumn<bool>("xon");
    QTest::addColumn<bool>("cts");
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<unsigned>("rate"); // 0: the connect fails
    QTest::addColumn<QString>("words"); // in the failure

    const Spoil nothing = [](CoreSandbox &, Pty &, SerialLink &) { return true; };
    QTest::newRow("9600, 2 stop bits") << 3 << 2 << false << false << nothing << 9600u << QString();
    QTest::newRow("921600, XON") << 13 << 0 << true << false << nothing << 921600u << QString();
    QTest::newRow("76800, CTS") << 9 << 0 << false << true << nothing << 76800u << QString();
    QTest::newRow("gone since it was chosen")
        << 3 << 0 << false << false << Spoil([](CoreSandbox &sandbox, Pty &, SerialLink &) {
               sandbox.setSystemPorts({});
               return true;
           })
        << 0u << QStringLiteral("no longer in the port list");
    QTest::newRow("busy") << 3 << 0 << false << false << Spoil([](CoreSandbox &, Pty &pty, SerialLink &other) {
        return other.open(pty.slavePath(), LineSettings{3, 3, 0, 0, false, false, false});
    }) << 0u << QString();
    QTest::newRow("1.5 stop bits") << 3 << 1 << false << false << nothing << 0u << QStringLiteral("1.5");
}

// The Connect button's cases on the robot itself: its line settings reach the line,
// a failure is said once and leaves it closed, a press goes out only while connected,
// and a second toggle disconnects with the release first.
void RobotStationTest::connectionCases()
{
    QFETCH(int, baudRow);
    QFETCH(int, stopRow);
    QFETCH(bool, xon);
    QFETCH(bool, cts);
    QFETCH(Spoil, spoil);
    QFETCH(unsigned, rate);
    QFETCH(QString, words);
    Pty pty;
    CoreSandbox sandbox({pty.slavePath()});
    RobotStation robot;
    LineSettings line;
    line.baudRow = baudRow;
    line.stopRow = stopRow;
    line.xon = xon;
    line.cts = cts;
    robot.setLineSettings(line);
    robot.setChosenPort(pty.slavePath());
    SerialLink other;
    QVERIFY(spoil(sandbox, pty, other));
    QSignalSpy finished(&robot, &RobotStation::connectFinished);
    QSignalSpy state(&robot, &RobotStation::connectionStateChanged);
    QStringList failures;
    connect(&robot, &RobotStation::openFailed, this,
            [&](const OpenFailure &failure, bool) { failures << failure.text(); });

    robot.toggleConnection(QString());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toBool(), rate > 0);
    QCOMPARE(robot.isConnected(), rate > 0);
    if (rate == 0) {
        QCOMPARE(failures.size(), 1);
        QCOMPARE(finished[0][1].toString(), failures[0]);
        QVERIFY2(failures[0].contains(words), qPrintable(failures[0]));
        QVERIFY(!robot.down(4, {PadSource::Mouse}));
        QCOMPARE(pty.readUntilQuiet(30), QByteArray());
        return;
    }
    QVERIFY(failures.isEmpty());
    QVERIFY(state.size() >= 1);
    LineState got;
    QVERIFY(readLineState(pty.slaveFd(), got));
    QCOMPARE(got.rate, rate);
    QCOMPARE(got.twoStopBits, stopRow == 2);
    QCOMPARE(got.softwareFlow, xon);
    QCOMPARE(got.hardwareFlow, cts);
    QCOMPARE(robot.portName(), pty.slavePath());
    // A change of the line settings while connected waits for the next connect.
    line.baudRow = 0;
    robot.setLineSettings(line);
    QVERIFY(readLineState(pty.slaveFd(), got));
    QCOMPARE(got.rate, rate);

    QVERIFY(robot.down(4, {PadSource::Mouse}));
    QCOMPARE(pty.read(24).toHex(' '), expectedFrames("P4x").toHex(' '));
    state.clear();
    robot.toggleConnection(QString());
    QVERIFY(!robot.isConnected());
    QVERIFY(state.size() >= 1);
    QCOMPARE(finished.size(), 1); // a disconnect ends no asked connect
    QCOMPARE(pty.readUntilQuiet(50).toHex(' '), expectedFrames("Rx").toHex(' '));
    QVERIFY(!robot.down(4, {PadSource::Mouse}));
    QCOMPARE(pty.readUntilQuiet(30), QByteArray());
}

QTEST_GUILESS_MAIN(RobotStationTest)
#include "test_robot_station.moc"

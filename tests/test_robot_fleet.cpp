// Several robots in one app, with no window: control clients name the robot they
// drive, a port serves one robot, STOP ALL releases every robot and holds until the
// desk resumes, and the robots beyond the first come back from their file. Each robot
// is a pseudo-terminal that gets the exact bytes a robot would.
#include "control/ClientSession.h"
#include "control/ControlCore.h"
#include "control/LocalControlServer.h"
#include "remote/PhoneConnection.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "robot/RobotStore.h"
#include "robot/RobotsFile.h"
#include "settings/Module1.h"
#include "support/CoreSandbox.h"
#include "support/ExpectedFrames.h"
#include "support/LineState.h"
#include "support/Pty.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {

// Four robots on pseudo-terminals: "1" (the first, XERO), "red" XERO, "blue" ZAK,
// "green" ZAK, each connected, and a control client of the app's own user.
struct Fleet
{
    // The sandbox is given the four terminal paths, which exist by then because `ptys` is declared
    // first. The robots file lies in a fresh temporary directory, so the fleet starts with only
    // the first robot, and setUp() adds the others.
    Fleet()
        : sandbox({ptys[0].slavePath(), ptys[1].slavePath(), ptys[2].slavePath(), ptys[3].slavePath()})
    {
        fleet.loadRobots(dir.filePath(QStringLiteral("Quorvel_DovoDed.Robots")));
        // Both sessions write to the same list, without the line ending. A test that needs the
        // answer to one request has to empty the list first, as ask() does.
        for (ClientSession *s : {&user, &phone})
            QObject::connect(s, &ClientSession::send, [this](const QByteArray &l) { lines << l.chopped(1); });
    }
    // The answer is read straight after receive(), with no event loop in between, so this works
    // only for commands answered at once. With no answer it returns an empty array, which fails
    // the caller's comparison.
    QByteArray ask(ClientSession &session, const QByteArray &request)
    {
        lines.clear();
        session.receive(request + '\n');
        return lines.value(0);
    }
    QByteArray ask(const QByteArray &request) { return ask(user, request); }
    // Returns false at the first refusal and leaves that reply in `lines`, which is why the tests
    // print lines.value(0) when this fails.
    bool setUp()
    {
        // Starts at 1 because robot "1" is there from the beginning and would be refused as a name
        // already taken.
        for (int i = 1; i < 4; ++i) {
            const QByteArray reply =
                ask("{\"cmd\":\"add-robot\",\"name\":\"" + names[i] + "\",\"model\":\"" + models[i] + "\"}");
            if (reply != "{\"ok\":true}")
                return false;
        }
        for (int i = 0; i < 4; ++i) {
            const QByteArray reply = ask("{\"cmd\":\"connect\",\"robot\":\"" + names[i] + "\",\"port\":\""
                                         + ptys[i].slavePath().toUtf8() + "\"}");
            if (!reply.contains("\"connected\":true"))
                return false;
        }
        return true;
    }
    // The pointer is followed unchecked, so ask only for a robot still in the fleet; after
    // remove-robot the lookup gives null.
    RobotStation &robot(int i) { return *fleet.robot(QString::fromUtf8(names[i])); }

    std::array<Pty, 4> ptys;
    const std::array<QByteArray, 4> names{"1", "red", "blue", "green"};
    const std::array<QByteArray, 4> models{"xero", "xero", "zak", "zak"};
    QTemporaryDir dir;
    CoreSandbox sandbox;
    RobotFleet fleet;
    ClientSession user{*ControlCore::of(fleet)->dispatcher()};
    ClientSession phone{*ControlCore::of(fleet)->dispatcher(), PhoneConnection::allowedCommands(), nullptr,
                        ControlDispatcher::Owner::Device};
    QList<QByteArray> lines;
};

// The frames each robot got since the last look, as hex.
QStringList everyRobotGot(Fleet &f)
{
    // Reading takes the bytes off the terminals. The tests therefore call this once after setUp()
    // just to drop whatever connecting sent, and later results hold only what came since.
    QStringList got;
    for (Pty &pty : f.ptys)
        got << QString::fromLatin1(pty.readUntilQuiet(50).toHex(' '));
    return got;
}

// Turns the short words of the tables into the same hex text as everyRobotGot(). "P4x Rx" is a
// press of button 4 and a release in XERO form, "P8z Rz" the same for button 8 in ZAK form, and an
// empty string means that the robot got nothing.
QStringList expectedOnEach(const QStringList &frames)
{
    QStringList out;
    for (const QString &f : frames)
        out << QString::fromLatin1(expectedFrames(f).toHex(' '));
    return out;
}

// The error of a refused request, or the whole reply.
QString errorOf(const QByteArray &reply)
{
    const QJsonObject o = QJsonDocument::fromJson(reply).object();
    return o.contains(QLatin1String("error")) ? o.value(QLatin1String("error")).toString() : QString::fromUtf8(reply);
}

// Points link at target in one step, as a device manager re-creating it would.
bool pointLink(const QString &link, const QString &target)
{
    const QString fresh = link + QStringLiteral(".new");
    QFile::remove(fresh);
    return QFile::link(target, fresh) && std::rename(QFile::encodeName(fresh), QFile::encodeName(link)) == 0;
}

// Another name for a device: made in dir, or a spelling of its path.
using AliasOf = std::function<QString(const QString &device, const QTemporaryDir &dir)>;
// Robot "blue" opens port one way; what the refusal said.
using OpenAs = std::function<QString(Fleet &f, const QString &port, const QTemporaryDir &dir)>;

} // namespace

Q_DECLARE_METATYPE(AliasOf)
Q_DECLARE_METATYPE(OpenAs)

class RobotFleetTest : public QObject
{
    Q_OBJECT
private slots:
    void clientsNameTheirRobot_data();
    void clientsNameTheirRobot();
    void phoneDrivesOnlyItsRobot_data();
    void phoneDrivesOnlyItsRobot();
    void pinnedToARobotThatGoes();
    void coreMadeLaterKnowsEveryRobot();
    void stopAllHoldsUntilTheDeskResumes_data();
    void stopAllHoldsUntilTheDeskResumes();
    void stopAllGoesBeforeAScriptsBurst();
    void statusAndListDescribeARobotAlike_data();
    void statusAndListDescribeARobotAlike();
    void removingARobotReleasesIt();
    void aliasedPortIsRefused_data();
    void aliasedPortIsRefused();
    void aliasedBridgeIsRefused_data();
    void aliasedBridgeIsRefused();
    void watchersHearTheirRobots();
    void robotsFileRoundTrip();
    void malformedRobotsFile_data();
    void malformedRobotsFile();
    void tooLargeRobotsFile();
    void unsavedChangeIsRefused();
    void twoFleetsOnOneFile();
    void robotsKeepTheirLine();
    void storedSettingsReachEveryRobot();
};

void RobotFleetTest::clientsNameTheirRobot_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply"); // contained in the reply
    QTest::addColumn<QStringList>("frames"); // what robots 1, red, blue and green got

    QTest::newRow("no name: the first robot") << QByteArray("{\"cmd\":\"press\",\"button\":\"up\",\"ms\":50}")
                                              << QByteArray("{\"ok\":true}") << QStringList{"P4x Rx", "", "", ""};
    QTest::newRow("a XERO by name") << QByteArray("{\"cmd\":\"press\",\"button\":\"up\",\"ms\":50,\"robot\":\"red\"}")
                                    << QByteArray("{\"ok\":true}") << QStringList{"", "P4x Rx", "", ""};
    QTest::newRow("a ZAK by name") << QByteArray("{\"cmd\":\"press\",\"button\":\"r1\",\"ms\":50,\"robot\":\"green\"}")
                                   << QByteArray("{\"ok\":true}") << QStringList{"", "", "", "P8z Rz"};
    QTest::newRow("NEUTRAL to one robot") << QByteArray("{\"cmd\":\"neutral\",\"robot\":\"blue\"}")
                                          << QByteArray("{\"ok\":true}") << QStringList{"", "", "Nz", ""};
    QTest::newRow("an unknown robot: nothing done")
        << QByteArray("{\"cmd\":\"press\",\"button\":\"up\",\"robot\":\"purple\"}")
        << QByteArray("no robot named \\\"purple\\\"") << QStringList{"", "", "", ""};
    QTest::newRow("a port another robot has")
        << QByteArray("{\"cmd\":\"disconnect\",\"robot\":\"blue\"}{\"cmd\":\"connect\",\"robot\":\"blue\","
                      "\"port\":\"RED\"}")
        << QByteArray("robot \\\"red\\\" is using it") << QStringList{"", "", "", ""};
    QTest::newRow("the first robot cannot be removed")
        << QByteArray("{\"cmd\":\"remove-robot\",\"robot\":\"1\"}") << QByteArray("cannot be removed")
        << QStringList{"", "", "", ""};
    QTest::newRow("a name taken") << QByteArray("{\"cmd\":\"add-robot\",\"name\":\"red\"}")
                                  << QByteArray("already a robot named") << QStringList{"", "", "", ""};
    QTest::newRow("a name with a control character") << QByteArray("{\"cmd\":\"add-robot\",\"name\":\"a\\u0007\"}")
                                                     << QByteArray("control characters") << QStringList{"", "", "", ""};
    QTest::newRow("a lone surrogate in a name") << QByteArray("{\"cmd\":\"add-robot\",\"name\":\"a\\ud800\"}")
                                                << QByteArray("valid text") << QStringList{"", "", "", ""};
    QTest::newRow("a noncharacter in a name") << QByteArray("{\"cmd\":\"add-robot\",\"name\":\"a\\uffff\"}")
                                              << QByteArray("noncharacter (U+FFFF)") << QStringList{"", "", "", ""};
    QTest::newRow("a supplementary noncharacter")
        << QByteArray("{\"cmd\":\"add-robot\",\"name\":\"\\ud83f\\udffe\"}") << QByteArray("noncharacter (U+1FFFE)")
        << QStringList{"", "", "", ""};
    QTest::newRow("status of a named robot") << QByteArray("{\"cmd\":\"status\",\"robot\":\"blue\"}")
                                             << QByteArray("\"model\":\"zak\",\"motion\":null,\"name\":\"blue\"")
                                             << QStringList{"", "", "", ""};
}

void RobotFleetTest::clientsNameTheirRobot()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, frames);
    // Each row builds its own four robots, so a row that disconnects one or leaves a button held
    // cannot affect the next.
    Fleet f;
    QVERIFY2(f.setUp(), f.lines.value(0).constData());
    everyRobotGot(f);
    // Two requests on a line stand for one after the other; the last reply counts.
    request.replace("}{", "}\n{").replace("RED", f.ptys[1].slavePath().toUtf8());
    f.lines.clear();
    f.user.receive(request + '\n');
    // With two requests the list holds two replies, and only the last is judged. Had none come,
    // the index would be -1 and value() would give an empty array, which fails the check without
    // crashing.
    QVERIFY2(f.lines.value(f.lines.size() - 1).contains(reply), f.lines.join('\n').constData());
    // Runs the event loop past the 50 ms of the timed presses, so their releases are sent before
    // the terminals are read. It also gives an unwanted frame time to appear in the rows that
    // expect none.
    QTest::qWait(100);
    QCOMPARE(everyRobotGot(f), expectedOnEach(frames));
}

void RobotFleetTest::phoneDrivesOnlyItsRobot_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply"); // contained in the reply
    QTest::addColumn<QStringList>("frames"); // what robots 1, red, blue and green got

    QTest::newRow("its own robot") << QByteArray("{\"cmd\":\"press\",\"button\":\"up\",\"ms\":50}")
                                   << QByteArray("{\"ok\":true}") << QStringList{"P4x Rx", "", "", ""};
    QTest::newRow("its own robot by name")
        << QByteArray("{\"cmd\":\"press\",\"button\":\"up\",\"ms\":50,\"robot\":\"1\"}") << QByteArray("{\"ok\":true}")
        << QStringList{"P4x Rx", "", "", ""};
    QTest::newRow("a press for another robot")
        << QByteArray("{\"cmd\":\"press\",\"button\":\"up\",\"ms\":50,\"robot\":\"red\"}")
        << QByteArray("only the robot it was paired for") << QStringList{"", "", "", ""};
    QTest::newRow("NEUTRAL for another robot")
        << QByteArray("{\"cmd\":\"neutral\",\"robot\":\"blue\"}") << QByteArray("only the robot it was paired for")
        << QStringList{"", "", "", ""};
}

void RobotFleetTest::phoneDrivesOnlyItsRobot()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, frames);
    Fleet f;
    QVERIFY2(f.setUp(), f.lines.value(0).constData());
    everyRobotGot(f);
    // The reply is compared by a part of its text, so the wording around it may change without
    // breaking the table.
    QVERIFY2(f.ask(f.phone, request).contains(reply), f.lines.join('\n').constData());
    QTest::qWait(100);
    QCOMPARE(everyRobotGot(f), expectedOnEach(frames));
}

// The command core made on a fleet that already has robots (a window's own fleet, a
// view that asks first) knows each of them, and forgets one removed.
void RobotFleetTest::coreMadeLaterKnowsEveryRobot()
{
    std::array<Pty, 2> ptys;
    QTemporaryDir dir;
    CoreSandbox sandbox({ptys[0].slavePath(), ptys[1].slavePath()});
    RobotFleet fleet;
    fleet.loadRobots(dir.filePath(QStringLiteral("Quorvel_DovoDed.Robots")));
    QVERIFY(fleet.addRobot(QStringLiteral("red"), QString(), RobotModel::Xero).isEmpty());
    QVERIFY(fleet.addRobot(QStringLiteral("blue"), QString(), RobotModel::Zak).isEmpty());
    QVERIFY(!ControlCore::find(fleet));
    ControlCore *core = ControlCore::of(fleet);
    QCOMPARE(ControlCore::of(fleet), core);
    ClientSession user{*core->dispatcher()};
    QList<QByteArray> lines;
    connect(&user, &ClientSession::send, this, [&](const QByteArray &l) { lines << l.chopped(1); });
    const auto ask = [&](const QByteArray &request) {
        lines.clear();
        user.receive(request + '\n');
        return lines.value(0);
    };
    QCOMPARE(QJsonDocument::fromJson(ask("{\"cmd\":\"robots\"}")).object().value("robots").toArray().size(), 3);
    QVERIFY(ask("{\"cmd\":\"connect\",\"robot\":\"blue\",\"port\":\"" + ptys[1].slavePath().toUtf8() + "\"}")
                .contains("\"connected\":true"));
    QCOMPARE(ask("{\"cmd\":\"press\",\"button\":\"r1\",\"ms\":50,\"robot\":\"blue\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(ptys[1].readUntilQuiet(300).toHex(' '), expectedFrames(QStringLiteral("P8z Rz")).toHex(' '));
    QVERIFY(fleet.removeRobot(QStringLiteral("blue")).isEmpty());
    QCOMPARE(errorOf(ask("{\"cmd\":\"status\",\"robot\":\"blue\"}")), QStringLiteral("no robot named \"blue\"; the robots are: 1, red"));
    QCOMPARE(QJsonDocument::fromJson(ask("{\"cmd\":\"robots\"}")).object().value("robots").toArray().size(), 2);
}

// A phone paired for "red": the fleet's rename follows it; removed, every request is
// refused, even once another robot takes the name; STOP ALL shows in its status.
void RobotFleetTest::pinnedToARobotThatGoes()
{
    Fleet f;
    QVERIFY2(f.setUp(), f.lines.value(0).constData());
    everyRobotGot(f);
    ClientSession reds(*ControlCore::of(f.fleet)->dispatcher(), PhoneConnection::allowedCommands(), nullptr,
                       ControlDispatcher::Owner::Device, QStringLiteral("red"));
    connect(&reds, &ClientSession::send, [&](const QByteArray &l) { f.lines << l.chopped(1); });
    QVERIFY2(f.ask(reds, "{\"cmd\":\"status\"}").contains(",\"name\":\"red\""), f.lines.value(0).constData());
    QVERIFY(f.ask(reds, "{\"cmd\":\"status\"}").contains("\"colour\":\"#"));
    QVERIFY(f.ask(reds, "{\"cmd\":\"status\"}").contains("\"stopped\":false"));
    QCOMPARE(f.ask(f.user, "{\"cmd\":\"stop-all\"}"), QByteArray("{\"ok\":true}"));
    QVERIFY(f.ask(reds, "{\"cmd\":\"status\"}").contains("\"stopped\":true"));
    QVERIFY(f.ask(reds, "{\"cmd\":\"press\",\"button\":\"up\"}").contains("stopped: resume at the desk"));
    QVERIFY(f.ask(reds, "{\"cmd\":\"resume\"}").contains("is not taken on this connection"));
    QCOMPARE(f.ask(f.user, "{\"cmd\":\"resume\"}"), QByteArray("{\"ok\":true}"));

    emit f.fleet.robotRenamed(QStringLiteral("red"), QStringLiteral("crimson"));
    QCOMPARE(f.ask(reds, "{\"cmd\":\"press\",\"button\":\"up\",\"ms\":50,\"robot\":\"crimson\"}"),
             QByteArray("{\"ok\":true}"));
    QVERIFY(f.ask(reds, "{\"cmd\":\"press\",\"button\":\"up\",\"robot\":\"red\"}").contains("paired for"));
    QTest::qWait(100);
    QCOMPARE(everyRobotGot(f), expectedOnEach({"", "P4x Rx", "", ""}));
    emit f.fleet.robotRenamed(QStringLiteral("crimson"), QStringLiteral("red"));

    QCOMPARE(f.ask(reds, "{\"cmd\":\"press\",\"button\":\"up\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(f.ask("{\"cmd\":\"remove-robot\",\"robot\":\"red\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(f.ask("{\"cmd\":\"add-robot\",\"name\":\"red\"}"), QByteArray("{\"ok\":true}"));
    for (const QByteArray &request :
         {QByteArray("{\"cmd\":\"press\",\"button\":\"up\"}"),
          QByteArray("{\"cmd\":\"press\",\"button\":\"up\",\"robot\":\"red\"}"), QByteArray("{\"cmd\":\"status\"}")})
        QVERIFY2(f.ask(reds, request)
                     .contains("the robot \\\"red\\\" was removed, and a phone drives only the robot it "
                               "was paired for"),
                 f.lines.value(0).constData());
    // STOP ALL is still the phone's to press.
    QCOMPARE(f.ask(reds, "{\"cmd\":\"stop-all\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(everyRobotGot(f), expectedOnEach({"", "P4x Rx", "", ""}));
}

// One client's burst of robot additions, sent in one write, and another client's
// STOP ALL sent as the first addition is answered: the held robot is released before
// the burst is through, not after every addition (and each one's window) is made.
void RobotFleetTest::stopAllGoesBeforeAScriptsBurst()
{
    Fleet f;
    QVERIFY(f.setUp());
    QVERIFY(f.robot(1).down(4, {PadSource::Mouse}));
    QCOMPARE(everyRobotGot(f), expectedOnEach({"", "P4x", "", ""}));
    auto *server = new LocalControlServer(*ControlCore::of(f.fleet)->dispatcher(), &f.fleet);
    const QString path = f.dir.filePath(QStringLiteral("control.sock"));
    QVERIFY2(server->listen(path), qPrintable(server->failure()));
    QLocalSocket script;
    QLocalSocket stopper;
    for (QLocalSocket *client : {&script, &stopper}) {
        client->connectToServer(path);
        QVERIFY(client->waitForConnected(5000));
    }
    constexpr int burst = 20;
    qsizetype robotsWhenStopped = -1;
    connect(&f.fleet, &RobotFleet::stoppedChanged, this, [&] { robotsWhenStopped = f.fleet.robots().size(); });
    int answered = 0;
    connect(&script, &QLocalSocket::readyRead, this, [&] {
        while (script.canReadLine()) {
            QVERIFY(script.readLine().contains("\"ok\":true"));
            if (++answered == 1) {
                stopper.write("{\"cmd\":\"stop-all\"}\n");
                stopper.flush();
            }
        }
    });
    QByteArray adds;
    for (int i = 0; i < burst; ++i)
        adds += "{\"cmd\":\"add-robot\",\"name\":\"script" + QByteArray::number(i) + "\"}\n";
    script.write(adds);
    script.flush();
    QTRY_VERIFY(robotsWhenStopped >= 0);
    QVERIFY2(robotsWhenStopped < 4 + burst, qPrintable(QString::number(robotsWhenStopped)));
    QCOMPARE(everyRobotGot(f), expectedOnEach({"", "Rx", "", ""}));
    // The rest of the burst still goes in, in order.
    QTRY_COMPARE(answered, burst);
    QCOMPARE(f.fleet.robots().size(), 4 + burst);
    QCOMPARE(f.fleet.robots().last()->name(), QStringLiteral("script%1").arg(burst - 1));
}

void RobotFleetTest::stopAllHoldsUntilTheDeskResumes_data()
{
    QTest::addColumn<bool>("fromPhone"); // STOP ALL and resume asked on a phone's connection
    QTest::addColumn<QByteArray>("resumeReply");
    QTest::addColumn<bool>("resumed");

    // `resumed` is also the expected outcome of the press tried after the resume request, so one
    // flag drives the last three checks of the test.
    QTest::newRow("the desk stops and resumes") << false << QByteArray("{\"ok\":true}") << true;
    QTest::newRow("a phone stops, cannot resume")
        << true << QByteArray("resume is not taken on this connection") << false;
}

// Four robots held by four kinds of source; STOP ALL releases each in its own model's
// form at once, and every source's press is refused until the desk resumes.
void RobotFleetTest::stopAllHoldsUntilTheDeskResumes()
{
    QFETCH(bool, fromPhone);
    QFETCH(QByteArray, resumeReply);
    QFETCH(bool, resumed);
    Fleet f;
    QVERIFY2(f.setUp(), f.lines.value(0).constData());
    QVERIFY(f.robot(0).down(4, {PadSource::Mouse}));
    QVERIFY(f.robot(1).down(6, {PadSource::Keyboard}));
    QCOMPARE(f.ask("{\"cmd\":\"press\",\"button\":\"r1\",\"ms\":60000,\"robot\":\"blue\"}"),
             QByteArray("{\"ok\":true}"));
    QVERIFY(f.sandbox.writeMotion(QStringLiteral("walk"), "# quorvel motion 1\n0 triangle\n600000 release\n"));
    QCOMPARE(f.robot(3).playMotion(QStringLiteral("walk"), {}).english(), QString());
    QCOMPARE(everyRobotGot(f), expectedOnEach({"P4x", "P6x", "P8z", "P0z"}));
    QSignalSpy stopped(&f.fleet, &RobotFleet::stoppedChanged);

    ClientSession &session = fromPhone ? f.phone : f.user;
    QCOMPARE(f.ask(session, "{\"cmd\":\"stop-all\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(everyRobotGot(f), expectedOnEach({"Rx", "Rx", "Rz", "Rz"}));
    QCOMPARE(stopped.size(), 1);

    // Refused from every source, and nothing reaches any robot.
    QVERIFY2(f.ask(session, "{\"cmd\":\"press\",\"button\":\"up\"}").contains("stopped: resume at the desk"),
             f.lines.join('\n').constData());
    QVERIFY(!f.robot(0).down(4, {PadSource::Mouse}));
    QVERIFY(!f.robot(1).down(4, {PadSource::Gamepad, 1}));
    QCOMPARE(f.robot(3).playMotion(QStringLiteral("walk"), {}).english(), QStringLiteral("stopped: resume at the desk"));
    QTest::qWait(100);
    QCOMPARE(everyRobotGot(f), expectedOnEach({"", "", "", ""}));

    QVERIFY2(f.ask(session, "{\"cmd\":\"resume\"}").contains(resumeReply), f.lines.value(0).constData());
    QCOMPARE(f.fleet.isStopped(), !resumed);
    QCOMPARE(f.robot(2).down(5, {PadSource::Keyboard}), resumed);
    QCOMPARE(everyRobotGot(f), expectedOnEach({"", "", resumed ? "P5z" : "", ""}));
}

// A robot's status and its entry in the robots list are one description: the same
// members with the same values, the port by one rule (the open one, else the one its
// next connect takes), and the STOP ALL latch in both.
void RobotFleetTest::statusAndListDescribeARobotAlike_data()
{
    QTest::addColumn<int>("robot");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("the first, connected") << 0 << true << false;
    QTest::newRow("a further one, connected, holding, stopped") << 1 << true << true;
    QTest::newRow("disconnected, a port chosen") << 2 << false << false;
    QTest::newRow("disconnected, a port chosen, stopped") << 3 << false << true;
}

void RobotFleetTest::statusAndListDescribeARobotAlike()
{
    QFETCH(int, robot);
    QFETCH(bool, connected);
    QFETCH(bool, stopped);
    Fleet f;
    QVERIFY(f.setUp());
    const QByteArray name = f.names[size_t(robot)];
    QVERIFY(f.robot(robot).down(6, {PadSource::Mouse}));
    if (!connected) {
        QCOMPARE(f.ask("{\"cmd\":\"disconnect\",\"robot\":\"" + name + "\"}"), QByteArray("{\"ok\":true}"));
        f.robot(robot).setChosenPort(f.ptys[size_t(robot)].slavePath());
    }
    if (stopped)
        QCOMPARE(f.ask("{\"cmd\":\"stop-all\"}"), QByteArray("{\"ok\":true}"));
    const QJsonObject status =
        QJsonDocument::fromJson(f.ask("{\"cmd\":\"status\",\"robot\":\"" + name + "\"}")).object();
    QJsonObject listed;
    for (const QJsonValue &entry :
         QJsonDocument::fromJson(f.ask("{\"cmd\":\"robots\"}")).object().value(QLatin1String("robots")).toArray()) {
        if (entry.toObject().value(QLatin1String("name")).toString() == QLatin1String(name))
            listed = entry.toObject();
    }
    QVERIFY(!listed.isEmpty());
    for (const char *key : {"name", "colour", "connected", "port", "model", "held", "motion", "line", "stopped"}) {
        const QLatin1String k(key);
        QVERIFY2(status.contains(k) && listed.contains(k), key);
        QVERIFY2(status.value(k) == listed.value(k), key);
    }
    QCOMPARE(status.value(QLatin1String("connected")).toBool(), connected);
    QCOMPARE(status.value(QLatin1String("port")).toString(), f.ptys[size_t(robot)].slavePath());
    QCOMPARE(status.value(QLatin1String("stopped")).toBool(), stopped);
    // Kept for the scripts that read it: the model under its old name.
    QCOMPARE(status.value(QLatin1String("robot")), status.value(QLatin1String("model")));
}

void RobotFleetTest::removingARobotReleasesIt()
{
    Fleet f;
    QVERIFY2(f.setUp(), f.lines.value(0).constData());
    // With no "ms" given, the button is still held when the robot is removed, so the release in
    // "P4z Rz" can only come from the removal.
    QCOMPARE(f.ask("{\"cmd\":\"press\",\"button\":\"up\",\"robot\":\"blue\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(f.ask("{\"cmd\":\"remove-robot\",\"robot\":\"blue\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(everyRobotGot(f), expectedOnEach({"", "", "P4z Rz", ""}));
    // The fleet must no longer know the name, while a release from the client that pressed the
    // button is still answered with ok below.
    QVERIFY(!f.fleet.robot(QStringLiteral("blue")));
    // The client's later words find nothing of it.
    QVERIFY(f.ask("{\"cmd\":\"release\"}").contains("\"ok\":true"));
    QVERIFY(f.ask("{\"cmd\":\"status\",\"robot\":\"blue\"}").contains("no robot named"));
}

void RobotFleetTest::aliasedPortIsRefused_data()
{
    QTest::addColumn<AliasOf>("alias");
    QTest::addColumn<OpenAs>("open");

    const AliasOf link = [](const QString &device, const QTemporaryDir &dir) {
        const QString path = dir.filePath(QStringLiteral("robot"));
        return QFile::link(device, path) ? path : QString();
    };
    const AliasOf dotted = [](const QString &device, const QTemporaryDir &) {
        return device.section(u'/', 0, -2) + QStringLiteral("/../pts/") + device.section(u'/', -1);
    };
    const AliasOf byId = [](const QString &device, const QTemporaryDir &dir) {
        const QString path = dir.filePath(QStringLiteral("serial/by-id/usb-Robot_Adapter_0001-if00-port0"));
        return QDir().mkpath(QFileInfo(path).path()) && QFile::link(device, path) ? path : QString();
    };
    const OpenAs client = [](Fleet &f, const QString &port, const QTemporaryDir &) {
        return errorOf(f.ask("{\"cmd\":\"connect\",\"robot\":\"blue\",\"port\":\"" + port.toUtf8() + "\"}"));
    };
    // The window's Connect button.
    const OpenAs button = [](Fleet &f, const QString &port, const QTemporaryDir &) {
        QSignalSpy finished(&f.robot(2), &RobotStation::connectFinished);
        f.robot(2).toggleConnection(port);
        return finished.value(0).value(1).toString();
    };
    // Blue's own device goes, and its name comes back leading to red's.
    const OpenAs reopened = [](Fleet &f, const QString &port, const QTemporaryDir &dir) {
        const QString own = dir.filePath(QStringLiteral("blue"));
        if (!QFile::link(f.ptys[2].slavePath(), own))
            return QStringLiteral("no link");
        f.sandbox.setSystemPorts({f.ptys[0].slavePath(), f.ptys[1].slavePath(), own, port});
        QSignalSpy failed(&f.robot(2), &RobotStation::reopenFailed);
        f.ask("{\"cmd\":\"connect\",\"robot\":\"blue\",\"port\":\"" + own.toUtf8() + "\"}");
        if (!f.robot(2).isConnected())
            return QStringLiteral("blue did not connect");
        f.ptys[2].closeMaster();
        if (!QTest::qWaitFor([&] { return !f.robot(2).isConnected(); }))
            return QStringLiteral("the loss went unseen");
        if (!pointLink(own, QFileInfo(port).canonicalFilePath()))
            return QStringLiteral("no link");
        f.sandbox.devices().add(own);
        return failed.isEmpty() ? QString() : failed.at(0).at(0).value<OpenFailure>().text();
    };
    QTest::newRow("a symbolic link, by a client") << link << client;
    QTest::newRow("the path spelt another way, by a client") << dotted << client;
    QTest::newRow("a by-id path, by the Connect button") << byId << button;
    QTest::newRow("a lost device reopened") << link << reopened;
}

// A port is the device, not its name: red has a pseudo-terminal open, and blue asks
// for it by another name. Blue is refused before anything reaches the line.
void RobotFleetTest::aliasedPortIsRefused()
{
    QFETCH(AliasOf, alias);
    QFETCH(OpenAs, open);
    QTemporaryDir dir;
    Fleet f;
    QVERIFY2(f.setUp(), f.lines.value(0).constData());
    f.fleet.watchDevices();
    QCOMPARE(f.ask("{\"cmd\":\"disconnect\",\"robot\":\"blue\"}"), QByteArray("{\"ok\":true}"));
    const QString port = alias(f.ptys[1].slavePath(), dir);
    QVERIFY(!port.isEmpty());
    f.sandbox.setSystemPorts({f.ptys[0].slavePath(), f.ptys[1].slavePath(), f.ptys[2].slavePath(), port});
    LineState before;
    QVERIFY(readLineState(f.ptys[1].slaveFd(), before));
    everyRobotGot(f);

    const QString words = open(f, port, dir);
    QVERIFY2(words.contains(QLatin1String("robot \"red\" is using it")), qPrintable(words));
    QVERIFY(!f.robot(2).isConnected() && !f.robot(2).isConnecting());
    QVERIFY(f.robot(1).isConnected());
    QVERIFY(f.robot(2).down(4, {PadSource::Mouse}) == false);
    QCOMPARE(QString::fromLatin1(f.ptys[1].readUntilQuiet(50).toHex(' ')), QString());
    // Red's line is as red set it.
    LineState after;
    QVERIFY(readLineState(f.ptys[1].slaveFd(), after));
    QCOMPARE(after.rate, before.rate);
}

void RobotFleetTest::aliasedBridgeIsRefused_data()
{
    QTest::addColumn<QString>("red");
    QTest::addColumn<QString>("blue");

    QTest::newRow("localhost beside 127.0.0.1") << "tcp://127.0.0.1:P" << "tcp://localhost:P";
    QTest::newRow("RFC 2217 to a raw robot's bridge") << "tcp://localhost:P" << "rfc2217://127.0.0.1:P";
}

// A network robot is its bridge: the address its name led to, and the port.
void RobotFleetTest::aliasedBridgeIsRefused()
{
    QFETCH(QString, red);
    QFETCH(QString, blue);
    QTcpServer bridge;
    QVERIFY(bridge.listen(QHostAddress::LocalHost));
    // What each connection sent, in order of arrival.
    QList<QByteArray> heard;
    connect(&bridge, &QTcpServer::newConnection, &bridge, [&] {
        while (QTcpSocket *c = bridge.nextPendingConnection()) {
            const qsizetype at = heard.size();
            heard << QByteArray();
            connect(c, &QTcpSocket::readyRead, c, [&heard, c, at] { heard[at] += c->readAll(); });
        }
    });
    const QByteArray port = QByteArray::number(bridge.serverPort());
    red.replace(u'P', QString::fromLatin1(port));
    blue.replace(u'P', QString::fromLatin1(port));
    Fleet f;
    QVERIFY2(f.setUp(), f.lines.value(0).constData());
    for (const char *robot : {"red", "blue"})
        f.ask(QByteArray("{\"cmd\":\"disconnect\",\"robot\":\"") + robot + "\"}");
    f.lines.clear();
    f.user.receive("{\"cmd\":\"connect\",\"robot\":\"red\",\"port\":\"" + red.toUtf8() + "\"}\n");
    QTRY_VERIFY(!f.lines.isEmpty());
    QVERIFY2(f.lines.at(0).contains("\"connected\":true"), f.lines.at(0).constData());
    QCOMPARE(heard.size(), 1);

    f.lines.clear();
    f.user.receive("{\"cmd\":\"connect\",\"robot\":\"blue\",\"port\":\"" + blue.toUtf8() + "\"}\n");
    QTRY_VERIFY(!f.lines.isEmpty());
    QVERIFY2(errorOf(f.lines.at(0)).contains(QLatin1String("robot \"red\" is using it")), f.lines.at(0).constData());
    QVERIFY(!f.robot(2).isConnected() && !f.robot(2).isConnecting());
    QVERIFY(f.robot(1).isConnected());
    // Blue never reached the bridge: a bridge may drop its client for a new one.
    QTest::qWait(100);
    QCOMPARE(heard, QList<QByteArray>{QByteArray()});
}

// A watch without a name hears the first robot, as one robot's scripts expect (a
// phone's, the robot it was paired for); naming others adds theirs. STOP ALL is everyone's.
void RobotFleetTest::watchersHearTheirRobots()
{
    Fleet f;
    QVERIFY2(f.setUp(), f.lines.value(0).constData());
    ClientSession watcher(*ControlCore::of(f.fleet)->dispatcher());
    QList<QByteArray> heard;
    connect(&watcher, &ClientSession::send, [&](const QByteArray &l) { heard << l.chopped(1); });
    watcher.receive("{\"cmd\":\"watch\"}\n{\"cmd\":\"watch\",\"robot\":\"blue\"}\n");
    heard.clear();
    QVERIFY(f.robot(1).down(4, {PadSource::Mouse}));
    QVERIFY(f.robot(2).down(5, {PadSource::Mouse}));
    QVERIFY(f.robot(0).down(6, {PadSource::Mouse}));
    QCOMPARE(f.ask("{\"cmd\":\"stop-all\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(heard,
             (QList<QByteArray>{"{\"button\":\"down\",\"event\":\"held\",\"robot\":\"blue\"}",
                                "{\"button\":\"right\",\"event\":\"held\",\"robot\":\"1\"}",
                                "{\"button\":null,\"event\":\"held\",\"robot\":\"1\"}",
                                "{\"button\":null,\"event\":\"held\",\"robot\":\"blue\"}",
                                "{\"event\":\"stopped\",\"stopped\":true}"}));
    // Identify reaches the watchers of that robot alone.
    heard.clear();
    f.fleet.identify(&f.robot(1));
    f.fleet.identify(&f.robot(2));
    QCOMPARE(heard, QList<QByteArray>{"{\"event\":\"identify\",\"robot\":\"blue\"}"});
}

// Added robots are written at once and come back, not connected, at the next start.
void RobotFleetTest::robotsFileRoundTrip()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Quorvel_DovoDed.Robots"));
    {
        CoreSandbox sandbox;
        RobotFleet fleet;
        fleet.loadRobots(file);
        ClientSession session(*ControlCore::of(fleet)->dispatcher());
        for (const QByteArray &line :
             {QByteArray("{\"cmd\":\"add-robot\",\"name\":\"red\",\"model\":\"zak\",\"port\":\"/dev/ttyUSB7\"}"),
              QByteArray("{\"cmd\":\"add-robot\"}"), QByteArray("{\"cmd\":\"add-robot\",\"name\":\"Zoë 🤖\"}"),
              QByteArray("{\"cmd\":\"remove-robot\",\"robot\":\"2\"}")})
            session.receive(line + '\n');
        QVERIFY(QFile::exists(file));
    }
    CoreSandbox sandbox;
    RobotFleet fleet;
    fleet.loadRobots(file);
    QList<QByteArray> lines;
    ClientSession session(*ControlCore::of(fleet)->dispatcher());
    connect(&session, &ClientSession::send, [&](const QByteArray &l) { lines << l; });
    session.receive("{\"cmd\":\"robots\"}\n");
    const QJsonArray robots = QJsonDocument::fromJson(lines.value(0)).object().value(QLatin1String("robots")).toArray();
    QCOMPARE(robots.size(), 3);
    const QJsonObject red = robots[1].toObject();
    QCOMPARE(red.value(QLatin1String("name")).toString(), QStringLiteral("red"));
    QCOMPARE(red.value(QLatin1String("model")).toString(), QStringLiteral("zak"));
    QCOMPARE(red.value(QLatin1String("port")).toString(), QStringLiteral("/dev/ttyUSB7"));
    QCOMPARE(red.value(QLatin1String("connected")).toBool(true), false);
    QCOMPARE(robots[2].toObject().value(QLatin1String("name")).toString(), QStringLiteral("Zoë 🤖"));
    QStringList colours;
    for (const QJsonValue &r : robots)
        colours << r.toObject().value(QLatin1String("colour")).toString();
    colours.removeDuplicates();
    QCOMPARE(colours.size(), 3);
}

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A fleet on the robots file `path`, asked as a control client asks.
struct Asked
{
    explicit Asked(const QString &path) { fleet.loadRobots(path); }
    QJsonObject ask(const QByteArray &request)
    {
        QByteArray reply;
        ClientSession session(*ControlCore::of(fleet)->dispatcher());
        QObject::connect(&session, &ClientSession::send, [&](const QByteArray &l) { reply = l; });
        session.receive(request + '\n');
        return QJsonDocument::fromJson(reply).object();
    }
    QStringList names()
    {
        QStringList got;
        const QJsonArray robots = ask("{\"cmd\":\"robots\"}").value(QLatin1String("robots")).toArray();
        for (const QJsonValue &r : robots)
            got << r.toObject().value(QLatin1String("name")).toString();
        return got.mid(1);
    }
    QList<int> unreadable()
    {
        QList<int> got;
        for (const QJsonValue &u : ask("{\"cmd\":\"robots\"}").value(QLatin1String("unreadable")).toArray())
            got << u.toObject().value(QLatin1String("line")).toInt();
        return got;
    }
    RobotFleet fleet;
};

QList<int> numbers(int from, int to)
{
    QList<int> all;
    for (int i = from; i <= to; ++i)
        all << i;
    return all;
}

} // namespace

void RobotFleetTest::malformedRobotsFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("unreadable"); // the lines said, as numbered in the file

    QTest::newRow("good") << QByteArray("red\t#e6194b\tzak\t/dev/ttyUSB0\r\nblue\t#3cb44b\txero\t\n")
                          << QStringList{"red", "blue"} << QList<int>{};
    QTest::newRow("a colour typo") << QByteArray("red\t#e6194\tzak\t\nblue\t#3cb44b\txero\t\n") << QStringList{"blue"}
                                   << QList<int>{1};
    QTest::newRow("fields missing or extra")
        << QByteArray("red\t#e6194b\tzak\nblue\t#3cb44b\txero\t\t\ngreen\t#4363d8\txero\t\n") << QStringList{"green"}
        << QList<int>{1, 2};
    QTest::newRow("a duplicate, the first's name")
        << QByteArray("red\t#e6194b\tzak\t\nred\t#3cb44b\txero\t\n1\t#3cb44b\txero\t\n") << QStringList{"red"}
        << QList<int>{2, 3};
    QTest::newRow("bad model, colour, name") << QByteArray(
        "a\t#e6194b\tpony\t\nb\tred\txero\t\n\x01x\t#e6194b\txero\t\n \t#e6194b\txero\t\nok\t#e6194b\txero\t\n")
                                             << QStringList{"ok"} << QList<int>{1, 2, 3, 4};
    QTest::newRow("a name too long") << QByteArray(QByteArray(RobotsFile::MaxNameLength + 1, 'n')
                                                   + "\t#e6194b\txero\t\n")
                                     << QStringList{} << QList<int>{1};
    QTest::newRow("junk and blank lines")
        << QByteArray("\n# my robots\n\nred\t#e6194b\tzak\t\n") << QStringList{"red"} << QList<int>{2};
    QTest::newRow("binary junk") << QByteArray("\xff\xfe\x00\t\t\t\n\x00\x00", 9) << QStringList{} << QList<int>{1, 2};
    // Refused for a new robot, but one the file already holds stays the user's.
    QTest::newRow("a noncharacter, from before") << QByteArray("a\xef\xbf\xbf\t#e6194b\txero\t\n")
                                                 << QStringList{QString::fromUtf8("a\xef\xbf\xbf")} << QList<int>{};
    QTest::newRow("not UTF-8") << QByteArray("r\xe9\x64\t#e6194b\tzak\t\n") << QStringList{} << QList<int>{1};
    QTest::newRow("cut in the middle") << QByteArray("blue\t#3cb44b\txero\t\nred\t#e6194b\tzak\t/de")
                                       << QStringList{"blue"} << QList<int>{2};
    QTest::newRow("no end of line") << QByteArray("red\t#e6194b\tzak\t") << QStringList{} << QList<int>{1};
    QByteArray many;
    QStringList first;
    for (int i = 1; i <= 1000; ++i) {
        many += "r" + QByteArray::number(i) + "\t#e6194b\txero\t\n";
        if (i <= RobotsFile::MaxRobots)
            first << QStringLiteral("r%1").arg(i);
    }
    // The reply names a hundred, then where the rest begin.
    QTest::newRow("1000 robots") << many << first << numbers(33, 133);
    QTest::newRow("line settings") << QByteArray("red\t#e6194b\tzak\t\n\tline\tbaud=19200\tbits=7\tparity=even\tstop=2"
                                                 "\txon=on\tcts=off\tdtr=on\tlater=1\n")
                                   << QStringList{"red"} << QList<int>{};
    QTest::newRow("line settings below no robot")
        << QByteArray("\tline\tbaud=19200\tbits=7\tparity=even\tstop=2\txon=on\tcts=off\tdtr=on\nred\t#e6194b\tzak\t\n"
                      "red\t#e6194b\tzak\t\n\tline\tbaud=19200\tbits=7\tparity=even\tstop=2\txon=on\tcts=off\tdtr=on\n")
        << QStringList{"red"} << QList<int>{1, 3, 4};
    QTest::newRow("line settings the panel has not")
        << QByteArray("red\t#e6194b\tzak\t\n\tline\tbaud=1234\tbits=7\tparity=even\tstop=2\txon=on\tcts=off\tdtr=on\n"
                      "blue\t#3cb44b\txero\t\n\tline\tbaud=9600\n")
        << QStringList{"red", "blue"} << QList<int>{2, 4};
}

// Nothing in the file can crash the start; the robots that fit come back, and every
// line that does not is said, kept as it is through every change, and said again at
// the next start, never half taken.
void RobotFleetTest::malformedRobotsFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, unreadable);
    QTemporaryDir dir;
    CoreSandbox sandbox;
    const QString path = dir.filePath(QStringLiteral("Quorvel_DovoDed.Robots"));
    QVERIFY(writeBytes(path, text));
    QList<QByteArray> lines = text.split('\n');
    QList<QByteArray> kept;
    for (int n : unreadable) {
        if (n <= 100)
            kept << lines.value(n - 1);
    }
    {
        Asked app(path);
        QCOMPARE(app.names(), names);
        QCOMPARE(app.unreadable(), unreadable);
        // A change, then another: both rewrite the file.
        const QByteArray gone = names.value(0, QStringLiteral("new")).toUtf8();
        const QByteArray remove = "{\"cmd\":\"remove-robot\",\"robot\":\"" + gone + "\"}";
        const QByteArray add = "{\"cmd\":\"add-robot\",\"name\":\"new\"}";
        // A file that keeps as many robots as Quorvel drives has room for none.
        const QList<QByteArray> changes = names.isEmpty() ? QList<QByteArray>{add, remove}
            : names.size() < RobotsFile::MaxRobots        ? QList<QByteArray>{remove, add}
                                                          : QList<QByteArray>{remove};
        for (const QByteArray &change : changes)
            QVERIFY2(app.ask(change).value(QLatin1String("ok")).toBool(), change.constData());
    }
    const QByteArray after = fileBytes(path);
    for (const QByteArray &line : kept)
        QVERIFY2(after.split('\n').contains(line), after.left(2000).constData());
    if (!text.endsWith('\n'))
        QVERIFY2(after.endsWith(lines.last()), after.right(200).constData());
    // The next start has every robot kept and says every line it does not use (a line
    // kept for a robot of the same name may be the robot now).
    Asked again(path);
    const QStringList back = again.names();
    for (const QString &name : names.mid(1))
        QVERIFY2(back.contains(name), qPrintable(name));
    QCOMPARE(back.contains(QStringLiteral("new")), !names.isEmpty() && names.size() < RobotsFile::MaxRobots);
    QVERIFY(back.size() + again.unreadable().size() <= names.size() + unreadable.size());
}

// A file past any real robots is refused whole, kept as it was under a dated name,
// and said; the robots added then make a new file.
void RobotFleetTest::tooLargeRobotsFile()
{
    QTemporaryDir dir;
    CoreSandbox sandbox;
    const QString path = dir.filePath(QStringLiteral("Quorvel_DovoDed.Robots"));
    QByteArray big = "red\t#e6194b\tzak\t/dev/ttyUSB0\n";
    while (big.size() < 10 * 1024 * 1024)
        big += "r" + QByteArray::number(big.size()) + "\t#3cb44b\txero\t\n";
    QVERIFY(writeBytes(path, big));
    Asked app(path);
    QCOMPARE(app.names(), QStringList{});
    const QJsonArray said = app.ask("{\"cmd\":\"robots\"}").value(QLatin1String("unreadable")).toArray();
    QCOMPARE(said.size(), 1);
    const QString why = said[0].toObject().value(QLatin1String("why")).toString();
    QVERIFY2(why.contains(QStringLiteral("larger than 64 KiB")), qPrintable(why));
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("Quorvel_DovoDed.Robots.*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY2(why.contains(aside[0]), qPrintable(why));
    QVERIFY(fileBytes(dir.filePath(aside[0])) == big);
    QCOMPARE(app.ask("{\"cmd\":\"add-robot\",\"name\":\"blue\"}").value(QLatin1String("ok")).toBool(), true);
    QVERIFY(fileBytes(dir.filePath(aside[0])) == big);
    QVERIFY(fileBytes(path).startsWith("blue\t"));
}

// A save that cannot be made refuses the change in words: nothing is added that the
// next start would not bring back. A file size limit stands in for a full disk (root
// writes to any folder).
void RobotFleetTest::unsavedChangeIsRefused()
{
    QTemporaryDir dir;
    CoreSandbox sandbox;
    const QString path = dir.filePath(QStringLiteral("Quorvel_DovoDed.Robots"));
    QVERIFY(writeBytes(path, "red\t#e6194b\tzak\t\n"));
    Asked app(path);
    QCOMPARE(app.names(), QStringList{"red"});
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 8; // a full disk
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QJsonObject added = app.ask("{\"cmd\":\"add-robot\",\"name\":\"blue\"}");
    const QJsonObject removed = app.ask("{\"cmd\":\"remove-robot\",\"robot\":\"red\"}");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(added.value(QLatin1String("ok")).toBool(), false);
    QVERIFY2(added.value(QLatin1String("error")).toString().contains(QStringLiteral("robot \"blue\" not added")),
             QJsonDocument(added).toJson().constData());
    QCOMPARE(removed.value(QLatin1String("ok")).toBool(), false);
    QCOMPARE(app.names(), QStringList{"red"});
    QCOMPARE(fileBytes(path), QByteArray("red\t#e6194b\tzak\t\n"));
}

// Two Quorvels on one home: each one's robots are kept, whichever writes last, and a
// name the other has taken meanwhile is refused.
void RobotFleetTest::twoFleetsOnOneFile()
{
    QTemporaryDir dir;
    CoreSandbox sandbox;
    const QString path = dir.filePath(QStringLiteral("Quorvel_DovoDed.Robots"));
    Asked one(path);
    Asked two(path);
    QCOMPARE(one.ask("{\"cmd\":\"add-robot\",\"name\":\"red\"}").value(QLatin1String("ok")).toBool(), true);
    QCOMPARE(two.ask("{\"cmd\":\"add-robot\",\"name\":\"blue\"}").value(QLatin1String("ok")).toBool(), true);
    const QJsonObject taken = two.ask("{\"cmd\":\"add-robot\",\"name\":\"red\"}");
    QCOMPARE(taken.value(QLatin1String("ok")).toBool(), false);
    QCOMPARE(one.ask("{\"cmd\":\"add-robot\",\"name\":\"green\"}").value(QLatin1String("ok")).toBool(), true);
    QCOMPARE(two.ask("{\"cmd\":\"remove-robot\",\"robot\":\"blue\"}").value(QLatin1String("ok")).toBool(), true);
    QCOMPARE(Asked(path).names(), (QStringList{"red", "green"}));
}

// A robot keeps its own line: a new one starts with the first robot's stored line (or
// the baud asked), the file keeps it, and status and the list show it.
void RobotFleetTest::robotsKeepTheirLine()
{
    QTemporaryDir dir;
    CoreSandbox sandbox;
    sandbox.loadSettings();
    Module1::gPref->mBaud = 5; // 19200
    Module1::gPref->mParity = 2;
    Module1::gPref->mXon = true;
    const QString path = dir.filePath(QStringLiteral("Quorvel_DovoDed.Robots"));
    // What today's files hold: no line settings.
    QVERIFY(writeBytes(path, "old\t#e6194b\tzak\t\n"));
    {
        Asked app(path);
        QCOMPARE(app.ask("{\"cmd\":\"add-robot\",\"name\":\"red\"}").value(QLatin1String("ok")).toBool(), true);
        QCOMPARE(
            app.ask("{\"cmd\":\"add-robot\",\"name\":\"fast\",\"baud\":115200}").value(QLatin1String("ok")).toBool(),
            true);
        QVERIFY(app.ask("{\"cmd\":\"add-robot\",\"name\":\"odd\",\"baud\":1234}")
                    .value(QLatin1String("error"))
                    .toString()
                    .contains(QStringLiteral("\"baud\" must be one of 2400, 4800")));
    }
    // The first robot's stored line changes; the robots keep theirs.
    Module1::gPref->mBaud = 3;
    Module1::gPref->mXon = false;
    Asked app(path);
    QCOMPARE(app.names(), (QStringList{"old", "red", "fast"}));
    const QJsonObject line{{"baud", 19200}, {"bits", 8},    {"parity", "even"}, {"stop", 1},
                           {"xon", true},   {"cts", false}, {"dtr", false}};
    QJsonObject fast = line;
    fast.insert(QLatin1String("baud"), 115200);
    QJsonObject now = line;
    now.insert(QLatin1String("baud"), 9600);
    now.insert(QLatin1String("xon"), false);
    QCOMPARE(app.ask("{\"cmd\":\"status\",\"robot\":\"red\"}").value(QLatin1String("line")).toObject(), line);
    QCOMPARE(app.ask("{\"cmd\":\"status\",\"robot\":\"fast\"}").value(QLatin1String("line")).toObject(), fast);
    // A robot of today's file takes the first one's stored line.
    QCOMPARE(app.ask("{\"cmd\":\"status\",\"robot\":\"old\"}").value(QLatin1String("line")).toObject(), now);
    const QJsonArray robots = app.ask("{\"cmd\":\"robots\"}").value(QLatin1String("robots")).toArray();
    QCOMPARE(robots[2].toObject().value(QLatin1String("line")).toObject(), line);
    // Each robot's line settings follow its line, where a reader of four fields skips them.
    QVERIFY2(fileBytes(path).contains("red\t#3cb44b\txero\t\n\tline\tbaud=19200\tbits=8\tparity=even\tstop=1\txon=on"
                                      "\tcts=off\tdtr=off\n"),
             fileBytes(path).constData());

    // Save Setting keeps each robot where it belongs: a further one in the robots file,
    // the first in the settings file; neither touches the other's.
    RobotStation *red = app.fleet.robot(QStringLiteral("red"));
    LineSettings saved = red->lineSettings();
    saved.baudRow = 13; // 921600
    saved.dtr = true;
    red->setLineSettings(saved);
    const QByteArray settingsBefore = fileBytes(Module1::gPref->mFile);
    QCOMPARE(app.fleet.store()->save(*red).english(), QString());
    QCOMPARE(fileBytes(Module1::gPref->mFile), settingsBefore);
    RobotStation *first = app.fleet.robot();
    LineSettings firstLine = first->lineSettings();
    firstLine.baudRow = 8; // 57600
    first->setLineSettings(firstLine);
    first->setModel(RobotModel::Zak);
    const QByteArray robotsBefore = fileBytes(path);
    QCOMPARE(app.fleet.store()->save(*first).english(), QString());
    QCOMPARE(fileBytes(path), robotsBefore);
    QCOMPARE(Module1::gPref->mBaud, 8);
    QCOMPARE(Module1::gPref->mConnectType, 1);
    sandbox.loadSettings();
    QCOMPARE(Module1::gPref->mBaud, 8);
    Asked next(path);
    QCOMPARE(next.fleet.robot(QStringLiteral("red"))->lineSettings(), saved);
    QCOMPARE(next.fleet.robot()->lineSettings(), firstLine);
    QCOMPARE(next.fleet.robot()->model(), RobotModel::Zak);
}

// With no window at all, each robot has its stored settings once the robots are loaded:
// the first the settings file's port, model and line, one of today's robots file the
// first's stored line, one with its own line that, one added now the first's stored
// line. A client's connect at once puts each on its wire.
void RobotFleetTest::storedSettingsReachEveryRobot()
{
    std::array<Pty, 4> ptys;
    QTemporaryDir dir;
    CoreSandbox sandbox({ptys[0].slavePath(), ptys[1].slavePath(), ptys[2].slavePath(), ptys[3].slavePath()});
    sandbox.loadSettings();
    Module1::gPref->mBaud = 10; // 115200
    Module1::gPref->mStopBits = 2;
    Module1::gPref->mConnectType = 1;
    Module1::gPref->mPortName = ptys[2].slavePath(); // not the list's first row
    QVERIFY(Module1::gPref->WriteData());
    sandbox.loadSettings();
    const QString path = dir.filePath(QStringLiteral("Quorvel_DovoDed.Robots"));
    QVERIFY(writeBytes(path, "old\t#e6194b\txero\t" + ptys[0].slavePath().toUtf8()
                                 + "\nown\t#3cb44b\tzak\t" + ptys[1].slavePath().toUtf8()
                                 + "\n\tline\tbaud=19200\tbits=7\tparity=even\tstop=1\txon=off\tcts=on\tdtr=off\n"));
    Asked app(path);
    const QByteArray added = "{\"cmd\":\"add-robot\",\"name\":\"new\",\"port\":\"" + ptys[3].slavePath().toUtf8() + "\"}";
    QCOMPARE(app.ask(added).value(QLatin1String("ok")).toBool(), true);

    struct Expected
    {
        QByteArray robot;
        int pty;
        unsigned rate;
        bool twoStopBits;
        bool hardwareFlow;
    };
    for (const Expected &e : {Expected{"1", 2, 115200, true, false}, Expected{"old", 0, 115200, true, false},
                              Expected{"own", 1, 19200, false, true}, Expected{"new", 3, 115200, true, false}}) {
        const QJsonObject reply = app.ask("{\"cmd\":\"connect\",\"robot\":\"" + e.robot + "\"}");
        QVERIFY2(reply.value(QLatin1String("connected")).toBool(), QJsonDocument(reply).toJson().constData());
        LineState line;
        QVERIFY(readLineState(ptys[e.pty].slaveFd(), line));
        QCOMPARE(line.rate, e.rate);
        QCOMPARE(line.twoStopBits, e.twoStopBits);
        QCOMPARE(line.hardwareFlow, e.hardwareFlow);
    }
    QCOMPARE(app.ask("{\"cmd\":\"status\",\"robot\":\"1\"}").value(QLatin1String("model")).toString(),
             QStringLiteral("zak"));
}

// An application without a window system is enough, and its event loop still runs the timers that
// the timed presses depend on.
QTEST_GUILESS_MAIN(RobotFleetTest)
#include "test_robot_fleet.moc"

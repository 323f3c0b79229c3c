// Several robots in one app, with no window: control clients name the robot they
// drive, a port serves one robot, STOP ALL releases every robot and holds until the
// desk resumes, and the robots beyond the first come back from their file. Each robot
// is a pseudo-terminal that gets the exact bytes a robot would.
#include "control/ClientSession.h"
#include "control/LocalControlServer.h"
#include "remote/PhoneConnection.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "robot/RobotsFile.h"
#include "support/CoreSandbox.h"
#include "support/ExpectedFrames.h"
#include "support/Pty.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <memory>

namespace {

// Four robots on pseudo-terminals: "1" (the first, XERO), "red" XERO, "blue" ZAK,
// "green" ZAK, each connected, and a control client of the app's own user.
struct Fleet
{
    Fleet()
        : sandbox({ptys[0].slavePath(), ptys[1].slavePath(), ptys[2].slavePath(), ptys[3].slavePath()})
    {
        fleet.loadRobots(dir.filePath(QStringLiteral("Quorvel_DovoDed.Robots")));
        for (ClientSession *s : {&user, &phone})
            QObject::connect(s, &ClientSession::send, [this](const QByteArray &l) { lines << l.chopped(1); });
    }
    QByteArray ask(ClientSession &session, const QByteArray &request)
    {
        lines.clear();
        session.receive(request + '\n');
        return lines.value(0);
    }
    QByteArray ask(const QByteArray &request) { return ask(user, request); }
    bool setUp()
    {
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
    RobotStation &robot(int i) { return *fleet.robot(QString::fromUtf8(names[i])); }

    std::array<Pty, 4> ptys;
    const std::array<QByteArray, 4> names{"1", "red", "blue", "green"};
    const std::array<QByteArray, 4> models{"xero", "xero", "zak", "zak"};
    QTemporaryDir dir;
    CoreSandbox sandbox;
    RobotFleet fleet;
    ClientSession user{*fleet.dispatcher()};
    ClientSession phone{*fleet.dispatcher(), PhoneConnection::allowedCommands(), nullptr,
                        ControlDispatcher::Owner::Device};
    QList<QByteArray> lines;
};

// The frames each robot got since the last look, as hex.
QStringList everyRobotGot(Fleet &f)
{
    QStringList got;
    for (Pty &pty : f.ptys)
        got << QString::fromLatin1(pty.readUntilQuiet(50).toHex(' '));
    return got;
}

QStringList expectedOnEach(const QStringList &frames)
{
    QStringList out;
    for (const QString &f : frames)
        out << QString::fromLatin1(expectedFrames(f).toHex(' '));
    return out;
}

} // namespace

class RobotFleetTest : public QObject
{
    Q_OBJECT
private slots:
    void clientsNameTheirRobot_data();
    void clientsNameTheirRobot();
    void phoneDrivesOnlyItsRobot_data();
    void phoneDrivesOnlyItsRobot();
    void pinnedToARobotThatGoes();
    void stopAllHoldsUntilTheDeskResumes_data();
    void stopAllHoldsUntilTheDeskResumes();
    void stopAllGoesBeforeAScriptsBurst();
    void statusAndListDescribeARobotAlike_data();
    void statusAndListDescribeARobotAlike();
    void removingARobotReleasesIt();
    void watchersHearTheirRobots();
    void robotsFileRoundTrip();
    void malformedRobotsFile_data();
    void malformedRobotsFile();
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
    QTest::newRow("status of a named robot") << QByteArray("{\"cmd\":\"status\",\"robot\":\"blue\"}")
                                             << QByteArray("\"model\":\"zak\",\"motion\":null,\"name\":\"blue\"")
                                             << QStringList{"", "", "", ""};
}

void RobotFleetTest::clientsNameTheirRobot()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, frames);
    Fleet f;
    QVERIFY2(f.setUp(), f.lines.value(0).constData());
    everyRobotGot(f);
    // Two requests on a line stand for one after the other; the last reply counts.
    request.replace("}{", "}\n{").replace("RED", f.ptys[1].slavePath().toUtf8());
    f.lines.clear();
    f.user.receive(request + '\n');
    QVERIFY2(f.lines.value(f.lines.size() - 1).contains(reply), f.lines.join('\n').constData());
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
    QVERIFY2(f.ask(f.phone, request).contains(reply), f.lines.join('\n').constData());
    QTest::qWait(100);
    QCOMPARE(everyRobotGot(f), expectedOnEach(frames));
}

// A phone paired for "red": the fleet's rename follows it; removed, every request is
// refused, even once another robot takes the name; STOP ALL shows in its status.
void RobotFleetTest::pinnedToARobotThatGoes()
{
    Fleet f;
    QVERIFY2(f.setUp(), f.lines.value(0).constData());
    everyRobotGot(f);
    ClientSession reds(*f.fleet.dispatcher(), PhoneConnection::allowedCommands(), nullptr,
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
    auto *server = new LocalControlServer(*f.fleet.dispatcher(), &f.fleet);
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
    QCOMPARE(f.robot(3).playMotion(QStringLiteral("walk"), {}), QString());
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
    QCOMPARE(f.robot(3).playMotion(QStringLiteral("walk"), {}), QStringLiteral("stopped: resume at the desk"));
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
    for (const char *key : {"name", "colour", "connected", "port", "model", "held", "motion", "stopped"}) {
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
    QCOMPARE(f.ask("{\"cmd\":\"press\",\"button\":\"up\",\"robot\":\"blue\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(f.ask("{\"cmd\":\"remove-robot\",\"robot\":\"blue\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(everyRobotGot(f), expectedOnEach({"", "", "P4z Rz", ""}));
    QVERIFY(!f.fleet.robot(QStringLiteral("blue")));
    // The client's later words find nothing of it.
    QVERIFY(f.ask("{\"cmd\":\"release\"}").contains("\"ok\":true"));
    QVERIFY(f.ask("{\"cmd\":\"status\",\"robot\":\"blue\"}").contains("no robot named"));
}

// A watch without a name hears the first robot, as one robot's scripts expect (a
// phone's, the robot it was paired for); naming others adds theirs. STOP ALL is everyone's.
void RobotFleetTest::watchersHearTheirRobots()
{
    Fleet f;
    QVERIFY2(f.setUp(), f.lines.value(0).constData());
    ClientSession watcher(*f.fleet.dispatcher());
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
        ClientSession session(*fleet.dispatcher());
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
    ClientSession session(*fleet.dispatcher());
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

void RobotFleetTest::malformedRobotsFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("good") << QByteArray("red\t#e6194b\tzak\t/dev/ttyUSB0\nblue\t#3cb44b\txero\t\n")
                          << QStringList{"red", "blue"};
    QTest::newRow("fields missing or extra")
        << QByteArray("red\t#e6194b\tzak\nblue\t#3cb44b\txero\t\t\ngreen\t#4363d8\txero\t\n") << QStringList{"green"};
    QTest::newRow("a duplicate, the first's name")
        << QByteArray("red\t#e6194b\tzak\t\nred\t#3cb44b\txero\t\n1\t#3cb44b\txero\t\n") << QStringList{"red"};
    QTest::newRow("bad model, colour, name") << QByteArray(
        "a\t#e6194b\tpony\t\nb\tred\txero\t\n\x01x\t#e6194b\txero\t\n \t#e6194b\txero\t\nok\t#e6194b\txero\t\n")
                                             << QStringList{"ok"};
    QTest::newRow("a name too long") << QByteArray(QByteArray(RobotsFile::MaxNameLength + 1, 'n')
                                                   + "\t#e6194b\txero\t\n")
                                     << QStringList{};
    QTest::newRow("binary junk") << QByteArray("\xff\xfe\x00\t\t\t\n\x00\x00", 9) << QStringList{};
    QTest::newRow("no end of line") << QByteArray("red\t#e6194b\tzak\t") << QStringList{"red"};
}

// Nothing in the file can crash the start, and only well-formed robots come back.
void RobotFleetTest::malformedRobotsFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quorvel_DovoDed.Robots"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    QStringList got;
    for (const RobotsFile::Entry &e : RobotsFile::read(path, {QStringLiteral("1")}))
        got << e.name;
    QCOMPARE(got, names);
}

QTEST_GUILESS_MAIN(RobotFleetTest)
#include "test_robot_fleet.moc"

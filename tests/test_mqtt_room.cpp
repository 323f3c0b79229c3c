// Quorvels of a room on one real Mosquitto broker (127.0.0.1, a port of its own):
// each desk is a fleet with no window whose robots are pseudo-terminals that get the
// exact bytes a robot would. States are retained and right, the broker drives only
// where allowed and only through leases, a lost broker releases every hold it gave,
// the room-wide stop reaches every desk, and TLS and passwords keep others out.
#include "broker/MqttRoom.h"
#include "broker/MqttTraffic.h"
#include "broker/MqttTopics.h"
#include "broker/RoomWatch.h"
#include "control/ClientSession.h"
#include "control/ControlCore.h"
#include "pad/FrameEncoder.h"
#include "robot/MatchClock.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "serial/SerialLink.h"
#include "support/CoreSandbox.h"
#include "support/ExpectedFrames.h"
#include "support/Mosquitto.h"
#include "support/MqttTestClient.h"
#include "support/Pty.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int FrameBytes = int(FrameEncoder::frame(RobotModel::Xero, 0).size());
const int ThreeFrames = 3 * FrameBytes;

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

QString expected(const QString &frames)
{
    return hex(expectedFrames(frames));
}

// One Quorvel: its robots on pseudo-terminals, on the broker under its own prefix.
struct Desk
{
    Desk(const QString &prefix, const std::vector<Pty *> &robotPtys)
        : ptys(robotPtys)
    {
        settings.prefix = prefix;
        for (std::size_t i = 1; i < ptys.size(); ++i)
            fleet.addRobot(QStringLiteral("r%1").arg(i), QString(), RobotModel::Xero);
    }
    bool connectRobots()
    {
        for (std::size_t i = 0; i < ptys.size(); ++i)
            fleet.robots()[int(i)]->toggleConnection(ptys[i]->slavePath());
        for (RobotStation *r : fleet.robots()) {
            if (!QTest::qWaitFor([r] { return r->isConnected(); }, 3000))
                return false;
        }
        return true;
    }
    void join(const QString &url, bool drive)
    {
        settings.on = true;
        settings.address = url;
        settings.drive = drive;
        room.apply(settings);
    }
    bool waitConnected(int ms = 5000)
    {
        return QTest::qWaitFor([this] { return room.stateName() == QLatin1String("connected"); }, ms);
    }
    QString topic(const QString &robot, const char *what) const
    {
        return settings.prefix + QLatin1Char('/') + MqttTopics::level(robot) + QLatin1Char('/') + QLatin1String(what);
    }

    std::vector<Pty *> ptys;
    RobotFleet fleet;
    MqttRoom room{fleet};
    MqttSettings settings;
};

// A room: the broker, N desks of `robots` robots each, a watcher of every topic and
// a sender (the teacher, a script).
struct Room
{
    explicit Room(int desks, int robots = 1)
        : ptyStore(std::size_t(desks * robots))
        , sandbox(paths())
    {
        for (int d = 0; d < desks; ++d) {
            std::vector<Pty *> mine;
            for (int r = 0; r < robots; ++r)
                mine.push_back(&ptyStore[std::size_t(d * robots + r)]);
            this->desks.push_back(std::make_unique<Desk>(QStringLiteral("quorvel/d%1").arg(d + 1), mine));
        }
    }
    QStringList paths() const
    {
        QStringList out;
        for (const Pty &p : ptyStore)
            out << p.slavePath();
        return out;
    }
    bool start(bool drive = true, const Mosquitto::Options &options = {})
    {
        if (!broker.start(options))
            return false;
        for (auto &d : desks) {
            if (!d->connectRobots())
                return false;
            d->join(broker.url(), drive);
        }
        for (auto &d : desks) {
            if (!d->waitConnected())
                return false;
        }
        if (options.certFile.isEmpty()) {
            watcher.start(broker.url(), desks[0]->settings.user, desks[0]->settings.password);
            sender.start(broker.url(), desks[0]->settings.user, desks[0]->settings.password);
            return QTest::qWaitFor([this] { return watcher.ready() && sender.ready(); }, 5000);
        }
        return true;
    }
    void send(const QString &topic, const QByteArray &payload, bool retain = false)
    {
        sender.client.publish(topic, payload, 0, retain);
    }
    // A failure's message would cut the broker's log short: it goes to stderr whole.
    ~Room()
    {
        if (QTest::currentTestFailed())
            std::fprintf(stderr, "--- mosquitto's log:\n%s\n---\n", qPrintable(broker.logTail(80)));
    }
    QString why() const { return QStringLiteral("(mosquitto's log below)"); }

    Mosquitto broker;
    std::vector<Pty> ptyStore;
    CoreSandbox sandbox;
    std::vector<std::unique_ptr<Desk>> desks;
    MqttTestClient watcher{{QStringLiteral("quorvel/#"), QStringLiteral("test/#")}};
    MqttTestClient sender;
};

QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

bool runs(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(3000))
        return false;
    // The app's loop turns while the tool waits for its answer.
    (void)QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 10000);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A certificate authority and a broker's certificate for 127.0.0.1, made by openssl.
bool makeCertificates(const QString &dir, const QString &name,
                      const QByteArray &names = "IP:127.0.0.1,DNS:localhost", const QString &days = "2")
{
    const QString ca = dir + QLatin1Char('/') + name;
    const QString ext = dir + QStringLiteral("/san.ext");
    QFile f(ext);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("subjectAltName=" + names + "\n");
    f.close();
    return runs(QStringLiteral("openssl"),
                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Quorvel test CA " + name,
                 "-keyout", ca + "-ca.key", "-out", ca + "-ca.pem"})
        && runs(QStringLiteral("openssl"),
                {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", ca + "-server.key",
                 "-out", ca + "-server.csr"})
        && runs(QStringLiteral("openssl"),
                {"x509", "-req", "-in", ca + "-server.csr", "-CA", ca + "-ca.pem", "-CAkey", ca + "-ca.key",
                 "-CAcreateserial", "-days", days, "-extfile", ext, "-out", ca + "-server.pem"});
}

} // namespace

class MqttRoomTest : public QObject
{
    Q_OBJECT
private slots:
    void topicLevels_data();
    void topicLevels();
    void addresses_data();
    void addresses();
    void settingsFile();
    void prefixes_data();
    void prefixes();
    void fallsBackToMqtt311();
    void stateRetainedAndRight();
    void pressByMosquittoPub();
    void leaseLapses();
    void refusedMessagesKeepNoLease_data();
    void refusedMessagesKeepNoLease();
    void brokerKilledMidHold();
    void brokerStalledMidHold();
    void motionEndsWithTheBroker_data();
    void motionEndsWithTheBroker();
    void roomWideStopReachesEveryDesk();
    void badPayloads_data();
    void badPayloads();
    void retainedCommandIsNotTaken();
    void retainedCommandWhileSubscribed();
    void clearingTheStopIsNoStop();
    void deskReleaseEndsTheBrokersPress();
    void floodIsBounded();
    void trafficWhenAskedAndBounded();
    void drivingNotAllowed();
    void silentNameServer();
    void refusedByTheAcl_data();
    void refusedByTheAcl();
    void twoDesksOnOnePrefix();
    void desksFollowOneMatchClock();
    void joiningMidMatchStandsStill();
    void brokerLostMidMatch();
    void renewedMatchMovesNoFollower();
    void lateMatchMessageStartsNothing_data();
    void lateMatchMessageStartsNothing();
    void roomStopIsAnswered();
    void tls();
    void tlsWords_data();
    void tlsWords();
    void wrongPassword();
};

void MqttRoomTest::topicLevels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("level");
    QTest::newRow("plain") << "red"
                           << "red";
    QTest::newRow("slash") << "a/b"
                           << "a%2Fb";
    QTest::newRow("wildcards") << "+#"
                               << "%2B%23";
    QTest::newRow("percent first, so nothing is read twice") << "%2F"
                                                             << "%252F";
    QTest::newRow("other text as is") << QString::fromUtf8("ロボ 1") << QString::fromUtf8("ロボ 1");
}

void MqttRoomTest::topicLevels()
{
    QFETCH(QString, name);
    QFETCH(QString, level);
    QCOMPARE(MqttTopics::level(name), level);
    QCOMPARE(
        MqttTopics::commandLevel(MqttTopics::command(QStringLiteral("quorvel/d1"), name), QStringLiteral("quorvel/d1")),
        level);
}

void MqttRoomTest::addresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("user");
    QTest::newRow("plain") << "mqtt://broker.lan" << true << "mqtt://broker.lan:1883"
                           << "";
    QTest::newRow("tls, its port") << "mqtts://broker.lan" << true << "mqtts://broker.lan:8883"
                                   << "";
    QTest::newRow("user and password, never shown")
        << "mqtt://ann:s3cret@127.0.0.1:1884" << true << "mqtt://127.0.0.1:1884"
        << "ann";
    QTest::newRow("IPv6") << "mqtt://[::1]:1999" << true << "mqtt://[::1]:1999"
                          << "";
    QTest::newRow("another scheme") << "http://broker.lan" << false << ""
                                    << "";
    QTest::newRow("no host") << "mqtt://:1883" << false << ""
                             << "";
    QTest::newRow("a path") << "mqtt://broker.lan/x" << false << ""
                            << "";
    QTest::newRow("bare host") << "broker.lan" << false << ""
                               << "";
}

void MqttRoomTest::addresses()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QString error;
    const std::optional<MqttAddress> a = MqttAddress::parse(text, &error);
    QCOMPARE(a.has_value(), ok);
    if (!ok) {
        QVERIFY(error.contains(QLatin1String("mqtt://HOST[:PORT]")));
        QVERIFY(!error.contains(QLatin1String("s3cret")));
        return;
    }
    QFETCH(QString, shown);
    QFETCH(QString, user);
    QCOMPARE(a->shown(), shown);
    QCOMPARE(a->user, user);
}

void MqttRoomTest::settingsFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quorvel_DovoDed.Mqtt"));
    const QString secret = dir.filePath(QStringLiteral("Quorvel_DovoDed.MqttPassword"));
    MqttSettings s;
    s.on = true;
    s.address = QStringLiteral("mqtts://broker.lan:8883");
    s.user = QStringLiteral("desk1");
    s.password = QStringLiteral("pa=ss\nword");
    s.prefix = QStringLiteral("room5/desk1");
    s.drive = true;
    QVERIFY(s.write(path, secret));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(secret) & others, QFileDevice::Permissions());
    QFile main(path);
    QVERIFY(main.open(QIODevice::ReadOnly));
    QVERIFY(!main.readAll().contains("pa=ss"));
    const MqttSettings back = MqttSettings::read(path, secret);
    QCOMPARE(back.on, true);
    QCOMPARE(back.address, s.address);
    QCOMPARE(back.user, s.user);
    QCOMPARE(back.password, s.password);
    QCOMPARE(back.prefix, s.prefix);
    QCOMPARE(back.drive, true);
    // A wrong prefix or address in the file is left out, not used.
    QFile bad(path);
    QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("[General]\non=true\naddress=ftp://x\nprefix=a/+/b\ndrive=yes\n\xff\xfe junk\n");
    bad.close();
    const MqttSettings junk = MqttSettings::read(path, QString());
    QCOMPARE(junk.on, false);
    QCOMPARE(junk.prefix, QString());
    QCOMPARE(junk.drive, false);
}

void MqttRoomTest::prefixes_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("ok");
    QTest::newRow("a desk's own") << "quorvel/desk1" << true;
    QTest::newRow("a name that begins like it") << "quorvel/allen" << true;
    QTest::newRow("the stop's folder") << "quorvel/all" << false;
    QTest::newRow("inside it") << "quorvel/all/desk1" << false;
    QTest::newRow("the stop itself") << "quorvel/all/stop" << false;
    QTest::newRow("around it") << "quorvel" << false;
}

void MqttRoomTest::prefixes()
{
    QFETCH(QString, prefix);
    QFETCH(bool, ok);
    MqttSettings s;
    s.on = true;
    s.address = QStringLiteral("mqtt://127.0.0.1:1883");
    s.prefix = prefix;
    QVERIFY2(s.problem().isEmpty() == ok, qPrintable(s.problem()));
    if (!ok)
        QVERIFY2(s.problem().contains(QLatin1String("room's stop")), qPrintable(s.problem()));
}

void MqttRoomTest::fallsBackToMqtt311()
{
    // A broker of 3.1.1 alone: it answers a CONNECT of 5 with "unacceptable protocol
    // version" (a 3.1.1 CONNACK, code 1) and takes the next, of 3.1.1 (level 4).
    QTcpServer old;
    QVERIFY(old.listen(QHostAddress::LocalHost, 0));
    QList<int> levels;
    connect(&old, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *peer = old.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, peer, [&levels, peer] {
            const QByteArray connect = peer->readAll();
            // Fixed header, remaining length (one byte here), "\0\4MQTT", then the level.
            if (connect.size() < 9 || quint8(connect[0]) != 0x10)
                return;
            const int level = quint8(connect[8]);
            levels << level;
            peer->write(level == 5 ? QByteArray("\x20\x02\x00\x01", 4) : QByteArray("\x20\x02\x00\x00", 4));
            if (level == 5)
                peer->disconnectFromHost();
        });
    });
    MqttClient client;
    client.start(*MqttAddress::parse(QStringLiteral("mqtt://127.0.0.1:%1").arg(old.serverPort())), QString(), 5, {});
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), MqttClient::State::Connected, 5000);
    QCOMPARE(levels, (QList<int>{5, 4}));
    QCOMPARE(client.protocolVersion(), 4);
}

void MqttRoomTest::stateRetainedAndRight()
{
    Room room(3, 2);
    QVERIFY2(room.start(), qPrintable(room.why()));
    Desk &d1 = *room.desks[0];
    // A name with '/', '+' and '#' gets a topic level of its own.
    QCOMPARE(d1.fleet.addRobot(QStringLiteral("a/b+c#"), QString(), RobotModel::Zak), QString());
    MqttTestClient late{{QStringLiteral("quorvel/+/+/state"), QStringLiteral("quorvel/+/status")}};
    late.start(room.broker.url());
    QVERIFY2(QTest::qWaitFor([&] { return late.heard.size() >= 10; }, 5000), qPrintable(room.why()));
    for (int d = 1; d <= 3; ++d) {
        const QString prefix = QStringLiteral("quorvel/d%1").arg(d);
        QCOMPARE(late.last(prefix + QStringLiteral("/status")), QByteArray("online"));
        for (const QString &robot : {QStringLiteral("1"), QStringLiteral("r1")}) {
            const QList<MqttTestClient::Heard> got = late.on(prefix + QLatin1Char('/') + robot + "/state");
            QVERIFY2(!got.isEmpty(), qPrintable(prefix + robot));
            QVERIFY(got.last().retained);
            const QJsonObject state = json(got.last().payload);
            QCOMPARE(state.value(QLatin1String("connected")).toBool(), true);
            QCOMPARE(state.value(QLatin1String("model")).toString(), QStringLiteral("xero"));
            QVERIFY(state.value(QLatin1String("held")).isNull());
            QVERIFY(state.value(QLatin1String("motion")).isNull());
            QCOMPARE(state.value(QLatin1String("stopped")).toBool(), false);
            QVERIFY(state.value(QLatin1String("port")).toString().startsWith(QLatin1String("/dev/pts/")));
        }
    }
    const QJsonObject odd = json(late.last(QStringLiteral("quorvel/d1/a%2Fb%2Bc%23/state")));
    QCOMPARE(odd.value(QLatin1String("model")).toString(), QStringLiteral("zak"));
    QCOMPARE(odd.value(QLatin1String("connected")).toBool(), false);

    // A press shows as held, its release as null, each once.
    late.heard.clear();
    room.send(d1.topic(QStringLiteral("r1"), "cmd"), R"({"cmd":"press","button":"up","ms":200})");
    QCOMPARE(hex(d1.ptys[1]->read(2 * ThreeFrames, 3000)), expected(QStringLiteral("P4x Rx")));
    QVERIFY(QTest::qWaitFor([&] { return late.on(d1.topic(QStringLiteral("r1"), "state")).size() >= 2; }, 2000));
    const QList<MqttTestClient::Heard> changes = late.on(d1.topic(QStringLiteral("r1"), "state"));
    QCOMPARE(json(changes[0].payload).value(QLatin1String("held")).toString(), QStringLiteral("up"));
    QVERIFY(json(changes[1].payload).value(QLatin1String("held")).isNull());
    QCOMPARE(hex(d1.ptys[0]->readUntilQuiet(100)), QString());
}

void MqttRoomTest::pressByMosquittoPub()
{
    Room room(2);
    QVERIFY2(room.start(), qPrintable(room.why()));
    const QString port = QString::number(room.broker.port());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(runs(QStringLiteral("mosquitto_pub"),
                 {"-h", "127.0.0.1", "-p", port, "-t", "quorvel/d2/1/cmd", "-m",
                  R"({"cmd":"press","button":"circle","ms":400})"}));
    QCOMPARE(hex(room.desks[1]->ptys[0]->read(ThreeFrames, 3000)), expected(QStringLiteral("P1x")));
    // Not one byte of the release before its time.
    QCOMPARE(hex(room.desks[1]->ptys[0]->read(1, 250)), QString());
    QCOMPARE(hex(room.desks[1]->ptys[0]->read(ThreeFrames, 2000)), expected(QStringLiteral("Rx")));
    QVERIFY(clock.elapsed() >= 400);
    QCOMPARE(hex(room.desks[0]->ptys[0]->readUntilQuiet(100)), QString());

    // A request with an MQTT 5 response topic gets its reply there, correlation data echoed.
    QByteArray out;
    QVERIFY2(runs(QStringLiteral("mosquitto_rr"),
                  {"-h", "127.0.0.1", "-p", port, "-V", "5", "-t", "quorvel/d2/1/cmd", "-e", "test/answer", "-m",
                   R"({"cmd":"ping","id":7})", "-W", "5"},
                  &out),
             out.constData());
    QCOMPARE(out.trimmed(), QByteArray(R"({"id":7,"ok":true})"));
    // A response topic that cannot be published to: the robot's reply topic, and the
    // desk stays on the broker.
    room.watcher.heard.clear();
    QVERIFY(runs(QStringLiteral("mosquitto_pub"),
                 {"-h", "127.0.0.1", "-p", port, "-V", "5", "-t", "quorvel/d2/1/cmd", "-D", "publish", "response-topic",
                  "x/#", "-m", R"({"cmd":"ping","id":9})"}));
    QVERIFY(QTest::qWaitFor([&] { return !room.watcher.last(QStringLiteral("quorvel/d2/1/reply")).isEmpty(); }, 2000));
    QCOMPARE(room.watcher.last(QStringLiteral("quorvel/d2/1/reply")), QByteArray(R"({"id":9,"ok":true})"));
    QCOMPARE(room.desks[1]->room.stateName(), QStringLiteral("connected"));
    room.watcher.heard.clear();
    room.sender.client.publish(QStringLiteral("quorvel/d2/1/cmd"), R"({"cmd":"ping","id":8})", 0, false);
    QVERIFY(QTest::qWaitFor([&] { return !room.watcher.last(QStringLiteral("quorvel/d2/1/reply")).isEmpty(); }, 2000));
    QCOMPARE(room.watcher.last(QStringLiteral("quorvel/d2/1/reply")), QByteArray(R"({"id":8,"ok":true})"));
}

void MqttRoomTest::leaseLapses()
{
    Room room(1);
    QVERIFY2(room.start(), qPrintable(room.why()));
    Desk &d = *room.desks[0];
    Pty &robot = *d.ptys[0];
    // Pings keep it for a second; then it ends about half a second after the last.
    room.send(d.topic(QStringLiteral("1"), "cmd"), R"({"cmd":"press","button":"up"})");
    QCOMPARE(hex(robot.read(ThreeFrames, 3000)), expected(QStringLiteral("P4x")));
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(hex(robot.read(1, 100)), QString());
        room.send(d.topic(QStringLiteral("1"), "cmd"), R"({"cmd":"ping"})");
    }
    QElapsedTimer quiet;
    quiet.start();
    QCOMPARE(hex(robot.read(1, 350)), QString());
    QCOMPARE(hex(robot.read(ThreeFrames, 1500)), expected(QStringLiteral("Rx")));
    QVERIFY2(quiet.elapsed() >= 400 && quiet.elapsed() <= 900, qPrintable(QString::number(quiet.elapsed())));
}

void MqttRoomTest::refusedMessagesKeepNoLease_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("status") << QByteArray(R"({"cmd":"status"})");
    QTest::newRow("not JSON") << QByteArray("press up");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a press naming no robot there") << QByteArray(R"({"cmd":"press","button":"up","robot":"ghost"})");
}

void MqttRoomTest::refusedMessagesKeepNoLease()
{
    QFETCH(QByteArray, payload);
    Room room(1);
    QVERIFY2(room.start(), qPrintable(room.why()));
    Desk &d = *room.desks[0];
    Pty &robot = *d.ptys[0];
    // One driver presses and goes silent; another sends what is refused, every 300 ms.
    room.send(d.topic(QStringLiteral("1"), "cmd"), R"({"cmd":"press","button":"up"})");
    QCOMPARE(hex(robot.read(ThreeFrames, 3000)), expected(QStringLiteral("P4x")));
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(300);
        room.send(d.topic(QStringLiteral("1"), "cmd"), payload);
    }
    // The lease lapsed long ago: its release is there already.
    QCOMPARE(hex(robot.read(ThreeFrames, 100)), expected(QStringLiteral("Rx")));
    QCOMPARE(hex(robot.readUntilQuiet(300)), QString());
}

void MqttRoomTest::brokerKilledMidHold()
{
    Room room(2);
    QVERIFY2(room.start(), qPrintable(room.why()));
    Desk &d = *room.desks[0];
    Pty &robot = *d.ptys[0];
    // A timed press of 10 s: only the broker's loss can end it early.
    room.send(d.topic(QStringLiteral("1"), "cmd"), R"({"cmd":"press","button":6,"ms":10000})");
    QCOMPARE(hex(robot.read(ThreeFrames, 3000)), expected(QStringLiteral("P6x")));
    room.send(room.desks[1]->topic(QStringLiteral("1"), "cmd"), R"({"cmd":"press","button":5,"ms":10000})");
    QCOMPARE(hex(room.desks[1]->ptys[0]->read(ThreeFrames, 3000)), expected(QStringLiteral("P5x")));
    QCOMPARE(hex(robot.read(1, 300)), QString());
    QElapsedTimer sinceKill;
    room.broker.kill();
    sinceKill.start();
    QCOMPARE(hex(robot.read(ThreeFrames, 2000)), expected(QStringLiteral("Rx")));
    QVERIFY2(sinceKill.elapsed() < 1000, qPrintable(QString::number(sinceKill.elapsed())));
    QCOMPARE(hex(room.desks[1]->ptys[0]->read(ThreeFrames, 2000)), expected(QStringLiteral("Rx")));
    QVERIFY(sinceKill.elapsed() < 1000);
    QVERIFY(d.room.stateName() != QLatin1String("connected"));

    // Back: connected again, the state published anew, nothing sent to any robot.
    room.watcher.heard.clear();
    QVERIFY(room.broker.start());
    QVERIFY2(d.waitConnected(15000), qPrintable(d.room.words() + room.why()));
    QVERIFY2(
        QTest::qWaitFor([&] { return !room.watcher.last(d.topic(QStringLiteral("1"), "state")).isEmpty(); }, 15000),
        qPrintable(room.why()));
    QVERIFY(json(room.watcher.last(d.topic(QStringLiteral("1"), "state"))).value(QLatin1String("held")).isNull());
    QCOMPARE(hex(robot.readUntilQuiet(300)), QString());
    QCOMPARE(hex(room.desks[1]->ptys[0]->readUntilQuiet(100)), QString());
}

void MqttRoomTest::brokerStalledMidHold()
{
    Room room(1);
    QVERIFY2(room.start(), qPrintable(room.why()));
    Desk &d = *room.desks[0];
    Pty &robot = *d.ptys[0];
    room.send(d.topic(QStringLiteral("1"), "cmd"), R"({"cmd":"press","button":"up"})");
    QCOMPARE(hex(robot.read(ThreeFrames, 3000)), expected(QStringLiteral("P4x")));
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(hex(robot.read(1, 100)), QString());
        room.send(d.topic(QStringLiteral("1"), "cmd"), R"({"cmd":"ping"})");
    }
    // Its connection stays open, silent: the lease ends the hold, as for a quiet client.
    QTest::qWait(50);
    QElapsedTimer sinceStall;
    room.broker.stall(true);
    sinceStall.start();
    QCOMPARE(hex(robot.read(1, 300)), QString());
    QCOMPARE(hex(robot.read(ThreeFrames, 1500)), expected(QStringLiteral("Rx")));
    QVERIFY2(sinceStall.elapsed() < 1000, qPrintable(QString::number(sinceStall.elapsed())));
    room.broker.stall(false);
    // Back: whatever the broker held back is one ping and no press.
    QCOMPARE(hex(robot.readUntilQuiet(500)), QString());
}

void MqttRoomTest::motionEndsWithTheBroker_data()
{
    QTest::addColumn<bool>("kill");
    QTest::addColumn<QByteArray>("play");
    QTest::newRow("killed, loop forever") << true << QByteArray(R"({"cmd":"play","name":"walk","loop":"forever"})");
    QTest::newRow("killed, on its robots") << true << QByteArray(R"({"cmd":"play","name":"walk","robots":["1"]})");
    QTest::newRow("stalled, loop forever") << false << QByteArray(R"({"cmd":"play","name":"walk","loop":"forever"})");
}

void MqttRoomTest::motionEndsWithTheBroker()
{
    QFETCH(bool, kill);
    QFETCH(QByteArray, play);
    Room room(1);
    QVERIFY(room.sandbox.writeMotion(QStringLiteral("walk"), "# quorvel motion 1\n0 up\n600000 release\n"));
    QVERIFY2(room.start(), qPrintable(room.why()));
    Desk &d = *room.desks[0];
    Pty &robot = *d.ptys[0];
    room.send(d.topic(QStringLiteral("1"), "cmd"), play);
    QVERIFY2(robot.read(ThreeFrames, 3000).size() == ThreeFrames, qPrintable(room.why()));
    QCOMPARE(hex(robot.read(1, 300)), QString());
    QVERIFY(!d.fleet.robot()->player()->name().isEmpty());
    if (kill)
        room.broker.kill();
    else
        room.broker.stall(true);
    // A stalled broker is seen lost by the keepalive (5 s, twice at most).
    QCOMPARE(hex(robot.read(ThreeFrames, 15000)), expected(QStringLiteral("Rx")));
    QVERIFY(d.fleet.robot()->player()->name().isEmpty());
    QVERIFY(d.room.stateName() != QLatin1String("connected"));
    if (!kill)
        room.broker.stall(false);
}

void MqttRoomTest::roomWideStopReachesEveryDesk()
{
    Room room(3);
    QVERIFY2(room.start(), qPrintable(room.why()));
    // Desk 3 does not let the broker drive: its own user holds its robot.
    room.desks[2]->settings.drive = false;
    room.desks[2]->room.apply(room.desks[2]->settings);
    QVERIFY(room.desks[2]->waitConnected());
    ClientSession local(*ControlCore::of(room.desks[2]->fleet)->dispatcher());
    local.receive(R"({"cmd":"press","button":7,"ms":20000})"
                  "\n");
    for (int d = 0; d < 2; ++d)
        room.send(room.desks[std::size_t(d)]->topic(QStringLiteral("1"), "cmd"),
                  R"({"cmd":"press","button":7,"ms":20000})");
    for (auto &d : room.desks)
        QCOMPARE(hex(d->ptys[0]->read(ThreeFrames, 3000)), expected(QStringLiteral("P7x")));
    for (auto &d : room.desks)
        QCOMPARE(hex(d->ptys[0]->read(1, 100)), QString());
    room.send(QStringLiteral("quorvel/all/stop"), QByteArray("teacher"));
    for (auto &d : room.desks) {
        QCOMPARE(hex(d->ptys[0]->read(ThreeFrames, 2000)), expected(QStringLiteral("Rx")));
        QVERIFY(d->fleet.isStopped());
    }
    // Every desk says so, the one that does not let the broker drive too.
    QVERIFY2(
        QTest::qWaitFor(
            [&] {
                return json(room.watcher.last(QStringLiteral("quorvel/d3/1/state"))).value(QLatin1String("stopped"))
                    == true;
            },
            2000),
        qPrintable(room.watcher.last(QStringLiteral("quorvel/d3/1/state")) + room.why()));
    // Latched: a press from the broker is refused until the desk resumes.
    room.watcher.heard.clear();
    room.send(room.desks[0]->topic(QStringLiteral("1"), "cmd"), R"({"cmd":"press","button":"up","id":1})");
    QVERIFY(QTest::qWaitFor([&] { return !room.watcher.last(QStringLiteral("quorvel/d1/1/reply")).isEmpty(); }, 2000));
    QVERIFY(room.watcher.last(QStringLiteral("quorvel/d1/1/reply")).contains("stopped"));
    room.send(room.desks[0]->topic(QStringLiteral("1"), "cmd"), R"({"cmd":"resume","id":2})");
    QVERIFY(QTest::qWaitFor(
        [&] { return room.watcher.last(QStringLiteral("quorvel/d1/1/reply")).contains("not taken"); }, 2000));
    QVERIFY(room.desks[0]->fleet.isStopped());
    for (auto &d : room.desks)
        QCOMPARE(hex(d->ptys[0]->readUntilQuiet(100)), QString());
}

void MqttRoomTest::badPayloads_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("retain");
    QTest::addColumn<QString>("words");
    QTest::newRow("not JSON") << QByteArray("press up") << false << "not a JSON object";
    QTest::newRow("another robot") << QByteArray(R"({"cmd":"press","button":"up","robot":"r9"})") << false
                                   << "drives the robot \"1\" only";
    QTest::newRow("resume is the desk's") << QByteArray(R"({"cmd":"resume"})") << false << "not taken";
    QTest::newRow("connect is the desk's") << QByteArray(R"({"cmd":"connect"})") << false << "not taken";
    QTest::newRow("oversized") << QByteArray(R"({"cmd":"press","button":"up","x":")") + QByteArray(5000, 'a') + "\"}"
                               << false << "longer than 4096";
    QTest::newRow("unknown button") << QByteArray(R"({"cmd":"press","button":"jump"})") << false << "unknown button";
}

void MqttRoomTest::badPayloads()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, retain);
    QFETCH(QString, words);
    Room room(1);
    QVERIFY2(room.start(), qPrintable(room.why()));
    Desk &d = *room.desks[0];
    Pty &robot = *d.ptys[0];
    const QString cmd = d.topic(QStringLiteral("1"), "cmd");
    room.send(cmd, R"({"cmd":"press","button":"triangle","ms":3000})");
    QCOMPARE(hex(robot.read(ThreeFrames, 3000)), expected(QStringLiteral("P0x")));
    QVERIFY(QTest::qWaitFor([&] { return !room.watcher.last(d.topic(QStringLiteral("1"), "reply")).isEmpty(); }, 2000));
    room.watcher.heard.clear();
    room.send(cmd, payload, retain);
    QVERIFY2(QTest::qWaitFor([&] { return !room.watcher.last(d.topic(QStringLiteral("1"), "reply")).isEmpty(); }, 2000),
             qPrintable(room.why()));
    const QJsonObject reply = json(room.watcher.last(d.topic(QStringLiteral("1"), "reply")));
    QCOMPARE(reply.value(QLatin1String("ok")).toBool(), false);
    QVERIFY2(reply.value(QLatin1String("error")).toString().contains(words),
             qPrintable(reply.value(QLatin1String("error")).toString()));
    // Nothing sent, nothing lost: the press holds on until its own release.
    QCOMPARE(hex(robot.read(1, 200)), QString());
    QCOMPARE(d.fleet.robot()->hold().heldButton(), 0);
    room.send(cmd, R"({"cmd":"release"})");
    QCOMPARE(hex(robot.read(ThreeFrames, 2000)), expected(QStringLiteral("Rx")));
    if (retain)
        room.send(cmd, QByteArray(), true);
}

void MqttRoomTest::retainedCommandIsNotTaken()
{
    Room room(1);
    QVERIFY2(room.start(false), qPrintable(room.why()));
    Desk &d = *room.desks[0];
    const QString cmd = d.topic(QStringLiteral("1"), "cmd");
    room.send(cmd, R"({"cmd":"press","button":"up"})", true);
    QCOMPARE(hex(d.ptys[0]->read(1, 300)), QString());
    // Driving allowed later: the broker hands over the kept press, which is refused.
    d.settings.drive = true;
    d.room.apply(d.settings);
    QVERIFY(d.waitConnected());
    QVERIFY2(QTest::qWaitFor([&] { return !room.watcher.last(d.topic(QStringLiteral("1"), "reply")).isEmpty(); }, 3000),
             qPrintable(room.why()));
    QVERIFY(room.watcher.last(d.topic(QStringLiteral("1"), "reply")).contains("retained"));
    QCOMPARE(hex(d.ptys[0]->read(1, 300)), QString());
    room.send(cmd, QByteArray(), true);
}

void MqttRoomTest::retainedCommandWhileSubscribed()
{
    Room room(1);
    QVERIFY2(room.start(), qPrintable(room.why()));
    Desk &d = *room.desks[0];
    const QString cmd = d.topic(QStringLiteral("1"), "cmd");
    room.send(cmd, R"({"cmd":"press","button":"up","ms":200})", true);
    QVERIFY2(QTest::qWaitFor([&] { return !room.watcher.last(d.topic(QStringLiteral("1"), "reply")).isEmpty(); }, 3000),
             qPrintable(room.why()));
    QVERIFY(room.watcher.last(d.topic(QStringLiteral("1"), "reply")).contains("retained"));
    QCOMPARE(hex(d.ptys[0]->read(1, 400)), QString());
    room.send(cmd, QByteArray(), true);
}

void MqttRoomTest::clearingTheStopIsNoStop()
{
    Room room(2);
    QVERIFY2(room.start(), qPrintable(room.why()));
    for (auto &d : room.desks)
        room.send(d->topic(QStringLiteral("1"), "cmd"), R"({"cmd":"press","button":7,"ms":20000})");
    for (auto &d : room.desks)
        QCOMPARE(hex(d->ptys[0]->read(ThreeFrames, 3000)), expected(QStringLiteral("P7x")));
    // As the room's page says: mosquitto_pub -r -n -t quorvel/all/stop.
    QVERIFY(runs(QStringLiteral("mosquitto_pub"), {"-h", "127.0.0.1", "-p", QString::number(room.broker.port()),
                                                  "-r", "-n", "-t", "quorvel/all/stop"}));
    // And a desk that joins after it hears the cleared topic too.
    room.desks[1]->room.apply(room.desks[1]->settings);
    QVERIFY(room.desks[1]->waitConnected());
    QCOMPARE(hex(room.desks[0]->ptys[0]->read(1, 500)), QString());
    for (auto &d : room.desks)
        QVERIFY(!d->fleet.isStopped());
}

void MqttRoomTest::deskReleaseEndsTheBrokersPress()
{
    Room room(1);
    QVERIFY2(room.start(), qPrintable(room.why()));
    Desk &d = *room.desks[0];
    room.send(d.topic(QStringLiteral("1"), "cmd"), R"({"cmd":"press","button":"up","ms":20000})");
    QCOMPARE(hex(d.ptys[0]->read(ThreeFrames, 3000)), expected(QStringLiteral("P4x")));
    QCOMPARE(hex(d.ptys[0]->read(1, 200)), QString());
    // quorvel-ctl release: the user's word ends it, whoever pressed.
    ClientSession local(*ControlCore::of(d.fleet)->dispatcher());
    local.receive(R"({"cmd":"release"})"
                  "\n");
    QCOMPARE(hex(d.ptys[0]->read(ThreeFrames, 2000)), expected(QStringLiteral("Rx")));
    QCOMPARE(d.fleet.robot()->hold().heldButton(), -1);
}

void MqttRoomTest::floodIsBounded()
{
    Room room(1);
    QVERIFY2(room.start(), qPrintable(room.why()));
    Desk &d = *room.desks[0];
    // A thousand wrong commands at once: a bounded number of answers, and the robot
    // still answers a good one at once after them.
    for (int i = 0; i < 1000; ++i)
        room.send(d.topic(QStringLiteral("1"), "cmd"), "nonsense");
    room.send(QStringLiteral("quorvel/d1/nobody/cmd"), R"({"cmd":"ping"})");
    QTest::qWait(1000);
    const int answers = int(room.watcher.on(d.topic(QStringLiteral("1"), "reply")).size());
    QVERIFY2(answers <= MqttRoom::MaxCommandsPerSecond + 2 * MqttRoom::MaxRefusalsPerSecond + 5,
             qPrintable(QString::number(answers)));
    QTest::qWait(1100);
    room.send(d.topic(QStringLiteral("1"), "cmd"), R"({"cmd":"press","button":"up","ms":100})");
    QCOMPARE(hex(d.ptys[0]->read(2 * ThreeFrames, 3000)), expected(QStringLiteral("P4x Rx")));
}

// Each robot's traffic goes to PREFIX/ROBOT/traffic only when the desk's settings ask,
// never retained, and a robot that floods its line cannot make the desk flood the broker.
void MqttRoomTest::trafficWhenAskedAndBounded()
{
    Room room(1);
    QVERIFY2(room.start(), qPrintable(room.why()));
    Desk &d = *room.desks[0];
    MqttTraffic traffic(d.fleet, d.room);
    RobotStation &robot = *d.fleet.robot();
    // As the window's drain does.
    QObject::connect(robot.link(), &SerialLink::dataAvailable, [&robot] { robot.link()->readAll(); });
    const QString topic = d.topic(QStringLiteral("1"), "traffic");
    ClientSession local(*ControlCore::of(d.fleet)->dispatcher());
    local.receive(R"({"cmd":"press","button":"up","ms":50})"
                  "\n");
    QCOMPARE(hex(d.ptys[0]->read(2 * ThreeFrames, 2000)), expected(QStringLiteral("P4x Rx")));
    QTest::qWait(300);
    QVERIFY(room.watcher.on(topic).isEmpty()); // not asked for

    d.settings.traffic = true;
    d.room.apply(d.settings);
    QVERIFY(d.waitConnected());
    local.receive(R"({"cmd":"press","button":"up","ms":50})"
                  "\n");
    QCOMPARE(hex(d.ptys[0]->read(2 * ThreeFrames, 2000)), expected(QStringLiteral("P4x Rx")));
    QVERIFY(d.ptys[0]->write("OK\n"));
    QTRY_COMPARE_WITH_TIMEOUT(room.watcher.on(topic).size(), 3, 3000);
    const QList<MqttTestClient::Heard> heard = room.watcher.on(topic);
    QCOMPARE(json(heard[0].payload).value(QLatin1String("button")).toString(), QStringLiteral("up"));
    QCOMPARE(json(heard[0].payload).value(QLatin1String("source")).toString(), QStringLiteral("client"));
    QCOMPARE(json(heard[1].payload).value(QLatin1String("button")).toString(), QStringLiteral("release"));
    QCOMPARE(json(heard[2].payload).value(QLatin1String("text")).toString(), QStringLiteral("OK"));
    for (const MqttTestClient::Heard &h : heard)
        QVERIFY(!h.retained);

    // A flood of lines: a bounded number a second, and the rest said as dropped.
    room.watcher.heard.clear();
    QByteArray flood;
    for (int i = 0; i < 3 * MqttTraffic::MaxPerSecond; ++i)
        flood += "line " + QByteArray::number(i) + '\n';
    QVERIFY(d.ptys[0]->write(flood));
    QTRY_VERIFY_WITH_TIMEOUT(traffic.dropped() > 0, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(room.watcher.last(topic).contains("\"dropped\""), 3000);
    int lines = 0;
    for (const MqttTestClient::Heard &h : room.watcher.on(topic))
        lines += json(h.payload).value(QLatin1String("event")) == QLatin1String("received") ? 1 : 0;
    // At most two seconds' worth, should the lines come either side of a second's turn.
    QVERIFY2(lines <= 2 * MqttTraffic::MaxPerSecond, qPrintable(QString::number(lines)));
    QCOMPARE(lines + traffic.dropped(), qint64(3 * MqttTraffic::MaxPerSecond));
}

void MqttRoomTest::drivingNotAllowed()
{
    Room room(1);
    QVERIFY2(room.start(false), qPrintable(room.why()));
    Desk &d = *room.desks[0];
    room.send(d.topic(QStringLiteral("1"), "cmd"), R"({"cmd":"press","button":"up"})");
    QCOMPARE(hex(d.ptys[0]->read(1, 500)), QString());
    QVERIFY(room.watcher.on(d.topic(QStringLiteral("1"), "reply")).isEmpty());
    // The stop still works: the desk's own press ends.
    ClientSession local(*ControlCore::of(d.fleet)->dispatcher());
    local.receive(R"({"cmd":"press","button":"up","ms":20000})"
                  "\n");
    QCOMPARE(hex(d.ptys[0]->read(ThreeFrames, 2000)), expected(QStringLiteral("P4x")));
    QCOMPARE(hex(d.ptys[0]->read(1, 200)), QString());
    room.send(QStringLiteral("quorvel/all/stop"), QByteArray("stop"));
    QCOMPARE(hex(d.ptys[0]->read(ThreeFrames, 2000)), expected(QStringLiteral("Rx")));
    QVERIFY(d.fleet.isStopped());
}

void MqttRoomTest::silentNameServer()
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_SILENT_NAME_SERVER")) {
        // Again in a network of its own, whose only name server is one that never answers.
        QTemporaryDir dir;
        QFile conf(dir.filePath(QStringLiteral("resolv.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("nameserver 127.0.0.1\noptions timeout:4 attempts:2\n");
        conf.close();
        QProcess inner;
        inner.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_SILENT_NAME_SERVER"), QStringLiteral("1"));
        inner.setProcessEnvironment(env);
        inner.start(QStringLiteral("unshare"),
                    {"-n", "-m", "sh", "-c", "ip link set lo up && mount --bind \"$1\" /etc/resolv.conf && exec \"$2\" silentNameServer",
                     "sh", conf.fileName(), QCoreApplication::applicationFilePath()});
        QVERIFY(inner.waitForStarted(3000));
        if (!inner.waitForFinished(60000)) {
            inner.kill();
            inner.waitForFinished();
        }
        const QByteArray out = inner.readAll();
        if (out.contains("unshare: ") && (out.contains("Operation not permitted") || out.contains("not supported")))
            QSKIP(qPrintable(QStringLiteral("no private network namespace here (%1)").arg(QString::fromLocal8Bit(out.trimmed()))));
        QVERIFY2(inner.exitStatus() == QProcess::NormalExit && inner.exitCode() == 0, out.constData());
        QVERIFY2(out.contains("PASS   : MqttRoomTest::silentNameServer()"), out.constData());
        return;
    }
    QUdpSocket nameServer;
    QVERIFY(nameServer.bind(QHostAddress::LocalHost, 53));
    int questions = 0;
    connect(&nameServer, &QUdpSocket::readyRead, this, [&] {
        while (nameServer.hasPendingDatagrams()) {
            nameServer.receiveDatagram();
            ++questions;
        }
    });
    Pty pty;
    CoreSandbox sandbox({pty.slavePath()});
    Desk d(QStringLiteral("quorvel/d1"), {&pty});
    QVERIFY(d.connectRobots());
    // An open hold whose lease no ping keeps: it ends half a second on, lookup or not.
    ClientSession local(*ControlCore::of(d.fleet)->dispatcher());
    QList<QByteArray> replies;
    connect(&local, &ClientSession::send, this, [&](const QByteArray &line) { replies << line; });
    local.receive(R"({"cmd":"press","button":"up"})"
                  "\n");
    QCOMPARE(hex(pty.read(ThreeFrames, 3000)), expected(QStringLiteral("P4x")));
    d.join(QStringLiteral("mqtt://no-such-host.invalid"), true);
    QCOMPARE(d.room.stateName(), QStringLiteral("connecting"));
    QCOMPARE(hex(pty.read(ThreeFrames, 3000)), expected(QStringLiteral("Rx")));
    replies.clear();
    local.receive(R"({"cmd":"status"})"
                  "\n");
    QVERIFY(QTest::qWaitFor([&] { return !replies.isEmpty(); }, 1000));
    QVERIFY2(replies.last().contains(R"("state":"connecting")"), replies.last().constData());
    // All this while the name server was being asked, and had not answered.
    QVERIFY(questions > 0);
    QCOMPARE(d.room.stateName(), QStringLiteral("connecting"));
}

void MqttRoomTest::refusedByTheAcl_data()
{
    // The desk's role in mosquitto's dynamic security: what it may publish and subscribe to.
    QTest::addColumn<QStringList>("acl");
    QTest::addColumn<QString>("problem");
    QTest::newRow("no line for the stop")
        << QStringList{"publishClientSend", "quorvel/d1/#", "subscribePattern", "quorvel/d1/#"}
        << "refused this desk the room's stop quorvel/all/stop (Not authorized, reason code 0x87)";
    QTest::newRow("a prefix not the user's")
        << QStringList{"publishClientSend", "quorvel/desk/#", "subscribePattern", "quorvel/d1/#", "subscribeLiteral",
                       "quorvel/all/stop"}
        << "refuses this desk's publishes (Not authorized, reason code 0x87 to quorvel/d1/";
}

void MqttRoomTest::refusedByTheAcl()
{
    QFETCH(QStringList, acl);
    QFETCH(QString, problem);
    Room room(1);
    const QString json = room.broker.folder() + QStringLiteral("/dynamic-security.json");
    QVERIFY(runs(QStringLiteral("mosquitto_ctrl"), {"dynsec", "init", json, "admin", "admin pw"}));
    QVERIFY2(room.broker.start({QString(), QString(), QString(),
                                "plugin /usr/lib/x86_64-linux-gnu/mosquitto_dynamic_security.so\n"
                                "plugin_opt_config_file "
                                    + QFile::encodeName(json) + "\n"}),
             qPrintable(room.why()));
    const QStringList ctl{"-h", "127.0.0.1", "-p", QString::number(room.broker.port()), "-u", "admin", "-P",
                          "admin pw", "dynsec"};
    QVERIFY(runs(QStringLiteral("mosquitto_ctrl"), ctl + QStringList{"createClient", "desk", "-p", "pw"}));
    QVERIFY(runs(QStringLiteral("mosquitto_ctrl"), ctl + QStringList{"createRole", "desk"}));
    for (int i = 0; i + 1 < acl.size(); i += 2)
        QVERIFY(runs(QStringLiteral("mosquitto_ctrl"), ctl + QStringList{"addRoleACL", "desk", acl[i], acl[i + 1], "allow"}));
    QVERIFY(runs(QStringLiteral("mosquitto_ctrl"), ctl + QStringList{"addClientRole", "desk", "desk"}));
    Desk &d = *room.desks[0];
    d.settings.user = QStringLiteral("desk");
    d.settings.password = QStringLiteral("pw");
    QVERIFY(d.connectRobots());
    d.join(room.broker.url(), true);
    QVERIFY2(d.waitConnected(), qPrintable(d.room.words() + room.why()));
    // Connected, and yet: said in the status, with the broker's reason.
    QVERIFY2(QTest::qWaitFor([&] { return !d.room.problem().isEmpty(); }, 3000), qPrintable(room.why()));
    QVERIFY2(d.room.problem().contains(problem), qPrintable(d.room.problem()));
    QCOMPARE(d.room.stateName(), QStringLiteral("connected"));
    QCOMPARE(d.room.status().toObject().value(QLatin1String("problem")).toString(), d.room.problem());
}

void MqttRoomTest::twoDesksOnOnePrefix()
{
    Room room(2);
    room.desks[1]->settings.prefix = room.desks[0]->settings.prefix;
    QVERIFY2(room.start(), qPrintable(room.why()));
    for (auto &d : room.desks) {
        QVERIFY2(QTest::qWaitFor([&] { return !d->room.problem().isEmpty(); }, 3000), qPrintable(room.why()));
        QVERIFY2(d->room.problem().contains(QLatin1String("another Quorvel")), qPrintable(d->room.problem()));
    }
    // One press, and neither obeys it: each says why.
    room.send(room.desks[0]->topic(QStringLiteral("1"), "cmd"), R"({"cmd":"press","button":"up","ms":200})");
    QVERIFY(QTest::qWaitFor([&] { return room.watcher.on(QStringLiteral("quorvel/d1/1/reply")).size() >= 2; }, 3000));
    QVERIFY(room.watcher.last(QStringLiteral("quorvel/d1/1/reply")).contains("another Quorvel"));
    for (auto &d : room.desks)
        QCOMPARE(hex(d->ptys[0]->read(1, 300)), QString());
    // A desk of its own prefix drives again.
    Desk &second = *room.desks[1];
    second.settings.prefix = QStringLiteral("quorvel/d2");
    second.room.apply(second.settings);
    QVERIFY(second.waitConnected());
    QTest::qWait(300);
    QCOMPARE(second.room.problem(), QString());
    room.send(second.topic(QStringLiteral("1"), "cmd"), R"({"cmd":"press","button":"up","ms":100})");
    QCOMPARE(hex(second.ptys[0]->read(2 * ThreeFrames, 3000)), expected(QStringLiteral("P4x Rx")));
}

void MqttRoomTest::tls()
{
    Room room(2);
    const QString dir = room.broker.folder();
    QVERIFY(makeCertificates(dir, QStringLiteral("good")));
    QVERIFY(makeCertificates(dir, QStringLiteral("other")));
    room.desks[0]->settings.caFile = dir + QStringLiteral("/good-ca.pem");
    room.desks[1]->settings.caFile = dir + QStringLiteral("/good-ca.pem");
    QVERIFY2(room.start(true, {QString(), dir + "/good-server.pem", dir + "/good-server.key", QByteArray()}),
             qPrintable(room.desks[0]->room.words() + room.why()));
    QCOMPARE(room.broker.url().left(8), QStringLiteral("mqtts://"));
    // A CA that did not sign the broker's certificate: refused, with words, not tried again.
    Desk &d = *room.desks[1];
    d.settings.caFile = dir + QStringLiteral("/other-ca.pem");
    d.room.apply(d.settings);
    QVERIFY(QTest::qWaitFor([&] { return d.room.stateName() == QLatin1String("refused"); }, 5000));
    QVERIFY2(d.room.words().contains(QLatin1String("certificate")), qPrintable(d.room.words()));
    QCOMPARE(room.desks[0]->room.stateName(), QStringLiteral("connected"));
}

void MqttRoomTest::tlsWords_data()
{
    QTest::addColumn<QString>("broker"); // its certificate: "good", "expired", "elsewhere"; empty: plain
    QTest::addColumn<QString>("desk"); // the desk's scheme and CA
    QTest::addColumn<QString>("words");
    QTest::newRow("a CA that did not sign it") << "good"
                                               << "mqtts other"
                                               << "the broker's certificate failed the check: the CA file ";
    QTest::newRow("expired") << "expired"
                             << "mqtts good"
                             << "the broker's certificate failed the check: it has expired";
    QTest::newRow("another name") << "elsewhere"
                                  << "mqtts good"
                                  << "the broker's certificate failed the check: it is not for the name 127.0.0.1";
    QTest::newRow("a plain client on a TLS port") << "good"
                                                  << "mqtt good"
                                                  << "closed the connection before it answered; if ";
    QTest::newRow("TLS on a plain port") << ""
                                         << "mqtts good"
                                         << "is a plain MQTT port, give mqtt://";
}

void MqttRoomTest::tlsWords()
{
    QFETCH(QString, broker);
    QFETCH(QString, desk);
    QFETCH(QString, words);
    Room room(1);
    const QString dir = room.broker.folder();
    QVERIFY(makeCertificates(dir, QStringLiteral("good")));
    QVERIFY(makeCertificates(dir, QStringLiteral("other")));
    QVERIFY(makeCertificates(dir, QStringLiteral("expired"), "IP:127.0.0.1", QStringLiteral("-1")));
    QVERIFY(makeCertificates(dir, QStringLiteral("elsewhere"), "DNS:elsewhere.invalid"));
    Mosquitto::Options options;
    if (!broker.isEmpty()) {
        options.certFile = dir + QLatin1Char('/') + broker + QStringLiteral("-server.pem");
        options.keyFile = dir + QLatin1Char('/') + broker + QStringLiteral("-server.key");
    }
    QVERIFY2(room.broker.start(options), qPrintable(room.why()));
    // Every broker's certificate here comes from a CA of its own name: the desk trusts "good".
    const QString ca = broker == QLatin1String("expired") || broker == QLatin1String("elsewhere") ? broker
                                                                                                  : desk.section(' ', 1);
    Desk &d = *room.desks[0];
    d.settings.caFile = dir + QLatin1Char('/') + ca + QStringLiteral("-ca.pem");
    d.join(QStringLiteral("%1://127.0.0.1:%2").arg(desk.section(' ', 0, 0)).arg(room.broker.port()), true);
    QVERIFY2(QTest::qWaitFor([&] { return d.room.words().contains(words); }, 5000),
             qPrintable(d.room.words() + room.why()));
    QVERIFY(d.room.stateName() != QLatin1String("connected"));
}

void MqttRoomTest::wrongPassword()
{
    Room room(2);
    const QString file = room.broker.makePasswordFile(QStringLiteral("desk"), QStringLiteral("right one"));
    QVERIFY(!file.isEmpty());
    for (auto &d : room.desks) {
        d->settings.user = QStringLiteral("desk");
        d->settings.password = QStringLiteral("right one");
    }
    QVERIFY2(room.start(true, {file, QString(), QString(), QByteArray()}), qPrintable(room.why()));
    Desk &d = *room.desks[1];
    d.settings.password = QStringLiteral("wrong");
    d.room.apply(d.settings);
    QVERIFY(QTest::qWaitFor([&] { return d.room.stateName() == QLatin1String("refused"); }, 5000));
    QVERIFY2(d.room.words().startsWith(QLatin1String("the broker refused the user name or password")),
             qPrintable(d.room.words()));
    QVERIFY(!d.room.status().toObject().value(QLatin1String("broker")).toString().contains(QLatin1String("wrong")));
    QCOMPARE(room.desks[0]->room.stateName(), QStringLiteral("connected"));
}

QTEST_GUILESS_MAIN(MqttRoomTest)
#include "test_mqtt_room.moc"

namespace {

// The desk's own user presses robot "1" for 20 s: only a match or a stop ends it early.
void pressAtTheDesk(ClientSession &local)
{
    local.receive(R"({"cmd":"press","button":7,"ms":20000})"
                  "\n");
}

MatchClock::Setup quickMatch(int roundMs, int countdownMs)
{
    MatchClock::Setup setup;
    setup.roundMs = roundMs;
    setup.countdownMs = countdownMs;
    return setup;
}

} // namespace

// The desk that runs the match clock publishes it; the others stand still when it is
// armed, go at its start and stop at time-up, each on its own clock; the match kept
// on the broker while it runs is taken off when it is over.
void MqttRoomTest::desksFollowOneMatchClock()
{
    Room room(3);
    QVERIFY2(room.start(false), qPrintable(room.why()));
    std::vector<std::unique_ptr<ClientSession>> locals;
    for (std::size_t d = 1; d < 3; ++d) {
        locals.push_back(std::make_unique<ClientSession>(*ControlCore::of(room.desks[d]->fleet)->dispatcher()));
        pressAtTheDesk(*locals.back());
        QCOMPARE(hex(room.desks[d]->ptys[0]->read(ThreeFrames, 3000)), expected(QStringLiteral("P7x")));
    }
    MatchClock *leader = MatchClock::of(room.desks[0]->fleet);
    QCOMPARE(leader->arm(quickMatch(2000, 1000)), QString());
    for (std::size_t d = 1; d < 3; ++d) {
        QCOMPARE(hex(room.desks[d]->ptys[0]->read(ThreeFrames, 3000)), expected(QStringLiteral("Rx")));
        QCOMPARE(MatchClock::of(room.desks[d]->fleet)->phase(), MatchClock::Phase::Armed);
    }
    QCOMPARE(leader->start(), QString());
    for (std::size_t d = 1; d < 3; ++d) {
        MatchClock *follower = MatchClock::of(room.desks[d]->fleet);
        QVERIFY(QTest::qWaitFor([follower] { return follower->phase() == MatchClock::Phase::Running; }, 5000));
        pressAtTheDesk(*locals[d - 1]);
        QCOMPARE(hex(room.desks[d]->ptys[0]->read(ThreeFrames, 3000)), expected(QStringLiteral("P7x")));
    }
    for (std::size_t d = 1; d < 3; ++d) {
        QCOMPARE(hex(room.desks[d]->ptys[0]->read(ThreeFrames, 5000)), expected(QStringLiteral("Rx")));
        QVERIFY(room.desks[d]->fleet.isStopped());
        QCOMPARE(MatchClock::of(room.desks[d]->fleet)->phase(), MatchClock::Phase::Over);
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto heard = room.watcher.on(QStringLiteral("quorvel/all/match"));
            return !heard.isEmpty() && heard.last().payload.isEmpty();
        },
        3000));
    for (auto &d : room.desks)
        QCOMPARE(hex(d->ptys[0]->readUntilQuiet(100)), QString());
}

// A desk that joins while a match runs hears the match kept on the broker and stands
// still: it does not go as if that start were new.
void MqttRoomTest::joiningMidMatchStandsStill()
{
    Room room(2);
    QVERIFY2(room.start(false), qPrintable(room.why()));
    Desk &late = *room.desks[1];
    MqttSettings off = late.settings;
    off.on = false;
    late.room.apply(off);
    ClientSession local(*ControlCore::of(late.fleet)->dispatcher());
    pressAtTheDesk(local);
    QCOMPARE(hex(late.ptys[0]->read(ThreeFrames, 3000)), expected(QStringLiteral("P7x")));
    MatchClock *leader = MatchClock::of(room.desks[0]->fleet);
    QCOMPARE(leader->arm(quickMatch(60000, 0)), QString());
    QCOMPARE(leader->start(), QString());
    QCOMPARE(hex(late.ptys[0]->readUntilQuiet(300)), QString());
    late.room.apply(late.settings);
    QCOMPARE(hex(late.ptys[0]->read(ThreeFrames, 5000)), expected(QStringLiteral("Rx")));
    MatchClock *clock = MatchClock::of(late.fleet);
    QCOMPARE(clock->phase(), MatchClock::Phase::Armed);
    pressAtTheDesk(local);
    QCOMPARE(hex(late.ptys[0]->readUntilQuiet(300)), QString());
    // The match aborted there: STOP ALL here too.
    leader->abort();
    QVERIFY(QTest::qWaitFor([&late] { return late.fleet.isStopped(); }, 3000));
    QCOMPARE(hex(late.ptys[0]->readUntilQuiet(100)), QString());
}

// The broker lost mid-round: each desk's time-up comes by its own clock anyway.
void MqttRoomTest::brokerLostMidMatch()
{
    Room room(2);
    QVERIFY2(room.start(false), qPrintable(room.why()));
    Desk &follower = *room.desks[1];
    MatchClock *leader = MatchClock::of(room.desks[0]->fleet);
    QCOMPARE(leader->arm(quickMatch(3000, 0)), QString());
    QCOMPARE(leader->start(), QString());
    MatchClock *clock = MatchClock::of(follower.fleet);
    QVERIFY(QTest::qWaitFor([clock] { return clock->phase() == MatchClock::Phase::Running; }, 3000));
    ClientSession local(*ControlCore::of(follower.fleet)->dispatcher());
    pressAtTheDesk(local);
    QCOMPARE(hex(follower.ptys[0]->read(ThreeFrames, 3000)), expected(QStringLiteral("P7x")));
    room.broker.kill();
    QVERIFY(QTest::qWaitFor([&follower] { return follower.room.stateName() != QLatin1String("connected"); }, 3000));
    QCOMPARE(clock->phase(), MatchClock::Phase::Running); // the desk's own press holds on
    QCOMPARE(hex(follower.ptys[0]->read(ThreeFrames, 5000)), expected(QStringLiteral("Rx")));
    QCOMPARE(clock->phase(), MatchClock::Phase::Over);
    QVERIFY(follower.fleet.isStopped());
}

// The leader renews the match it keeps on the broker (so that it expires once the
// leader is gone); a follower that hears the renewal keeps the clock it has, a pause's
// time left too, and its robots drive on once the round resumes.
void MqttRoomTest::renewedMatchMovesNoFollower()
{
    Room room(2);
    QVERIFY2(room.start(false), qPrintable(room.why()));
    Desk &follower = *room.desks[1];
    MatchClock *leader = MatchClock::of(room.desks[0]->fleet);
    MatchClock *clock = MatchClock::of(follower.fleet);
    QCOMPARE(leader->arm(quickMatch(60000, 0)), QString());
    QCOMPARE(leader->start(), QString());
    QVERIFY(QTest::qWaitFor([clock] { return clock->phase() == MatchClock::Phase::Running; }, 3000));
    QCOMPARE(leader->pause(), QString());
    QVERIFY(QTest::qWaitFor([clock] { return clock->phase() == MatchClock::Phase::Paused; }, 3000));
    QVERIFY2(clock->msLeft() > 50000, qPrintable(QString::number(clock->msLeft())));
    const auto heard = [&room] { return room.watcher.on(QStringLiteral("quorvel/all/match")).size(); };
    // The pause as the broker passed it on, so that what comes next is the renewal.
    QVERIFY(QTest::qWaitFor(
        [&room] { return room.watcher.last(QStringLiteral("quorvel/all/match")).contains("\"paused\""); }, 3000));
    const qsizetype before = heard();
    QVERIFY(QTest::qWaitFor([&] { return heard() > before; }, (MqttSettings::DefaultKeepaliveSeconds + 3) * 1000));
    QCOMPARE(room.watcher.on(QStringLiteral("quorvel/all/match")).last().payload,
             room.watcher.on(QStringLiteral("quorvel/all/match")).at(before - 1).payload);
    QTest::qWait(200);
    QCOMPARE(clock->phase(), MatchClock::Phase::Paused);
    QVERIFY2(clock->msLeft() > 50000, qPrintable(QString::number(clock->msLeft())));
    QCOMPARE(leader->resume(), QString());
    QVERIFY(QTest::qWaitFor([clock] { return clock->phase() == MatchClock::Phase::Running; }, 3000));
    ClientSession local(*ControlCore::of(follower.fleet)->dispatcher());
    pressAtTheDesk(local);
    QCOMPARE(hex(follower.ptys[0]->read(ThreeFrames, 3000)), expected(QStringLiteral("P7x")));
    leader->abort();
    QCOMPARE(hex(follower.ptys[0]->read(ThreeFrames, 3000)), expected(QStringLiteral("Rx")));
}

void MqttRoomTest::lateMatchMessageStartsNothing_data()
{
    QTest::addColumn<qint64>("startIn");
    QTest::addColumn<bool>("retained");
    QTest::newRow("start heard late") << qint64(-(MatchClock::MaxStartLateMs + 500)) << false;
    QTest::newRow("start replayed an hour on") << qint64(-3600 * 1000) << false;
    QTest::newRow("start kept on the broker") << qint64(1000) << true;
}

// A match message heard late or replayed from the broker's store makes the desk stand
// still, and nothing lets its robots go at the start it names.
void MqttRoomTest::lateMatchMessageStartsNothing()
{
    QFETCH(qint64, startIn);
    QFETCH(bool, retained);
    Room room(1);
    QVERIFY2(room.start(false), qPrintable(room.why()));
    Desk &d = *room.desks[0];
    ClientSession local(*ControlCore::of(d.fleet)->dispatcher());
    pressAtTheDesk(local);
    QCOMPARE(hex(d.ptys[0]->read(ThreeFrames, 3000)), expected(QStringLiteral("P7x")));
    const qint64 start = QDateTime::currentMSecsSinceEpoch() + startIn;
    const QByteArray match = QJsonDocument(QJsonObject{{"phase", startIn > 0 ? "countdown" : "running"},
                                                       {"round", 1},
                                                       {"rounds", 1},
                                                       {"start_at", double(start)},
                                                       {"end_at", double(start + 60000)},
                                                       {"desk", "teacher"}})
                                 .toJson(QJsonDocument::Compact);
    if (retained) {
        MqttSettings off = d.settings;
        off.on = false;
        d.room.apply(off); // away while it is sent
        room.send(QStringLiteral("quorvel/all/match"), match, true);
        QVERIFY(QTest::qWaitFor([&] { return !room.watcher.last(QStringLiteral("quorvel/all/match")).isEmpty(); }, 3000));
        d.room.apply(d.settings); // joins again and hears it kept
    } else {
        room.send(QStringLiteral("quorvel/all/match"), match);
    }
    QCOMPARE(hex(d.ptys[0]->read(ThreeFrames, 5000)), expected(QStringLiteral("Rx")));
    MatchClock *clock = MatchClock::of(d.fleet);
    QCOMPARE(clock->phase(), MatchClock::Phase::Armed);
    QTest::qWait(int(qMax<qint64>(0, startIn)) + 200);
    QCOMPARE(clock->phase(), MatchClock::Phase::Armed);
    pressAtTheDesk(local);
    QCOMPARE(hex(d.ptys[0]->readUntilQuiet(300)), QString());
    if (retained)
        room.send(QStringLiteral("quorvel/all/match"), QByteArray(), true);
}

// The room's stop from the room's view: each desk answers with when its last robot
// was released; a desk that does not answer is listed as not confirmed.
void MqttRoomTest::roomStopIsAnswered()
{
    Room room(3);
    QVERIFY2(room.start(false), qPrintable(room.why()));
    // A desk the broker says is there that never answers (hung, or its stop withheld).
    room.send(QStringLiteral("quorvel/mute/status"), "online", true);
    RoomWatch watch(room.desks[0]->room);
    QVERIFY2(QTest::qWaitFor([&] { return watch.desks().size() == 4; }, 3000),
             qPrintable(QStringList(watch.desks().keys()).join(' ')));
    ClientSession local(*ControlCore::of(room.desks[2]->fleet)->dispatcher());
    pressAtTheDesk(local);
    QCOMPARE(hex(room.desks[2]->ptys[0]->read(ThreeFrames, 3000)), expected(QStringLiteral("P7x")));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(watch.stopRoom());
    QCOMPARE(watch.unconfirmed(), QStringList()); // not yet due
    QCOMPARE(hex(room.desks[2]->ptys[0]->read(ThreeFrames, 3000)), expected(QStringLiteral("Rx")));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return watch.confirmDue() && watch.desks().value("quorvel/d1").stoppedAt > 0
                && watch.desks().value("quorvel/d2").stoppedAt > 0 && watch.desks().value("quorvel/d3").stoppedAt > 0;
        },
        3000));
    QVERIFY(watch.desks().value("quorvel/d3").stoppedAt >= before);
    QCOMPARE(watch.unconfirmed(), QStringList{QStringLiteral("quorvel/mute")});
    // An answer to another stop confirms nothing.
    room.send(QStringLiteral("quorvel/mute/stopped"), R"({"stop":"another","released_at":1})");
    QTest::qWait(200);
    QCOMPARE(watch.unconfirmed(), QStringList{QStringLiteral("quorvel/mute")});
    room.send(QStringLiteral("quorvel/mute/status"), QByteArray(), true);
}

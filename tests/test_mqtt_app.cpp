// The real app on a real Mosquitto broker that wants a password: quorvel runs
// offscreen with a pseudo-terminal robot, joined by --mqtt with USER:PASSWORD@ as a
// script would; quorvel-ctl status tells how the broker stands, without the password;
// mosquitto_pub presses; the broker killed mid-hold releases the robot within a second.
// A stall (SIGSTOP) of the app or of the broker while a driver presses leaves a
// backlog: a stamped press in it is refused, of unstamped ones only the newest acts.
// A desk killed mid-match leaves no match on the broker to hold a desk that joins after.
#include "broker/MqttSettings.h"
#include "pad/FrameEncoder.h"
#include "support/Pty.h"

#include <QStringList>

#include "support/ExpectedFrames.h"
#include "support/Mosquitto.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

namespace {

QString program(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

const int ThreeFrames = 3 * int(FrameEncoder::frame(RobotModel::Xero, 0).size());

// A driver's steering presses, left and right by turns, each stamped (or not) as it goes.
QByteArray steering(int i, bool stamped)
{
    QJsonObject press{{QLatin1String("cmd"), QLatin1String("press")},
                      {QLatin1String("button"), i % 2 ? QLatin1String("right") : QLatin1String("left")}};
    if (stamped)
        press.insert(QLatin1String("at"), double(QDateTime::currentMSecsSinceEpoch()));
    return QJsonDocument(press).toJson(QJsonDocument::Compact) + '\n';
}

// The libraries of a process, as its memory maps name them.
QString mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(maps.readAll()) : QString();
}

// The app's lease of an open hold.
constexpr int ClientSessionLeaseMs = 500;

// A desk of its own on a broker, in a home of its own, with a robot on a pseudo-terminal.
struct ChildDesk
{
    explicit ChildDesk(const QProcessEnvironment &base, const QString &brokerUrl)
    {
        env = base;
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/share"));
        socket = home.path() + QStringLiteral("/control.sock");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(program("quorvel"), {QStringLiteral("--port"), robot.slavePath(), QStringLiteral("--control"), socket,
                                       QStringLiteral("--mqtt"), brokerUrl});
    }
    ~ChildDesk()
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
    }
    QByteArray ask(const QStringList &args)
    {
        QProcess ctl;
        ctl.setProcessEnvironment(env);
        ctl.start(program("quorvel-ctl"), QStringList{QStringLiteral("--socket"), socket} + args);
        if (!ctl.waitForFinished(10000))
            ctl.kill();
        ctl.waitForFinished();
        return ctl.readAllStandardOutput() + ctl.readAllStandardError();
    }
    QString why() { return QString::fromLocal8Bit(app.readAll().right(2000)); }
    // Its socket is up, its robot connected and the broker joined.
    bool ready()
    {
        if (!QTest::qWaitFor([this] { return QFileInfo(socket).exists(); }, 20000))
            return false;
        ask({QStringLiteral("connect"), robot.slavePath()});
        return QTest::qWaitFor(
            [this] {
                const QByteArray status = ask({QStringLiteral("status")});
                return status.contains("\"connected\":true") && status.contains("\"state\":\"connected\"");
            },
            10000);
    }

    QTemporaryDir home;
    Pty robot;
    QProcessEnvironment env;
    QString socket;
    QProcess app;
};

} // namespace

class MqttAppTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void statusTellsTheBroker();
    void brokerLibrariesWaitForTheBroker();
    void stallLeavesNoBacklog_data();
    void stallLeavesNoBacklog();
    void killedDeskLeavesNoClaim();
    void pressThenBrokerKilled();
    void killedDeskLeavesNoMatch();

private:
    QString explain();
    QByteArray ctl(const QStringList &args);

    QTemporaryDir m_home;
    Pty m_robot;
    Mosquitto m_broker;
    QProcess m_app;
    QProcessEnvironment m_env;
    QString m_socket;
    QByteArray m_stderr;
};

void MqttAppTest::initTestCase()
{
    const QString passwords = m_broker.makePasswordFile(QStringLiteral("desk"), QStringLiteral("s3cret"));
    QVERIFY(!passwords.isEmpty());
    QVERIFY2(m_broker.start({passwords, QString(), QString(), QByteArray()}), qPrintable(m_broker.logTail()));
    const QString runtime = m_home.path() + QStringLiteral("/run");
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_socket = m_home.path() + QStringLiteral("/control.sock");
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("HOME"), m_home.path());
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/share"));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_app.setProcessEnvironment(m_env);
    m_app.start(program("quorvel"),
                {QStringLiteral("--port"), m_robot.slavePath(), QStringLiteral("--control"), m_socket,
                 QStringLiteral("--mqtt"), QStringLiteral("mqtt://desk:s3cret@127.0.0.1:%1").arg(m_broker.port()),
                 QStringLiteral("--mqtt-prefix"), QStringLiteral("quorvel/app"), QStringLiteral("--mqtt-drive")});
    QVERIFY2(m_app.waitForStarted(), qPrintable(m_app.errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(m_socket).exists(), qPrintable(explain()), 20000);
    const QByteArray answer = ctl({QStringLiteral("connect"), m_robot.slavePath()});
    QTRY_VERIFY2_WITH_TIMEOUT(ctl({QStringLiteral("status")}).contains("\"connected\":true"),
                              qPrintable(answer + explain()), 10000);
}

void MqttAppTest::cleanupTestCase()
{
    m_app.terminate();
    if (!m_app.waitForFinished(10000))
        m_app.kill();
    m_app.waitForFinished();
}

QString MqttAppTest::explain()
{
    m_stderr += m_app.readAllStandardError();
    return QStringLiteral("app state %1, its stderr: %2\nmosquitto's log:\n%3")
        .arg(m_app.state())
        .arg(QString::fromLocal8Bit(m_stderr.right(2000)), m_broker.logTail());
}

QByteArray MqttAppTest::ctl(const QStringList &args)
{
    QProcess process;
    process.setProcessEnvironment(m_env);
    process.start(program("quorvel-ctl"), QStringList{QStringLiteral("--socket"), m_socket} + args);
    if (!process.waitForFinished(10000))
        process.kill();
    return process.readAllStandardOutput() + process.readAllStandardError();
}

void MqttAppTest::statusTellsTheBroker()
{
    QJsonObject mqtt;
    QTRY_VERIFY2_WITH_TIMEOUT(
        (mqtt =
             QJsonDocument::fromJson(ctl({QStringLiteral("status")})).object().value(QLatin1String("mqtt")).toObject())
                .value(QLatin1String("state"))
            == QLatin1String("connected"),
        qPrintable(explain()), 10000);
    QCOMPARE(mqtt.value(QLatin1String("broker")).toString(),
             QStringLiteral("mqtt://127.0.0.1:%1").arg(m_broker.port()));
    QCOMPARE(mqtt.value(QLatin1String("prefix")).toString(), QStringLiteral("quorvel/app"));
    QVERIFY(!ctl({QStringLiteral("status")}).contains("s3cret"));
    // Others can read a command line: said on stderr, never the password itself. The
    // pipe is read only while events run: a status answered at once leaves it unread.
    QTRY_VERIFY2_WITH_TIMEOUT((m_stderr += m_app.readAllStandardError()).contains("other users of this computer can read"),
                              m_stderr.constData(), 10000);
    QVERIFY(!m_stderr.contains("s3cret"));
    // For this run only: nothing was written beside the settings.
    QDirIterator files(m_home.path() + QStringLiteral("/config"), QDirIterator::Subdirectories);
    while (files.hasNext())
        QVERIFY2(!files.next().contains(QLatin1String("Mqtt")), qPrintable(files.filePath()));
}

// libmosquitto and OpenSSL are the app's only on its first connect: a start without a
// broker maps neither (they were 1.7 MiB of its resident set).
void MqttAppTest::brokerLibrariesWaitForTheBroker()
{
    const char *libraries[] = {"/libmosquitto.so", "/libssl.so", "/libcrypto.so"};
    const QString joined = mappedFiles(m_app.processId());
    for (const char *library : libraries)
        QVERIFY2(joined.contains(QLatin1String(library)), library);

    QTemporaryDir home;
    QProcessEnvironment env = m_env;
    for (const char *folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        env.insert(QLatin1String(folder), home.path());
    const QString runtime = home.path() + QStringLiteral("/run");
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const QString socket = home.path() + QStringLiteral("/control.sock");
    QProcess plain;
    plain.setProcessEnvironment(env);
    plain.start(program("quorvel"), {QStringLiteral("--control"), socket});
    const std::unique_ptr<void, std::function<void(void *)>> end(this, [&](void *) {
        plain.terminate();
        if (!plain.waitForFinished(10000))
            plain.kill();
        plain.waitForFinished();
    });
    QVERIFY2(plain.waitForStarted(), qPrintable(plain.errorString()));
    // Its control socket comes after everything a start loads.
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(socket).exists(), plain.readAllStandardError().constData(), 20000);
    const QString unjoined = mappedFiles(plain.processId());
    QVERIFY(unjoined.contains(QLatin1String("libQt6Widgets")));
    for (const char *library : libraries)
        QVERIFY2(!unjoined.contains(QLatin1String(library)), library);
}

void MqttAppTest::stallLeavesNoBacklog_data()
{
    QTest::addColumn<bool>("overBroker"); // else the control socket
    QTest::addColumn<bool>("appStalls"); // else the broker
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<QString>("after"); // what the robot gets once the stall is over
    QTest::newRow("app stalled, socket, stamped") << false << true << true << "";
    QTest::newRow("app stalled, socket, unstamped: the newest alone") << false << true << false << "P6x Rx";
    QTest::newRow("app stalled, broker, stamped") << true << true << true << "";
    QTest::newRow("app stalled, broker, unstamped: the newest alone") << true << true << false << "P6x Rx";
    QTest::newRow("broker stalled, stamped") << true << false << true << "";
}

void MqttAppTest::stallLeavesNoBacklog()
{
    QFETCH(bool, overBroker);
    QFETCH(bool, appStalls);
    QFETCH(bool, stamped);
    QFETCH(QString, after);
    QProcess pub; // a driver on the broker: one message a line
    QLocalSocket socket; // a driver on the control socket
    if (overBroker) {
        pub.start(QStringLiteral("mosquitto_pub"), {"-h", "127.0.0.1", "-p", QString::number(m_broker.port()), "-u",
                                                    "desk", "-P", "s3cret", "-t", "quorvel/app/1/cmd", "-l"});
        QVERIFY(pub.waitForStarted(3000));
        pub.write(R"({"cmd":"ping"})"
                  "\n");
        QTest::qWait(300); // it has joined the broker
    } else {
        socket.connectToServer(m_socket);
        QVERIFY(socket.waitForConnected(3000));
        socket.write(R"({"cmd":"ping","id":1})"
                     "\n");
        QVERIFY(socket.waitForReadyRead(3000));
        socket.readAll();
    }
    const auto send = [&](const QByteArray &line) {
        if (overBroker) {
            pub.write(line);
            pub.waitForBytesWritten(1000);
        } else {
            socket.write(line);
            socket.waitForBytesWritten(1000);
        }
    };
    const auto stall = [&](bool on) {
        if (appStalls)
            ::kill(pid_t(m_app.processId()), on ? SIGSTOP : SIGCONT);
        else
            m_broker.stall(on);
    };
    // Whatever fails, nothing is left stopped.
    const std::unique_ptr<void, std::function<void(void *)>> resume(this, [&](void *) { stall(false); });
    stall(true);
    // Ten presses through the stall, the last one 700 ms before it ends.
    for (int i = 0; i < 10; ++i) {
        send(steering(i, stamped));
        QThread::msleep(100);
    }
    QThread::msleep(700);
    QCOMPARE(hex(m_robot.read(1, 0)), QString());
    stall(false);
    QVERIFY2(hex(m_robot.readUntilQuiet(ClientSessionLeaseMs + 500)) == hex(expectedFrames(after)),
             qPrintable(explain()));
    // The driver's next press, made now, is taken.
    QJsonObject press{{QLatin1String("cmd"), QLatin1String("press")},
                      {QLatin1String("button"), QLatin1String("up")},
                      {QLatin1String("ms"), 100}};
    if (stamped)
        press.insert(QLatin1String("at"), double(QDateTime::currentMSecsSinceEpoch()));
    send(QJsonDocument(press).toJson(QJsonDocument::Compact) + '\n');
    QVERIFY2(hex(m_robot.read(2 * ThreeFrames, 3000)) == hex(expectedFrames(QStringLiteral("P4x Rx"))),
             qPrintable(explain()));
    if (overBroker) {
        pub.closeWriteChannel();
        if (!pub.waitForFinished(3000))
            pub.kill();
        pub.waitForFinished();
    }
}

void MqttAppTest::killedDeskLeavesNoClaim()
{
    // A second desk of its own, killed with a press held.
    QTemporaryDir home;
    Pty robot;
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/share"));
    const QString socket = home.path() + QStringLiteral("/control.sock");
    QProcess desk;
    desk.setProcessEnvironment(env);
    desk.setProcessChannelMode(QProcess::MergedChannels);
    desk.start(program("quorvel"),
               {QStringLiteral("--port"), robot.slavePath(), QStringLiteral("--control"), socket,
                QStringLiteral("--mqtt"), QStringLiteral("mqtt://desk:s3cret@127.0.0.1:%1").arg(m_broker.port()),
                QStringLiteral("--mqtt-prefix"), QStringLiteral("quorvel/dead"), QStringLiteral("--mqtt-drive")});
    QVERIFY2(desk.waitForStarted(), qPrintable(desk.errorString()));
    const auto ask = [&](const QStringList &args) {
        QProcess ctl;
        ctl.setProcessEnvironment(env);
        ctl.start(program("quorvel-ctl"), QStringList{QStringLiteral("--socket"), socket} + args);
        if (!ctl.waitForFinished(10000))
            ctl.kill();
        ctl.waitForFinished();
        return ctl.readAllStandardOutput();
    };
    const auto why = [&] { return QString::fromLocal8Bit(desk.readAll().right(2000)) + m_broker.logTail(); };
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(socket).exists(), qPrintable(why()), 20000);
    ask({QStringLiteral("connect"), robot.slavePath()});
    QTRY_VERIFY2_WITH_TIMEOUT(ask({QStringLiteral("status")}).contains("\"state\":\"connected\""), qPrintable(why()),
                              10000);
    const QString port = QString::number(m_broker.port());
    const auto retained = [&] {
        QProcess sub;
        sub.start(QStringLiteral("mosquitto_sub"), {"-h", "127.0.0.1", "-p", port, "-u", "desk", "-P", "s3cret", "-v",
                                                   "--retained-only", "-W", "1", "-t", "quorvel/dead/#"});
        if (!sub.waitForFinished(5000))
            sub.kill();
        sub.waitForFinished();
        return sub.readAllStandardOutput();
    };
    QVERIFY(QProcess::execute(QStringLiteral("mosquitto_pub"),
                              {"-h", "127.0.0.1", "-p", port, "-u", "desk", "-P", "s3cret", "-t", "quorvel/dead/1/cmd",
                               "-m", R"({"cmd":"press","button":"up","ms":60000})"})
            == 0);
    QCOMPARE(hex(robot.read(ThreeFrames, 5000)), hex(expectedFrames(QStringLiteral("P4x"))));
    QTRY_VERIFY2_WITH_TIMEOUT(retained().contains(R"("held":"up")"), qPrintable(why()), 5000);
    desk.kill();
    desk.waitForFinished();
    // Once the broker has seen it gone, nothing kept there claims the robot connected or held.
    QByteArray kept;
    QTRY_VERIFY2_WITH_TIMEOUT((kept = retained()).contains("quorvel/dead/status offline"), kept.constData(), 20000);
    QVERIFY2(!kept.contains(R"("connected":true)") && !kept.contains(R"("held":"up")"), kept.constData());
}

void MqttAppTest::pressThenBrokerKilled()
{
    const QString port = QString::number(m_broker.port());
    QProcess pub;
    pub.start(QStringLiteral("mosquitto_pub"),
              {"-h", "127.0.0.1", "-p", port, "-u", "desk", "-P", "s3cret", "-t", "quorvel/app/1/cmd", "-m",
               R"({"cmd":"press","button":"up","ms":20000})"});
    QVERIFY(pub.waitForFinished(5000));
    QCOMPARE(pub.exitCode(), 0);
    QCOMPARE(hex(m_robot.read(ThreeFrames, 5000)), hex(expectedFrames(QStringLiteral("P4x"))));
    QCOMPARE(hex(m_robot.read(1, 300)), QString());
    QElapsedTimer sinceKill;
    m_broker.kill();
    sinceKill.start();
    QCOMPARE(hex(m_robot.read(ThreeFrames, 2000)), hex(expectedFrames(QStringLiteral("Rx"))));
    QVERIFY2(sinceKill.elapsed() < 1000, qPrintable(QString::number(sinceKill.elapsed())));
    const QJsonObject mqtt =
        QJsonDocument::fromJson(ctl({QStringLiteral("status")})).object().value(QLatin1String("mqtt")).toObject();
    QVERIFY2(mqtt.value(QLatin1String("state")) != QLatin1String("connected"), qPrintable(explain()));
    QCOMPARE(hex(m_robot.readUntilQuiet(300)), QString());
}

// The match kept on the broker lasts as long as the broker waits for a silent desk:
// renewed while its desk runs it, gone once the desk is killed, so that a desk that
// joins after is not held by a match that no one runs.
void MqttAppTest::killedDeskLeavesNoMatch()
{
    Mosquitto broker; // a room of its own: this test's match holds no other test's desk
    QVERIFY2(broker.start(), qPrintable(broker.logTail()));
    const QString port = QString::number(broker.port());
    const auto kept = [&] {
        QProcess sub;
        sub.start(QStringLiteral("mosquitto_sub"),
                  {"-h", "127.0.0.1", "-p", port, "-v", "--retained-only", "-W", "1", "-t", "quorvel/all/match"});
        if (!sub.waitForFinished(5000))
            sub.kill();
        sub.waitForFinished();
        return sub.readAllStandardOutput();
    };
    const QString url = QStringLiteral("mqtt://127.0.0.1:") + port;
    auto teacher = std::make_unique<ChildDesk>(m_env, url);
    QVERIFY2(teacher->ready(), qPrintable(teacher->why() + broker.logTail()));
    QVERIFY(teacher->ask({"match", "arm", "--seconds", "600", "--countdown", "0"}).contains("armed"));
    QVERIFY(teacher->ask({"match", "start"}).contains("running"));
    // Each look takes a second: waited for by the clock, not by the count of looks.
    QVERIFY2(QTest::qWaitFor([&] { return kept().contains("\"phase\":\"running\""); }, 5000),
             qPrintable(broker.logTail()));
    // Past its first expiry the desk has renewed it.
    QTest::qWait((MqttSettings::DefaultKeepaliveSeconds * 3 / 2 + 2) * 1000);
    QVERIFY2(kept().contains("\"phase\":\"running\""), qPrintable(teacher->why() + broker.logTail()));

    teacher->app.kill();
    teacher->app.waitForFinished();
    QByteArray left;
    QVERIFY2(QTest::qWaitFor([&] { return (left = kept()).isEmpty(); }, 20000), left.constData());

    // A desk that joins now is not held: its robot drives.
    ChildDesk late(m_env, url);
    QVERIFY2(late.ready(), qPrintable(late.why() + broker.logTail()));
    const QByteArray match = late.ask({QStringLiteral("match")});
    QVERIFY2(match.contains("\"phase\":\"idle\""), match.constData());
    QVERIFY(late.ask({"press", "up", "100"}).isEmpty());
    QCOMPARE(hex(late.robot.read(2 * ThreeFrames, 3000)), hex(expectedFrames(QStringLiteral("P4x Rx"))));
}

QTEST_GUILESS_MAIN(MqttAppTest)
#include "test_mqtt_app.moc"

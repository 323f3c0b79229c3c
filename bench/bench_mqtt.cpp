// The robots on a real Mosquitto broker on loopback, window-free fleets in this
// process:
//   latency N  an MQTT press (QoS 0 to PREFIX/1/cmd) to the 24 bytes of its three
//              XERO frames at the far end of a pseudo-terminal robot, beside a press
//              line written to the control socket in the same run; N of each.
//   stop N     ten Quorvels (fleets of one robot each, on one event loop) each
//              holding a press; from publishing the room-wide stop to the last
//              robot's release frames; N rounds (each fleet resumes in between).
//   stall N    a driver presses (left and right by turns, ten a second) through the
//              first 2 s of a 2.7 s stall (SIGSTOP) of the broker: the press frames
//              the robot gets after the broker resumes, with stamped presses ("at")
//              and with unstamped ones; the most of N rounds of each.
//   idle on|off  a fleet with its robot connected, on the broker or not, left alone
//              until killed: scripts/bench.sh counts its wake-ups.
//   desks N QUORVEL D  D Quorvel processes (offscreen, a pseudo-terminal robot each)
//              each holding a press; from publishing the room-wide stop to the last
//              robot's release frames; N rounds (each desk resumes in between).
//   dashboard N D  D window-free desks and the teacher's, in this process: the room's
//              view (RoomWatch) on the teacher's desk sends the room's stop and waits
//              until every desk's answer is in it; N rounds. Then N match starts of
//              the teacher's clock (1 s countdown): the spread of the instants at
//              which the D desks let their robots go.
//   lookup S   a desk joins mqtt://no-such-host.invalid where the name server never
//              answers (scripts/bench.sh runs it in a network namespace whose only
//              name server is this process's silent one); the longest turn of the
//              event loop over S seconds.
// A driver thread publishes through a libmosquitto client of its own and writes the
// socket; reader threads blocked in poll() stamp the last byte.
#include "ControlSocketClient.h"
#include "Samples.h"
#include "broker/MqttRoom.h"
#include "broker/RoomWatch.h"
#include "control/ClientSession.h"
#include "control/ControlCore.h"
#include "control/ControlDispatcher.h"
#include "control/LocalControlServer.h"
#include "robot/RobotFleet.h"
#include "pad/FrameEncoder.h"
#include "robot/MatchClock.h"
#include "robot/RobotStation.h"
#include "support/CoreSandbox.h"
#include "support/Mosquitto.h"
#include "support/Pty.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <mosquitto.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>

namespace {

using ControlSocketClient::connectTo;
using ControlSocketClient::readLine;
using ControlSocketClient::writeLine;

using Clock = BenchClock;
constexpr int FrameBytes = 8;
constexpr int ClientSessionLeaseMs = ClientSession::LeaseMs;

struct Desk
{
    explicit Desk(int n)
        : prefix(QStringLiteral("quorvel/bench%1").arg(n))
    {
    }
    QString prefix;
    Pty pty;
    RobotFleet fleet;
    MqttRoom room{fleet};
};

CoreSandbox *sandbox = nullptr;
QStringList robotPorts;

void connectRobot(Desk &d)
{
    // The system's port list is the robots' pseudo-terminals alone.
    robotPorts << d.pty.slavePath();
    sandbox->setSystemPorts(robotPorts);
    d.fleet.robot()->toggleConnection(d.pty.slavePath());
}

bool join(Desk &d, const Mosquitto &broker, bool drive)
{
    connectRobot(d);
    if (!QTest::qWaitFor([&] { return d.fleet.robot()->isConnected(); }, 3000)) {
        std::fprintf(stderr, "bench_mqtt: the robot on %s did not connect\n", qPrintable(d.pty.slavePath()));
        return false;
    }
    makeRaw(d.pty.masterFd());
    MqttSettings s;
    s.on = true;
    s.address = broker.url();
    s.prefix = d.prefix;
    s.drive = drive;
    d.room.apply(s);
    if (!QTest::qWaitFor([&] { return d.room.stateName() == QLatin1String("connected"); }, 5000)) {
        std::fprintf(stderr, "bench_mqtt: not on the broker: %s\n%s\n", qPrintable(d.room.words()),
                     qPrintable(broker.logTail()));
        return false;
    }
    return true;
}

// A publisher of its own, on libmosquitto's thread.
struct Publisher
{
    explicit Publisher(int port)
    {
        mosquitto_lib_init();
        m = mosquitto_new(nullptr, true, nullptr);
        mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
        if (mosquitto_connect(m, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS || mosquitto_loop_start(m) != 0) {
            std::fputs("bench_mqtt: the publisher cannot connect\n", stderr);
            std::exit(1);
        }
    }
    ~Publisher()
    {
        mosquitto_disconnect(m);
        mosquitto_loop_stop(m, false);
        mosquitto_destroy(m);
    }
    void send(const QString &topic, const char *payload, int qos = 0)
    {
        mosquitto_publish(m, nullptr, topic.toUtf8().constData(), int(std::strlen(payload)), payload, qos, false);
    }
    mosquitto *m;
};

int latency(Mosquitto &broker, int presses)
{
    Desk desk(1);
    if (!join(desk, broker, true))
        return 1;
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("control.sock"));
    auto *server = new LocalControlServer(*ControlCore::of(desk.fleet)->dispatcher(), ControlCore::of(desk.fleet)->dispatcher());
    if (!server->listen(socket)) {
        std::fprintf(stderr, "bench_mqtt: no control socket: %s\n", qPrintable(server->failure()));
        return 1;
    }
    // What the line's opening sent is not a sample.
    (void)desk.pty.readUntilQuiet(200);
    FarEndReader far(desk.pty.masterFd());
    std::vector<double> mqttUs, socketUs;
    std::atomic<bool> done{false};
    std::thread driver([&] {
        Publisher pub(broker.port());
        const int fd = connectTo(socket);
        const QString cmd = desk.prefix + QStringLiteral("/1/cmd");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int i = 0; i < presses; ++i) {
            far.expect(3 * FrameBytes);
            Clock::time_point t0 = Clock::now();
            pub.send(cmd, R"({"cmd":"press","button":"up","ms":60000})");
            mqttUs.push_back(micros(far.wait() - t0));
            far.expect(3 * FrameBytes);
            pub.send(cmd, R"({"cmd":"release"})");
            far.wait();
            // Within the broker's bound of commands a second for a robot.
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 * 2 / MqttRoom::MaxCommandsPerSecond + 5));
            far.expect(3 * FrameBytes);
            t0 = Clock::now();
            writeLine(fd, "{\"cmd\":\"press\",\"button\":\"up\",\"ms\":60000}\n");
            socketUs.push_back(micros(far.wait() - t0));
            far.expect(3 * FrameBytes);
            writeLine(fd, "{\"cmd\":\"release\"}\n");
            far.wait();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        ::close(fd);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    driver.join();
    std::printf("RESULT mqtt_press_p50_us %.1f %.1f\n", percentile(mqttUs, 0.50), percentile(socketUs, 0.50));
    std::printf("RESULT mqtt_press_p99_us %.1f %.1f\n", percentile(mqttUs, 0.99), percentile(socketUs, 0.99));
    return 0;
}

int roomStop(Mosquitto &broker, int rounds)
{
    constexpr int Desks = 10;
    std::vector<std::unique_ptr<Desk>> desks;
    for (int i = 0; i < Desks; ++i) {
        desks.push_back(std::make_unique<Desk>(i + 1));
        if (!join(*desks.back(), broker, true))
            return 1;
    }
    std::vector<std::unique_ptr<FarEndReader>> far;
    for (auto &d : desks)
        (void)d->pty.readUntilQuiet(50);
    for (auto &d : desks)
        far.push_back(std::make_unique<FarEndReader>(d->pty.masterFd()));
    std::vector<double> lastUs;
    std::atomic<bool> done{false};
    std::thread driver([&] {
        Publisher pub(broker.port());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int r = 0; r < rounds; ++r) {
            for (int i = 0; i < Desks; ++i) {
                far[size_t(i)]->expect(3 * FrameBytes);
                pub.send(desks[size_t(i)]->prefix + QStringLiteral("/1/cmd"),
                         R"({"cmd":"press","button":"up","ms":60000})");
            }
            for (auto &f : far)
                f->wait();
            for (auto &f : far)
                f->expect(3 * FrameBytes);
            const Clock::time_point t0 = Clock::now();
            pub.send(QStringLiteral("quorvel/all/stop"), "bench", 1);
            Clock::time_point last = t0;
            for (auto &f : far)
                last = std::max(last, f->wait());
            lastUs.push_back(micros(last - t0));
            for (auto &d : desks)
                QMetaObject::invokeMethod(
                    &d->fleet, [&d] { d->fleet.resume(); }, Qt::BlockingQueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 / MqttRoom::MaxCommandsPerSecond + 5));
        }
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    driver.join();
    std::printf("RESULT mqtt_room_stop_p50_us %.1f\n", percentile(lastUs, 0.50));
    std::printf("RESULT mqtt_room_stop_p99_us %.1f\n", percentile(lastUs, 0.99));
    return 0;
}

int stall(Mosquitto &broker, int rounds)
{
    Desk desk(1);
    if (!join(desk, broker, true))
        return 1;
    (void)desk.pty.readUntilQuiet(200);
    const QByteArray release = FrameEncoder::xeroFrame(-1);
    int most[2] = {0, 0};
    for (int stamped = 1; stamped >= 0; --stamped) {
        for (int r = 0; r < rounds; ++r) {
            std::atomic<bool> done{false};
            Publisher pub(broker.port());
            const QString cmd = desk.prefix + QStringLiteral("/1/cmd");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            broker.stall(true);
            std::thread driver([&] {
                for (int i = 0; i < 20; ++i) {
                    const long long now = QDateTime::currentMSecsSinceEpoch();
                    const QByteArray press = QStringLiteral(R"({"cmd":"press","button":"%1"%2})")
                                                 .arg(i % 2 ? QStringLiteral("right") : QStringLiteral("left"),
                                                      stamped ? QStringLiteral(",\"at\":%1").arg(now) : QString())
                                                 .toUtf8();
                    pub.send(cmd, press.constData());
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                done = true;
            });
            while (!done)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            driver.join();
            broker.stall(false);
            const QByteArray after = desk.pty.readUntilQuiet(ClientSessionLeaseMs + 500);
            int presses = 0;
            for (qsizetype at = 0; at + FrameBytes <= after.size(); at += FrameBytes)
                presses += after.mid(at, FrameBytes) != release;
            most[stamped] = std::max(most[stamped], presses);
        }
    }
    // Three frames are one press state.
    std::printf("RESULT mqtt_stall_press_frames_after %d %d\n", most[1], most[0]);
    return 0;
}

int desksApart(Mosquitto &broker, int rounds, const QString &quorvel, int count)
{
    struct Process
    {
        QTemporaryDir home;
        Pty pty;
        QProcess app;
        int fd = -1;
        QString prefix;
    };
    std::vector<std::unique_ptr<Process>> desks;
    for (int i = 0; i < count; ++i) {
        auto d = std::make_unique<Process>();
        d->prefix = QStringLiteral("quorvel/apart%1").arg(i + 1);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            env.insert(QLatin1String(var), d->home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        d->app.setProcessEnvironment(env);
        d->app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        d->app.setStandardOutputFile(QProcess::nullDevice());
        d->app.start(quorvel, {QStringLiteral("--port"), d->pty.slavePath(), QStringLiteral("--control"),
                               d->home.filePath(QStringLiteral("c.sock")), QStringLiteral("--mqtt"), broker.url(),
                               QStringLiteral("--mqtt-prefix"), d->prefix, QStringLiteral("--mqtt-drive")});
        desks.push_back(std::move(d));
    }
    const auto endAll = [&] {
        for (auto &d : desks) {
            if (d->fd >= 0)
                ::close(d->fd);
            d->app.terminate();
        }
        for (auto &d : desks) {
            if (!d->app.waitForFinished(5000)) {
                d->app.kill();
                d->app.waitForFinished();
            }
        }
    };
    for (auto &d : desks) {
        const QString socket = d->home.filePath(QStringLiteral("c.sock"));
        if (!QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 30000)) {
            std::fprintf(stderr, "bench_mqtt: a desk did not start\n");
            endAll();
            return 1;
        }
        d->fd = connectTo(socket);
        writeLine(d->fd, "{\"cmd\":\"connect\",\"port\":\"" + QFile::encodeName(d->pty.slavePath()) + "\"}\n");
        (void)readLine(d->fd);
    }
    for (auto &d : desks) {
        bool on = false;
        for (int i = 0; i < 100 && !on; ++i) {
            writeLine(d->fd, "{\"cmd\":\"status\"}\n");
            on = readLine(d->fd).contains("\"state\":\"connected\"");
            if (!on)
                QTest::qWait(100);
        }
        if (!on) {
            std::fprintf(stderr, "bench_mqtt: a desk is not on the broker\n%s\n", qPrintable(broker.logTail()));
            endAll();
            return 1;
        }
        makeRaw(d->pty.masterFd());
        (void)d->pty.readUntilQuiet(50);
    }
    std::vector<std::unique_ptr<FarEndReader>> far;
    for (auto &d : desks)
        far.push_back(std::make_unique<FarEndReader>(d->pty.masterFd()));
    std::vector<double> lastUs;
    {
        Publisher pub(broker.port());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int r = 0; r < rounds; ++r) {
            for (int i = 0; i < count; ++i) {
                far[size_t(i)]->expect(3 * FrameBytes);
                pub.send(desks[size_t(i)]->prefix + QStringLiteral("/1/cmd"),
                         R"({"cmd":"press","button":"up","ms":60000})");
            }
            for (auto &f : far)
                f->wait();
            for (auto &f : far)
                f->expect(3 * FrameBytes);
            const Clock::time_point t0 = Clock::now();
            pub.send(QStringLiteral("quorvel/all/stop"), "bench", 1);
            Clock::time_point last = t0;
            for (auto &f : far)
                last = std::max(last, f->wait());
            lastUs.push_back(micros(last - t0));
            for (auto &d : desks) {
                writeLine(d->fd, "{\"cmd\":\"resume\"}\n");
                (void)readLine(d->fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 / MqttRoom::MaxCommandsPerSecond + 5));
        }
    }
    far.clear();
    endAll();
    std::printf("RESULT mqtt_room_stop_%d_desks_p50_us %.1f\n", count, percentile(lastUs, 0.50));
    std::printf("RESULT mqtt_room_stop_%d_desks_p99_us %.1f\n", count, percentile(lastUs, 0.99));
    return 0;
}

int lookup(int seconds)
{
    // The only name server there is: it hears every question and answers none.
    QUdpSocket nameServer;
    if (!nameServer.bind(QHostAddress::LocalHost, 53)) {
        std::fputs("bench_mqtt: lookup needs 127.0.0.1:53 (run it in a network namespace of its own)\n", stderr);
        return 1;
    }
    QObject::connect(&nameServer, &QUdpSocket::readyRead, &nameServer, [&] {
        while (nameServer.hasPendingDatagrams())
            (void)nameServer.readDatagram(nullptr, 0);
    });
    Desk desk(1);
    connectRobot(desk);
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    // The join is a turn of the loop of its own, measured with the others.
    QTimer::singleShot(100, &desk.room, [&] {
        MqttSettings s;
        s.on = true;
        s.address = QStringLiteral("mqtt://no-such-host.invalid");
        s.prefix = desk.prefix;
        desk.room.apply(s);
    });
    QTest::qWait(seconds * 1000);
    std::printf("RESULT mqtt_lookup_longest_turn_ms %.1f\n", double(longest) / 1e6);
    std::fflush(stdout);
    // The lookup's thread may still wait for its answer: nothing to wait for here.
    std::_Exit(0);
}

int idle(Mosquitto &broker, bool on)
{
    Desk desk(1);
    if (on) {
        if (!join(desk, broker, true))
            return 1;
    } else {
        connectRobot(desk);
    }
    std::fputs("idle\n", stdout);
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

// Turns the loop until `done`: QTest::qWaitFor sleeps 10 ms between turns, which
// would be measured too.
template <typename Done>
bool turnUntil(Done done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

int dashboard(Mosquitto &broker, int rounds, int count)
{
    std::vector<std::unique_ptr<Desk>> desks;
    for (int i = 0; i <= count; ++i) {
        desks.push_back(std::make_unique<Desk>(i));
        if (!join(*desks.back(), broker, false))
            return 1;
    }
    Desk &teacher = *desks[0];
    RoomWatch watch(teacher.room);
    const auto answered = [&] {
        int n = 0;
        for (const RoomWatch::Desk &d : watch.desks())
            n += d.stoppedAt > 0 ? 1 : 0;
        return n;
    };
    if (!QTest::qWaitFor([&] { return watch.desks().size() == count + 1; }, 10000)) {
        std::fprintf(stderr, "bench_mqtt: the room shows %d desks of %d\n", int(watch.desks().size()), count + 1);
        return 1;
    }
    std::vector<double> ackUs;
    for (int r = 0; r < rounds; ++r) {
        Clock::time_point all{};
        const QMetaObject::Connection c = QObject::connect(&watch, &RoomWatch::changed, [&] {
            if (all == Clock::time_point{} && watch.stopAsked() && answered() == count + 1)
                all = Clock::now();
        });
        const Clock::time_point t0 = Clock::now();
        watch.stopRoom();
        if (!turnUntil([&] { return all != Clock::time_point{}; }, 5000)) {
            std::fprintf(stderr, "bench_mqtt: %d of %d desks answered the stop\n", answered(), count + 1);
            return 1;
        }
        QObject::disconnect(c);
        ackUs.push_back(micros(all - t0));
        for (auto &d : desks)
            d->fleet.resume();
        QTest::qWait(20);
    }
    std::printf("RESULT mqtt_room_acks_%d_desks_p50_us %.1f\n", count, percentile(ackUs, 0.50));
    std::printf("RESULT mqtt_room_acks_%d_desks_p99_us %.1f\n", count, percentile(ackUs, 0.99));

    MatchClock *leader = MatchClock::of(teacher.fleet);
    std::vector<Clock::time_point> startedAt(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i)
        QObject::connect(MatchClock::of(desks[size_t(i)]->fleet), &MatchClock::started,
                         [&startedAt, i] { startedAt[size_t(i - 1)] = Clock::now(); });
    std::vector<double> spreadUs;
    for (int r = 0; r < rounds; ++r) {
        std::fill(startedAt.begin(), startedAt.end(), Clock::time_point{});
        MatchClock::Setup setup;
        setup.roundMs = 1000;
        setup.countdownMs = 1000;
        if (!leader->arm(setup).isEmpty() || !leader->start().isEmpty())
            return 1;
        const bool all = turnUntil(
            [&] {
                return std::none_of(startedAt.begin(), startedAt.end(),
                                    [](Clock::time_point t) { return t == Clock::time_point{}; });
            },
            5000);
        if (!all) {
            std::fputs("bench_mqtt: not every desk started\n", stderr);
            return 1;
        }
        const auto [first, last] = std::minmax_element(startedAt.begin(), startedAt.end());
        spreadUs.push_back(micros(*last - *first));
        leader->abort();
        QTest::qWait(100);
        for (auto &d : desks)
            d->fleet.resume();
    }
    std::printf("RESULT mqtt_match_start_spread_%d_desks_p50_us %.1f\n", count, percentile(spreadUs, 0.50));
    std::printf("RESULT mqtt_match_start_spread_%d_desks_max_us %.1f\n", count, percentile(spreadUs, 1.0));
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("latency");
    const QString arg = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    CoreSandbox robots;
    sandbox = &robots;
    Mosquitto broker;
    if (!broker.start()) {
        std::fprintf(stderr, "bench_mqtt: no broker:\n%s\n", qPrintable(broker.logTail()));
        return 1;
    }
    if (mode == QLatin1String("latency"))
        return latency(broker, arg.isEmpty() ? 500 : arg.toInt());
    if (mode == QLatin1String("stop"))
        return roomStop(broker, arg.isEmpty() ? 200 : arg.toInt());
    if (mode == QLatin1String("stall"))
        return stall(broker, arg.isEmpty() ? 5 : arg.toInt());
    if (mode == QLatin1String("idle"))
        return idle(broker, arg != QLatin1String("off"));
    if (mode == QLatin1String("desks") && argc > 3)
        return desksApart(broker, arg.toInt(), QString::fromLocal8Bit(argv[3]), argc > 4 ? std::atoi(argv[4]) : 60);
    if (mode == QLatin1String("dashboard"))
        return dashboard(broker, arg.isEmpty() ? 20 : arg.toInt(), argc > 3 ? std::atoi(argv[3]) : 60);
    if (mode == QLatin1String("lookup"))
        return lookup(arg.isEmpty() ? 12 : arg.toInt());
    std::fputs("usage: bench_mqtt latency [N] | stop [N] | stall [N] | idle on|off | desks N QUORVEL [D] | dashboard [N] [D] | lookup [S]\n",
               stderr);
    return 2;
}

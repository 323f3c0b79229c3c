// Several robots at once: four robots on four pseudo-terminals (1 XERO, 2 ZAK, 3 XERO,
// 4 ZAK), each driven by a source of another kind, all pressed in the same turn of the
// window's thread: a mouse press delivered to robot 1's window (offscreen, as a real
// click), a key press (I, the key of △) to robot 2's own window, a press line written
// by a control client on the real local socket for robot 3, and a gamepad's press
// (RobotInput::down, PadSource::Gamepad) on robot 4. Each robot's time runs from the
// moment the driver thread asks for the turn to the moment a reader thread blocked in
// poll() on its far end read the last byte of its three frames. Beside it, in
// alternate samples, robot 1 alone pressed by the mouse.
//
// Then STOP ALL with each of the four holding a button (by the same four sources):
// from the Robots window's button, and in alternate rounds from the socket's
// stop-all, to the last release frame read at any of the four far ends. Beside it, in
// the same rounds, robot 1 alone released by its mouse.
//
// Last, STOP ALL from the socket while a script's burst of robot additions (as many
// as the fleet takes, sent in one write on a second connection) is under way: from
// the stop-all, sent once the first addition is answered (and in alternate rounds
// once all are, while their windows are being made), to the last release of the
// four held robots. The robots added are removed again before the next round.
// Beside it, the longest event the window's thread delivered in each such round,
// from the burst's first addition to its removal.
//
// Usage: bench_fleet [PRESSES] [STOPS] [BURSTS] (500, 200 and 40 when not given)
#include "ControlSocketClient.h"
#include "Samples.h"
#include "control/ControlCore.h"
#include "control/ControlDispatcher.h"
#include "control/LocalControlServer.h"
#include "pad/FrameEncoder.h"
#include "pad/PadHold.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "robot/RobotsFile.h"
#include "settings/AppFiles.h"
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "ui/PadCanvas.h"
#include "ui/RobotWindows.h"
#include "ui/RobotsWindow.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>

namespace {

using ControlSocketClient::connectTo;
using ControlSocketClient::readLine;
using ControlSocketClient::writeLine;

using Clock = BenchClock;

constexpr int RobotCount = 4;
constexpr int GamepadButton = 4;
const RobotModel models[RobotCount] = {RobotModel::Xero, RobotModel::Zak, RobotModel::Xero, RobotModel::Zak};

[[noreturn]] void fail(const char *why)
{
    std::fprintf(stderr, "bench_fleet: %s\n", why);
    std::exit(1);
}

// Connects the window's robot to the pty through its own panel, as a user would.
bool connectWindow(Window1 *window, const Pty &pty)
{
    while (window->InitTimer()->isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const int row = window->PortPM()->findText(pty.slavePath());
    if (row < 0)
        return false;
    window->PortPM()->setCurrentIndex(row);
    window->ConnectPB()->click();
    return window->mConnected;
}

QPoint centreOf(Window1 *window, int button)
{
    PadCanvas *canvas = window->CtrCV(button);
    return canvas->mapTo(window, canvas->rect().center());
}

// Times the window thread's event deliveries while asked to: each is work that a
// STOP ALL which comes meanwhile waits behind, however the loop orders its turns.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!timing.load(std::memory_order_relaxed) || depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++depth;
        const Clock::time_point t0 = Clock::now();
        const bool done = QApplication::notify(receiver, event);
        const double us = micros(Clock::now() - t0);
        --depth;
        longest = std::max(longest, us);
        return done;
    }

    // The longest delivery since the last call, as the driver's thread ends a round.
    double takeLongest()
    {
        double us = 0;
        QMetaObject::invokeMethod(
            this, [&] { us = std::exchange(longest, 0.0); }, Qt::BlockingQueuedConnection);
        return us;
    }

    std::atomic<bool> timing{false};

private:
    int depth = 0;
    double longest = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int stops = argc > 2 ? std::max(2, std::atoi(argv[2])) : 200;
    // Two at least: alternate rounds wait for the windows, and each kind needs a sample.
    const int bursts = argc > 3 ? std::max(2, std::atoi(argv[3])) : 40;

    std::array<Pty, RobotCount> ptys;
    QStringList paths;
    for (const Pty &pty : ptys) {
        if (!pty.isValid())
            fail("no pseudo-terminal");
        paths << pty.slavePath();
    }
    Sandbox sandbox(paths);
    sandbox.loadSettings();
    auto *first = new Window1;
    RobotFleet *fleet = first->Fleet();
    fleet->loadRobots(AppFiles::robots(AppFiles::settingsFile()));
    auto views = std::make_unique<RobotWindows>(*fleet);
    for (int i = 1; i < RobotCount; ++i) {
        if (!fleet->addRobot(QString(), QString(), models[i]).isEmpty())
            fail("could not add a robot");
    }
    // Their windows come a turn of the event loop later each.
    while (views->waiting() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::array<Window1 *, RobotCount> windows{};
    std::array<RobotStation *, RobotCount> robots{};
    for (int i = 0; i < RobotCount; ++i) {
        robots[i] = fleet->robots().value(i);
        windows[i] = robots[i] ? Window1::ForRobot(robots[i]) : nullptr;
        if (!windows[i] || !QTest::qWaitForWindowExposed(windows[i]))
            fail("a robot's window did not open");
    }
    first->RoboSelectRB(0)->setChecked(true);
    for (int i = 0; i < RobotCount; ++i) {
        if (!connectWindow(windows[i], ptys[i]) || robots[i]->model() != models[i])
            fail("a robot's window could not connect its robot in its model");
    }
    RobotsWindow *desk = RobotsWindow::open(*fleet);
    // The key goes to robot 2's window, which must stay the active one.
    Window1 *keyWindow = windows[1];
    keyWindow->activateWindow();
    if (!QTest::qWaitForWindowActive(keyWindow))
        fail("robot 2's window did not become active");

    QTemporaryDir dir;
    ControlDispatcher *dispatcher = ControlCore::of(*fleet)->dispatcher();
    auto *server = new LocalControlServer(*dispatcher, dispatcher);
    const QString socket = dir.path() + QStringLiteral("/quorvel/control.sock");
    if (!server->listen(socket))
        fail("no control socket");

    std::vector<std::unique_ptr<FarEndReader>> far;
    std::array<qint64, RobotCount> frameBytes{};
    for (int i = 0; i < RobotCount; ++i) {
        far.push_back(std::make_unique<FarEndReader>(ptys[i].masterFd()));
        frameBytes[i] = 3 * FrameEncoder::frame(models[i], 0).size();
    }
    const QByteArray robot3 = robots[2]->name().toUtf8();
    const QByteArray press3 = "{\"cmd\":\"press\",\"button\":\"triangle\",\"robot\":\"" + robot3 + "\"}\n";
    const QByteArray release3 = "{\"cmd\":\"release\",\"robot\":\"" + robot3 + "\"}\n";

    // Two pad buttons far apart in turn, so that no press on robot 1 reads as a double click.
    const QPoint where[2] = {centreOf(first, 0), centreOf(first, 9)};
    int mousePresses = 0;
    QPoint mouseAt;
    int clientFd = -1;

    // The four presses, in an order turned by one each round, so that no source is
    // always the first or last of the turn.
    const auto pressAll = [&](int round) {
        mouseAt = where[mousePresses++ % 2];
        for (int k = 0; k < RobotCount; ++k) {
            switch ((k + round) % RobotCount) {
            case 0: QTest::mousePress(first->windowHandle(), Qt::LeftButton, {}, mouseAt); break;
            case 1: QTest::keyPress(keyWindow->windowHandle(), Qt::Key_I); break;
            case 2: writeLine(clientFd, press3); break;
            default: robots[3]->down(GamepadButton, {PadSource::Gamepad, 1}); break;
            }
        }
    };
    const auto releaseAll = [&] {
        QTest::mouseRelease(first->windowHandle(), Qt::LeftButton, {}, mouseAt);
        QTest::keyRelease(keyWindow->windowHandle(), Qt::Key_I);
        writeLine(clientFd, release3);
        robots[3]->up(GamepadButton, {PadSource::Gamepad, 1});
    };
    const auto onWindowThread = [&](const std::function<void()> &work) {
        QMetaObject::invokeMethod(first, work, Qt::BlockingQueuedConnection);
    };
    // The windows repaint after the robots have their bytes, on Qt's update timer (5 ms),
    // and the Robots window shows what is held 20 ms later: the next sample waits for
    // that, so that it never pays for the last one.
    const auto settle = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        onWindowThread([] {});
    };
    std::array<long long, RobotCount> owed{};
    const auto expect = [&](int i) {
        owed[i] += frameBytes[i];
        far[i]->expect(frameBytes[i]);
    };
    const auto expectAll = [&] {
        for (int i = 0; i < RobotCount; ++i)
            expect(i);
    };
    bool stayedActive = true;

    std::array<std::vector<double>, RobotCount> fleetUs;
    std::vector<double> aloneUs, stopUs, socketStopUs, releaseUs, burstStopUs, windowsStopUs, longestEventUs;
    const int burstSize = RobotsFile::MaxRobots + 1 - RobotCount;
    QEventLoop loop;
    std::thread driver([&] {
        clientFd = connectTo(socket);
        const int warmUp = 50;
        for (int n = 0; n < warmUp + presses; ++n) {
            expectAll();
            const Clock::time_point t0 = Clock::now();
            onWindowThread([&] { pressAll(n); });
            std::array<Clock::time_point, RobotCount> done{};
            for (int i = 0; i < RobotCount; ++i)
                done[i] = far[i]->wait();
            readLine(clientFd);
            expectAll();
            onWindowThread(releaseAll);
            for (int i = 0; i < RobotCount; ++i)
                far[i]->wait(); // the key's release is decided 40 ms later (auto-repeat)
            readLine(clientFd);
            settle();

            expect(0);
            const Clock::time_point a0 = Clock::now();
            onWindowThread([&] {
                mouseAt = where[mousePresses++ % 2];
                QTest::mousePress(first->windowHandle(), Qt::LeftButton, {}, mouseAt);
            });
            const Clock::time_point a1 = far[0]->wait();
            expect(0);
            onWindowThread([&] { QTest::mouseRelease(first->windowHandle(), Qt::LeftButton, {}, mouseAt); });
            far[0]->wait();
            settle();
            onWindowThread([&] { stayedActive = stayedActive && keyWindow->isActiveWindow(); });
            if (n >= warmUp) {
                for (int i = 0; i < RobotCount; ++i)
                    fleetUs[i].push_back(micros(done[i] - t0));
                aloneUs.push_back(micros(a1 - a0));
            }
        }

        for (int n = 0; n < stops; ++n) {
            expectAll();
            onWindowThread([&] { pressAll(n); });
            for (int i = 0; i < RobotCount; ++i)
                far[i]->wait();
            readLine(clientFd);
            settle();
            expectAll();
            const bool fromSocket = n % 2 == 1;
            const Clock::time_point s0 = Clock::now();
            if (fromSocket)
                writeLine(clientFd, "{\"cmd\":\"stop-all\"}\n");
            else
                onWindowThread([&] { QTest::mouseClick(desk->StopAllPB(), Qt::LeftButton); });
            Clock::time_point last = s0;
            for (int i = 0; i < RobotCount; ++i)
                last = std::max(last, far[i]->wait());
            if (fromSocket)
                readLine(clientFd);
            // The sources let go of what STOP ALL already released: nothing more is sent.
            onWindowThread(releaseAll);
            readLine(clientFd);
            // The key's release is decided 40 ms later: the next press must come after it.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            if (fromSocket) {
                writeLine(clientFd, "{\"cmd\":\"resume\"}\n");
                readLine(clientFd);
            } else {
                onWindowThread([&] { fleet->resume(); });
            }
            settle();

            expect(0);
            onWindowThread([&] {
                mouseAt = where[mousePresses++ % 2];
                QTest::mousePress(first->windowHandle(), Qt::LeftButton, {}, mouseAt);
            });
            far[0]->wait();
            settle();
            expect(0);
            const Clock::time_point r0 = Clock::now();
            onWindowThread([&] { QTest::mouseRelease(first->windowHandle(), Qt::LeftButton, {}, mouseAt); });
            const Clock::time_point r1 = far[0]->wait();
            settle();
            onWindowThread([&] { stayedActive = stayedActive && keyWindow->isActiveWindow(); });
            (fromSocket ? socketStopUs : stopUs).push_back(micros(last - s0));
            releaseUs.push_back(micros(r1 - r0));
        }

        const int scriptFd = connectTo(socket);
        for (int n = 0; n < bursts; ++n) {
            expectAll();
            onWindowThread([&] { pressAll(n); });
            for (int i = 0; i < RobotCount; ++i)
                far[i]->wait();
            readLine(clientFd);
            settle();
            QByteArray adds;
            QByteArray removes;
            for (int k = 0; k < burstSize; ++k) {
                const QByteArray name = "burst" + QByteArray::number(k);
                adds += "{\"cmd\":\"add-robot\",\"name\":\"" + name + "\"}\n";
                removes += "{\"cmd\":\"remove-robot\",\"robot\":\"" + name + "\"}\n";
            }
            expectAll();
            app.takeLongest();
            app.timing = true;
            writeLine(scriptFd, adds);
            readLine(scriptFd); // the burst is under way
            // In alternate rounds, once the additions are answered, while their windows are made.
            const bool duringWindows = n % 2 == 1;
            if (duringWindows) {
                for (int k = 1; k < burstSize; ++k)
                    readLine(scriptFd);
                std::this_thread::sleep_for(std::chrono::milliseconds(RobotWindows::QuietMs + 10 + 20 * (n / 2 % 5)));
            }
            const Clock::time_point s0 = Clock::now();
            writeLine(clientFd, "{\"cmd\":\"stop-all\"}\n");
            Clock::time_point last = s0;
            for (int i = 0; i < RobotCount; ++i)
                last = std::max(last, far[i]->wait());
            (duringWindows ? windowsStopUs : burstStopUs).push_back(micros(last - s0));
            readLine(clientFd);
            if (!duringWindows) {
                for (int k = 1; k < burstSize; ++k)
                    readLine(scriptFd);
            }
            onWindowThread(releaseAll);
            readLine(clientFd);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            writeLine(clientFd, "{\"cmd\":\"resume\"}\n");
            readLine(clientFd);
            app.timing = false;
            longestEventUs.push_back(app.takeLongest());
            writeLine(scriptFd, removes);
            for (int k = 0; k < burstSize; ++k)
                readLine(scriptFd);
            settle();
            // The windows of the robots added took the keyboard: robot 2's window takes it back.
            bool active = false;
            for (int tries = 0; !active && tries < 100; ++tries) {
                onWindowThread([&] {
                    keyWindow->activateWindow();
                    active = keyWindow->isActiveWindow();
                });
                settle();
            }
            if (!active)
                fail("robot 2's window did not become active again");
        }
        ::close(scriptFd);
        ::close(clientFd);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Not the application's quit, which would close the windows.
    loop.exec();
    driver.join();

    // Anything beyond the expected frames (a stale press, a second release) shows here.
    QTest::qWait(100);
    for (int i = 0; i < RobotCount; ++i) {
        if (far[i]->total() != owed[i]) {
            std::fprintf(stderr, "bench_fleet: robot %d got %lld bytes, not %lld\n", i + 1, far[i]->total(), owed[i]);
            return 1;
        }
    }
    if (!stayedActive)
        fail("robot 2's window lost the keyboard during the run");
    views.reset();
    delete desk;
    delete first;

    const char *keys[RobotCount] = {"mouse", "key", "socket", "gamepad"};
    std::printf("%d rounds of four presses at once, each beside robot 1 alone; %d STOP ALLs (%zu from the "
                "Robots window, %zu from the socket)\n",
                presses, stops, stopUs.size(), socketStopUs.size());
    for (int i = 0; i < RobotCount; ++i) {
        std::printf("RESULT fleet_%s_p50_us %.1f %.1f\n", keys[i], percentile(fleetUs[i], 0.50),
                    percentile(aloneUs, 0.50));
        std::printf("RESULT fleet_%s_p99_us %.1f %.1f\n", keys[i], percentile(fleetUs[i], 0.99),
                    percentile(aloneUs, 0.99));
    }
    std::printf("RESULT fleet_stop_all_p50_us %.1f %.1f\n", percentile(stopUs, 0.50), percentile(releaseUs, 0.50));
    std::printf("RESULT fleet_stop_all_p99_us %.1f %.1f\n", percentile(stopUs, 0.99), percentile(releaseUs, 0.99));
    std::printf("RESULT fleet_stop_all_socket_p99_us %.1f %.1f\n", percentile(socketStopUs, 0.99),
                percentile(releaseUs, 0.99));
    std::printf("%zu STOP ALLs from the socket during a burst of %d robot additions, %zu while their windows were "
                "made\n",
                burstStopUs.size(), burstSize, windowsStopUs.size());
    std::printf("RESULT fleet_stop_all_burst_p50_us %.1f %.1f\n", percentile(burstStopUs, 0.50),
                percentile(socketStopUs, 0.50));
    std::printf("RESULT fleet_stop_all_burst_p99_us %.1f %.1f\n", percentile(burstStopUs, 0.99),
                percentile(socketStopUs, 0.99));
    std::printf("RESULT fleet_stop_all_windows_p50_us %.1f %.1f\n", percentile(windowsStopUs, 0.50),
                percentile(socketStopUs, 0.50));
    std::printf("RESULT fleet_stop_all_windows_p99_us %.1f %.1f\n", percentile(windowsStopUs, 0.99),
                percentile(socketStopUs, 0.99));
    // Each round's longest, from the burst's first addition to its removal.
    std::printf("RESULT fleet_windows_longest_event_us %.1f %.1f\n", percentile(longestEventUs, 0.50),
                percentile(longestEventUs, 1.0));
    return 0;
}

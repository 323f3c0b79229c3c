// Control client to robot: from a press line written to the control socket, and
// from starting `quorvel-ctl press triangle 1`, to the 24 bytes of the three XERO
// frames readable at the far end of a pseudo-terminal robot; beside a key press
// (I, the key of △) delivered to the window in the same loop. The real window runs
// offscreen with its event loop idle between samples, as it would for a user; a
// driver thread writes the socket, starts quorvel-ctl and asks the window's thread
// for the key presses, so that every path starts with waking the window's thread;
// a reader thread blocked in poll() stamps the last byte.
//
// Usage: bench_control [PRESSES] (500 when not given)
#include "ControlSocketClient.h"
#include "Samples.h"
#include "control/ControlCore.h"
#include "control/ControlDispatcher.h"
#include "control/LocalControlServer.h"
#include "pad/PadHold.h"
#include "robot/RobotFleet.h"
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <thread>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

extern char **environ;

namespace {

using ControlSocketClient::connectTo;
using ControlSocketClient::readLine;
using ControlSocketClient::writeLine;

using Clock = BenchClock;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;

    Pty robot;
    if (!robot.isValid()) {
        std::fprintf(stderr, "bench_control: no pseudo-terminal\n");
        return 1;
    }
    Sandbox sandbox({robot.slavePath()});
    sandbox.loadSettings();
    auto *window = new Window1;
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) {
        std::fprintf(stderr, "bench_control: the window did not become active\n");
        return 1;
    }
    while (window->InitTimer()->isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    window->RoboSelectRB(0)->setChecked(true);
    window->ConnectPB()->click();
    QTemporaryDir dir;
    ControlDispatcher *dispatcher = ControlCore::of(*window->Fleet())->dispatcher();
    auto *server = new LocalControlServer(*dispatcher, dispatcher);
    const QString socket = dir.path() + QStringLiteral("/quorvel/control.sock");
    if (!window->mConnected || !server->listen(socket)) {
        std::fprintf(stderr, "bench_control: not connected, or no socket: %s\n", qPrintable(server->failure()));
        return 1;
    }
    const QByteArray ctl = QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-ctl"));
    const QByteArray socketArg = QFile::encodeName(socket);

    FarEndReader far(robot.masterFd());
    const qint64 frames = 24;
    std::vector<double> socketUs, keyUs, ctlUs;
    QEventLoop loop;
    std::thread driver([&] {
        // The window's thread repaints after the robot has its bytes: the next sample
        // waits for that, so that it never pays for the last one.
        const auto settle = [&] {
            QMetaObject::invokeMethod(
                window, [] {}, Qt::BlockingQueuedConnection);
        };
        const int fd = connectTo(socket);
        const int warmUp = 50;
        for (int n = 0; n < warmUp + presses; ++n) {
            far.expect(frames);
            const Clock::time_point t0 = Clock::now();
            writeLine(fd, "{\"cmd\":\"press\",\"button\":\"triangle\"}\n");
            const Clock::time_point t1 = far.wait();
            readLine(fd);
            far.expect(frames);
            writeLine(fd, "{\"cmd\":\"release\"}\n");
            far.wait();
            readLine(fd);
            if (n >= warmUp)
                socketUs.push_back(micros(t1 - t0));

            // A key press each time, so that both paths meet the same moments of a busy
            // machine (its release is decided 40 ms later, after auto-repeat).
            {
                // Stamped here, before the window's thread is woken, as the socket's press is.
                far.expect(frames);
                const Clock::time_point k0 = Clock::now();
                QMetaObject::invokeMethod(
                    window, [&] { QTest::keyPress(window->windowHandle(), Qt::Key_I); }, Qt::BlockingQueuedConnection);
                const Clock::time_point k1 = far.wait();
                far.expect(frames);
                QMetaObject::invokeMethod(
                    window, [&] { QTest::keyRelease(window->windowHandle(), Qt::Key_I); },
                    Qt::BlockingQueuedConnection);
                far.wait();
                settle();
                if (n >= warmUp)
                    keyUs.push_back(micros(k1 - k0));
            }

            // quorvel-ctl: a process started for each press.
            if (n % 10 == 0) {
                char *args[] = {const_cast<char *>(ctl.constData()),
                                const_cast<char *>("--socket"),
                                const_cast<char *>(socketArg.constData()),
                                const_cast<char *>("press"),
                                const_cast<char *>("triangle"),
                                const_cast<char *>("1"),
                                nullptr};
                far.expect(frames);
                const Clock::time_point c0 = Clock::now();
                pid_t pid = 0;
                if (::posix_spawn(&pid, args[0], nullptr, nullptr, args, environ) != 0) {
                    std::fprintf(stderr, "bench_control: cannot start %s\n", args[0]);
                    std::exit(1);
                }
                const Clock::time_point c1 = far.wait();
                far.expect(frames); // the release, 1 ms later
                far.wait();
                int status = 0;
                ::waitpid(pid, &status, 0);
                settle();
                if (n >= warmUp)
                    ctlUs.push_back(micros(c1 - c0));
            }
        }
        ::close(fd);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Not the application's quit, which would close the window.
    loop.exec();
    driver.join();
    window->ConnectPB()->click();
    delete window;

    std::printf("%zu socket presses, %zu key presses, %zu quorvel-ctl presses\n", socketUs.size(), keyUs.size(),
                ctlUs.size());
    std::printf("RESULT control_socket_p50_us %.1f %.1f\n", percentile(socketUs, 0.50), percentile(keyUs, 0.50));
    std::printf("RESULT control_socket_p99_us %.1f %.1f\n", percentile(socketUs, 0.99), percentile(keyUs, 0.99));
    std::printf("RESULT control_ctl_p50_us %.1f %.1f\n", percentile(ctlUs, 0.50), percentile(keyUs, 0.50));
    std::printf("RESULT control_ctl_p99_us %.1f %.1f\n", percentile(ctlUs, 0.99), percentile(keyUs, 0.99));
    return 0;
}

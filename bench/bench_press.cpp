// Press to robot: from a mouse press on a pad button, delivered through the window
// as a real click (offscreen), to the 24 bytes of the three XERO frames readable
// at the far end of a pseudo-terminal. A reader thread blocked in poll() on the
// far end stamps the moment the last byte is read. Baseline: the same three
// frames written with ::write to another pseudo-terminal in raw mode and read back
// by the same kind of reader. Samples of the two alternate.
//
// The same for a key press delivered to the window (I, the key of △), against the
// mouse path of the same run. Then, with XON/XOFF at 2400 bit/s and the robot
// having said XOFF, how long a click (press and release, repaint included) and a
// NEUTRAL click keep the window busy, against the time one frame takes on the wire.
//
// Usage: bench_press [PRESSES]
#include "Samples.h"
#include "pad/FrameEncoder.h"
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "ui/MonitorWindow.h"
#include "ui/PadCanvas.h"
#include "ui/Window1.h"

#include "pad/PadHold.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = BenchClock;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    Pty robot;
    Pty rawLine;
    if (!robot.isValid() || !rawLine.isValid()) {
        std::fprintf(stderr, "bench_press: no pseudo-terminal\n");
        return 1;
    }
    makeRaw(rawLine.slaveFd());

    Sandbox sandbox({robot.slavePath()});
    sandbox.loadSettings();
    auto *window = new Window1;
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) {
        std::fprintf(stderr, "bench_press: the window did not become active\n");
        return 1;
    }
    // The start copy runs first, as it would for a user.
    while (window->InitTimer()->isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    window->RoboSelectRB(0)->setChecked(true);
    window->ConnectPB()->click();
    if (!window->mConnected) {
        std::fprintf(stderr, "bench_press: could not connect to %s\n", qPrintable(robot.slavePath()));
        return 1;
    }

    FarEndReader appEnd(robot.masterFd());
    FarEndReader rawEnd(rawLine.masterFd());
    const QByteArray frame = FrameEncoder::xeroFrame(0);
    const qint64 pressBytes = frame.size() * 3;
    // Two buttons far apart in turn, so no press reads as a double click.
    QPoint where[2];
    for (int i = 0; i < 2; ++i) {
        PadCanvas *c = window->CtrCV(i == 0 ? 0 : 9);
        where[i] = c->mapTo(window, c->rect().center());
    }

    // A click on a pad button: the time from the press to its frames at the robot.
    const auto click = [&](QPoint at) {
        appEnd.expect(pressBytes);
        const Clock::time_point pressStart = Clock::now();
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, at);
        const Clock::time_point pressDone = appEnd.wait();
        appEnd.expect(pressBytes);
        QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, at);
        appEnd.wait();
        QCoreApplication::processEvents();
        return micros(pressDone - pressStart);
    };
    std::vector<double> appUs, rawUs;
    const int warmUp = 50;
    for (int n = 0; n < warmUp + presses; ++n) {
        rawEnd.expect(pressBytes);
        const Clock::time_point rawStart = Clock::now();
        for (int k = 0; k < 3; ++k) {
            if (::write(rawLine.slaveFd(), frame.constData(), size_t(frame.size())) != frame.size())
                return 1;
        }
        const Clock::time_point rawDone = rawEnd.wait();

        const double pressUs = click(where[n % 2]);
        if (n >= warmUp) {
            rawUs.push_back(micros(rawDone - rawStart));
            appUs.push_back(pressUs);
        }
    }

    // The same clicks with the robot's monitor open and showing every line: the
    // press must not wait for it.
    MonitorWindow *monitor = MonitorWindow::open(window->Station());
    window->activateWindow();
    if (!QTest::qWaitForWindowExposed(monitor) || !QTest::qWaitForWindowActive(window)) {
        std::fprintf(stderr, "bench_press: the monitor did not show\n");
        return 1;
    }
    std::vector<double> monitorUs;
    for (int n = 0; n < warmUp + presses; ++n) {
        const double pressUs = click(where[n % 2]);
        if (n >= warmUp)
            monitorUs.push_back(pressUs);
    }
    monitor->close();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return 1;

    // Keys: each release is decided 40 ms later (auto-repeat), so fewer samples.
    std::vector<double> keyUs, mouseUs;
    const int keyPresses = std::max(1, presses / 4);
    for (int n = 0; n < warmUp + keyPresses; ++n) {
        appEnd.expect(pressBytes);
        const Clock::time_point mouseStart = Clock::now();
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, where[0]);
        const Clock::time_point mouseDone = appEnd.wait();
        appEnd.expect(pressBytes);
        QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, where[0]);
        appEnd.wait();

        appEnd.expect(pressBytes);
        const Clock::time_point keyStart = Clock::now();
        QTest::keyPress(window->windowHandle(), Qt::Key_I);
        const Clock::time_point keyDone = appEnd.wait();
        appEnd.expect(pressBytes);
        QTest::keyRelease(window->windowHandle(), Qt::Key_I);
        while (true) { // the release's decision runs on the event loop
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!window->Hold()->isHeld())
                break;
        }
        appEnd.wait();
        if (n >= warmUp) {
            keyUs.push_back(micros(keyDone - keyStart));
            mouseUs.push_back(micros(mouseDone - mouseStart));
        }
    }

    // A stopped line: the robot said XOFF; clicks must not wait on it.
    window->ConnectPB()->click();
    window->BaudPM()->setCurrentIndex(0); // 2400 bit/s
    window->XonCB()->setChecked(true);
    window->ConnectPB()->click();
    const char xoff = '\x13';
    if (!window->mConnected || ::write(robot.masterFd(), &xoff, 1) != 1) {
        std::fprintf(stderr, "bench_press: could not stop the line\n");
        return 1;
    }
    QTest::qWait(50);
    std::vector<double> stoppedUs, neutralUs;
    const QPoint neutral = window->PushButton2()->mapTo(window, window->PushButton2()->rect().center());
    for (int n = 0; n < 200; ++n) {
        const Clock::time_point t0 = Clock::now();
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, where[n % 2]);
        QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, where[n % 2]);
        const Clock::time_point t1 = Clock::now();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, neutral);
        const Clock::time_point t2 = Clock::now();
        stoppedUs.push_back(micros(t1 - t0));
        neutralUs.push_back(micros(t2 - t1));
        QCoreApplication::processEvents();
    }
    const double frameUs = 8 * 11 * 1e6 / 2400;
    window->ConnectPB()->click();
    delete window;

    std::printf("%d presses, %d key presses, 200 clicks on a stopped line\n", presses, keyPresses);
    std::printf("RESULT press_p50_us %.1f %.1f\n", percentile(appUs, 0.50), percentile(rawUs, 0.50));
    std::printf("RESULT press_p99_us %.1f %.1f\n", percentile(appUs, 0.99), percentile(rawUs, 0.99));
    std::printf("RESULT monitor_press_p99_us %.1f %.1f\n", percentile(monitorUs, 0.99), percentile(appUs, 0.99));
    std::printf("RESULT key_p50_us %.1f %.1f\n", percentile(keyUs, 0.50), percentile(mouseUs, 0.50));
    std::printf("RESULT key_p99_us %.1f %.1f\n", percentile(keyUs, 0.99), percentile(mouseUs, 0.99));
    std::printf("RESULT xoff_click_p99_us %.1f %.1f\n", percentile(stoppedUs, 0.99), frameUs);
    std::printf("RESULT xoff_neutral_p99_us %.1f %.1f\n", percentile(neutralUs, 0.99), frameUs);
    return 0;
}

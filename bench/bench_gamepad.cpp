// Gamepads: what a button costs and what the source costs while nothing happens.
//
//   bench_gamepad latency [PRESSES]
// A virtual game controller (SDL's, in this process) attached to the real window,
// offscreen, connected to a pseudo-terminal. Each sample sets a button of the pad
// and asks the source for SDL's news, as the pad's device watcher does when the
// pad reports. Measured: until the hold has taken the press (its frames written),
// and until a thread blocked in poll() at the far end has read all 24 bytes of the
// three XERO frames; each press has its release. Baseline: the same three frames
// written with write() to another raw pseudo-terminal and read the same way,
// alternating with the presses.
//
//   bench_gamepad idle none|pad [controllers]
// The real window, offscreen, connected to a pseudo-terminal robot that says
// nothing, with the gamepad source running; "pad" also starts SDL and attaches a
// virtual pad; "controllers" opens Tools › Controllers on it. Prints "ready" and
// waits until killed, for scripts/bench.sh to count its wake-ups.
//
//   bench_gamepad redraws [SECONDS]
// The Controllers window open on a virtual pad whose left stick sweeps round,
// moved every millisecond, as a thumb on a pad that reports at 1 kHz: how often the
// live picture paints, a second.
#include "Samples.h"
#include "pad/FrameEncoder.h"
#include "input/GamepadSource.h"
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "support/VirtualPad.h"
#include "ui/ControllersWindow.h"
#include "ui/Window1.h"

#include <SDL.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <termios.h>

namespace {

// The window, its start copy done, connected as XERO to the robot.
Window1 *connectedWindow(const Pty &robot)
{
    auto *window = new Window1;
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) {
        std::fprintf(stderr, "bench_gamepad: the window did not become active\n");
        std::exit(1);
    }
    while (window->InitTimer()->isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    window->RoboSelectRB(0)->setChecked(true);
    window->ConnectPB()->click();
    if (!window->mConnected) {
        std::fprintf(stderr, "bench_gamepad: could not connect to %s\n", qPrintable(robot.slavePath()));
        std::exit(1);
    }
    return window;
}

GamepadSource *startedSource(Window1 *window)
{
    auto *pads = window->findChild<GamepadSource *>();
    if (!pads || !pads->start()) {
        std::fprintf(stderr, "bench_gamepad: SDL did not start\n");
        std::exit(1);
    }
    return pads;
}

int latency(int presses)
{
    Pty robot;
    Pty rawLine;
    if (!robot.isValid() || !rawLine.isValid()) {
        std::fprintf(stderr, "bench_gamepad: no pseudo-terminal\n");
        return 1;
    }
    makeRaw(rawLine.slaveFd());

    Sandbox sandbox({robot.slavePath()});
    sandbox.loadSettings();
    Window1 *window = connectedWindow(robot);
    GamepadSource *pads = startedSource(window);
    VirtualPad pad;
    pads->pump();

    FarEndReader appEnd(robot.masterFd());
    FarEndReader rawEnd(rawLine.masterFd());
    const QByteArray frame = FrameEncoder::xeroFrame(0);
    const qint64 pressBytes = frame.size() * 3;

    // Connected after the window's own receiver: it runs once the hold has taken
    // the press and written its frames.
    BenchClock::time_point heldAt;
    QObject::connect(pads, &GamepadSource::buttonDown, [&heldAt] { heldAt = BenchClock::now(); });

    std::vector<double> appUs, holdUs, rawUs;
    const int warmUp = 50;
    for (int n = 0; n < warmUp + presses; ++n) {
        rawEnd.expect(pressBytes);
        const BenchClock::time_point rawStart = BenchClock::now();
        for (int k = 0; k < 3; ++k) {
            if (::write(rawLine.slaveFd(), frame.constData(), size_t(frame.size())) != frame.size())
                return 1;
        }
        const BenchClock::time_point rawDone = rawEnd.wait();

        pad.button(SDL_CONTROLLER_BUTTON_Y, true);
        appEnd.expect(pressBytes);
        const BenchClock::time_point pressStart = BenchClock::now();
        pads->pump();
        const BenchClock::time_point pressDone = appEnd.wait();
        pad.button(SDL_CONTROLLER_BUTTON_Y, false);
        appEnd.expect(pressBytes);
        pads->pump();
        appEnd.wait();
        QCoreApplication::processEvents();

        if (n >= warmUp) {
            rawUs.push_back(micros(rawDone - rawStart));
            appUs.push_back(micros(pressDone - pressStart));
            holdUs.push_back(micros(heldAt - pressStart));
        }
    }
    pad.unplug();
    window->ConnectPB()->click();
    delete window;

    std::printf("%d gamepad presses\n", presses);
    std::printf("RESULT gamepad_p50_us %.1f %.1f\n", percentile(appUs, 0.50), percentile(rawUs, 0.50));
    std::printf("RESULT gamepad_p99_us %.1f %.1f\n", percentile(appUs, 0.99), percentile(rawUs, 0.99));
    std::printf("RESULT gamepad_hold_p99_us %.1f 0\n", percentile(holdUs, 0.99));
    return 0;
}

int redraws(int seconds)
{
    Pty robot;
    Sandbox sandbox({robot.slavePath()});
    sandbox.loadSettings();
    Window1 *window = connectedWindow(robot);
    GamepadSource *pads = startedSource(window);
    std::optional<VirtualPad> pad;
    pad.emplace();
    pads->pump();
    ControllersWindow *controllers = ControllersWindow::open(*window->Fleet());
    if (!QTest::qWaitForWindowExposed(controllers)) {
        std::fprintf(stderr, "bench_gamepad: the Controllers window was not exposed\n");
        return 1;
    }
    struct Counter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    controllers->view()->installEventFilter(&counter);
    QTimer move;
    move.setTimerType(Qt::PreciseTimer);
    int step = 0;
    QObject::connect(&move, &QTimer::timeout, [&] {
        const double angle = ++step * 0.01;
        pad->axis(SDL_CONTROLLER_AXIS_LEFTX, int(30000 * std::cos(angle)));
        pad->axis(SDL_CONTROLLER_AXIS_LEFTY, int(30000 * std::sin(angle)));
        pads->pump();
    });
    move.start(1);
    // An event loop of its own: QTest::qWait sleeps between its rounds.
    const auto run = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    };
    run(500);
    counter.paints = 0;
    const int steps = step;
    run(seconds * 1000);
    move.stop();
    std::printf("%d stick moves in %d s\n", step - steps, seconds);
    std::printf("RESULT controllers_redraws_per_s %.1f 60\n", double(counter.paints) / seconds);
    delete controllers;
    pad.reset();
    pads->pump();
    delete window;
    return 0;
}

int idle(bool withPad, bool controllers)
{
    Pty robot;
    Sandbox sandbox({robot.slavePath()});
    sandbox.loadSettings();
    Window1 *window = connectedWindow(robot);
    std::optional<VirtualPad> pad;
    if (withPad) {
        GamepadSource *pads = startedSource(window);
        pad.emplace();
        pads->pump();
    }
    QPointer<ControllersWindow> shown = controllers ? ControllersWindow::open(*window->Fleet()) : nullptr;
    std::printf("ready\n");
    std::fflush(stdout);
    const int status = QCoreApplication::exec();
    delete shown.data();
    pad.reset();
    delete window;
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char *mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "latency") == 0)
        return latency(argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000);
    if (std::strcmp(mode, "idle") == 0 && argc > 2)
        return idle(std::strcmp(argv[2], "pad") == 0, argc > 3 && std::strcmp(argv[3], "controllers") == 0);
    if (std::strcmp(mode, "redraws") == 0)
        return redraws(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
    std::fprintf(stderr, "usage: bench_gamepad latency [PRESSES] | idle none|pad [controllers] | redraws [SECONDS]\n");
    return 2;
}

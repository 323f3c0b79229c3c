// Press to robot through a network bridge: from a mouse press on a pad button
// (offscreen, a real click) to the 24 bytes of the three XERO frames readable at the
// far end of the pseudo-terminal that a raw-TCP ser2net bridge on loopback serves.
// Beside it, in the same run and in turn, the same press on a second window connected
// to a pseudo-terminal directly. A reader thread blocked in poll() on each far end
// stamps the moment the last byte is read.
//
// Usage: bench_bridge [PRESSES]
#include "Samples.h"
#include "pad/FrameEncoder.h"
#include "serial/SerialPortList.h"
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "support/Ser2net.h"
#include "ui/PadCanvas.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <cstdio>

namespace {

Window1 *connectedWindow(const QString &port)
{
    auto *window = new Window1;
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return nullptr;
    while (window->InitTimer()->isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    window->RoboSelectRB(0)->setChecked(true);
    window->DoConnect(port);
    QDeadlineTimer deadline(10000);
    while (!window->mConnected && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return window->mConnected ? window : nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    Pty bridged;
    Pty direct;
    if (!bridged.isValid() || !direct.isValid()) {
        std::fprintf(stderr, "bench_bridge: no pseudo-terminal\n");
        return 1;
    }
    Ser2net bridge(bridged.slavePath(), Ser2net::Kind::RawTcp);
    if (!bridge.start()) {
        std::fprintf(stderr, "bench_bridge: ser2net did not start:\n%s\n", qPrintable(bridge.log()));
        return 1;
    }
    Sandbox sandbox({direct.slavePath()});
    sandbox.loadSettings();
    Window1 *overAir = connectedWindow(bridge.address());
    Window1 *onCable = connectedWindow(direct.slavePath());
    if (!overAir || !onCable) {
        std::fprintf(stderr, "bench_bridge: could not connect\n%s\n", qPrintable(bridge.log()));
        return 1;
    }

    FarEndReader airEnd(bridged.masterFd());
    FarEndReader cableEnd(direct.masterFd());
    const qint64 pressBytes = FrameEncoder::xeroFrame(0).size() * 3;
    const auto centre = [](Window1 *w, int i) {
        PadCanvas *c = w->CtrCV(i);
        return c->mapTo(w, c->rect().center());
    };

    std::vector<double> airUs, cableUs;
    const int warmUp = 50;
    for (int n = 0; n < warmUp + presses; ++n) {
        // Two buttons far apart in turn, so no press reads as a double click.
        const int button = n % 2 == 0 ? 0 : 9;
        const auto press = [&](Window1 *w, FarEndReader &end) {
            end.expect(pressBytes);
            const BenchClock::time_point start = BenchClock::now();
            QTest::mousePress(w->windowHandle(), Qt::LeftButton, {}, centre(w, button));
            const BenchClock::time_point done = end.wait();
            end.expect(pressBytes);
            QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, {}, centre(w, button));
            // The release may wait for the bridge's acknowledgement of the press.
            while (!end.reached())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            end.wait();
            QCoreApplication::processEvents();
            return micros(done - start);
        };
        const double air = press(overAir, airEnd);
        const double cable = press(onCable, cableEnd);
        if (n >= warmUp) {
            airUs.push_back(air);
            cableUs.push_back(cable);
        }
    }
    overAir->ConnectPB()->click();
    onCable->ConnectPB()->click();
    delete overAir;
    delete onCable;

    std::printf("%d presses through a raw ser2net bridge on loopback and on a pseudo-terminal, in turn\n", presses);
    std::printf("RESULT bridge_press_p50_us %.1f %.1f\n", percentile(airUs, 0.50), percentile(cableUs, 0.50));
    std::printf("RESULT bridge_press_p99_us %.1f %.1f\n", percentile(airUs, 0.99), percentile(cableUs, 0.99));
    return 0;
}

// The match clock at the real clock on one desk: four robots (two XERO, two ZAK) on
// four pseudo-terminals whose far ends threads of their own read byte by byte and
// stamp as each byte arrives, as a robot's serial port would hand them over.
//
// Each round is armed with a 1 s countdown and a 1 s round, all four robots in
// it. At the start (the clock's let-go) each robot's driver presses a button in the
// same turn; the start's spread is the time from the first robot to the last having
// read its first whole press frame, and its lateness the time from the start's
// instant on the clock to the last of them. At time-up each robot, still held, gets
// its release: from time-up's instant on the clock to the last byte of the last
// robot's three release frames. Beside them, in alternate rounds, the same four
// presses and then STOP ALL made by a bare precise timer at the same instants: what
// the clock adds over the fleet's own press and stop.
//
// Usage: bench_match [ROUNDS] (40 when not given)
#include "Samples.h"
#include "pad/FrameEncoder.h"
#include "pad/PadHold.h"
#include "robot/MatchClock.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "support/CoreSandbox.h"
#include "support/Pty.h"
#include "support/StampedFarEnd.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int Robots = 4;
const std::array<RobotModel, Robots> models{RobotModel::Xero, RobotModel::Zak, RobotModel::Xero, RobotModel::Zak};
constexpr int CountdownMs = 1000;
constexpr int RoundMs = 1000;
constexpr int Button = 4; // up

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the event loop, asleep between its events as the app's is, until `done` (looked
// at every 20 ms: the far ends stamp the bytes themselves), for at most ms.
bool idleUntil(const std::function<bool()> &done, int ms)
{
    QEventLoop loop;
    QTimer look;
    QTimer deadline;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    look.start(20);
    deadline.setSingleShot(true);
    deadline.start(ms);
    if (!done())
        loop.exec();
    return done();
}

struct Rig
{
    std::array<Pty, Robots> ptys;
    std::array<std::unique_ptr<StampedFarEnd>, Robots> ends;
    RobotFleet fleet;
    std::array<qsizetype, Robots> mark{}; // bytes each far end had when the phase began

    void markAll()
    {
        for (size_t r = 0; r < Robots; ++r)
            mark[r] = ends[r]->bytes().size();
    }
    // The arrival of byte `offset` after the mark on every robot, in ns; empty when one lacks it.
    std::vector<qint64> arrivals(const std::array<qsizetype, Robots> &bytes) const
    {
        const bool all = idleUntil(
            [&] {
                for (size_t r = 0; r < Robots; ++r) {
                    if (ends[r]->bytes().size() < mark[r] + bytes[r])
                        return false;
                }
                return true;
            },
            3000);
        std::vector<qint64> out;
        for (size_t r = 0; all && r < Robots; ++r)
            out.push_back(ends[r]->arrivalNs(mark[r] + bytes[r] - 1));
        return out;
    }
    void pressAll()
    {
        for (RobotStation *robot : fleet.robots())
            robot->hold().down(Button, {PadSource::Gamepad}, robot->model());
    }
};

std::array<qsizetype, Robots> frameBytes(int button, int frames)
{
    std::array<qsizetype, Robots> out{};
    for (size_t r = 0; r < Robots; ++r)
        out[r] = FrameEncoder::frame(models[r], button).size() * frames;
    return out;
}

void show(const char *what, const char *key, const std::vector<double> &us, const std::vector<double> &bareUs)
{
    const double p50 = percentile(us, 0.50), p99 = percentile(us, 0.99), max = percentile(us, 1.0);
    const double b50 = percentile(bareUs, 0.50), b99 = percentile(bareUs, 0.99), bmax = percentile(bareUs, 1.0);
    std::printf("  %s: p50 %.1f us, p99 %.1f us, max %.1f us (bare timer: %.1f, %.1f, %.1f us)\n", what, p50, p99, max,
                b50, b99, bmax);
    std::printf("RESULT %s_p50_us %.1f %.1f\nRESULT %s_p99_us %.1f %.1f\nRESULT %s_max_us %.1f %.1f\n", key, p50, b50,
                key, p99, b99, key, max, bmax);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 40;
    CoreSandbox sandbox;
    Rig rig;
    QStringList paths;
    for (const Pty &pty : rig.ptys) {
        if (!pty.isValid()) {
            std::fputs("bench_match: no pseudo-terminal\n", stderr);
            return 1;
        }
        paths << pty.slavePath();
    }
    // The system's port list is the robots' pseudo-terminals alone.
    sandbox.setSystemPorts(paths);
    for (int r = 1; r < Robots; ++r) {
        if (const QString error = rig.fleet.addRobot(QString::number(r + 1), QString(), models[size_t(r)]);
            !error.isEmpty()) {
            std::fprintf(stderr, "bench_match: %s\n", qPrintable(error));
            return 1;
        }
    }
    const QList<RobotStation *> robots = rig.fleet.robots();
    for (int r = 0; r < Robots; ++r) {
        robots[r]->setModel(models[size_t(r)]);
        robots[r]->toggleConnection(paths[r]);
        if (!idleUntil([&] { return robots[r]->isConnected(); }, 3000)) {
            std::fprintf(stderr, "bench_match: robot %d did not connect on %s\n", r + 1, qPrintable(paths[r]));
            return 1;
        }
        makeRaw(rig.ptys[size_t(r)].masterFd());
        rig.ends[size_t(r)] = std::make_unique<StampedFarEnd>(rig.ptys[size_t(r)].masterFd(), 1);
    }

    MatchClock *clock = MatchClock::of(rig.fleet);
    clock->setClock(&steadyMs);
    qint64 startAtNs = 0;
    qint64 timeUpAtNs = 0;
    QObject::connect(clock, &MatchClock::started, [&] {
        rig.pressAll();
        // Time-up's instant on the clock the match runs by.
        timeUpAtNs = (steadyMs() + clock->msLeft()) * 1'000'000;
    });

    std::vector<double> spreadUs, lateUs, timeUpUs;
    std::vector<double> bareSpreadUs, bareLateUs, bareTimeUpUs;
    const std::array<qsizetype, Robots> oneFrame = frameBytes(Button, 1);
    const std::array<qsizetype, Robots> releases = frameBytes(-1, 3);
    const std::array<qsizetype, Robots> presses = frameBytes(Button, 3);
    for (int round = 0; round < rounds; ++round) {
        const bool bare = round % 2 == 1;
        rig.markAll();
        QTimer startTimer;
        QTimer stopTimer;
        startTimer.setTimerType(Qt::PreciseTimer);
        stopTimer.setTimerType(Qt::PreciseTimer);
        startTimer.setSingleShot(true);
        stopTimer.setSingleShot(true);
        if (!bare) {
            MatchClock::Setup setup;
            setup.roundMs = RoundMs;
            setup.countdownMs = CountdownMs;
            if (const QString error = clock->arm(setup); !error.isEmpty()) {
                std::fprintf(stderr, "bench_match: arm: %s\n", qPrintable(error));
                return 1;
            }
            // Arming released nothing held: the mark stands.
            if (const QString error = clock->start(); !error.isEmpty()) {
                std::fprintf(stderr, "bench_match: start: %s\n", qPrintable(error));
                return 1;
            }
            startAtNs = (steadyMs() + clock->msLeft()) * 1'000'000;
        } else {
            // The same instants, kept by a bare timer that presses and stops.
            const qint64 at = steadyMs() + CountdownMs;
            startAtNs = at * 1'000'000;
            timeUpAtNs = (at + RoundMs) * 1'000'000;
            QObject::connect(&startTimer, &QTimer::timeout, [&] { rig.pressAll(); });
            QObject::connect(&stopTimer, &QTimer::timeout, [&] { rig.fleet.stopAll(); });
            startTimer.start(int(at - steadyMs()));
            stopTimer.start(int(at + RoundMs - steadyMs()));
        }
        const std::vector<qint64> started = rig.arrivals(oneFrame);
        if (started.empty()) {
            std::fprintf(stderr, "bench_match: round %d: a robot lacks its press\n", round + 1);
            return 1;
        }
        const auto [first, last] = std::minmax_element(started.begin(), started.end());
        (bare ? bareSpreadUs : spreadUs).push_back(double(*last - *first) / 1000.0);
        (bare ? bareLateUs : lateUs).push_back(double(*last - startAtNs) / 1000.0);
        // The presses, whole, then the releases at time-up.
        std::array<qsizetype, Robots> upToRelease{};
        for (size_t r = 0; r < Robots; ++r)
            upToRelease[r] = presses[r] + releases[r];
        const std::vector<qint64> released = rig.arrivals(upToRelease);
        if (released.empty()) {
            std::fprintf(stderr, "bench_match: round %d: a robot lacks its release\n", round + 1);
            return 1;
        }
        (bare ? bareTimeUpUs : timeUpUs)
            .push_back(double(*std::max_element(released.begin(), released.end()) - timeUpAtNs) / 1000.0);
        if (!idleUntil([&] { return rig.fleet.isStopped(); }, 2000)) {
            std::fprintf(stderr, "bench_match: round %d: STOP ALL did not hold after time-up\n", round + 1);
            return 1;
        }
        rig.fleet.resume();
        idleUntil([] { return false; }, 20);
    }
    std::printf("%d rounds of a match on four robots (two XERO, two ZAK), %d of them on the match clock, at the real "
                "clock, read byte by byte\n",
                rounds, int(spreadUs.size()));
    show("start spread, first to last robot's first frame", "match_start_spread", spreadUs, bareSpreadUs);
    show("start instant to the last robot's first frame", "match_start_late", lateUs, bareLateUs);
    show("time-up instant to the last release", "match_timeup_release", timeUpUs, bareTimeUpUs);
    return 0;
}

// A motion on four robots in step: how far apart the same step reaches the robots.
// Four real serial links, two XERO and two ZAK, each to a pseudo-terminal whose far
// end a thread of its own reads and stamps as the bytes arrive, as a robot would.
//
// A motion of 500 steps, one every 5 ms, each a change, played twice at 1.25x
// (1,000 steps in 4 s) on the four robots from one schedule: for each step, the
// spread is the time from the first robot to the last having read the step's last
// byte (p50, p99, max). Beside it, the floor of this machine from the same run: a
// bare loop (no Qt) on the same schedule, woken by a timerfd and writing each step's
// 24 bytes to the same four kinds of line one after the other.
//
// Usage: bench_motion_robots [STEPS]
#include "Samples.h"
#include "motion/MotionEnsemble.h"
#include "motion/MotionPlayer.h"
#include "pad/PadHold.h"
#include "serial/SerialLink.h"
#include "support/Pty.h"
#include "support/StampedFarEnd.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int Robots = 4;
const std::array<RobotModel, Robots> models{RobotModel::Xero, RobotModel::Zak, RobotModel::Xero, RobotModel::Zak};

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// For each step, the spread of its last byte's arrival over the robots, in microseconds;
// sizes[r][i] is how many bytes step i is on robot r.
std::vector<double> spreads(const std::array<std::unique_ptr<StampedFarEnd>, Robots> &ends,
                            const std::array<std::vector<qsizetype>, Robots> &sizes)
{
    std::vector<double> out;
    std::array<qsizetype, Robots> at{};
    for (size_t step = 0; step < sizes[0].size(); ++step) {
        qint64 first = std::numeric_limits<qint64>::max();
        qint64 last = 0;
        for (size_t r = 0; r < Robots; ++r) {
            at[r] += sizes[r][step];
            const qint64 in = ends[r]->arrivalNs(at[r] - 1);
            if (in < 0) {
                std::fprintf(stderr, "bench_motion_robots: robot %zu lacks step %zu\n", r, step);
                std::exit(1);
            }
            first = std::min(first, in);
            last = std::max(last, in);
        }
        out.push_back(double(last - first) / 1000.0);
    }
    return out;
}

bool waitForBytes(const StampedFarEnd &end, qsizetype bytes)
{
    for (int i = 0; i < 5000 && end.bytes().size() < bytes; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return end.bytes().size() >= bytes;
}

// The same schedule, the same four writes a step, with nothing in between.
std::vector<double> bareLoop(int steps, qint64 everyNs)
{
    std::array<Pty, Robots> ptys;
    std::array<int, Robots> lines{};
    std::array<std::unique_ptr<StampedFarEnd>, Robots> ends;
    std::array<std::vector<qsizetype>, Robots> sizes;
    for (size_t r = 0; r < Robots; ++r) {
        makeRaw(ptys[r].slaveFd());
        ends[r] = std::make_unique<StampedFarEnd>(ptys[r].masterFd());
        lines[r] = ::open(qPrintable(ptys[r].slavePath()), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        sizes[r].assign(size_t(steps), 24);
    }
    const int alarm = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (alarm < 0 || std::find(lines.begin(), lines.end(), -1) != lines.end()) {
        std::fprintf(stderr, "bench_motion_robots: no bare loop\n");
        std::exit(1);
    }
    const char frames[24] = {};
    const qint64 start = monotonicNs();
    for (int i = 0; i < steps; ++i) {
        const qint64 due = start + i * everyNs;
        itimerspec when{};
        when.it_value.tv_sec = time_t(due / 1'000'000'000);
        when.it_value.tv_nsec = long(due % 1'000'000'000);
        timerfd_settime(alarm, TFD_TIMER_ABSTIME, &when, nullptr);
        pollfd ready{alarm, POLLIN, 0};
        ::poll(&ready, 1, -1);
        quint64 expirations = 0;
        [[maybe_unused]] const ssize_t got = ::read(alarm, &expirations, sizeof expirations);
        for (const int line : lines)
            [[maybe_unused]] const ssize_t wrote = ::write(line, frames, sizeof frames);
    }
    for (size_t r = 0; r < Robots; ++r) {
        if (!waitForBytes(*ends[r], qsizetype(steps) * 24)) {
            std::fprintf(stderr, "bench_motion_robots: the bare loop's robot %zu got too little\n", r);
            std::exit(1);
        }
    }
    ::close(alarm);
    for (const int line : lines)
        ::close(line);
    return spreads(ends, sizes);
}

void show(const char *what, const char *key, const std::vector<double> &us, const std::vector<double> &bareUs)
{
    const double p50 = percentile(us, 0.50), p99 = percentile(us, 0.99), max = percentile(us, 1.0);
    const double b50 = percentile(bareUs, 0.50), b99 = percentile(bareUs, 0.99), bmax = percentile(bareUs, 1.0);
    std::printf("  %s: p50 %.1f us, p99 %.1f us, max %.1f us (bare loop: %.1f, %.1f, %.1f us)\n", what, p50, p99, max,
                b50, b99, bmax);
    std::printf("RESULT %s_p50_us %.1f %.1f\nRESULT %s_p99_us %.1f %.1f\nRESULT %s_max_us %.1f %.1f\n", key, p50, b50,
                key, p99, b99, key, max, bmax);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int stepsInPass = argc > 1 ? std::max(5, std::atoi(argv[1])) : 500;
    constexpr int passes = 2;
    constexpr double speed = 1.25;

    std::array<Pty, Robots> ptys;
    std::array<std::unique_ptr<SerialLink>, Robots> links;
    std::array<std::unique_ptr<PadHold>, Robots> holds;
    std::array<std::unique_ptr<MotionPlayer>, Robots> players;
    std::array<std::unique_ptr<StampedFarEnd>, Robots> ends;
    std::vector<MotionEnsemble::Part> parts;
    for (size_t r = 0; r < Robots; ++r) {
        if (!ptys[r].isValid()) {
            std::fprintf(stderr, "bench_motion_robots: no pseudo-terminal\n");
            return 1;
        }
        makeRaw(ptys[r].slaveFd());
        ends[r] = std::make_unique<StampedFarEnd>(ptys[r].masterFd());
        links[r] = std::make_unique<SerialLink>();
        if (!links[r]->open(ptys[r].slavePath(), LineSettings{13, 3, 0, 0, false, false, false})) {
            std::fprintf(stderr, "bench_motion_robots: could not open %s\n", qPrintable(ptys[r].slavePath()));
            return 1;
        }
        holds[r] = std::make_unique<PadHold>(*links[r]);
        players[r] = std::make_unique<MotionPlayer>(*holds[r]);
        parts.push_back({players[r].get(), models[r]});
    }

    Motion steps;
    for (int i = 0; i < stepsInPass; ++i)
        steps.events.push_back({qint64(i) * 5, i % 5 == 4 ? MotionEvent::Release : i % 5});
    std::array<std::vector<qsizetype>, Robots> sizes;
    for (size_t r = 0; r < Robots; ++r) {
        for (int pass = 0; pass < passes; ++pass) {
            for (const MotionEvent &e : MotionSchedule::merged(steps.events))
                sizes[r].push_back(FrameEncoder::frame(models[r], e.what).size() * 3);
        }
    }

    MotionEnsemble play;
    QEventLoop loop;
    QObject::connect(&play, &MotionEnsemble::ended, &loop, &QEventLoop::quit);
    if (const QString error = play.play(QStringLiteral("bench"), steps, parts, {passes, speed}).english(); !error.isEmpty()) {
        std::fprintf(stderr, "bench_motion_robots: %s\n", qPrintable(error));
        return 1;
    }
    loop.exec();
    qsizetype total = 0;
    for (size_t r = 0; r < Robots; ++r) {
        total = 0;
        for (const qsizetype n : sizes[r])
            total += n;
        if (!waitForBytes(*ends[r], total)) {
            std::fprintf(stderr, "bench_motion_robots: robot %zu got %lld of %lld bytes\n", r,
                         static_cast<long long>(ends[r]->bytes().size()), static_cast<long long>(total));
            return 1;
        }
    }
    const std::vector<double> spread = spreads(ends, sizes);
    const std::vector<double> bare = bareLoop(int(spread.size()), qint64(5'000'000 / speed));
    std::printf("%zu steps on four robots (two XERO, two ZAK) in step, every %.0f us: the spread of each step's "
                "arrival at the robots' far ends\n",
                spread.size(), 5000 / speed);
    show("spread", "motion_robots_spread", spread, bare);
    for (auto &link : links)
        link->close();
    return 0;
}

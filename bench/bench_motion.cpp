// Motion timing: how late each step of a motion goes out against its schedule, and
// how far a long loop drifts. The player drives a real serial link to a
// pseudo-terminal whose far end a thread drains, as a robot would.
//
// 1. A motion of 1,000 steps, one every 5 ms (5 s): the lateness of each step, from
//    the moment it was due to the moment the player took it up, and to the moment
//    its frames had been handed to the line (p50, p99, max). Beside it, the floor of
//    this machine from the same run: a bare loop (no Qt) on the same schedule, woken
//    by a timerfd and writing 24 bytes to a drained pseudo-terminal. A pseudo-
//    terminal's write now and then waits milliseconds on the kernel's side; a
//    UART's driver only copies into its queue.
// 2. A one-second motion of four steps looped for two minutes (120 passes): the drift
//    is the lateness of the last step. Beside it, the drift a schedule chained from
//    each step's actual time would have built up over the same run: the sum of the
//    latenesses.
// 3. The longest the player keeps the event loop: reading and starting a motion file
//    of 4 MiB whose steps all fall on one millisecond (beside one of one step), and,
//    with a play of a step every millisecond fallen a second behind, the longest gap
//    between turns of a zero timer while the late steps go out (beside its gap with
//    nothing playing).
//
// Usage: bench_motion [LOOP_SECONDS]
#include "FarEndReader.h"
#include "Samples.h"
#include "motion/MotionFile.h"
#include "motion/MotionPlayer.h"
#include "serial/SerialLink.h"
#include "support/Pty.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace {

struct Run
{
    std::vector<double> takenUs;
    std::vector<double> lateUs;
};

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The same schedule with nothing in between: a timerfd, poll() and write().
Run bareLoop(int steps, qint64 everyNs)
{
    Pty robot;
    makeRaw(robot.slaveFd());
    FarEndReader drain(robot.masterFd());
    const int line = ::open(qPrintable(robot.slavePath()), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int alarm = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (line < 0 || alarm < 0) {
        std::fprintf(stderr, "bench_motion: no bare loop\n");
        std::exit(1);
    }
    const char frames[24] = {};
    Run run;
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
        const qint64 taken = monotonicNs();
        [[maybe_unused]] const ssize_t wrote = ::write(line, frames, sizeof frames);
        run.takenUs.push_back(double(taken - due) / 1000.0);
        run.lateUs.push_back(double(monotonicNs() - due) / 1000.0);
    }
    ::close(alarm);
    ::close(line);
    return run;
}

Run play(PadHold &hold, const Motion &motion, int loops)
{
    MotionPlayer player(hold);
    Run run;
    QObject::connect(&player, &MotionPlayer::stepSent, [&](qint64 due, qint64 taken, qint64 sent) {
        run.takenUs.push_back(double(taken - due) / 1000.0);
        run.lateUs.push_back(double(sent - due) / 1000.0);
    });
    QEventLoop loop;
    QObject::connect(&player, &MotionPlayer::ended, &loop, &QEventLoop::quit);
    const QString error = player.play(QStringLiteral("bench"), motion, RobotModel::Xero, {loops, 1.0}).english();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "bench_motion: %s\n", qPrintable(error));
        std::exit(1);
    }
    loop.exec();
    return run;
}

// Milliseconds that reading `text` and starting it take.
double startMs(PadHold &hold, const QByteArray &text)
{
    MotionPlayer player(hold);
    const qint64 start = monotonicNs();
    const MotionFile::Parsed parsed = MotionFile::parse(text, QStringLiteral("bench.motion"));
    player.play(QStringLiteral("bench"), parsed.motion, RobotModel::Xero, {});
    return double(monotonicNs() - start) / 1e6;
}

// The longest gap, in milliseconds, between turns of a zero timer for `ms`; with
// `behind`, while a play of a step every millisecond catches up a second.
double longestTurnMs(PadHold &hold, bool behind, int ms)
{
    MotionPlayer player(hold);
    if (behind) {
        Motion steps;
        for (int i = 0; i < 4000; ++i)
            steps.events.push_back({qint64(i), i % 2 ? 5 : 4});
        player.play(QStringLiteral("bench"), steps, RobotModel::Xero, {});
        QThread::msleep(1000);
    }
    QTimer beat;
    beat.setInterval(0);
    qint64 last = monotonicNs();
    qint64 longest = 0;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = monotonicNs();
        longest = std::max(longest, now - last);
        last = now;
    });
    beat.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return double(longest) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int loopSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;

    Pty robot;
    if (!robot.isValid()) {
        std::fprintf(stderr, "bench_motion: no pseudo-terminal\n");
        return 1;
    }
    makeRaw(robot.slaveFd());
    FarEndReader drain(robot.masterFd());
    SerialLink link;
    if (!link.open(robot.slavePath(), LineSettings{13, 3, 0, 0, false, false, false})) {
        std::fprintf(stderr, "bench_motion: could not open %s\n", qPrintable(robot.slavePath()));
        return 1;
    }
    PadHold hold(link);

    Motion steps;
    for (int i = 0; i < 1000; ++i)
        steps.events.push_back({qint64(i) * 5, i % 5 == 4 ? MotionEvent::Release : i % 5});
    const Run first = play(hold, steps, 1);
    const Run bare = bareLoop(1000, 5'000'000);
    // Each figure with the bare loop's beside it.
    const auto show = [](const char *what, const char *key, const std::vector<double> &us,
                         const std::vector<double> &bareUs) {
        const double p50 = percentile(us, 0.50), p99 = percentile(us, 0.99), max = percentile(us, 1.0);
        const double b50 = percentile(bareUs, 0.50), b99 = percentile(bareUs, 0.99), bmax = percentile(bareUs, 1.0);
        std::printf("  %s: p50 %.1f us, p99 %.1f us, max %.1f us (bare loop: %.1f, %.1f, %.1f us)\n", what, p50, p99,
                    max, b50, b99, bmax);
        std::printf("RESULT %s_p50_us %.1f %.1f\nRESULT %s_p99_us %.1f %.1f\nRESULT %s_max_us %.1f %.1f\n", key, p50,
                    b50, key, p99, b99, key, max, bmax);
    };
    std::printf("1000 steps every 5 ms, against their schedule:\n");
    show("taken up", "motion_taken", first.takenUs, bare.takenUs);
    show("handed to the line", "motion_late", first.lateUs, bare.lateUs);

    Motion second;
    for (const auto &[ms, what] : {std::pair{0, 4}, {250, 5}, {500, 6}, {750, 7}, {1000, -1}})
        second.events.push_back({ms, what});
    const Run loop = play(hold, second, loopSeconds);
    double chained = 0;
    for (const double late : loop.lateUs)
        chained += late;
    std::printf("%d passes of a 1 s motion: the last step %.1f us late; chained from each step it would be %.1f us\n",
                loopSeconds, loop.lateUs.back(), chained);

    std::printf("RESULT motion_drift_us %.1f %.1f\n", loop.lateUs.back(), chained);

    QByteArray many("# quorvel motion 1\n");
    while (many.size() < MotionFile::MaxBytes - 12)
        many += "0 up\n0 down\n";
    const double manyMs = startMs(hold, many);
    const double oneMs = startMs(hold, "# quorvel motion 1\n0 up\n");
    std::printf("A 4 MiB motion of steps at one millisecond read and started in %.1f ms (one step: %.2f ms)\n", manyMs,
                oneMs);
    std::printf("RESULT motion_many_start_ms %.1f %.2f\n", manyMs, oneMs);
    const double idleTurn = longestTurnMs(hold, false, 1000);
    const double lateTurn = longestTurnMs(hold, true, 1000);
    std::printf("Longest turn of the loop while a second of late steps goes out: %.2f ms (nothing playing: %.2f ms)\n",
                lateTurn, idleTurn);
    std::printf("RESULT motion_late_turn_ms %.2f %.2f\n", lateTurn, idleTurn);
    link.close();
    return 0;
}

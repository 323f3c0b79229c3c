// Motion timing: how late each step of a motion goes out against its schedule, and
// how far a long loop drifts. The player drives a real serial link to a
// pseudo-terminal whose far end a thread drains, as a robot would.
//
// 1. A motion of 1,000 steps, one every 5 ms (5 s): the lateness of each step, from
//    the moment it was due to the moment its frames were handed to the line
//    (p50, p99, max).
// 2. A one-second motion of four steps looped for two minutes (120 passes): the drift
//    is the lateness of the last step. Beside it, the drift a schedule chained from
//    each step's actual time would have built up over the same run: the sum of the
//    latenesses.
//
// Usage: bench_motion [LOOP_SECONDS]
#include "FarEndReader.h"
#include "Samples.h"
#include "motion/MotionPlayer.h"
#include "serial/SerialLink.h"
#include "support/Pty.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <vector>

namespace {

struct Run
{
    std::vector<double> lateUs;
};

Run play(PadHold &hold, const Motion &motion, int loops)
{
    MotionPlayer player(hold);
    Run run;
    QObject::connect(&player, &MotionPlayer::stepSent,
                     [&](qint64 due, qint64 sent) { run.lateUs.push_back(double(sent - due) / 1000.0); });
    QEventLoop loop;
    QObject::connect(&player, &MotionPlayer::ended, &loop, &QEventLoop::quit);
    const QString error = player.play(QStringLiteral("bench"), motion, Robot::Xero, {loops, 1.0});
    if (!error.isEmpty()) {
        std::fprintf(stderr, "bench_motion: %s\n", qPrintable(error));
        std::exit(1);
    }
    loop.exec();
    return run;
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
    const double p50 = percentile(first.lateUs, 0.50);
    const double p99 = percentile(first.lateUs, 0.99);
    const double max = percentile(first.lateUs, 1.0);
    std::printf("1000 steps every 5 ms: lateness p50 %.1f us, p99 %.1f us, max %.1f us\n", p50, p99, max);

    Motion second;
    for (const auto &[ms, what] : {std::pair{0, 4}, {250, 5}, {500, 6}, {750, 7}, {1000, -1}})
        second.events.push_back({ms, what});
    const Run loop = play(hold, second, loopSeconds);
    double chained = 0;
    for (const double late : loop.lateUs)
        chained += late;
    std::printf("%d passes of a 1 s motion: the last step %.1f us late; chained from each step it would be %.1f us\n",
                loopSeconds, loop.lateUs.back(), chained);

    std::printf("RESULT motion_late_p50_us %.1f\n", p50);
    std::printf("RESULT motion_late_p99_us %.1f\n", p99);
    std::printf("RESULT motion_late_max_us %.1f\n", max);
    std::printf("RESULT motion_drift_us %.1f %.1f\n", loop.lateUs.back(), chained);
    link.close();
    return 0;
}

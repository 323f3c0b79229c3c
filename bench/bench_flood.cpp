// Flood: a far end that sends at 921600 baud's byte rate (92,160 bytes a second)
// without pause, for 30 s, to the real Window1 connected to a pseudo-terminal
// (offscreen, connected by clicking Connect). The far end is a child process, so
// the resident set and the CPU time (utime + stime from /proc/self/stat) measured
// here are the app's alone.
//
// With "monitor" the robot's monitor is open the whole time; with "log" its
// session log writes every line to a file as well.
//
// Usage: bench_flood [SECONDS] [monitor|log]
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "robot/RobotSessionLog.h"
#include "robot/RobotStation.h"
#include "ui/MonitorWindow.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <csignal>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr long BytesPerSecond = 92160;
constexpr long TickNs = 1000000; // a UART hands over bytes about every millisecond at this rate

long vmRssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// utime + stime of this process, in clock ticks.
long long cpuTicks()
{
    std::ifstream stat("/proc/self/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which may hold spaces, start at ") ".
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return utime + stime;
}

double seconds(const timespec &a, const timespec &b)
{
    return double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) / 1e9;
}

// The far end: waits for the go byte, sends at the rate for `secs`, reports the
// bytes the line took through `report`.
[[noreturn]] void sender(int master, int go, int report, int secs)
{
    char c;
    if (::read(go, &c, 1) != 1)
        _exit(1);
    char chunk[4096];
    for (size_t i = 0; i < sizeof chunk; ++i)
        chunk[i] = char(i);
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    long long sent = 0;
    for (long long tick = 1;; ++tick) {
        timespec at = start;
        at.tv_sec += time_t(tick * TickNs / 1000000000);
        at.tv_nsec += long(tick * TickNs % 1000000000);
        if (at.tv_nsec >= 1000000000) {
            at.tv_sec += 1;
            at.tv_nsec -= 1000000000;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        const double elapsed = seconds(start, at);
        if (elapsed > secs)
            break;
        // Whatever the line could not take stays owed, as a UART would keep it.
        long long owed = (long long)(elapsed * BytesPerSecond) - sent;
        while (owed > 0) {
            const ssize_t put = ::write(master, chunk, size_t(std::min<long long>(owed, sizeof chunk)));
            if (put <= 0)
                break;
            sent += put;
            owed -= put;
        }
    }
    [[maybe_unused]] const ssize_t ignored = ::write(report, &sent, sizeof sent);
    _exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    const int secs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    Pty robot;
    if (!robot.isValid()) {
        std::fprintf(stderr, "bench_flood: no pseudo-terminal\n");
        return 1;
    }
    // The far end is forked before Qt starts any thread.
    int go[2], report[2];
    if (pipe(go) != 0 || pipe(report) != 0)
        return 1;
    const pid_t child = fork();
    if (child == 0) {
        close(go[1]);
        close(report[0]);
        sender(robot.masterFd(), go[0], report[1], secs);
    }
    close(go[0]);
    close(report[1]);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Sandbox sandbox({robot.slavePath()});
    sandbox.loadSettings();
    auto *window = new Window1;
    if (!QTest::qWaitForWindowExposed(window))
        return 1;
    while (window->InitTimer()->isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    window->ConnectPB()->click();
    if (!window->mConnected) {
        std::fprintf(stderr, "bench_flood: could not connect to %s\n", qPrintable(robot.slavePath()));
        return 1;
    }
    QTemporaryDir logs;
    if (mode == "monitor" || mode == "log") {
        MonitorWindow::open(window->Station());
        if (mode == "log") {
            window->Station()->sessionLog()->setFolder(logs.path());
            window->Station()->sessionLog()->setEnabled(true);
        }
    }
    // The parent's copy of the far end is not read here: only the child uses it.
    QTest::qWait(1000);

    long peakKiB = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peakKiB = std::max(peakKiB, vmRssKiB()); });
    sampler.start(500);

    const long rssBefore = vmRssKiB();
    const long long cpuBefore = cpuTicks();
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    if (::write(go[1], "g", 1) != 1)
        return 1;
    QTest::qWait(secs * 1000);
    const long long cpuAfter = cpuTicks();
    clock_gettime(CLOCK_MONOTONIC, &t1);
    const long rssAfter = vmRssKiB();
    peakKiB = std::max(peakKiB, rssAfter);
    const bool stillConnected = window->mConnected;

    long long sent = 0;
    if (::read(report[0], &sent, sizeof sent) != sizeof sent)
        sent = -1;
    waitpid(child, nullptr, 0);
    window->ConnectPB()->click();
    delete window;

    const double wall = seconds(t0, t1);
    const double cpuShare = double(cpuAfter - cpuBefore) / double(sysconf(_SC_CLK_TCK)) / wall;
    std::printf("%d s, far end sent %lld bytes (%.0f bytes/s), still connected: %s\n", secs, sent, double(sent) / secs,
                stillConnected ? "yes" : "no");
    std::printf("resident set %.1f MiB before, %.1f MiB after, peak %.1f MiB\n", rssBefore / 1024.0, rssAfter / 1024.0,
                peakKiB / 1024.0);
    const QByteArray key = mode.isEmpty() ? QByteArray("flood") : "flood_" + mode;
    std::printf("RESULT %s_growth_kib %ld\n", key.constData(), rssAfter - rssBefore);
    std::printf("RESULT %s_cpu_pct %.2f\n", key.constData(), cpuShare * 100);
    return stillConnected ? 0 : 1;
}

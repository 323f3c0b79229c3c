// What the guardian process costs. At start: starting its program, timed in fresh
// processes of this program, which maps the app's libraries, before any Qt object
// exists, as the app starts it. Per press: one armed state handed to it, against the exit guard
// alone; a new line's descriptor passed along. While idle: its context switches
// over 10 s (each wake-up ends one), its resident and proportional memory. Its work:
// from a kill -9 of a process holding a button to the release readable at the far
// end of a pseudo-terminal robot, on a quiet machine and again with a process
// spinning on every core (five times the runs, for a p99), beside a bare write
// through the pseudo-terminal under the same load. Under load, each also with the
// robot's side read by a real-time thread, which wakes at once as hardware takes a
// byte at once (where the system allows that class): the release through the
// pseudo-terminal (whose kernel worker still waits for a core), and through a named
// pipe, which shows the instant of the guardian's write itself, and the instant the
// killed process had ended.
//
// Usage: bench_guardian [RUNS]
#include "Samples.h"
#include "pad/FrameEncoder.h"
#include "serial/ExitGuard.h"
#include "serial/Guardian.h"
#include "support/Pty.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = BenchClock;

// The processes that load every core for the busy rows; they end with this one.
std::vector<pid_t> spinners;

void stopSpinners()
{
    for (pid_t spinner : spinners) {
        ::kill(spinner, SIGKILL);
        ::waitpid(spinner, nullptr, 0);
    }
    spinners.clear();
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bench_guardian: %s\n", what);
    stopSpinners();
    std::exit(1);
}

// A field of /proc/PID/status or smaps_rollup, in kB (or a count).
long field(const std::string &file, const std::string &name)
{
    std::ifstream in(file);
    std::string line;
    long sum = 0;
    while (std::getline(in, line)) {
        if (line.rfind(name, 0) == 0)
            sum += std::strtol(line.c_str() + name.size(), nullptr, 10);
    }
    return sum;
}

long switches(int pid)
{
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    return field(status, "voluntary_ctxt_switches:") + field(status, "nonvoluntary_ctxt_switches:");
}

// Runs this program again with ARGS; its standard output, whole, once it has ended.
std::string runSelf(const char *self, const std::string &args)
{
    std::string output;
    FILE *p = ::popen((std::string(self) + " " + args).c_str(), "r");
    if (!p)
        fail("popen");
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p))
        output += buffer;
    ::pclose(p);
    return output;
}

// The robot's side of a line: what the bench reads, and what the holder opens.
struct FarLine
{
    int readFd;
    QByteArray holdPath;
};

// Puts the calling thread in the real-time class, above the guardian's, or back in the
// ordinary one; the processes it starts begin in the ordinary one. False where the
// system does not allow it.
bool runAsHardware(bool on)
{
    sched_param param{};
    param.sched_priority = on ? ::sched_get_priority_min(SCHED_FIFO) + 1 : 0;
    return ::sched_setscheduler(0, (on ? SCHED_FIFO : SCHED_OTHER) | SCHED_RESET_ON_FORK, &param) == 0;
}

// A process holding a button: the line open, the release armed, then waiting to be killed.
int hold(const char *device)
{
    const int line = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (line < 0)
        return 1;
    makeRaw(line);
    if (!Guardian::start())
        return 1;
    ExitGuard::arm(0, line, FrameEncoder::frame(RobotModel::Xero, FrameEncoder::ReleaseCommand).repeated(3));
    // Ready once the guardian is: a second slot's line passed and forgotten, whose
    // forget it answers only after it has taken the first line and started waiting.
    // The app's guardian has been waiting since the app started.
    Guardian::passLine(1, ::dup(line), 1);
    Guardian::forget(1);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--start-once") == 0) {
        const Clock::time_point t0 = Clock::now();
        Guardian::start();
        const double us = micros(Clock::now() - t0);
        std::printf("%.1f\n", us);
        return Guardian::isRunning() ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0)
        return hold(argv[2]);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    // Its start, in fresh processes.
    std::vector<double> starts;
    for (int i = 0; i < runs + 1; ++i) {
        const std::string out = runSelf(argv[0], "--start-once");
        if (out.empty())
            fail("the guardian did not start");
        if (i > 0) // the first fills the caches
            starts.push_back(std::atof(out.c_str()));
    }

    // Per press: a state that differs from the last one each time, as a press and its
    // release alternate; without a guardian first, then with one.
    Pty robot;
    if (!robot.isValid())
        fail("no pseudo-terminal");
    const int line = robot.slaveFd();
    const QByteArray states[2] = {FrameEncoder::frame(RobotModel::Xero, FrameEncoder::ReleaseCommand).repeated(3),
                                  FrameEncoder::frame(RobotModel::Zak, FrameEncoder::ReleaseCommand).repeated(3)};
    const auto timeArms = [&](int count, const int *fds) {
        std::vector<double> samples;
        for (int i = 0; i < count; ++i) {
            const Clock::time_point t0 = Clock::now();
            ExitGuard::arm(0, fds[i % 2], states[i % 2]);
            samples.push_back(micros(Clock::now() - t0));
        }
        ExitGuard::disarm(0);
        return samples;
    };
    const int sameLine[2] = {line, line};
    const std::vector<double> alone = timeArms(10000, sameLine);
    if (!Guardian::start())
        fail("the guardian did not start");
    const std::vector<double> guarded = timeArms(10000, sameLine);
    const int other = ::dup(line);
    const int twoLines[2] = {line, other};
    const std::vector<double> newLine = timeArms(2000, twoLines);

    // Idle, holding a line and an armed release.
    ExitGuard::arm(0, line, states[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int pid = Guardian::pid();
    const long before = switches(pid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long idle = switches(pid) - before;
    const std::string proc = "/proc/" + std::to_string(pid);
    const long rss = field(proc + "/status", "VmRSS:");
    const long pss = field(proc + "/smaps_rollup", "Pss:");
    const long own = field(proc + "/smaps_rollup", "Private_Clean:") + field(proc + "/smaps_rollup", "Private_Dirty:");
    ExitGuard::disarm(0);

    // Its work: kill -9 to the release at the robot.
    const QByteArray release = states[0];
    // Beside the pseudo-terminal robot, a line that is a named pipe: a write to a pipe
    // wakes its reader in the writer's own call, with no kernel worker between them, so
    // that a reader that wakes at once reads the instant of the guardian's write.
    QTemporaryDir pipeDir;
    const QByteArray pipePath = (pipeDir.path() + QStringLiteral("/line")).toLocal8Bit();
    if (!pipeDir.isValid() || ::mkfifo(pipePath.constData(), 0600) != 0)
        fail("no named pipe");
    const int pipeEnd = ::open(pipePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (pipeEnd < 0)
        fail("the named pipe did not open");
    const FarLine ptyLine{robot.masterFd(), robot.slavePath().toLocal8Bit()};
    const FarLine pipeLine{pipeEnd, pipePath};
    // Each run's release, and when the killed process had ended (its process descriptor
    // readable: after its memory and files are gone, where the guardian's part begins).
    std::vector<double> ends;
    const auto killToRelease = [&](int count, const FarLine &far, bool wakeAtOnce) {
        ends.clear();
        std::vector<double> lastWords;
        // The robot's side woken as hardware would be: at once, ahead of the guardian.
        if (wakeAtOnce && !runAsHardware(true))
            return lastWords;
        for (int i = 0; i < count; ++i) {
            int ready[2];
            if (::pipe(ready) != 0)
                fail("pipe");
            const pid_t holder = ::fork();
            if (holder == 0) {
                ::dup2(ready[1], 1);
                ::execl(argv[0], argv[0], "--hold", far.holdPath.constData(), nullptr);
                ::_exit(127);
            }
            ::close(ready[1]);
            char c = 0;
            if (::read(ready[0], &c, 1) != 1)
                fail("the holder did not start");
            ::close(ready[0]);
            const int ended = int(::syscall(SYS_pidfd_open, holder, 0));
            const Clock::time_point t0 = Clock::now();
            ::kill(holder, SIGKILL);
            QByteArray got;
            double end = -1;
            while (got.size() < release.size() && micros(Clock::now() - t0) < 5e6) {
                pollfd p[2] = {{far.readFd, POLLIN, 0}, {ended, POLLIN, 0}};
                if (::poll(p, end < 0 && ended >= 0 ? 2 : 1, 100) > 0) {
                    if (end < 0 && (p[1].revents & POLLIN))
                        end = micros(Clock::now() - t0);
                    char buffer[64];
                    const ssize_t n = (p[0].revents & POLLIN) ? ::read(far.readFd, buffer, sizeof buffer) : 0;
                    if (n > 0)
                        got.append(buffer, n);
                }
            }
            const double us = micros(Clock::now() - t0);
            // The release may come before the killed process has ended: its end, too.
            if (end < 0 && ended >= 0) {
                pollfd p{ended, POLLIN, 0};
                if (::poll(&p, 1, 5000) > 0)
                    end = micros(Clock::now() - t0);
            }
            if (ended >= 0)
                ::close(ended);
            ::waitpid(holder, nullptr, 0);
            ends.push_back(end < 0 ? us : end);
            if (got != release)
                fail("the release did not arrive after kill -9");
            lastWords.push_back(us);
        }
        if (wakeAtOnce)
            runAsHardware(false);
        return lastWords;
    };
    const std::vector<double> lastWords = killToRelease(runs, ptyLine, false);
    // The same on a busy machine: as many spinning processes as cores, at the guardian's own priority.
    for (long core = 0; core < std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)); ++core) {
        const pid_t spinner = ::fork();
        if (spinner == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (volatile unsigned long n = 0;; n = n + 1) { }
        }
        if (spinner > 0)
            spinners.push_back(spinner);
    }
    const std::vector<double> loaded = killToRelease(runs * 5, ptyLine, false);
    // The same with the robot's side woken at once; then the guardian's write itself,
    // and the killed process's end as it happens, read without the reader's own wait.
    const std::vector<double> loadedAtOnce = killToRelease(runs * 5, ptyLine, true);
    const std::vector<double> loadedWrites = killToRelease(runs * 5, pipeLine, true);
    const std::vector<double> loadedEnds = ends.empty() ? std::vector<double>{-1} : ends;
    // Beside it, what the pseudo-terminal itself costs under the same load: bytes written
    // to its device side reach the robot's side through a kernel worker, which waits for
    // a core like any other process.
    const auto bareWrites = [&](bool wakeAtOnce) {
        std::vector<double> bare;
        if (wakeAtOnce && !runAsHardware(true))
            return std::vector<double>{-1};
        for (int i = 0; i < runs * 5; ++i) {
            const Clock::time_point t0 = Clock::now();
            if (::write(line, release.constData(), size_t(release.size())) != release.size())
                fail("the pseudo-terminal did not take the release");
            for (qsizetype got = 0; got < release.size();) {
                pollfd p{robot.masterFd(), POLLIN, 0};
                if (::poll(&p, 1, 100) > 0) {
                    char buffer[64];
                    const ssize_t n = ::read(robot.masterFd(), buffer, sizeof buffer);
                    got += n > 0 ? n : 0;
                }
            }
            bare.push_back(micros(Clock::now() - t0));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (wakeAtOnce)
            runAsHardware(false);
        return bare;
    };
    const std::vector<double> bare = bareWrites(false);
    const std::vector<double> bareAtOnce = bareWrites(true);
    stopSpinners();

    std::printf("RESULT guardian_start_us %.1f %.1f\n", percentile(starts, 0.5), percentile(starts, 1.0));
    std::printf("RESULT guardian_arm_p50_us %.2f %.2f\n", percentile(guarded, 0.5), percentile(alone, 0.5));
    std::printf("RESULT guardian_arm_p99_us %.2f %.2f\n", percentile(guarded, 0.99), percentile(alone, 0.99));
    std::printf("RESULT guardian_new_line_p50_us %.2f\n", percentile(newLine, 0.5));
    std::printf("RESULT guardian_idle_switches_10s %ld\n", idle);
    std::printf("RESULT guardian_memory_kib %ld %ld %ld\n", rss, pss, own);
    std::printf("RESULT guardian_kill_to_release_us %.1f %.1f\n", percentile(lastWords, 0.5),
                percentile(lastWords, 1.0));
    std::printf("RESULT guardian_kill_to_release_loaded_us %.1f %.1f %.1f\n", percentile(loaded, 0.5),
                percentile(loaded, 0.99), percentile(loaded, 1.0));
    if (loadedWrites.empty()) {
        std::printf("skipped: the rows read at once need the real-time class (CAP_SYS_NICE or RLIMIT_RTPRIO)\n");
    } else {
        std::printf("RESULT guardian_kill_to_release_loaded_at_once_us %.1f %.1f %.1f\n",
                    percentile(loadedAtOnce, 0.5), percentile(loadedAtOnce, 0.99), percentile(loadedAtOnce, 1.0));
        std::printf("RESULT guardian_kill_to_write_loaded_us %.1f %.1f %.1f\n", percentile(loadedWrites, 0.5),
                    percentile(loadedWrites, 0.99), percentile(loadedWrites, 1.0));
    }
    std::printf("RESULT killed_process_end_loaded_us %.1f %.1f %.1f\n", percentile(loadedEnds, 0.5),
                percentile(loadedEnds, 0.99), percentile(loadedEnds, 1.0));
    std::printf("RESULT pty_write_to_read_loaded_us %.1f %.1f %.1f\n", percentile(bare, 0.5), percentile(bare, 0.99),
                percentile(bare, 1.0));
    std::printf("RESULT pty_write_to_read_loaded_at_once_us %.1f %.1f %.1f\n", percentile(bareAtOnce, 0.5),
                percentile(bareAtOnce, 0.99), percentile(bareAtOnce, 1.0));
    return 0;
}

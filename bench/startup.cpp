// Start-up time and idle memory of a program against a baseline program, on a
// private Xvfb. The harness is an X client of that server: it sees the program's
// top-level window created and mapped (substructure events on the root window)
// and every drawing into it (a Damage object on the window). "Mapped" is the
// MapNotify; "first paint" is the first drawing after which a band of rows across
// the window's middle (through the pad picture) equals that band in the settled
// window, read back with GetImage. Times count from just before fork().
// Idle cost: the programs started side by side and left alone; from 2 s to 32 s
// after the start, the context switches of all their threads (each wake-up of a
// sleeping thread ends in one), read from /proc once a second. The processes a
// program forks (the app's guardian) are measured apart: their memory at 2 s and
// their switches in the same 30 s.
//
// Usage: bench_startup RUNS PROGRAM BASELINE [PEER]
// The baseline runs twice over: with the program's window size as its two
// arguments, and with "text" after them (the same window showing a line of text).
// The peer (a program of the same kind, for comparison) gets no arguments.
// Each RESULT line gives the program, the baseline, the baseline with text, the peer.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Every process started here and still running (Xvfb, the measured programs),
// so that a failure ends them too.
std::vector<pid_t> &children()
{
    static std::vector<pid_t> pids;
    return pids;
}

void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    children().erase(std::remove(children().begin(), children().end(), pid), children().end());
}

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_startup: %s\n", what.c_str());
    while (!children().empty())
        stop(children().back());
    std::exit(1);
}

struct Run
{
    double mapMs = -1;
    double paintMs = -1;
    long rssKiB = -1;
    long childRssKiB = 0; // its child processes'
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> band;
};

long vmRssKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// The processes it forked and that still run (the app's guardian).
std::vector<pid_t> childrenOf(pid_t pid)
{
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> result;
    for (long child; list >> child;)
        result.push_back(pid_t(child));
    return result;
}

// Voluntary and involuntary switches of every thread of the process, by thread id.
std::map<std::string, long> switchesByThread(pid_t pid)
{
    std::map<std::string, long> result;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir)
        return result;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        long sum = 0;
        while (std::getline(status, line)) {
            if (line.find("ctxt_switches:") != std::string::npos)
                sum += std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
        }
        result[entry->d_name] = sum;
    }
    closedir(dir);
    return result;
}

// The measured programs' chatter would bury the table.
void quiet()
{
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
}

class Harness
{
public:
    Harness()
    {
        startXvfb();
        m_conn = xcb_connect(m_display.c_str(), nullptr);
        if (xcb_connection_has_error(m_conn))
            fail("cannot connect to " + m_display);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(m_conn, &xcb_damage_id);
        if (!ext || !ext->present)
            fail("the X server has no DAMAGE extension");
        m_damageEvent = ext->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(m_conn, xcb_damage_query_version(m_conn, 1, 1), nullptr));
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_conn);

        char home[] = "/tmp/quorvel-bench-home-XXXXXX";
        char runtime[] = "/tmp/quorvel-bench-run-XXXXXX";
        if (!mkdtemp(home) || !mkdtemp(runtime))
            fail("cannot make temporary folders");
        m_home = home;
        m_runtime = runtime;
    }

    ~Harness()
    {
        xcb_disconnect(m_conn);
        stop(m_xvfb);
        [[maybe_unused]] const int removed = std::system(("rm -rf '" + m_home + "' '" + m_runtime + "'").c_str());
    }

    // settleMs > 0: a calibration run that keeps the settled band as reference.
    Run run(const std::vector<std::string> &argv, const std::vector<uint8_t> *reference, int settleMs)
    {
        Run r;
        std::map<xcb_window_t, xcb_damage_damage_t> damages;
        xcb_window_t target = XCB_NONE;

        const Clock::time_point t0 = Clock::now();
        const pid_t pid = spawn(argv);
        const Clock::time_point deadline = t0 + std::chrono::seconds(20);
        bool done = false;
        while (!done && Clock::now() < deadline) {
            xcb_generic_event_t *ev = nextEvent(5);
            if (!ev)
                continue;
            const uint8_t type = ev->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                auto *e = reinterpret_cast<xcb_create_notify_event_t *>(ev);
                if (e->parent == m_root && !e->override_redirect) {
                    const xcb_damage_damage_t d = xcb_generate_id(m_conn);
                    xcb_damage_create(m_conn, d, e->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(m_conn);
                    damages[e->window] = d;
                }
            } else if (type == XCB_MAP_NOTIFY) {
                auto *e = reinterpret_cast<xcb_map_notify_event_t *>(ev);
                if (target == XCB_NONE && !e->override_redirect) {
                    r.mapMs = msSince(t0);
                    target = e->window;
                    xcb_get_geometry_reply_t *g =
                        xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, target), nullptr);
                    if (g) {
                        r.width = g->width;
                        r.height = g->height;
                        free(g);
                    }
                    if (!reference)
                        done = true;
                }
            } else if (type == m_damageEvent) {
                auto *e = reinterpret_cast<xcb_damage_notify_event_t *>(ev);
                if (reference && e->drawable == target) {
                    xcb_damage_subtract(m_conn, e->damage, XCB_NONE, XCB_NONE);
                    // The subtract and the read-back are ordered: anything just
                    // subtracted is in the image read next.
                    if (band(target, r.width, r.height) == *reference) {
                        r.paintMs = msSince(t0);
                        done = true;
                    }
                }
            }
            free(ev);
        }
        if (target == XCB_NONE)
            fail("no window was mapped by " + argv[0]);
        if (settleMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
            r.band = band(target, r.width, r.height);
        }
        std::this_thread::sleep_until(t0 + std::chrono::seconds(2));
        r.rssKiB = vmRssKiB(pid);
        for (pid_t child : childrenOf(pid))
            r.childRssKiB += vmRssKiB(child);

        stop(pid);
        for (const auto &[window, damage] : damages)
            xcb_damage_destroy(m_conn, damage);
        xcb_flush(m_conn);
        // Let the server forget the windows before the next run starts.
        while (xcb_generic_event_t *ev = nextEvent(200))
            free(ev);
        return r;
    }

    // Starts every program at once, lets them settle for 2 s, then counts their
    // threads' context switches over the next 30 s. A thread that ends in between
    // keeps what was seen of it. The switches of the processes each program forked
    // (the app's guardian) are counted apart, in childSwitches.
    std::vector<long> idleSwitches(const std::vector<std::vector<std::string>> &programs,
                                   std::vector<long> &childSwitches)
    {
        std::vector<pid_t> pids;
        for (const auto &argv : programs)
            pids.push_back(spawn(argv));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::vector<std::map<std::string, long>> first, last;
        std::vector<std::vector<pid_t>> children;
        for (pid_t pid : pids) {
            first.push_back(switchesByThread(pid));
            last.push_back(first.back());
            children.push_back(childrenOf(pid));
            for (pid_t child : children.back()) {
                for (const auto &[tid, now] : switchesByThread(child))
                    last.back()["child " + tid] = now;
            }
        }
        std::vector<long> counted(pids.size(), 0);
        childSwitches.assign(pids.size(), 0);
        for (int second = 0; second < 30; ++second) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            for (size_t i = 0; i < pids.size(); ++i) {
                const auto count = [&](pid_t pid, const std::string &prefix, long &into) {
                    for (const auto &[tid, now] : switchesByThread(pid)) {
                        auto seen = last[i].find(prefix + tid);
                        // A thread born in the window counts from its start.
                        into += now - (seen == last[i].end() ? 0 : seen->second);
                        last[i][prefix + tid] = now;
                    }
                };
                count(pids[i], "", counted[i]);
                for (pid_t child : children[i])
                    count(child, "child ", childSwitches[i]);
            }
        }
        for (pid_t pid : pids)
            stop(pid);
        while (xcb_generic_event_t *ev = nextEvent(200))
            free(ev);
        return counted;
    }

private:
    void startXvfb()
    {
        int fds[2];
        if (pipe(fds) != 0)
            fail("pipe");
        m_xvfb = fork();
        if (m_xvfb == 0) {
            close(fds[0]);
            quiet();
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-br",
                   "-noreset", static_cast<char *>(nullptr));
            _exit(127);
        }
        children().push_back(m_xvfb);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            fail("Xvfb did not start");
        m_display = ":" + number;
    }

    pid_t spawn(const std::vector<std::string> &argv)
    {
        // Both programs get the same small environment.
        const std::vector<std::string> env = {
            "PATH=/usr/bin:/bin",           "LANG=C.UTF-8",        "DISPLAY=" + m_display, "HOME=" + m_home,
            "XDG_RUNTIME_DIR=" + m_runtime, "QT_QPA_PLATFORM=xcb",
        };
        std::vector<char *> args;
        std::vector<char *> envp;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string &e : env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            quiet();
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        if (pid < 0)
            fail("fork");
        children().push_back(pid);
        return pid;
    }

    xcb_generic_event_t *nextEvent(int timeoutMs)
    {
        if (xcb_generic_event_t *ev = xcb_poll_for_event(m_conn))
            return ev;
        pollfd p{xcb_get_file_descriptor(m_conn), POLLIN, 0};
        poll(&p, 1, timeoutMs);
        if (xcb_connection_has_error(m_conn))
            fail("lost the X server");
        return xcb_poll_for_event(m_conn);
    }

    // Eight rows across the middle of the window, as 32-bit pixels.
    std::vector<uint8_t> band(xcb_window_t window, uint16_t width, uint16_t height)
    {
        std::vector<uint8_t> pixels;
        xcb_get_image_reply_t *img = xcb_get_image_reply(
            m_conn, xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, int16_t(height / 2 - 4), width, 8, ~0u),
            nullptr);
        if (img) {
            const uint8_t *data = xcb_get_image_data(img);
            pixels.assign(data, data + xcb_get_image_data_length(img));
            // The padding byte of each pixel is not part of the picture.
            for (size_t i = 3; i < pixels.size(); i += 4)
                pixels[i] = 0;
            free(img);
        }
        return pixels;
    }

    pid_t m_xvfb = -1;
    std::string m_display;
    std::string m_home;
    std::string m_runtime;
    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = XCB_NONE;
    uint8_t m_damageEvent = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5)
        fail("usage: bench_startup RUNS PROGRAM BASELINE [PEER]");
    const int runs = std::atoi(argv[1]);
    Harness h;

    // One unmeasured start of each fills the caches and takes the settled bands.
    const Run appCal = h.run({argv[2]}, nullptr, 1500);
    const std::string width = std::to_string(appCal.width), height = std::to_string(appCal.height);
    std::vector<std::vector<std::string>> programs = {
        {argv[2]}, {argv[3], width, height}, {argv[3], width, height, "text"}};
    if (argc == 5)
        programs.push_back({argv[4]});
    std::vector<Run> calibration = {appCal};
    for (size_t p = 1; p < programs.size(); ++p)
        calibration.push_back(h.run(programs[p], nullptr, 1500));
    for (const Run &c : calibration) {
        if (c.band.empty())
            fail("cannot read the windows back");
    }
    if (calibration[0].band == calibration[1].band)
        fail("the program's middle band looks like an empty window");

    const size_t n = programs.size();
    std::vector<std::vector<double>> map(n), paint(n), rss(n), childRss(n);
    for (int i = 0; i < runs; ++i) {
        // Rotate which goes first, so none always follows another.
        for (size_t k = 0; k < n; ++k) {
            const size_t p = (k + size_t(i)) % n;
            const Run r = h.run(programs[p], &calibration[p].band, 0);
            if (r.paintMs < 0)
                fail("no first paint seen for " + programs[p][0]);
            map[p].push_back(r.mapMs);
            paint[p].push_back(r.paintMs);
            rss[p].push_back(double(r.rssKiB) / 1024);
            childRss[p].push_back(double(r.childRssKiB) / 1024);
        }
    }
    std::vector<long> childIdle;
    const std::vector<long> idle = h.idleSwitches(programs, childIdle);

    auto result = [&](const char *name, const std::vector<std::vector<double>> &values) {
        std::printf("RESULT %s", name);
        for (const auto &v : values)
            std::printf(" %.1f", median(v));
        std::printf("\n");
    };
    std::printf("window %ux%u, %d runs each\n", appCal.width, appCal.height, runs);
    result("startup_map_ms", map);
    result("startup_paint_ms", paint);
    result("idle_rss_mib", rss);
    std::printf("RESULT idle_switches_30s");
    for (long v : idle)
        std::printf(" %ld", v);
    std::printf("\n");
    // The app's guardian process, beside its window's process.
    result("child_rss_mib", childRss);
    std::printf("RESULT child_idle_switches_30s");
    for (long v : childIdle)
        std::printf(" %ld", v);
    std::printf("\n");
    return 0;
}

// quorvel-robot: a robot on a pseudo-terminal. A controller opens the device it
// prints; every frame it receives is printed as a person reads it.

#include "tools/robot/FrameDecoder.h"
#include "tools/robot/LineProbe.h"
#include "tools/robot/RobotReport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Also sets how long a cut frame may wait for its tail. checkLine() runs at this pace and gives up
// held bytes after one whole interval without a read, so a partial frame is reported roughly 200
// to 400 ms after its last byte.
constexpr milliseconds lineCheckEvery{200};
constexpr milliseconds chatterEvery{500};
// Chatter nobody reads piles up in the port; a real robot's would be lost on the wire.
constexpr int chatterBacklogLimit = 256;

void say(const QString &line)
{
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

void sayAll(const QStringList &lines)
{
    for (const QString &l : lines)
        say(l);
}

struct Options
{
    RobotModel model = RobotModel::Xero;
    quint32 baud = 9600;
    bool chatter = false;
    bool stopOnEof = false;
    // In the file system's encoding, ready for the system calls; empty means no link is made or
    // removed.
    QByteArray link;
};

// False means a message is already on stderr and main ends with status 2; `out` may then be half
// filled. Help and version do not return at all, they end the process.
bool parseOptions(const QCoreApplication &app, Options *out)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A virtual XERO or ZAK robot on a pseudo-terminal.\n"
                       "Line 1 of the output is \"Robot port: <device>\": a controller opens that device\n"
                       "(a script takes the last word of line 1). Then one line per frame received,\n"
                       "line settings as the controller sets them, and a summary on Ctrl+C."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption model(QStringLiteral("model"), QStringLiteral("Robot model: xero or zak (default xero)."),
                                   QStringLiteral("model"), QStringLiteral("xero"));
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  QStringLiteral("The rate the robot expects; others get a warning (default 9600)."),
                                  QStringLiteral("rate"), QStringLiteral("9600"));
    const QCommandLineOption chatter(
        QStringLiteral("chatter"),
        QStringLiteral("Send a short status line back about every 500 ms, as real robots do."));
    const QCommandLineOption stopOnEof(QStringLiteral("stop-on-eof"),
                                       QStringLiteral("Also stop when standard input ends."));
    const QCommandLineOption link(
        QStringLiteral("link"),
        QStringLiteral("Also make <path> a symbolic link to the device, replacing a link already there, so that a "
                       "robot started again is found under the same name (an unplugged and replugged adapter). "
                       "Removed on a stop."),
        QStringLiteral("path"));
    parser.addOptions({model, baud, chatter, stopOnEof, link});
    // Not process(): a wrong command line ends with status 2, as in quorvel and quorvel-ctl.
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "quorvel-robot: %s\nTry 'quorvel-robot --help' for more information.\n",
                     qPrintable(parser.errorText()));
        return false;
    }
    // parse() only records these two, where process() would act on them. They come before the
    // checks below, so help is shown even when other values are wrong.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    // The robot takes no argument: one given was meant as an option, and is refused.
    if (const QStringList stray = parser.positionalArguments(); !stray.isEmpty()) {
        std::fprintf(stderr,
                     "quorvel-robot: unexpected argument '%s'\nTry 'quorvel-robot --help' for more information.\n",
                     qPrintable(stray.first()));
        return false;
    }

    const QString m = parser.value(model).toLower();
    if (m == QLatin1String("xero"))
        out->model = RobotModel::Xero;
    else if (m == QLatin1String("zak"))
        out->model = RobotModel::Zak;
    else {
        std::fprintf(stderr, "quorvel-robot: --model takes xero or zak, not \"%s\"\n", qPrintable(parser.value(model)));
        return false;
    }
    // toUInt() fails on text, on a negative number and on an empty value, but "0" converts well
    // and needs its own test.
    bool ok = false;
    out->baud = parser.value(baud).toUInt(&ok);
    if (!ok || out->baud == 0) {
        std::fprintf(stderr, "quorvel-robot: --baud takes a positive rate, not \"%s\"\n",
                     qPrintable(parser.value(baud)));
        return false;
    }
    out->chatter = parser.isSet(chatter);
    out->stopOnEof = parser.isSet(stopOnEof);
    out->link = QFile::encodeName(parser.value(link));
    return true;
}

// In one step, so that a watcher sees the name arrive with its new target.
bool makeLink(const QByteArray &link, const QByteArray &target)
{
    // lstat() looks at the link itself, so one whose device is gone still counts as a link and may
    // be replaced. A path that does not exist passes too.
    struct stat st = {};
    if (::lstat(link.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        std::fprintf(stderr, "quorvel-robot: %s exists and is not a link; it is left alone\n", link.constData());
        return false;
    }
    // The new link is made beside the old one and renamed over it, since rename() replaces a name
    // in one step only within a file system. With process 1234, "robot" is prepared as
    // "robot.new-1234". A leftover of that name goes first, as symlink() refuses an existing path.
    const QByteArray fresh = link + ".new-" + QByteArray::number(::getpid());
    ::unlink(fresh.constData());
    if (::symlink(target.constData(), fresh.constData()) != 0 || ::rename(fresh.constData(), link.constData()) != 0) {
        // Printed before the clean-up, whose unlink() could overwrite errno.
        std::fprintf(stderr, "quorvel-robot: cannot link %s: %s\n", link.constData(), std::strerror(errno));
        ::unlink(fresh.constData());
        return false;
    }
    return true;
}

// Only while it still leads to this robot: a newer one may have taken the name.
void removeLink(const QByteArray &link, const QByteArray &target)
{
    char buf[4096];
    // readlink() adds no terminating zero, so the length comes from n. A missing path or a plain
    // file gives -1, and nothing is removed.
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf);
    if (n > 0 && QByteArray(buf, n) == target)
        ::unlink(link.constData());
}

// A plain holder that closes nothing itself: Robot keeps a copy, and main closes both descriptors
// once after the loop.
struct Pty
{
    int master = -1;
    // Held open so the master never reads EIO while the controller closes and reopens,
    // and so the line settings can be read at any time.
    int slave = -1;
    QByteArray path;
};

// main prints errno right after a false return, so nothing here runs between a failing call and
// the return.
bool openPty(Pty *pty)
{
    // O_NOCTTY keeps the new terminal from becoming the robot's controlling terminal. grantpt()
    // and unlockpt() have to succeed before the slave side can be opened.
    pty->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty->master < 0 || ::grantpt(pty->master) != 0 || ::unlockpt(pty->master) != 0)
        return false;
    const char *name = ::ptsname(pty->master);
    if (!name)
        return false;
    // Copied at once, because ptsname() returns a buffer that a later call may overwrite.
    pty->path = name;
    pty->slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty->slave < 0)
        return false;
    // Done before the path is printed or linked, so a controller that waits for either finds the
    // port already raw and idle.
    makeLineRawAndIdle(pty->slave);
    // Non-blocking, so that neither a read nor a chatter write on the master can stall the loop.
    // The flags already set are read first and kept.
    return ::fcntl(pty->master, F_SETFL, ::fcntl(pty->master, F_GETFL) | O_NONBLOCK) == 0;
}

class Robot
{
public:
    Robot(const Options &options, const Pty &pty)
        : m_options(options)
        , m_pty(pty)
        , m_decoder(options.model)
    {
    }

    void received(QByteArrayView bytes)
    {
        // Tells the next checkLine() that the stream is not quiet. The decoder may return no event
        // yet when the bytes end inside a frame.
        m_heardSinceCheck = true;
        show(m_decoder.feed(bytes));
    }

    void checkLine()
    {
        // Controllers write a frame in one go, so bytes still held after a quiet
        // spell will not be completed: show them now rather than at the next frame.
        if (!m_heardSinceCheck)
            show(m_decoder.finish());
        m_heardSinceCheck = false;
        ObservedLine now;
        // A failed probe is skipped, so the last known settings stay. Only a difference is
        // printed, including the return to rate 0 when a controller restores the line on close.
        if (probeLine(m_pty.slave, &now) && now != m_line) {
            m_line = now;
            sayAll(describeLine(now, m_options.baud));
        }
    }

    void chatter()
    {
        // FIONREAD on the slave counts what the controller has not read yet. Nothing is sent while
        // the rate is 0; a backlog of 256 still lets a line through, 257 does not.
        int backlog = 0;
        if (m_line.rate == 0 || ::ioctl(m_pty.slave, FIONREAD, &backlog) != 0 || backlog > chatterBacklogLimit)
            return;
        // The number goes up only for lines that reach the write, so a skipped turn leaves no gap
        // in the numbering, but a line lost in the write does.
        const QByteArray status =
            QStringLiteral("%1 status %2\r\n").arg(robotModelName(m_options.model)).arg(++m_chatterCount).toLatin1();
        // Best effort: a status line the port has no room for is simply lost.
        [[maybe_unused]] const ssize_t n = ::write(m_pty.master, status.constData(), size_t(status.size()));
    }

    void stop()
    {
        // Before the summary, so that bytes still held by the decoder are counted in it.
        show(m_decoder.finish());
        sayAll(m_tally.summary());
    }

    // Takes the settings openPty() left as the starting point, so the first checkLine() does not
    // report the robot's own setup as a controller's change.
    void startLine() { probeLine(m_pty.slave, &m_line); }

private:
    void show(const QList<RobotEvent> &events)
    {
        // Events are counted and printed in this one place, which keeps the summary in step with
        // the lines above it.
        for (const RobotEvent &e : events) {
            m_tally.add(e);
            say(describeRobotEvent(m_options.model, e));
        }
    }

    Options m_options;
    Pty m_pty;
    RobotFrameDecoder m_decoder;
    RobotTally m_tally;
    // The settings last reported; chatter() also reads the rate here to tell whether a controller
    // has set the line up.
    ObservedLine m_line;
    bool m_heardSinceCheck = false;
    int m_chatterCount = 0;
};

int waitMs(Clock::time_point now, Clock::time_point next)
{
    // Never negative, because poll() takes a negative timeout as "wait for ever". Fractions are
    // cut off: 150.7 ms gives 150, and a deadline already past gives 0.
    return int(std::max<milliseconds::rep>(0, std::chrono::duration_cast<milliseconds>(next - now).count()));
}

} // namespace

int main(int argc, char *argv[])
{
    // Blocked before anything else starts, so the signals reach only the signalfd.
    // A shell script starting us with & leaves SIGINT ignored; Ctrl+C should still
    // stop the robot with its summary, so the default is put back first.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(s, SIG_DFL);
        sigaddset(&stopSignals, s);
    }
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    // If the reader of the output goes away, writing fails instead of killing the process, so the
    // run can still reach the clean-up that removes the link.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-robot"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    Options options;
    if (!parseOptions(app, &options))
        return 2;

    // Turns a stop signal into a readable descriptor, so it ends the loop like other input and the
    // summary runs as ordinary code, not in a signal handler.
    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    Pty pty;
    if (stopFd < 0 || !openPty(&pty)) {
        std::fprintf(stderr, "quorvel-robot: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }

    // Before the first line is printed, so a script that has read that line finds the link in
    // place.
    if (!options.link.isEmpty() && !makeLink(options.link, pty.path))
        return 1;
    // Has to stay the first output on stdout, with the device as its last word: scripts read it
    // that way.
    say(QStringLiteral("Robot port: %1").arg(QString::fromLocal8Bit(pty.path)));
    say(QStringLiteral("%1 robot expecting %2 baud; waiting for frames (Ctrl+C stops)")
            .arg(robotModelName(options.model))
            .arg(options.baud));

    Robot robot(options, pty);
    robot.startLine();
    bool watchStdin = options.stopOnEof;
    auto nextLineCheck = Clock::now() + lineCheckEvery;
    auto nextChatter = Clock::now() + chatterEvery;
    for (;;) {
        // Rebuilt in each round so that watchStdin takes effect; poll() skips a descriptor of -1
        // and leaves its revents at 0.
        pollfd fds[3] = {{pty.master, POLLIN, 0}, {stopFd, POLLIN, 0}, {watchStdin ? STDIN_FILENO : -1, POLLIN, 0}};
        const auto now = Clock::now();
        int timeout = waitMs(now, nextLineCheck);
        if (options.chatter)
            timeout = std::min(timeout, waitMs(now, nextChatter));
        // After an interrupted wait revents are still the zeros set above, so the round goes on to
        // the timed work only.
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
            break;
        if (fds[0].revents & POLLIN) {
            char buf[4096];
            // One read a round is enough: what is left makes the next poll() return at once, and
            // the decoder joins frames cut between reads.
            const ssize_t n = ::read(pty.master, buf, sizeof buf);
            if (n > 0)
                robot.received(QByteArrayView(buf, n));
        }
        // A closed pipe may report only POLLHUP. What arrives on standard input is thrown away;
        // only its end, a read of 0, matters.
        if (fds[2].revents & (POLLIN | POLLHUP)) {
            char buf[4096];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n == 0)
                break;
            // A lasting error would wake poll() again and again, so standard input is dropped and
            // the robot goes on without it.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                watchStdin = false;
        }
        // Decided by the clock, not by poll() timing out, so steady traffic cannot hold the check
        // off. The next one is counted from now, so a late round is not followed by a burst.
        if (Clock::now() >= nextLineCheck) {
            robot.checkLine();
            nextLineCheck = Clock::now() + lineCheckEvery;
        }
        if (options.chatter && Clock::now() >= nextChatter) {
            robot.chatter();
            nextChatter = Clock::now() + chatterEvery;
        }
    }
    // A stop signal, the end of standard input and a failed poll() all leave the loop by a break,
    // so each gets the summary and the link's removal.
    robot.stop();
    if (!options.link.isEmpty())
        removeLink(options.link, pty.path);
    ::close(pty.slave);
    ::close(pty.master);
    return 0;
}

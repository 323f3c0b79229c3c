// quorvel-ctl [--socket PATH] COMMAND: one command to a running Quorvel.
// Exit status: 0 done, 1 the app refused (its words on stderr), 2 usage, 3 no app.
#include "control/ControlPath.h"
#include "tools/ctl/ControlClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

enum Status { Done = 0, Refused = 1, Usage = 2, NotRunning = 3 };

constexpr int ReplyTimeoutMs = 10000;
// Well inside the app's 500 ms lease, even on a busy machine.
constexpr int PingMs = 100;

const char usage[] = "Usage: quorvel-ctl [--socket PATH] COMMAND\n"
                     "Drives a running Quorvel through its control socket.\n\n"
                     "Commands:\n"
                     "  status             print the app's state as JSON\n"
                     "  connect [PORT]     connect to PORT, or to the port chosen in the window\n"
                     "  disconnect         disconnect\n"
                     "  press BUTTON [MS]  hold BUTTON for MS milliseconds (1-60000); without MS, until\n"
                     "                     Ctrl+C, SIGTERM or the end of standard input\n"
                     "  release            end this client's hold\n"
                     "  neutral            send NEUTRAL\n"
                     "  robot xero|zak     choose the robot model\n"
                     "  watch              print event lines until Ctrl+C\n\n"
                     "Buttons: up down right left triangle circle cross square l1 l2 r1 r2 select start,\n"
                     "or their index 0-13.\n"
                     "Exit status: 0 done, 1 Quorvel refused, 2 usage, 3 Quorvel is not running.\n";

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 's';
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// Ctrl+C, SIGTERM and a closed terminal end a hold by releasing it first.
void catchEndingSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(s, &action, nullptr);
}

int usageError(const char *what)
{
    std::fprintf(stderr, "quorvel-ctl: %s\n\n%s", what, usage);
    return Usage;
}

// A number stays a number, so that the app checks it as one.
QJsonValue argument(const QString &text)
{
    bool number = false;
    const int value = text.toInt(&number);
    return number ? QJsonValue(value) : QJsonValue(text);
}

// The reply to the request just sent; Refused with the app's words when it is not ok.
int awaitReply(ControlClient &client, QJsonObject *reply = nullptr, QByteArray *raw = nullptr)
{
    QByteArray line;
    switch (client.readLine(line, ReplyTimeoutMs)) {
    case ControlClient::Read::Line: break;
    case ControlClient::Read::TimedOut:
        std::fprintf(stderr, "quorvel-ctl: no reply from Quorvel within %d s\n", ReplyTimeoutMs / 1000);
        return Refused;
    default: std::fprintf(stderr, "quorvel-ctl: Quorvel closed the connection\n"); return Refused;
    }
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    if (object.value(QLatin1String("ok")) != true) {
        const QString error = object.value(QLatin1String("error")).toString(QString::fromUtf8(line));
        std::fprintf(stderr, "quorvel-ctl: %s\n", qPrintable(error));
        return Refused;
    }
    if (reply)
        *reply = object;
    if (raw)
        *raw = line;
    return Done;
}

// Keeps the lease until the user ends the command, then releases.
int holdUntilEnded(ControlClient &client)
{
    using Clock = std::chrono::steady_clock;
    bool input = true;
    Clock::time_point nextPing = Clock::now() + std::chrono::milliseconds(PingMs);
    for (;;) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextPing - Clock::now()).count();
        pollfd fds[3] = {{client.fd(), POLLIN, 0}, {signalPipe[0], POLLIN, 0}, {input ? 0 : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 3, int(std::max<long long>(0, wait)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && fds[1].revents != 0)
            break;
        if (ready > 0 && (fds[2].revents & POLLNVAL))
            input = false; // no standard input at all: only a signal ends the hold
        else if (ready > 0 && fds[2].revents != 0) {
            char chunk[512];
            const ssize_t n = ::read(0, chunk, sizeof chunk);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                break;
        }
        if (ready > 0 && fds[0].revents != 0 && !client.skipArrived()) {
            std::fprintf(stderr, "quorvel-ctl: Quorvel closed the connection; the hold has ended\n");
            return Refused;
        }
        if (Clock::now() >= nextPing) {
            if (!client.send({{QLatin1String("cmd"), QLatin1String("ping")}})) {
                std::fprintf(stderr, "quorvel-ctl: Quorvel closed the connection; the hold has ended\n");
                return Refused;
            }
            nextPing = Clock::now() + std::chrono::milliseconds(PingMs);
        }
    }
    if (!client.send({{QLatin1String("cmd"), QLatin1String("release")}, {QLatin1String("id"), QLatin1String("end")}}))
        return Refused;
    // Replies to pings may come first.
    QByteArray line;
    while (client.readLine(line, 2000) == ControlClient::Read::Line) {
        const QJsonObject reply = QJsonDocument::fromJson(line).object();
        if (reply.value(QLatin1String("id")) == QLatin1String("end"))
            return reply.value(QLatin1String("ok")) == true ? Done : Refused;
    }
    return Refused;
}

int watch(ControlClient &client)
{
    QByteArray line;
    for (;;) {
        switch (client.readLine(line, -1, signalPipe[0])) {
        case ControlClient::Read::Line:
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            break;
        case ControlClient::Read::Other: return Done;
        default: std::fprintf(stderr, "quorvel-ctl: Quorvel closed the connection\n"); return Refused;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QString socket = ControlPath::defaultPath();
    while (!args.isEmpty() && args.first().startsWith(QLatin1Char('-'))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            std::fputs(usage, stdout);
            return Done;
        }
        if (option == QLatin1String("--version")) {
            std::puts("quorvel-ctl " QUORVEL_VERSION);
            return Done;
        }
        if (option == QLatin1String("--socket") && !args.isEmpty())
            socket = args.takeFirst();
        else if (option.startsWith(QLatin1String("--socket=")))
            socket = option.mid(9);
        else
            return usageError(qPrintable(QStringLiteral("unknown option %1").arg(option)));
    }
    if (args.isEmpty())
        return usageError("no command");
    const QString command = args.takeFirst();
    QJsonObject request{{QLatin1String("cmd"), command}};
    const auto takes = [&](int least, int most) { return args.size() >= least && args.size() <= most; };
    bool fits = false;
    if (QStringList{"status", "disconnect", "release", "neutral", "watch"}.contains(command)) {
        fits = takes(0, 0);
    } else if (command == QLatin1String("connect")) {
        fits = takes(0, 1);
        if (fits && !args.isEmpty())
            request.insert(QLatin1String("port"), args.first());
    } else if (command == QLatin1String("press")) {
        fits = takes(1, 2);
        if (fits)
            request.insert(QLatin1String("button"), argument(args.first()));
        if (fits && args.size() == 2)
            request.insert(QLatin1String("ms"), argument(args.at(1)));
    } else if (command == QLatin1String("robot")) {
        fits = takes(1, 1);
        if (fits)
            request.insert(QLatin1String("model"), args.first());
    } else {
        return usageError(qPrintable(QStringLiteral("unknown command %1").arg(command)));
    }
    if (!fits)
        return usageError(qPrintable(QStringLiteral("wrong arguments for %1").arg(command)));

    ControlClient client;
    if (!client.connectTo(socket)) {
        if (errno == ENOENT || errno == ECONNREFUSED)
            std::fprintf(stderr, "Quorvel is not running: no control socket at %s\n", qPrintable(socket));
        else
            std::fprintf(stderr, "quorvel-ctl: cannot reach the control socket at %s: %s\n", qPrintable(socket),
                         std::strerror(errno));
        return NotRunning;
    }
    const bool holds = command == QLatin1String("press") && !request.contains(QLatin1String("ms"));
    if (holds || command == QLatin1String("watch"))
        catchEndingSignals();
    if (!client.send(request)) {
        std::fprintf(stderr, "quorvel-ctl: Quorvel closed the connection\n");
        return Refused;
    }
    QByteArray raw;
    if (const int status = awaitReply(client, nullptr, &raw); status != Done) {
        if (holds)
            client.send({{QLatin1String("cmd"), QLatin1String("release")}});
        return status;
    }
    if (command == QLatin1String("status"))
        std::printf("%s\n", raw.constData());
    if (holds)
        return holdUntilEnded(client);
    if (command == QLatin1String("watch"))
        return watch(client);
    return Done;
}

#include "app/CommandLine.h"

#include "app/MqttStart.h"
#include "control/ListenAddress.h"
#include "serial/PortName.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void nameTheApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
}

// True when the command line names only the app's own options and asks for no text.
bool plainRun(const QCommandLineParser &parser)
{
    for (const char *text : {"help", "help-all", "version"}) {
        if (parser.isSet(QLatin1String(text)))
            return false;
    }
    return true;
}

// A port that the settings file could not keep, or a network address that could
// never be connected to, is said at once, not after the window has opened.
bool portsAreStorable(const QStringList &ports)
{
    for (const QString &port : ports) {
        if (const QString problem = PortName::problemWith(port); !problem.isEmpty()) {
            std::fprintf(stderr, "quorvel: --port %s: %s\n", qPrintable(PortName::visible(port)), qPrintable(problem));
            return false;
        }
    }
    return true;
}

// A wrong --remote is said at once, not after the window has opened.
bool remoteIsReadable(const QStringList &remote)
{
    for (const QString &where : remote) {
        if (!ListenAddress::parse(where)) {
            std::fprintf(stderr,
                         "quorvel: --remote %s: give [ADDRESS:]PORT, an IP address and a port from 1 to 65535, such "
                         "as 8642 or 192.168.1.20:8642\n",
                         qPrintable(where));
            return false;
        }
    }
    return true;
}

// Without a display Qt would abort with a core file; its own -platform option, or
// QT_QPA_PLATFORM, names one that may need none.
bool hasDisplay(int argc, char **argv)
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char *value = std::getenv(name);
        if (value && *value)
            return true;
    }
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"-platform", "--platform", "-display", "--display"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

// The window takes no file or other argument of its own: one given was meant for
// something else, and is better refused than ignored.
bool noStrayArgument(const QCommandLineParser &parser)
{
    const QStringList stray = parser.positionalArguments();
    if (stray.isEmpty())
        return true;
    std::fprintf(stderr, "quorvel: unexpected argument '%s'\nTry 'quorvel --help' for more information.\n",
                 qPrintable(stray.first()));
    return false;
}

// Why a window cannot be started as asked: the exit status, after one line on stderr.
std::optional<int> refusal(const QCommandLineParser &parser, int argc, char **argv)
{
    if (!noStrayArgument(parser))
        return CommandLine::UsageError;
    if (!portsAreStorable(parser.values(QStringLiteral("port"))))
        return CommandLine::UsageError;
    if (!remoteIsReadable(parser.values(QStringLiteral("remote"))))
        return CommandLine::UsageError;
    if (const QString problem = MqttStart::problemWith(parser); !problem.isEmpty()) {
        std::fprintf(stderr, "quorvel: %s\n", qPrintable(problem));
        return CommandLine::UsageError;
    }
    if (!hasDisplay(argc, argv)) {
        std::fprintf(stderr,
                     "quorvel: no display: start it from a desktop session, or set DISPLAY or "
                     "WAYLAND_DISPLAY\n");
        return 1;
    }
    return std::nullopt;
}

} // namespace

namespace CommandLine {

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("On-screen game controller for XERO and ZAK walking robots on a serial port.\n"
                       "Click and hold the pad's buttons to send their frames to the connected robot."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("port"),
                      QStringLiteral("Also list the serial device <path> (a pseudo-terminal, a bridge or an adapter "
                                     "that the system does not list), or a network robot: tcp://HOST:PORT for a raw "
                                     "WiFi-serial bridge, rfc2217://HOST:PORT for an RFC 2217 bridge such as "
                                     "ser2net. May be given more than once."),
                      QStringLiteral("path")});
    parser.addOption({QStringLiteral("control"),
                      QStringLiteral("Listen for quorvel-ctl and other control clients at the socket <path> instead of "
                                     "$XDG_RUNTIME_DIR/quorvel/control.sock."),
                      QStringLiteral("path")});
    parser.addOption({QStringLiteral("remote"),
                      QStringLiteral("Let phones drive from the start: serve the phone page on [ADDRESS:]PORT (an IP "
                                     "address; without one, the first non-loopback IPv4 address)."),
                      QStringLiteral("[address:]port")});
    parser.addOption({QStringLiteral("mqtt"),
                      QStringLiteral("Join the MQTT broker at <url> (mqtt://HOST[:PORT], or mqtts://HOST[:PORT] for "
                                     "TLS; USER:PASSWORD@ before HOST for scripts) for this run: publish the robots' "
                                     "states and obey the room-wide stop."),
                      QStringLiteral("url")});
    parser.addOption({QStringLiteral("mqtt-prefix"),
                      QStringLiteral("The topics' prefix on the broker (default quorvel/HOSTNAME)."),
                      QStringLiteral("prefix")});
    parser.addOption({QStringLiteral("mqtt-drive"), QStringLiteral("Let the broker drive the robots.")});
    parser.addOption({QStringLiteral("mqtt-traffic"),
                      QStringLiteral("Publish what each robot sends and is sent on PREFIX/ROBOT/traffic.")});
    parser.addOption({QStringLiteral("log"), QStringLiteral("Log every robot's traffic to files, for this run.")});
    parser.addOption({QStringLiteral("room-dashboard"),
                      QStringLiteral("Open only the Room window, on a connection of its own to the broker at <url> "
                                     "(mqtt[s]://USER@HOST[:PORT]; the password in QUORVEL_MQTT_PASSWORD), as the "
                                     "room's dashboard or the teacher: no robot, no window of a desk's."),
                      QStringLiteral("url")});
}

std::optional<int> answerWithoutWindow(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser own;
    describe(own);
    if (own.parse(arguments) && plainRun(own))
        return refusal(own, argc, argv);

    // Only Qt knows its own options (-platform, -style, -display ...): a Qt
    // application takes them out of the command line, and one on the "minimal"
    // platform needs no display. The last -platform given wins.
    std::vector<char *> args(argv, argv + argc);
    char platformOption[] = "-platform";
    char minimal[] = "minimal";
    args.push_back(platformOption);
    args.push_back(minimal);
    int count = int(args.size());
    args.push_back(nullptr);
    QApplication app(count, args.data());
    nameTheApplication();

    QCommandLineParser parser;
    describe(parser);
    // Qt's X11 platform takes these out itself; the minimal platform leaves them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char *name : {"display", "name", "visual"}) {
        QCommandLineOption x11(QLatin1String(name), QString(), QStringLiteral("value"));
        x11.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(x11);
    }
    for (const char *name : {"nograb", "dograb"}) {
        QCommandLineOption x11{QLatin1String(name)};
        x11.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(x11);
    }
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "quorvel: %s\nTry 'quorvel --help' for more information.\n",
                     qPrintable(parser.errorText()));
        return UsageError;
    }
    // Prints the help or the version and ends the program.
    parser.process(app);
    // Qt's own options and the app's: the window it is, after this one is gone.
    return refusal(parser, argc, argv);
}

} // namespace CommandLine

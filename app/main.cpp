#include "app/App.h"
#include "app/FontSetup.h"
#include "serial/SerialPortList.h"
#include "ui/Window1.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstring>

namespace {

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("On-screen game controller for XERO and ZAK walking robots on a serial port.\n"
                       "Click and hold the pad's buttons to send their frames to the connected robot."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("port"),
                      QStringLiteral("Also list the serial device <path> (a pseudo-terminal, a bridge or an adapter "
                                     "that the system does not list). May be given more than once."),
                      QStringLiteral("path")});
}

bool asksForTextOnly(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        for (const char *flag : {"-h", "--help", "-v", "--version"}) {
            if (std::strcmp(argv[i], flag) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // A GUI application aborts without a display, yet --help and --version must answer
    // in a plain terminal or a package check; they need no window, so no GUI is started.
    if (asksForTextOnly(argc, argv)) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
        QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
        QCommandLineParser parser;
        describe(parser);
        parser.process(core);
    }
    SerialPortList::prefetchSystemPorts();
    FontSetup::start();

    App app(argc, argv);

    QCommandLineParser parser;
    describe(parser);
    parser.process(app);
    SerialPortList::setExtraPorts(parser.values(QStringLiteral("port")));

    Window1::Instance();
    app.Event_Open();
    return app.exec();
}

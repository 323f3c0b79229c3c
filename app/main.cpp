#include "app/App.h"
#include "serial/SerialPortList.h"
#include "ui/Window1.h"

#include <QCommandLineParser>

int main(int argc, char **argv)
{
    App app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("On-screen game controller for XERO and ZAK walking robots on a serial port."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("port"),
                      QStringLiteral("Also list the serial device <path> (a pseudo-terminal, a bridge or an adapter "
                                     "that the system does not list). May be given more than once."),
                      QStringLiteral("path")});
    parser.process(app);
    SerialPortList::setExtraPorts(parser.values(QStringLiteral("port")));

    Window1::Instance();
    app.Event_Open();
    return app.exec();
}

#include "app/App.h"
#include "app/CommandLine.h"
#include "app/EarlyWork.h"
#include "app/MessageFilter.h"
#include "serial/SerialPortList.h"
#include "ui/Window1.h"

#include <QCommandLineParser>

int main(int argc, char **argv)
{
    MessageFilter::install();
    // A GUI application aborts without a display, yet --help, --version and a
    // mistyped option must answer in a plain terminal or a package check.
    if (const std::optional<int> status = CommandLine::answerWithoutWindow(argc, argv))
        return *status;
    EarlyWork::start();

    App app(argc, argv);

    QCommandLineParser parser;
    CommandLine::describe(parser);
    parser.process(app);
    SerialPortList::setExtraPorts(parser.values(QStringLiteral("port")));

    Window1::Instance();
    app.Event_Open();
    return app.exec();
}

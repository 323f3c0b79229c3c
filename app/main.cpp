#include "app/App.h"
#include "app/AppCore.h"
#include "app/CommandLine.h"
#include "app/EarlyWork.h"
#include "app/MessageFilter.h"
#include "app/MqttStart.h"
#include "app/TerminationSignals.h"
#include "broker/MqttRoom.h"
#include "control/ControlCore.h"
#include "broker/MqttTraffic.h"
#include "broker/RoomDashboard.h"
#include "input/GamepadRouter.h"
#include "input/GamepadSource.h"
#include "remote/RemoteHost.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "robot/SessionLogChoices.h"
#include "robot/UserNotices.h"
#include "serial/ExitGuard.h"
#include "serial/Guardian.h"
#include "serial/SerialLink.h"
#include "serial/SerialPortList.h"
#include "settings/AppFiles.h"
#include "ui/MqttWindow.h"
#include "ui/RoomWindow.h"
#include "ui/RobotWindows.h"
#include "ui/Window1.h"

#include <QCommandLineParser>
#include <QPointer>

#include <memory>

#include <cstdio>

int main(int argc, char **argv)
{
    // What a kill -9 or an _exit inside a library leaves unsaid, it says. A program of
    // its own, so that building the window pays for no shared pages.
    const bool guarded = Guardian::start();
    if (!guarded)
        std::fputs("quorvel: no guardian process (quorvel-guard); a killed Quorvel would leave a held button held\n",
                   stderr);
    MessageFilter::install();
    // A GUI application aborts without a display, yet --help, --version and a
    // mistyped option must answer in a plain terminal or a package check.
    if (const std::optional<int> status = CommandLine::answerWithoutWindow(argc, argv))
        return *status;
    EarlyWork::start();

    // Whatever ends the process, a held button's release goes out first.
    ExitGuard::installLastResort();
    App app(argc, argv);
    TerminationSignals termination;
    // Once the app has its translation: the notice waits for the first window, in the user's words.
    if (!guarded)
        UserNotices::post(UserNotices::Desk,
                          QCoreApplication::translate("main",
                                                      "The guardian (quorvel-guard) did not start, so if "
                                                      "Quorvel were killed a held button would stay held. "
                                                      "Install Quorvel again to bring it back."));

    QCommandLineParser parser;
    CommandLine::describe(parser);
    parser.process(app);
    SerialPortList::setExtraPorts(parser.values(QStringLiteral("port")));
    if (parser.isSet(QStringLiteral("room-dashboard"))) {
        // The room alone, on an account of its own: no robot, nothing of a desk's.
        app.Event_Open(); // the settings file's name, beside which the MQTT file is
        RoomDashboard dashboard;
        dashboard.start(MqttStart::dashboardSettings(parser, AppFiles::settingsFile()));
        RoomWindow room(dashboard);
        room.show();
        const int status = app.exec();
        Guardian::finish(100);
        termination.reraise();
        return status;
    }

    // The robots outlive the window that shows them.
    auto core = std::make_unique<AppCore>();
    RobotFleet *robots = &core->fleet();
    QPointer<Window1> window = Window1::Instance();
    app.Event_Open();
    // A window for each robot beyond the first, as the fleet gains them.
    auto views = std::make_unique<RobotWindows>(*robots);
    // Every robot's stored settings, beside the settings file whose name is known once
    // the application has opened; clients are let in once the robots have them.
    robots->loadRobots(AppFiles::robots(AppFiles::settingsFile()));
    core->control().listen(parser.value(QStringLiteral("control")));
    if (const QString remote = parser.value(QStringLiteral("remote")); !remote.isEmpty())
        core->remoteHost().switchOnAt(remote);
    // Which robots log their traffic: after the robots it names.
    auto *logs = new SessionLogChoices(*robots, AppFiles::sessionLogChoices(AppFiles::settingsFile()),
                                       AppFiles::sessionLogsFolder());
    logs->setEveryRobotThisRun(parser.isSet(QStringLiteral("log")));
    // Which pad drives which robot: after the robots it names.
    GamepadRouter::of(*robots)->source()->setMappingsFile(AppFiles::padMappings(AppFiles::settingsFile()));
    GamepadRouter::of(*robots)->loadBindings(AppFiles::pads(AppFiles::settingsFile()));
    GamepadRouter::of(*robots)->loadProfiles(AppFiles::padProfiles(AppFiles::settingsFile()));
    // The broker, once every robot is there to be published.
    auto broker = std::make_unique<MqttRoom>(*robots);
    new MqttTraffic(*robots, *broker);
    MqttWindow::offer(*broker, window);
    RoomWindow::offer(*broker, window);
    // Every further robot's Tools menu offers the same broker window.
    for (RobotStation *robot : robots->robots().mid(1)) {
        if (Window1 *own = Window1::ForRobot(robot)) {
            MqttWindow::offer(*broker, own, window);
            RoomWindow::offer(*broker, own, window);
        }
    }
    QObject::connect(views.get(), &RobotWindows::opened, broker.get(),
                     [&broker, window](RobotStation *, Window1 *own) {
                         MqttWindow::offer(*broker, own, window);
                         RoomWindow::offer(*broker, own, window);
                     });
    broker->apply(MqttStart::settingsFor(parser, AppFiles::settingsFile()));
    const int status = app.exec();
    // The windows before the robots they show; a robot ended mid-hold releases first.
    views.reset();
    delete window;
    broker.reset();
    core.reset();
    // A release still waiting on a stopped line gets its brief wait here, where the
    // window is already gone.
    ExitGuard::sendArmed(SerialLink::DrainTimeoutMs);
    Guardian::finish(100);
    termination.reraise();
    return status;
}

// The window among several robots: its robot's name and colour, STOP ALL, the Robots
// window, and the desk's client that runs the window's actions.
#include "control/ControlCore.h"
#include "control/ControlDispatcher.h"
#include "control/Protocol.h"
#include "pad/PadHold.h"
#include "robot/MatchClock.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "serial/GuardianWatch.h"
#include "ui/MonitorWindow.h"
#include "ui/MatchWindow.h"
#include "ui/Notices.h"
#include "ui/PictureCanvas.h"
#include "ui/RobotsWindow.h"
#include "ui/Window1.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace {

constexpr int FlashCount = 6; // on and off three times: about a second
constexpr int FlashMs = 170;

} // namespace

void Window1::connectFleet()
{
    auto *stopped = new QLabel(cvs());
    stopped->setObjectName(QStringLiteral("StoppedLabel"));
    stopped->setText(QCoreApplication::translate("PadHold", PadHold::StoppedWords));
    stopped->setAlignment(Qt::AlignCenter);
    // Above L2 and R2, clear of NEUTRAL.
    stopped->setGeometry(100, 1, 300, 22);
    stopped->setStyleSheet(QStringLiteral("background:#c62828;color:white;font-weight:bold;border-radius:4px"));
    stopped->setVisible(mFleet->isStopped());

    mFlash = new QTimer(this);
    mFlash->setInterval(FlashMs);
    connect(mFlash, &QTimer::timeout, this, [this] {
        --mFlashesLeft;
        const bool on = mFlashesLeft % 2 == 1;
        // The picture canvas paints over the content: a frame in the robot's colour around it.
        centralWidget()->setStyleSheet(on ? QStringLiteral("QWidget#content{border:6px solid %1}").arg(mRobot->colour())
                                          : QString());
        if (mFlashesLeft <= 0)
            mFlash->stop();
    });

    connect(ToolsRobots(), &QAction::triggered, this, &Window1::ToolsRobots_Action);
    connect(ToolsMonitor(), &QAction::triggered, this, &Window1::ToolsMonitor_Action);
    connect(ToolsMatch(), &QAction::triggered, this, &Window1::ToolsMatch_Action);
    // A match that holds this robot still says so over the pad, as STOP ALL does.
    connect(MatchClock::of(*mFleet), &MatchClock::changed, this, [this] { showStopped(mFleet->isStopped()); });
    connect(ToolsStopAll(), &QAction::triggered, this, &Window1::ToolsStopAll_Action);
    connect(mFleet, &RobotFleet::stoppedChanged, this, &Window1::showStopped);
    connect(mFleet, &RobotFleet::robotChanged, this, [this](RobotStation *robot) {
        if (robot == mRobot)
            showRobotName();
    });
    connect(mFleet, &RobotFleet::identifyRequested, this, [this](RobotStation *robot) {
        if (robot == mRobot)
            Identify();
    });
    // A port another robot takes or lets go is offered again or no longer.
    const auto other = [this](RobotStation *robot) {
        if (robot != mRobot)
            connect(robot, &RobotStation::connectionStateChanged, this, &Window1::MakeSerialPortPopupMenu,
                    Qt::UniqueConnection);
    };
    for (RobotStation *robot : mFleet->robots())
        other(robot);
    connect(mFleet, &RobotFleet::robotAdded, this, other);
    // The app's own window says it, once for each time.
    if (GuardianWatch *guardian = mFleet->guardianWatch(); guardian && IsFirstRobotWindow())
        connect(guardian, &GuardianWatch::restarted, this,
                [this](bool started) { Notices::showGuardianRestarted(this, started); });
}

void Window1::showRobotName()
{
    const QString title = QStringLiteral("Quorvel for XERO & ZAK");
    setWindowTitle(IsFirstRobotWindow() ? title : QStringLiteral("%1 \u2014 %2").arg(title, mRobot->name()));
}

void Window1::showStopped(bool stopped)
{
    if (QLabel *label = StoppedLabel()) {
        const MatchClock *match = MatchClock::of(*mFleet);
        const bool still = !stopped && match->holdsStill(mRobot);
        label->setText(stopped ? QCoreApplication::translate("PadHold", PadHold::StoppedWords) : match->bannerWords());
        label->setVisible(stopped || still);
        label->raise();
    }
}

void Window1::Identify()
{
    mFlashesLeft = FlashCount;
    mFlash->start();
    raise();
}

void Window1::ToolsRobots_Action()
{
    RobotsWindow::open(*mFleet);
}

void Window1::ToolsMonitor_Action()
{
    MonitorWindow::open(mRobot);
}

void Window1::ToolsMatch_Action()
{
    MatchWindow::open(*mFleet);
}

void Window1::ToolsStopAll_Action()
{
    runAtDesk({{QLatin1String("cmd"), QLatin1String("stop-all")}});
}

QString Window1::runAtDesk(const QJsonObject &request)
{
    ControlDispatcher *dispatcher = ControlCore::of(*mFleet)->dispatcher();
    if (mDeskDispatcher != dispatcher || mDeskClient == 0) {
        // Pinned to this window's robot, under whatever name it comes to have.
        mDeskDispatcher = dispatcher;
        mDeskClient = dispatcher->newClient(ControlDispatcher::Owner::User, mRobot->name());
    }
    const Protocol::Parsed parsed = Protocol::parse(QJsonDocument(request).toJson(QJsonDocument::Compact));
    if (!parsed.ok)
        return parsed.error;
    // The window's actions are answered at once; a later answer has no one to tell.
    auto refusal = std::make_shared<QString>();
    dispatcher->run(mDeskClient, parsed.request, [refusal](const QByteArray &reply) {
        const QJsonObject answer = QJsonDocument::fromJson(reply).object();
        if (answer.value(QLatin1String("ok")) == false)
            *refusal = answer.value(QLatin1String("error")).toString();
    });
    return *refusal;
}

bool Window1::confirmEndRobot()
{
    const QString name = mRobot->name();
    const auto answer = QMessageBox::question(
        this, QCoreApplication::translate("Window1", "End robot %1?").arg(name),
        QCoreApplication::translate("Window1", "Closing this window ends robot \"%1\": it gets its release and its port is closed. "
                       "Open its window again from Tools \u203a Robots.")
            .arg(name),
        QMessageBox::Close | QMessageBox::Cancel, QMessageBox::Cancel);
    return answer == QMessageBox::Close;
}

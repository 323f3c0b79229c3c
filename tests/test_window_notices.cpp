// What the parts without a window have to tell the user reaches a window, once, with
// what to do: whoever started Quorvel from the desktop's menu never sees stderr.
#include "control/ControlCore.h"
#include "input/GamepadSource.h"
#include "remote/RemoteHost.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "robot/UserNotices.h"
#include "support/Sandbox.h"
#include "ui/Notices.h"
#include "ui/RobotsWindow.h"
#include "ui/Window1.h"

#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

class WindowNoticesTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void problemShowsInItsWindow_data();
    void problemShowsInItsWindow();

private:
    std::unique_ptr<Sandbox> sandbox;
    QPointer<Window1> window;
    QTemporaryDir dir;
};

void WindowNoticesTest::init()
{
    UserNotices::instance().clearForTesting();
}

void WindowNoticesTest::cleanup()
{
    delete window.data();
    if (sandbox)
        sandbox->setGamepadLibrary(QString());
    sandbox.reset();
    UserNotices::instance().clearForTesting();
}

void WindowNoticesTest::problemShowsInItsWindow_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("robotsWindowOpen");
    QTest::addColumn<QString>("says"); // the problem and what to do, in the box's words
    QTest::newRow("robots file not written") << "robots file" << false << "will not be there at the next start";
    QTest::newRow("robots file not written, Robots window open") << "robots file" << true
                                                                 << "will not be there at the next start";
    QTest::newRow("no control socket") << "socket" << false << "No control socket";
    QTest::newRow("no phone remote") << "remote" << false << "Choose another port";
    QTest::newRow("SDL missing") << "sdl" << false << "Install SDL 2";
}

void WindowNoticesTest::problemShowsInItsWindow()
{
    QFETCH(QString, problem);
    QFETCH(bool, robotsWindowOpen);
    QFETCH(QString, says);
    sandbox = std::make_unique<Sandbox>();
    if (problem == QLatin1String("sdl"))
        sandbox->setGamepadLibrary(dir.filePath(QStringLiteral("libSDL2-not-here.so")));
    window = new Window1;
    QVERIFY(QTest::qWaitForWindowExposed(window));
    RobotFleet *fleet = window->Fleet();
    QWidget *concerned = window;
    if (robotsWindowOpen) {
        concerned = RobotsWindow::open(*fleet);
        QVERIFY(QTest::qWaitForWindowExposed(concerned));
    }
    // The same problem twice: told once.
    for (int i = 0; i < 2; ++i) {
        if (problem == QLatin1String("robots file")) {
            if (i == 0) {
                const QString folder = dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
                QVERIFY(QDir().mkpath(folder));
                fleet->loadRobots(folder + QLatin1String("/robots"));
                QVERIFY(fleet->addRobot(QString(), QString(), RobotModel::Xero).isEmpty());
                // A file where the folder stood: no one can write there, root neither.
                QVERIFY(QDir(folder).removeRecursively());
                QFile blocker(folder);
                QVERIFY(blocker.open(QIODevice::WriteOnly));
            }
            // A change the robot makes on its own is kept in the file.
            fleet->robots().last()->setModel(i == 0 ? RobotModel::Zak : RobotModel::Xero);
        } else if (problem == QLatin1String("socket")) {
            ControlCore::of(*fleet)->listen(dir.filePath(QStringLiteral("blocker-socket/none/control.sock")));
        } else if (problem == QLatin1String("sdl")) {
            // As when the first pad is plugged in.
            auto *pads = window->findChild<GamepadSource *>();
            QVERIFY(pads);
            QVERIFY(!pads->start());
        } else if (problem == QLatin1String("remote")) {
            ControlCore::of(*fleet)->listen(dir.filePath(QStringLiteral("control.sock")) + QString::number(i));
            RemoteHost::of(*ControlCore::of(*fleet))->switchOnAt(QStringLiteral("nonsense"));
        }
    }
    QTRY_VERIFY(Notices::noticeBox(concerned) && Notices::noticeBox(concerned)->isVisible());
    const QString text = Notices::noticeBox(concerned)->text();
    QVERIFY2(text.contains(says), qPrintable(text));
    QCOMPARE(text.count(says), 1);
    if (concerned != window)
        QVERIFY(!Notices::noticeBox(window) || !Notices::noticeBox(window)->isVisible());
    // Not modal: the window goes on driving.
    QVERIFY(!Notices::noticeBox(concerned)->isModal());
}

QTEST_MAIN(WindowNoticesTest)
#include "test_window_notices.moc"

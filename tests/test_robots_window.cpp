// Several robots at the desk: each robot beyond the first has a window of its own that
// drives only it, the Robots window adds, removes, renames and stops them all, a port
// serves one robot, and every way a further robot's window ends releases its robot.
// Each robot is a pseudo-terminal that gets the exact bytes a robot would.
#include "control/ClientSession.h"
#include "control/ControlCore.h"
#include "pad/PadHold.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "robot/RobotsFile.h"
#include "serial/SerialLink.h"
#include "settings/AppFiles.h"
#include "settings/Module1.h"
#include "input/GamepadRouter.h"
#include "support/ExpectedFrames.h"
#include "support/LineState.h"
#include "support/PadClicks.h"
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "ui/MenuBar1.h"
#include "ui/RobotWindows.h"
#include "ui/RobotsWindow.h"
#include "ui/Window1.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>

#include <array>
#include <memory>

namespace {

// The robots the robots file keeps now.
QList<RobotsFile::Entry> keptRobots()
{
    QString error;
    return RobotsFile::read(AppFiles::robots(AppFiles::settingsFile()), {"1"}, &error)
        .value_or(RobotsFile::Contents{})
        .robots;
}

// The first window and its robot on ptys[0], and the windows of the robots added later.
struct Desk
{
    Desk()
        : sandbox({ptys[0].slavePath(), ptys[1].slavePath(), ptys[2].slavePath()})
    {
        sandbox.loadSettings();
        first = new Window1;
        fleet = first->Fleet();
        fleet->loadRobots(AppFiles::robots(AppFiles::settingsFile()));
        views = std::make_unique<RobotWindows>(*fleet);
    }
    ~Desk()
    {
        RobotsWindow::setConfirmForTesting({});
        views.reset();
        delete first.data();
    }
    // A robot added as Add does, with its window.
    Window1 *add(RobotModel model)
    {
        if (!fleet->addRobot(QString(), QString(), model).isEmpty())
            return nullptr;
        // The window comes a turn of the event loop after the robot.
        RobotStation *robot = fleet->robots().last();
        if (!QTest::qWaitFor([robot] { return Window1::ForRobot(robot) != nullptr; }))
            return nullptr;
        Window1 *window = Window1::ForRobot(robot);
        if (window && !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }
    // Connects the window's robot to the pty, through its own panel.
    static bool connect(Window1 *window, const Pty &pty)
    {
        const int row = window->PortPM()->findText(pty.slavePath());
        if (row < 0)
            return false;
        window->PortPM()->setCurrentIndex(row);
        window->ConnectPB()->click();
        return window->mConnected;
    }
    QStringList everyRobotGot()
    {
        QStringList got;
        for (Pty &pty : ptys)
            got << QString::fromLatin1(pty.readUntilQuiet(50).toHex(' '));
        return got;
    }

    std::array<Pty, 3> ptys;
    Sandbox sandbox;
    QPointer<Window1> first;
    RobotFleet *fleet = nullptr;
    std::unique_ptr<RobotWindows> views;
};

QStringList expectedOnEach(const QStringList &frames)
{
    QStringList out;
    for (const QString &f : frames)
        out << QString::fromLatin1(expectedFrames(f).toHex(' '));
    return out;
}

// Answers the next question box with the button that has that role.
void answerNextBox(QMessageBox::StandardButton answer)
{
    QTimer::singleShot(0, [answer] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(answer)->click();
    });
}

} // namespace

class RobotsWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void addOpensAWindowOfItsOwn();
    void eachWindowDrivesItsRobot();
    void aPortInUseIsNotOffered_data();
    void aPortInUseIsNotOffered();
    void stopAllFromTheDesk_data();
    void stopAllFromTheDesk();
    void removeAsksThenReleases();
    void closingAFurtherWindow_data();
    void closingAFurtherWindow();
    void renameAndIdentify();
    void robotsComeBackWithTheirWindows();
    void aFurtherRobotKeepsItsLine();
    void whatTheFileCannotKeepIsSaid();
    void makeDefault();
    void opensAsWideAsItsColumns_data();
    void opensAsWideAsItsColumns();
};

void RobotsWindowTest::addOpensAWindowOfItsOwn()
{
    Desk desk;
    RobotsWindow *robots = RobotsWindow::open(*desk.fleet);
    robots->AddRobotPB()->click();
    QCOMPARE(desk.fleet->robots().size(), 2);
    QTRY_VERIFY(Window1::ForRobot(desk.fleet->robots().last()));
    Window1 *second = Window1::ForRobot(desk.fleet->robots().last());
    QVERIFY(second != desk.first);
    QCOMPARE(second->windowTitle(), QStringLiteral("Quorvel for XERO & ZAK \u2014 2"));
    QCOMPARE(desk.first->windowTitle(), QStringLiteral("Quorvel for XERO & ZAK"));
    // The same face as the first: controls, content size, a menu bar of its own.
    QCOMPARE(second->centralWidget()->size(), desk.first->centralWidget()->size());
    QVERIFY(second->ConnectPB() && second->CtrCV(13) && second->PortPM());
    QVERIFY(second->menuWidget() && second->menuWidget() != desk.first->menuWidget());
    QVERIFY(second->ToolsRobots() && second->ToolsStopAll());
    QCOMPARE(robots->RobotsTable()->rowCount(), 2);
    QCOMPARE(robots->RobotsTable()->item(1, RobotsWindow::NameColumn)->text(), QStringLiteral("2"));
    // Kept at once.
    const QList<RobotsFile::Entry> kept = keptRobots();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].name, QStringLiteral("2"));
    delete robots;
}

void RobotsWindowTest::eachWindowDrivesItsRobot()
{
    Desk desk;
    Window1 *second = desk.add(RobotModel::Zak);
    QVERIFY(second);
    QVERIFY(second->RoboSelectRB(1)->isChecked());
    QVERIFY(Desk::connect(desk.first, desk.ptys[0]));
    QVERIFY(Desk::connect(second, desk.ptys[1]));
    desk.everyRobotGot();
    clickPad(second, 4);
    QCOMPARE(desk.everyRobotGot(), expectedOnEach({"", "P4z Rz", ""}));
    clickPad(desk.first, 0);
    QCOMPARE(desk.everyRobotGot(), expectedOnEach({"P0x Rx", "", ""}));
    second->PushButton2()->click();
    QCOMPARE(desk.everyRobotGot(), expectedOnEach({"", "Nz", ""}));
}

void RobotsWindowTest::aPortInUseIsNotOffered_data()
{
    QTest::addColumn<bool>("byLink"); // the second robot's row is a link to the first one's port
    QTest::newRow("by its name") << false;
    QTest::newRow("by a link to it") << true;
}

void RobotsWindowTest::aPortInUseIsNotOffered()
{
    QFETCH(bool, byLink);
    Desk desk;
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("robot"));
    QVERIFY(QFile::link(desk.ptys[0].slavePath(), link));
    desk.sandbox.setSystemPorts({desk.ptys[0].slavePath(), desk.ptys[1].slavePath(), link});
    const QString port = byLink ? link : desk.ptys[0].slavePath();
    Window1 *second = desk.add(RobotModel::Xero);
    QVERIFY(second);
    QVERIFY(Desk::connect(desk.first, desk.ptys[0]));
    desk.everyRobotGot();
    QComboBox *ports = second->PortPM();
    const int row = ports->findText(port);
    QVERIFY(row >= 0);
    auto *items = qobject_cast<QStandardItemModel *>(ports->model());
    QVERIFY(!items->item(row)->isEnabled());
    QCOMPARE(ports->itemData(row, Qt::ToolTipRole).toString(), QStringLiteral("robot \"1\" is using it"));
    // Named anyway (a script's connect): refused in words that name the robot.
    QSignalSpy finished(second, &Window1::connectFinished);
    second->DoConnect(port, true);
    QVERIFY(finished.size() == 1 || finished.wait(2000));
    QVERIFY(!finished[0][0].toBool());
    QVERIFY2(finished[0][1].toString().contains(QStringLiteral("robot \"1\" is using it")),
             qPrintable(finished[0][1].toString()));
    QVERIFY(!second->mConnected);
    clickPad(second, 4);
    QCOMPARE(desk.everyRobotGot(), expectedOnEach({"", "", ""}));
    // Let go, it is offered again.
    desk.first->ConnectPB()->click();
    QVERIFY(items->item(ports->findText(port))->isEnabled());
}

void RobotsWindowTest::stopAllFromTheDesk_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the Robots window's STOP ALL") << "button";
    QTest::newRow("Tools menu of a further robot's window") << "menu";
    QTest::newRow("the shortcut in the first window") << "shortcut";
}

void RobotsWindowTest::stopAllFromTheDesk()
{
    QFETCH(QString, how);
    Desk desk;
    Window1 *second = desk.add(RobotModel::Zak);
    QVERIFY(second);
    QVERIFY(Desk::connect(desk.first, desk.ptys[0]));
    QVERIFY(Desk::connect(second, desk.ptys[1]));
    RobotsWindow *robots = RobotsWindow::open(*desk.fleet);
    desk.everyRobotGot();
    pressPad(desk.first, 0);
    QVERIFY(desk.fleet->robots().last()->down(9, {PadSource::Gamepad, 1}));
    // Nothing is released before the stop.
    QCOMPARE(desk.everyRobotGot(), expectedOnEach({"P0x", "P9z", ""}));

    if (how == QLatin1String("button")) {
        robots->StopAllPB()->click();
    } else if (how == QLatin1String("menu")) {
        second->ToolsStopAll()->trigger();
    } else {
        desk.first->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(desk.first));
        QTest::keyClick(desk.first->windowHandle(), Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
    }
    QCOMPARE(desk.everyRobotGot(), expectedOnEach({"Rx", "Rz", ""}));
    QVERIFY(desk.fleet->isStopped());
    QVERIFY(desk.first->StoppedLabel()->isVisible());
    QVERIFY(second->StoppedLabel()->isVisible());
    QVERIFY(robots->ResumePB()->isEnabled());
    QCOMPARE(robots->RobotsStateLabel()->text(), QStringLiteral("stopped: resume at the desk"));
    releasePad(desk.first, 0);
    clickPad(second, 3);
    QCOMPARE(desk.everyRobotGot(), expectedOnEach({"", "", ""}));

    robots->ResumePB()->click();
    QVERIFY(!desk.fleet->isStopped());
    QVERIFY(!second->StoppedLabel()->isVisible());
    clickPad(second, 3);
    QCOMPARE(desk.everyRobotGot(), expectedOnEach({"", "P3z Rz", ""}));
    delete robots;
}

void RobotsWindowTest::removeAsksThenReleases()
{
    Desk desk;
    Window1 *second = desk.add(RobotModel::Zak);
    QVERIFY(second);
    QVERIFY(Desk::connect(second, desk.ptys[1]));
    desk.everyRobotGot();
    QPointer<Window1> view(second);
    // A pad's hold: the window's mouse lets go as the Robots window takes the focus.
    QVERIFY(desk.fleet->robots().last()->down(2, {PadSource::Gamepad, 1}));
    RobotsWindow *robots = RobotsWindow::open(*desk.fleet);
    robots->selectRobot(desk.fleet->robots().last());

    QStringList asked;
    bool answer = false;
    RobotsWindow::setConfirmForTesting([&](const QString &name) {
        asked << name;
        return answer;
    });
    robots->RemoveRobotPB()->click();
    QCOMPARE(asked, QStringList{"2"});
    QCOMPARE(desk.fleet->robots().size(), 2);
    QCOMPARE(desk.everyRobotGot(), expectedOnEach({"", "P2z", ""}));

    answer = true;
    robots->RemoveRobotPB()->click();
    QCOMPARE(desk.fleet->robots().size(), 1);
    QCOMPARE(desk.everyRobotGot(), expectedOnEach({"", "Rz", ""}));
    QVERIFY(!view);
    QCOMPARE(robots->RobotsTable()->rowCount(), 1);
    QVERIFY(keptRobots().isEmpty());
    // The first robot is not removed.
    robots->selectRobot(desk.fleet->robot());
    QVERIFY(!robots->RemoveRobotPB()->isEnabled());
    delete robots;
}

void RobotsWindowTest::closingAFurtherWindow_data()
{
    QTest::addColumn<bool>("byUser");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("frames"); // what the robot gets after the close
    QTest::newRow("the user's close, cancelled: the hold goes on") << true << false << "";
    QTest::newRow("the user's close, confirmed: released") << true << true << "Rz";
    QTest::newRow("Quit: released without a question") << false << false << "Rz";
}

void RobotsWindowTest::closingAFurtherWindow()
{
    QFETCH(bool, byUser);
    QFETCH(bool, confirmed);
    QFETCH(QString, frames);
    Desk desk;
    Window1 *second = desk.add(RobotModel::Zak);
    QVERIFY(second);
    QVERIFY(Desk::connect(second, desk.ptys[1]));
    RobotStation *robot = desk.fleet->robots().last();
    QVERIFY(robot->down(5, {PadSource::Gamepad, 1}));
    QCOMPARE(desk.everyRobotGot(), expectedOnEach({"", "P5z", ""}));
    QPointer<Window1> view(second);
    if (byUser) {
        answerNextBox(confirmed ? QMessageBox::Close : QMessageBox::Cancel);
        second->close();
    } else {
        desk.first->FileQuit()->trigger();
    }
    QCOMPARE(desk.everyRobotGot(), expectedOnEach({"", frames, ""}));
    // Quit ends the first window, and with it the fleet it brought.
    if (!byUser) {
        QTRY_VERIFY(!view && !desk.first);
        return;
    }
    const bool ended = !frames.isEmpty();
    QTRY_COMPARE(!view || !view->isVisible(), ended);
    QCOMPARE(robot->isConnected(), !ended);
    // The robot stays in the fleet: its window opens again from the Robots window.
    QCOMPARE(desk.fleet->robots().size(), 2);
    if (ended) {
        QTRY_VERIFY(!view);
        Window1 *again = desk.views->show(robot);
        QVERIFY(again && again->Station() == robot);
    }
}

void RobotsWindowTest::renameAndIdentify()
{
    Desk desk;
    Window1 *second = desk.add(RobotModel::Xero);
    QVERIFY(second);
    RobotsWindow *robots = RobotsWindow::open(*desk.fleet);
    QTableWidget *table = robots->RobotsTable();
    table->item(1, RobotsWindow::NameColumn)->setText(QStringLiteral("red"));
    QCOMPARE(desk.fleet->robots().last()->name(), QStringLiteral("red"));
    QCOMPARE(second->windowTitle(), QStringLiteral("Quorvel for XERO & ZAK \u2014 red"));
    QCOMPARE(keptRobots().value(0).name, QStringLiteral("red"));
    // A name the first robot has is refused, and the row shows the name kept.
    answerNextBox(QMessageBox::Ok);
    table->item(1, RobotsWindow::NameColumn)->setText(QStringLiteral("1"));
    QCOMPARE(desk.fleet->robots().last()->name(), QStringLiteral("red"));
    QCOMPARE(table->item(1, RobotsWindow::NameColumn)->text(), QStringLiteral("red"));
    // The first robot's name is not edited.
    QVERIFY(!(table->item(0, RobotsWindow::NameColumn)->flags() & Qt::ItemIsEditable));

    QList<RobotStation *> identified;
    QObject::connect(desk.fleet, &RobotFleet::identifyRequested, [&](RobotStation *robot) { identified << robot; });
    qobject_cast<QPushButton *>(table->cellWidget(1, RobotsWindow::IdentifyColumn))->click();
    QCOMPARE(identified, QList<RobotStation *>{desk.fleet->robots().last()});
    QVERIFY(second->centralWidget()->styleSheet().isEmpty() == false
            || QTest::qWaitFor([&] { return !second->centralWidget()->styleSheet().isEmpty(); }, 500));
    QVERIFY(desk.first->centralWidget()->styleSheet().isEmpty());
    // About a second, then the window looks as before.
    QTRY_VERIFY_WITH_TIMEOUT(second->centralWidget()->styleSheet().isEmpty(), 3000);
    delete robots;
}

void RobotsWindowTest::robotsComeBackWithTheirWindows()
{
    Desk desk;
    Window1 *second = desk.add(RobotModel::Zak);
    QVERIFY(second);
    second->PortPM()->setCurrentIndex(second->PortPM()->findText(desk.ptys[2].slavePath()));
    // The next start: a new first window and fleet, from the same files.
    desk.views.reset();
    delete desk.first.data();
    desk.first = new Window1;
    desk.fleet = desk.first->Fleet();
    desk.fleet->loadRobots(AppFiles::robots(AppFiles::settingsFile()));
    desk.views = std::make_unique<RobotWindows>(*desk.fleet);
    QCOMPARE(desk.fleet->robots().size(), 2);
    RobotStation *robot = desk.fleet->robots().last();
    Window1 *back = Window1::ForRobot(robot);
    QVERIFY(back);
    QCOMPARE(robot->model(), RobotModel::Zak);
    QVERIFY(back->RoboSelectRB(1)->isChecked());
    QCOMPARE(back->PortPM()->currentText(), desk.ptys[2].slavePath());
    // Nothing opens at start.
    QVERIFY(!robot->isConnected());
    QVERIFY(!back->mConnected);
}

// A robot added at run time starts with the first robot's stored line, on its panel
// and on the wire; Save Setting in its window keeps its own, which it has at the next
// start while the first robot's settings stay as they were.
void RobotsWindowTest::aFurtherRobotKeepsItsLine()
{
    Desk desk;
    Window1 *second = desk.add(RobotModel::Xero);
    QVERIFY(second);
    RobotStation *robot = desk.fleet->robots().last();
    QCOMPARE(second->BaudPM()->currentText(), QStringLiteral("9600"));
    QCOMPARE(robot->lineSettings().rate(), 9600);
    QVERIFY(Desk::connect(second, desk.ptys[1]));
    LineState line;
    QVERIFY(readLineState(desk.ptys[1].slaveFd(), line));
    QCOMPARE(line.rate, 9600u);
    second->ConnectPB()->click();
    second->BaudPM()->setCurrentIndex(10); // 115200
    second->ParityPM()->setCurrentIndex(1);
    second->SaveSettingPB()->click();
    QVERIFY(!second->findChild<QMessageBox *>());
    QCOMPARE(Module1::gPref->mBaud, 3);
    // The next start.
    desk.views.reset();
    delete desk.first.data();
    desk.first = new Window1;
    desk.fleet = desk.first->Fleet();
    desk.fleet->loadRobots(AppFiles::robots(AppFiles::settingsFile()));
    desk.views = std::make_unique<RobotWindows>(*desk.fleet);
    robot = desk.fleet->robots().last();
    Window1 *back = Window1::ForRobot(robot);
    QVERIFY(back && QTest::qWaitForWindowExposed(back));
    QCOMPARE(robot->lineSettings().rate(), 115200);
    QCOMPARE(back->BaudPM()->currentText(), QStringLiteral("115200"));
    QCOMPARE(back->ParityPM()->currentIndex(), 1);
    // Past the start copy, which is the first robot's.
    QTest::qWait(400);
    QCOMPARE(back->BaudPM()->currentText(), QStringLiteral("115200"));
    QCOMPARE(desk.first->BaudPM()->currentText(), QStringLiteral("9600"));
}

// Lines of the robots file Quorvel cannot use are shown in the Robots window; a robot
// the file cannot keep is not added, and a box says why.
void RobotsWindowTest::whatTheFileCannotKeepIsSaid()
{
    Sandbox sandbox;
    sandbox.loadSettings();
    QFile file(AppFiles::robots(AppFiles::settingsFile()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("red\t#e6194\txero\t\n");
    file.close();
    auto *first = new Window1;
    RobotFleet *fleet = first->Fleet();
    fleet->loadRobots(file.fileName());
    RobotsWindow *robots = RobotsWindow::open(*fleet);
    QVERIFY(robots->RobotsFileLabel()->isVisible());
    QVERIFY2(robots->RobotsFileLabel()->text().contains(QStringLiteral("line 1, is kept as it is but not used: the "
                                                                       "colour \"#e6194\" is not #rrggbb")),
             qPrintable(robots->RobotsFileLabel()->text()));
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 8; // a full disk: root writes to any folder
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QString said;
    QTimer::singleShot(0, [&said] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            said = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    robots->AddRobotPB()->click();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY2(said.contains(QStringLiteral("robot \"2\" not added")), qPrintable(said));
    QCOMPARE(fleet->robots().size(), 1);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("red\t#e6194\txero\t\n"));
    delete robots;
    delete first;
}

// The selected robot becomes the one a client's command naming none is for, until it goes.
void RobotsWindowTest::makeDefault()
{
    Desk desk;
    QVERIFY(desk.add(RobotModel::Zak));
    RobotsWindow *robots = RobotsWindow::open(*desk.fleet);
    RobotStation *second = desk.fleet->robots().last();
    robots->selectRobot(desk.fleet->robot());
    QVERIFY(!robots->MakeDefaultPB()->isEnabled()); // it is already
    robots->selectRobot(second);
    QVERIFY(robots->MakeDefaultPB()->isEnabled());
    robots->MakeDefaultPB()->click();
    QCOMPARE(ControlCore::of(*desk.fleet)->dispatcher()->defaultRobot(), second->name());
    QVERIFY(!robots->MakeDefaultPB()->isEnabled());
    QCOMPARE(robots->RobotsStateLabel()->text(),
             QStringLiteral("Commands that name no robot now go to robot \"%1\"").arg(second->name()));
    ClientSession client(*ControlCore::of(*desk.fleet)->dispatcher());
    QByteArray reply;
    connect(&client, &ClientSession::send, this, [&reply](const QByteArray &l) { reply = l; });
    client.receive("{\"cmd\":\"status\"}\n");
    QVERIFY2(reply.contains("\"model\":\"zak\",") && reply.contains("\"name\":\"" + second->name().toUtf8() + "\""),
             reply.constData());
    // Removed, the first is the default again.
    QCOMPARE(desk.fleet->removeRobot(second->name()), QString());
    QCOMPARE(ControlCore::of(*desk.fleet)->dispatcher()->defaultRobot(), QStringLiteral("1"));
    delete robots;
}

// The screens come from the offscreen platform's configuration (tests/support/two-screens.json).
void RobotsWindowTest::opensAsWideAsItsColumns_data()
{
    QTest::addColumn<QString>("screenName");
    QTest::addColumn<int>("points"); // 0: the platform's own font
    for (const char *screen : {"wide", "small"}) {
        for (int points : {0, 14, 18})
            QTest::addRow("%s screen, %d pt", screen, points) << QString::fromLatin1(screen) << points;
    }
}

void RobotsWindowTest::opensAsWideAsItsColumns()
{
    QFETCH(QString, screenName);
    QFETCH(int, points);
    QScreen *screen = nullptr;
    for (QScreen *s : QGuiApplication::screens())
        screen = s->name() == screenName ? s : screen;
    QVERIFY2(screen, "QT_QPA_PLATFORM=offscreen:configfile=tests/support/two-screens.json");
    const QFont platformFont = QApplication::font();
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(platformFont); });
    if (points > 0) {
        QFont font = platformFont;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    Desk desk;
    desk.first->move(screen->availableGeometry().topLeft() + QPoint(20, 20));
    QTRY_COMPARE(desk.first->screen(), screen);
    std::unique_ptr<RobotsWindow> robots(RobotsWindow::open(*desk.fleet));
    QVERIFY(QTest::qWaitForWindowExposed(robots.get()));
    // Fitted to its parent's screen; with no window manager to place it there, it is moved.
    robots->move(screen->availableGeometry().topLeft());
    QTRY_COMPARE(robots->screen(), screen);
    QTableWidget *table = robots->RobotsTable();
    QCOMPARE(table->rowCount(), 1);
    const QFontMetrics metrics = table->fontMetrics();
    const QString inputs = table->item(0, RobotsWindow::InputsColumn)->text();
    QVERIFY(!inputs.isEmpty());

    const int available = screen->availableGeometry().width();
    const int opened = robots->width();
    QVERIFY2(opened <= available, qPrintable(QStringLiteral("%1 px on a screen of %2").arg(opened).arg(available)));
    // Every column but the inputs' is sized to its contents: any room to spare is the inputs'.
    const int inputsNeed = qMax(table->horizontalHeader()->sectionSizeHint(RobotsWindow::InputsColumn),
                                metrics.horizontalAdvance(inputs) + 12);
    const int spare = table->columnWidth(RobotsWindow::InputsColumn) - inputsNeed;
    QVERIFY2(spare <= 0 || opened <= robots->minimumSizeHint().width(),
             qPrintable(QStringLiteral("%1 px wide, %2 px more than its columns need").arg(opened).arg(spare)));

    // Whole: a text on one line where the screen has the room, else wrapped by words.
    QStringList cut;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QString heading = table->model()->headerData(column, Qt::Horizontal).toString();
        if (table->columnWidth(column) < table->horizontalHeader()->fontMetrics().horizontalAdvance(heading) + 6)
            cut << QStringLiteral("heading: ") + heading;
        if (QWidget *button = table->cellWidget(0, column)) {
            if (table->columnWidth(column) < button->sizeHint().width())
                cut << QStringLiteral("button: ") + button->objectName();
            continue;
        }
        const QString text = table->item(0, column) ? table->item(0, column)->text() : QString();
        const int room = table->columnWidth(column) - 4;
        const QRect needs = metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, text);
        if (needs.width() > room || needs.height() > table->rowHeight(0))
            cut << QStringLiteral("cell: ") + text;
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("; "))));

    // Shown again at each change of the pads or robots: the window keeps its width.
    for (int i = 0; i < 5; ++i)
        Q_EMIT GamepadRouter::of(*desk.fleet)->padsChanged();
    QCoreApplication::processEvents();
    QCOMPARE(robots->width(), opened);
}

QTEST_MAIN(RobotsWindowTest)
#include "test_robots_window.moc"

// Port list, Connect and Disconnect through the window, and frames reaching the robot.
#include "control/ClientSession.h"
#include "control/ControlCore.h"
#include "pad/FrameEncoder.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "serial/DeviceWatch.h"
#include "serial/SerialLink.h"
#include "serial/SerialPortList.h"
#include "settings/Module1.h"
#include "support/LineState.h"
#include "support/PadClicks.h"
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "ui/Notices.h"
#include "ui/Window1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

// What spoils a row's connect; `other` stays open until the row ends.
using SpoilConnect = std::function<bool(Pty &robot, SerialLink &other)>;
// What the user does through the window at one point of a row's story.
using UserStep = std::function<void()>;
// QFETCH and addColumn pass column values through QVariant, which needs these function types
// declared as metatypes.
Q_DECLARE_METATYPE(SpoilConnect)
Q_DECLARE_METATYPE(UserStep)

class ConnectionTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void portListFollowsTheSystem();
    void portListFollowsDevicesWithoutScan();
    void rowsTellAdaptersApart();
    void bluetoothPortsSayWhatTheyAre();
    void pickingARowKeepsTheCaption();
    void connectUsesTheShownSettings_data();
    void connectUsesTheShownSettings();
    void connectBeforeTheStartCopy();
    void panelFollowsTheRobot();
    void clientBeforeTheStartCopy();
    void windowActionsReachTheirRobot();
    void failedConnects_data();
    void failedConnects();
    void firstOfTwoSameNamedPortsIsUsed();
    void disconnectAndReconnect();
    void storedPortRecordConnectsLikeAnyOther();
    void framesReachTheRobotOnlyWhileConnected();
    void vanishedRobotDisconnects();
    void reconnectOnAStoppedLineStillReleases();
    void returningRobotIsReconnected();
    void linkRepointedBeforeTheLossIsReconnected();
    void noReconnectAgainstTheUser_data();
    void noReconnectAgainstTheUser();
    void closingTheWindowClosesThePort();

private:
    // Makes a new sandbox that lists these ports, loads the settings and opens a window in it. The
    // window belongs to the test object, and cleanup() deletes it.
    Window1 *openWindow(const QStringList &ports);
    // Opens the window on a link that the test can point at a new robot, connected.
    void connectThroughLink(const QString &link, Pty &robot, const QStringList &otherPorts = {});

    // Has to outlive the window: cleanup() deletes the window first and resets this afterwards.
    std::unique_ptr<Sandbox> sandbox;
    // Turns null by itself when the window is deleted, so cleanup() can delete through it without
    // a check.
    QPointer<Window1> window;
};

Window1 *ConnectionTest::openWindow(const QStringList &ports)
{
    // The ports have to be in place before the window is made: portListFollowsTheSystem reads the
    // popup straight after this method returns, without a scan.
    sandbox = std::make_unique<Sandbox>(ports);
    sandbox->loadSettings();
    window = new Window1;
    return window;
}

// Qt Test calls this after each test function and each data row, failed ones included, so no
// window or sandbox carries over to the next.
void ConnectionTest::cleanup()
{
    delete window.data();
    sandbox.reset();
}

// The ports the popup lists, without its separator and "Network robot…" row.
static QStringList rows(QComboBox *popup)
{
    QStringList r;
    // The last two entries are not ports: a popup with five entries gives three rows, and one with
    // just those two gives none.
    for (int i = 0; i < popup->count() - 2; ++i)
        r << popup->itemText(i);
    return r;
}

void ConnectionTest::portListFollowsTheSystem()
{
    openWindow({"P1", "P2", "P3"});
    QCOMPARE(rows(window->PortPM()), (QStringList{"P1", "P2", "P3"}));
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("P1"));

    // Nothing changes until Scan; the chosen port stays chosen while it is listed.
    sandbox->setSystemPorts({"P2", "P3", "P4"});
    // Index 2 is still P3, since the popup has not been filled again. After Scan the same port
    // sits at index 1, so the choice has to be kept by name and not by row number.
    window->PortPM()->setCurrentIndex(2);
    QCOMPARE(rows(window->PortPM()), (QStringList{"P1", "P2", "P3"}));
    window->PushButton1()->click();
    QCOMPARE(rows(window->PortPM()), (QStringList{"P2", "P3", "P4"}));
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("P3"));
    // Once it is gone, the first row is chosen.
    sandbox->setSystemPorts({"P4", "P2"});
    window->PushButton1()->click();
    // P4 comes first in the system's order. A sorted list would have put P2 there.
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("P4"));

    sandbox->setSystemPorts({});
    window->PushButton1()->click();
    QCOMPARE(rows(window->PortPM()), QStringList());
    // With no port left, neither the separator nor the network row may stand in as the choice.
    QCOMPARE(window->PortPM()->currentText(), QString());

    // Paths named on the command line come first, each once.
    SerialPortList::setExtraPorts({"/tmp/b", "/tmp/a", "/tmp/b"});
    window->PushButton1()->click();
    QCOMPARE(rows(window->PortPM()), (QStringList{"/tmp/b", "/tmp/a"}));
}

void ConnectionTest::portListFollowsDevicesWithoutScan()
{
    openWindow({"P1", "P2"});
    window->PortPM()->setCurrentIndex(1);
    // The watch may come up only once the event loop has run, so the test waits for it before it
    // announces a device.
    QTRY_VERIFY(window->findChild<DeviceWatch *>());

    sandbox->setSystemPorts({"P0", "P2", "P3"});
    // The new list is put in place before the device is announced, because the announcement makes
    // the window read the list at once. P0 turns up too although only P3 was announced: the whole
    // list is read again.
    sandbox->devices().add("P3");
    QCOMPARE(rows(window->PortPM()), (QStringList{"P0", "P2", "P3"}));
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("P2"));
    sandbox->setSystemPorts({"P0", "P3"});
    sandbox->devices().remove("P2");
    QCOMPARE(rows(window->PortPM()), (QStringList{"P0", "P3"}));
    // The chosen port was the one removed, so the choice falls back to the first row, just as it
    // does after Scan.
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("P0"));
}

// An adapter's description is shown as the tooltip of its row, so two adapters can be told apart
// while the row text stays as it was.
void ConnectionTest::rowsTellAdaptersApart()
{
    openWindow({});
    sandbox->setDescribedSystemPorts({{"/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0",
                                       "FT232R USB UART, FTDI, serial "
                                       "number A10K3Q"},
                                      {"/dev/ttyUSB1", "/dev/ttyUSB1", "/dev/ttyUSB1", "USB Serial, QinHeng"},
                                      {"/dev/ttyS0", "/dev/ttyS0", "/dev/ttyS0", ""}});
    window->PushButton1()->click();
    QComboBox *popup = window->PortPM();
    // The row text stays the path that the settings file stores.
    QCOMPARE(rows(popup), (QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0"}));
    QCOMPARE(popup->itemData(0, Qt::ToolTipRole).toString(),
             QStringLiteral("FT232R USB UART, FTDI, serial number A10K3Q"));
    QCOMPARE(popup->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("USB Serial, QinHeng"));
    // The tooltip role has to be unset here: an empty string stored in it would still be a valid
    // QVariant.
    QVERIFY(!popup->itemData(2, Qt::ToolTipRole).isValid());
    popup->setCurrentIndex(1);
    // The popup itself takes on the tooltip of the chosen row, so the description can be read
    // while the list is closed.
    QCOMPARE(popup->toolTip(), QStringLiteral("USB Serial, QinHeng"));
}

void ConnectionTest::bluetoothPortsSayWhatTheyAre()
{
    openWindow({"/dev/ttyUSB0"});
    QTRY_VERIFY(window->findChild<DeviceWatch *>());
    // A module bound while the window is open: listed at once, described as Bluetooth.
    sandbox->setDescribedSystemPorts({{"/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0", ""},
                                      {"/dev/rfcomm0", "/dev/rfcomm0", "/dev/rfcomm0", ""},
                                      {"/dev/rfcomm12", "/dev/rfcomm12", "/dev/rfcomm12", "HC-05"}});
    // Only rfcomm0 is announced, but rfcomm12 is listed as well, since the window reads the whole
    // list again.
    sandbox->devices().add("/dev/rfcomm0");
    QComboBox *popup = window->PortPM();
    QCOMPARE(rows(popup), (QStringList{"/dev/ttyUSB0", "/dev/rfcomm0", "/dev/rfcomm12"}));
    QVERIFY(!popup->itemData(0, Qt::ToolTipRole).isValid());
    QCOMPARE(popup->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Bluetooth serial port"));
    // A description from the system follows the general words after a comma. Where it is empty, as
    // for rfcomm0, the general words stand alone.
    QCOMPARE(popup->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("Bluetooth serial port, HC-05"));
    popup->setCurrentIndex(1);
    QCOMPARE(popup->toolTip(), QStringLiteral("Bluetooth serial port"));
    // The words belong to the port list itself and not just to the popup, so other callers of
    // ports() get them too.
    const SystemSerialPort listed = SerialPortList::ports().at(1);
    QCOMPARE(listed.Description, QStringLiteral("Bluetooth serial port"));

    // Listed but not bound (released since): the box says how to bind it.
    if (QFileInfo::exists(QStringLiteral("/dev/rfcomm0")))
        QSKIP("This machine has /dev/rfcomm0 bound");
    window->ConnectPB()->click();
    QVERIFY(!window->mConnected);
    QMessageBox *box = Notices::openFailureBox(window);
    QVERIFY(box && box->isVisible());
    // The number in the hint is taken from the port's name: /dev/rfcomm0 gives "rfcomm bind 0".
    QVERIFY2(box->text().contains(QStringLiteral("rfcomm bind 0")), qPrintable(box->text()));
}

void ConnectionTest::pickingARowKeepsTheCaption()
{
    Pty robot;
    // The second path is never opened. It is there so that a row other than the open port's can be
    // picked.
    openWindow({robot.slavePath(), "/dev/pts/quorvel-other"});
    window->PortPM()->setCurrentIndex(1);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
    window->PortPM()->setCurrentIndex(0);
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);

    // From here the picked row and the open port differ. The caption must follow the connection
    // and not the popup.
    window->PortPM()->setCurrentIndex(1);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Disconnect"));
    window->PushButton1()->click(); // Scan while connected
    QVERIFY(window->mConnected);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Disconnect"));
    QCOMPARE(window->MySerial()->deviceName(), robot.slavePath());
    // The popup shows the open port, not the row that was picked, so a save stores it.
    QCOMPARE(window->PortPM()->currentText(), robot.slavePath());
}

void ConnectionTest::connectUsesTheShownSettings_data()
{
    QTest::addColumn<int>("baudRow");
    QTest::addColumn<int>("stopRow");
    QTest::addColumn<bool>("xon");
    QTest::addColumn<bool>("cts");
    QTest::addColumn<unsigned>("rate");
    // Connect before the start copy makes the start copy first: the stored rows (the
    // defaults here), never the design-time ones the panel showed a moment before.
    QTest::newRow("before the start copy") << -1 << 0 << false << false << 9600u;
    QTest::newRow("9600, 2 stop bits") << 3 << 2 << false << false << 9600u;
    QTest::newRow("921600, XON") << 13 << 0 << true << false << 921600u;
    QTest::newRow("76800, CTS") << 9 << 0 << false << true << 76800u;
}

void ConnectionTest::connectUsesTheShownSettings()
{
    QFETCH(int, baudRow);
    QFETCH(int, stopRow);
    QFETCH(bool, xon);
    QFETCH(bool, cts);
    QFETCH(unsigned, rate);
    Pty robot;
    openWindow({robot.slavePath()});
    if (baudRow >= 0) {
        // After the start copy, so the chosen rows are the user's.
        QTRY_VERIFY(!window->InitTimer()->isActive());
        window->BaudPM()->setCurrentIndex(baudRow);
    }
    window->StopPM()->setCurrentIndex(stopRow);
    window->XonCB()->setChecked(xon);
    window->CtsCB()->setChecked(cts);
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Disconnect"));
    QCOMPARE(window->BaudPM()->currentText().toUInt(), rate);
    LineState line;
    QVERIFY(readLineState(robot.slaveFd(), line));
    QCOMPARE(line.rate, rate);
    QCOMPARE(line.twoStopBits, stopRow == 2);
    QCOMPARE(line.softwareFlow, xon);
    QCOMPARE(line.hardwareFlow, cts);

    // Changing a popup while connected changes nothing until the next connect.
    window->BaudPM()->setCurrentIndex(0);
    QVERIFY(readLineState(robot.slaveFd(), line));
    QCOMPARE(line.rate, rate);
}

// A Connect the moment the window opens, with a settings file that says 115200 and
// two stop bits: the robot gets those, and the panel shows what the port opened with.
// The start copy happened then, and happens no more.
void ConnectionTest::connectBeforeTheStartCopy()
{
    Pty robot;
    sandbox = std::make_unique<Sandbox>(QStringList{robot.slavePath()});
    sandbox->loadSettings();
    Module1::gPref->mBaud = 10; // 115200
    Module1::gPref->mStopBits = 2;
    Module1::gPref->mConnectType = 1;
    QVERIFY(Module1::gPref->WriteData());
    sandbox->loadSettings();
    QCOMPARE(Module1::gPref->mBaud, 10);
    window = new Window1;
    QVERIFY(window->InitTimer()->isActive());
    QCOMPARE(window->BaudPM()->currentText(), QStringLiteral("2400")); // design-time

    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
    LineState line;
    QVERIFY(readLineState(robot.slaveFd(), line));
    QCOMPARE(line.rate, 115200u);
    QVERIFY(line.twoStopBits);
    QCOMPARE(window->BaudPM()->currentText(), QStringLiteral("115200"));
    QCOMPARE(window->StopPM()->currentText(), QStringLiteral("2"));
    QVERIFY(window->RoboSelectRB(1)->isChecked());
    QVERIFY(!window->InitTimer()->isActive());
    // In ZAK's form, as the panel shows.
    clickPad(window, 4);
    QCOMPARE(robot.read(24).toHex(' '),
             (FrameEncoder::frame(RobotModel::Zak, 4).repeated(3) + FrameEncoder::frame(RobotModel::Zak, -1).repeated(3))
                 .toHex(' '));

    // The user's later choice stays: no second start copy puts the stored one back.
    window->BaudPM()->setCurrentIndex(3);
    QTest::qWait(400);
    QCOMPARE(window->BaudPM()->currentText(), QStringLiteral("9600"));
}

// The panel is a view of the robot: a change made to the robot from elsewhere (a
// client) shows, and showing it sends nothing back that the robot did not have.
void ConnectionTest::panelFollowsTheRobot()
{
    Pty robot, other;
    openWindow({robot.slavePath(), other.slavePath()});
    QTRY_VERIFY(!window->InitTimer()->isActive());
    RobotStation *station = window->Station();
    QSignalSpy models(station, &RobotStation::modelChanged);
    QSignalSpy lines(station, &RobotStation::lineSettingsChanged);

    LineSettings line = station->lineSettings();
    line.baudRow = 10;
    line.stopRow = 2;
    line.xon = true;
    station->setLineSettings(line);
    QCOMPARE(window->BaudPM()->currentText(), QStringLiteral("115200"));
    QCOMPARE(window->StopPM()->currentText(), QStringLiteral("2"));
    QVERIFY(window->XonCB()->isChecked());
    QCOMPARE(window->readLinePanel(), line);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(station->lineSettings(), line);

    station->setModel(RobotModel::Zak);
    QVERIFY(window->RoboSelectRB(1)->isChecked());
    QCOMPARE(models.size(), 1);
    QCOMPARE(station->model(), RobotModel::Zak);

    station->setChosenPort(other.slavePath());
    QCOMPARE(window->PortPM()->currentText(), other.slavePath());

    // And the user's choice is the robot's.
    window->RoboSelectRB(0)->setChecked(true);
    QCOMPARE(station->model(), RobotModel::Xero);
    window->BaudPM()->setCurrentIndex(3);
    QCOMPARE(station->lineSettings().baudRow, 3);
}

// Clients are let in as soon as the robots are loaded, before the start copy: what one
// changes on the robot meanwhile is what the start copy shows, not the settings file's
// older values, and the robot keeps it.
void ConnectionTest::clientBeforeTheStartCopy()
{
    Pty robot, other;
    sandbox = std::make_unique<Sandbox>(QStringList{robot.slavePath(), other.slavePath()});
    sandbox->loadSettings();
    Module1::gPref->mBaud = 10; // 115200
    Module1::gPref->mPortName = robot.slavePath();
    window = new Window1;
    // As the app loads the robots, then listens.
    window->Fleet()->loadRobots(QString());
    RobotStation *station = window->Station();
    QList<QByteArray> replies;
    ClientSession client(*ControlCore::of(*window->Fleet())->dispatcher());
    connect(&client, &ClientSession::send, this, [&](const QByteArray &line) { replies << line; });
    client.receive("{\"cmd\":\"robot\",\"model\":\"zak\"}\n{\"cmd\":\"connect\",\"port\":\""
                   + other.slavePath().toUtf8() + "\"}\n");
    QTRY_COMPARE(replies.size(), 2);
    QVERIFY2(replies[1].contains("\"connected\":true"), replies[1].constData());
    QVERIFY(window->InitTimer()->isActive());
    LineState line;
    QVERIFY(readLineState(other.slaveFd(), line));
    QCOMPARE(line.rate, 115200u);

    QTRY_VERIFY(!window->InitTimer()->isActive());
    QCOMPARE(station->model(), RobotModel::Zak);
    QVERIFY(window->RoboSelectRB(1)->isChecked());
    QCOMPARE(window->PortPM()->currentText(), other.slavePath());
    QCOMPARE(window->BaudPM()->currentText(), QStringLiteral("115200"));
    QVERIFY(station->isConnected());
    clickPad(window, 4);
    QCOMPARE(other.read(24).toHex(' '),
             (FrameEncoder::frame(RobotModel::Zak, 4).repeated(3) + FrameEncoder::frame(RobotModel::Zak, -1).repeated(3))
                 .toHex(' '));
    QCOMPARE(robot.readUntilQuiet(30), QByteArray());
}

// A further robot's window acts on its own robot through the command table, under
// the robot's new name too, and never on the first robot.
void ConnectionTest::windowActionsReachTheirRobot()
{
    Pty first, second;
    openWindow({first.slavePath(), second.slavePath()});
    QTRY_VERIFY(!window->InitTimer()->isActive());
    RobotFleet *fleet = window->Fleet();
    QCOMPARE(fleet->addRobot(QStringLiteral("red"), second.slavePath(), RobotModel::Xero), QString());
    RobotStation *red = fleet->robot(QStringLiteral("red"));
    QVERIFY(red);
    QPointer<Window1> redWindow = new Window1(*fleet, *red);
    QCOMPARE(fleet->renameRobot(red, QStringLiteral("blue")).english(), QString());

    redWindow->RoboSelectRB(1)->setChecked(true);
    QCOMPARE(red->model(), RobotModel::Zak);
    QCOMPARE(window->Station()->model(), RobotModel::Xero);
    redWindow->ConnectPB()->click();
    QVERIFY(red->isConnected());
    QVERIFY(red->down(4, {PadSource::Mouse}));
    QCOMPARE(second.read(12).toHex(' '), FrameEncoder::frame(RobotModel::Zak, 4).repeated(3).toHex(' '));
    redWindow->PushButton2()->click(); // NEUTRAL
    QCOMPARE(second.readUntilQuiet(50).toHex(' '), FrameEncoder::frame(RobotModel::Zak, -1).repeated(2).toHex(' '));
    redWindow->ConnectPB()->click();
    QVERIFY(!red->isConnected());
    QVERIFY(!window->Station()->isConnected());
    QCOMPARE(first.readUntilQuiet(30), QByteArray());
    delete redWindow.data();
}

void ConnectionTest::failedConnects_data()
{
    QTest::addColumn<bool>("robotListed");
    QTest::addColumn<SpoilConnect>("spoil");
    const SpoilConnect nothing = [](Pty &, SerialLink &) { return true; };
    QTest::newRow("no port listed") << false << nothing;
    QTest::newRow("chosen port gone since the list was made") << true << SpoilConnect([this](Pty &, SerialLink &) {
        sandbox->setSystemPorts({});
        return true;
    });
    QTest::newRow("port busy") << true << SpoilConnect([](Pty &robot, SerialLink &other) {
        return other.open(robot.slavePath(), LineSettings{3, 3, 0, 0, false, false, false});
    });
    QTest::newRow("1.5 stop bits") << true << SpoilConnect([this](Pty &, SerialLink &) {
        // The user's choice, after the start copy.
        if (!QTest::qWaitFor([this] { return !window->InitTimer()->isActive(); }))
            return false;
        window->StopPM()->setCurrentIndex(1);
        return true;
    });
}

void ConnectionTest::failedConnects()
{
    QFETCH(bool, robotListed);
    QFETCH(SpoilConnect, spoil);
    Pty robot;
    openWindow(robotListed ? QStringList{robot.slavePath()} : QStringList{});
    SerialLink other;
    QVERIFY(spoil(robot, other));

    // Taken before the click: this is the port that the box has to name. It is empty when no port
    // is listed, and then the box has to say "No serial port".
    const QString shown = window->PortPM()->currentText();
    window->ConnectPB()->click();
    QCOMPARE(sandbox->beeps(), 1);
    QVERIFY(!window->mConnected);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
    // The beep is silent on most desktops: a box says why, without blocking the loop.
    QMessageBox *box = Notices::openFailureBox(window);
    QVERIFY(box && box->isVisible());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QVERIFY2(box->text().contains(shown.isEmpty() ? QStringLiteral("No serial port") : shown), qPrintable(box->text()));
    box->close();
    // A failed connect must not leave a port half in use: a click on the pad sends the robot
    // nothing.
    clickPad(window, 0);
    QCOMPARE(robot.readUntilQuiet(30), QByteArray());
}

void ConnectionTest::firstOfTwoSameNamedPortsIsUsed()
{
    Pty robot;
    // Unlike repeated command-line paths, which are listed once, two system ports of one name keep
    // a row each. Connecting by that name must still work, without a beep.
    openWindow({robot.slavePath(), robot.slavePath()});
    QCOMPARE(rows(window->PortPM()).size(), 2);
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
    QCOMPARE(sandbox->beeps(), 0);
}

void ConnectionTest::disconnectAndReconnect()
{
    Pty robot;
    openWindow({robot.slavePath()});
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
    window->ConnectPB()->click();
    QVERIFY(!window->mConnected);
    QVERIFY(!window->MySerial()->isOpen());
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));

    // Row 10 is 115200. The second connect has to read the popups afresh instead of repeating the
    // settings of the first.
    window->BaudPM()->setCurrentIndex(10);
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
    LineState line;
    QVERIFY(readLineState(robot.slaveFd(), line));
    QCOMPARE(line.rate, 115200u);
}

void ConnectionTest::storedPortRecordConnectsLikeAnyOther()
{
    Pty robot;
    openWindow({robot.slavePath()});
    // The record goes into the preferences once the window is open, with no description given.
    // Connecting from the popup must work just as it does without a record.
    Module1::gPref->SetPortInfo(SystemSerialPort{robot.slavePath(), robot.slavePath(), robot.slavePath()});
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Disconnect"));
}

void ConnectionTest::framesReachTheRobotOnlyWhileConnected()
{
    Pty robot;
    openWindow({robot.slavePath()});
    QVERIFY(QTest::qWaitForWindowExposed(window));
    clickPad(window, 0);
    QCOMPARE(robot.readUntilQuiet(30), QByteArray());

    window->ConnectPB()->click();
    clickPad(window, 0);
    // 48 bytes: an 8-byte press frame three times, then the 8-byte release frame three times. That
    // the press comes first also shows that the click made before connecting was not queued.
    QCOMPARE(robot.read(48).toHex(' '),
             (QByteArray::fromHex("8000104040404010").repeated(3) + QByteArray::fromHex("8000004040404000").repeated(3))
                 .toHex(' '));
    window->ConnectPB()->click();
    clickPad(window, 0);
    QCOMPARE(robot.readUntilQuiet(30), QByteArray());
}

void ConnectionTest::vanishedRobotDisconnects()
{
    Pty robot;
    openWindow({robot.slavePath()});
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
    // Closing the master end hangs up the line, as a robot that goes away would. The window learns
    // of it through the event loop, so the next check has to wait.
    robot.closeMaster();
    QTRY_VERIFY(!window->mConnected);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
    QVERIFY(!window->MySerial()->isOpen());
    // A shot of the drain timer pending at the close reads nothing and raises nothing.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    window->RecieveTimer_Action();
}

// True once the robot's XOFF has stopped the line: a probe from another descriptor of
// the same device waits too. A probe that went through is read off.
static bool lineStopped(Pty &robot)
{
    const int fd = robot.slaveFd();
    // Without O_NONBLOCK the probe would hang on the very stop it looks for. The old flags are put
    // back, because this descriptor belongs to the Pty and others use it too.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const ssize_t n = ::write(fd, "", 1);
    // Kept before the next fcntl() call can overwrite errno.
    const int error = errno;
    ::fcntl(fd, F_SETFL, flags);
    // Left unread, the probe's byte would come ahead of the frames that the test compares later.
    if (n == 1)
        robot.read(1);
    // Another write error does not count as stopped, so a caller that retries goes on until its
    // time is up and then fails.
    return n < 0 && error == EAGAIN;
}

// XON ticked, a button held, the robot says XOFF, and the user presses Disconnect and
// Connect at once: when the robot says XON it gets the release, whole and once.
void ConnectionTest::reconnectOnAStoppedLineStillReleases()
{
    Pty robot;
    openWindow({robot.slavePath()});
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // As in connectUsesTheShownSettings, settings are changed after the start copy, so that they
    // stay the user's.
    QTRY_VERIFY(!window->InitTimer()->isActive());
    window->XonCB()->setChecked(true);
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
    pressPad(window, 4);
    // The press is read off before the line stops, so whatever arrives after the XON was not part
    // of it.
    QCOMPARE(robot.read(24).toHex(' '), FrameEncoder::xeroFrame(4).repeated(3).toHex(' '));
    // 0x13 is XOFF and 0x11, further down, is XON. Writing the byte does not mean that it has
    // taken effect yet, so the next line probes until it has.
    QVERIFY(robot.write(QByteArray(1, '\x13')));
    QTRY_VERIFY(lineStopped(robot));

    // The line is stopped, so no release can reach the robot before the XON. Closing and opening
    // the port in between must neither lose the release nor double it.
    window->ConnectPB()->click();
    QVERIFY(!window->mConnected);
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
    QVERIFY(robot.write(QByteArray(1, '\x11')));
    // Exactly 24 bytes, the 8-byte release frame three times. The rest of a cut frame or a second
    // release would show up here.
    QCOMPARE(robot.readUntilQuiet().toHex(' '), FrameEncoder::xeroFrame(-1).repeated(3).toHex(' '));
    // Disconnecting has already let the button go, so letting go of it on the pad sends nothing
    // more.
    releasePad(window, 4);
    QCOMPARE(robot.readUntilQuiet(50), QByteArray());
}

void ConnectionTest::connectThroughLink(const QString &link, Pty &robot, const QStringList &otherPorts)
{
    QVERIFY(QFile::link(robot.slavePath(), link));
    // The link is the first row and so the chosen port. Its name stays the same while the test
    // points it at another device.
    openWindow(QStringList{link} + otherPorts);
    QTRY_VERIFY(!window->InitTimer()->isActive());
    QTRY_VERIFY(window->findChild<DeviceWatch *>());
    // Row 10, 115200, is a rate that a new pseudo-terminal does not have. The tests can therefore
    // tell from a device's rate whether the window has opened it.
    window->BaudPM()->setCurrentIndex(10);
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
}

// Points link at target in one step, as a device manager re-creating it would.
static bool pointLink(const QString &link, const QString &target)
{
    const QString fresh = link + QStringLiteral(".new");
    // QFile::link does not replace an existing name, so the new link is made beside the old one
    // and renamed over it. rename() replaces it in one step, with no moment when the link is
    // absent.
    return QFile::link(target, fresh) && std::rename(QFile::encodeName(fresh), QFile::encodeName(link)) == 0;
}

void ConnectionTest::returningRobotIsReconnected()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("robot"));
    auto robot = std::make_unique<Pty>();
    connectThroughLink(link, *robot);
    robot->closeMaster();
    QTRY_VERIFY(!window->mConnected);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
    QMessageBox *notice = Notices::connectionLostBox(window);
    QVERIFY(notice && notice->isVisible());
    // Unlike the box for a failed connect, this one leaves the window usable while the robot is
    // away.
    QCOMPARE(notice->windowModality(), Qt::NonModal);
    QVERIFY(notice->text().contains(link));
    // A change made after the loss is not what was in force.
    window->BaudPM()->setCurrentIndex(0);

    // The returning robot has a device path of its own; the link's name is all it shares with the
    // lost one.
    Pty back;
    QVERIFY(pointLink(link, back.slavePath()));
    sandbox->devices().add(link);
    // Checked without waiting: the announcement itself has to bring the connection back before
    // add() returns.
    QVERIFY(window->mConnected);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Disconnect"));
    QCOMPARE(window->PortPM()->currentText(), link);
    QVERIFY(!notice->isVisible());
    QCOMPARE(sandbox->beeps(), 0);
    LineState line;
    QVERIFY(readLineState(back.slaveFd(), line));
    // The popup is at row 0 by now, but the reconnect has to use the 115200 that was in force when
    // the robot was lost.
    QCOMPARE(line.rate, 115200u);
    // Nothing is sent on reconnecting; a press is.
    QCOMPARE(back.readUntilQuiet(50), QByteArray());
    // The other robot model has 4-byte frames: 01 01 00 00 three times makes the 12 bytes read
    // below.
    window->RoboSelectRB(1)->setChecked(true);
    pressPad(window, 9);
    QCOMPARE(back.read(12).toHex(' '), QByteArray("01 01 00 00 01 01 00 00 01 01 00 00"));
}

// The device manager points the link at the returning robot, and announces it, while
// the old connection still looks alive: the loss itself must look at the link.
void ConnectionTest::linkRepointedBeforeTheLossIsReconnected()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("robot"));
    auto robot = std::make_unique<Pty>();
    connectThroughLink(link, *robot);
    Pty back;
    QVERIFY(pointLink(link, back.slavePath()));
    sandbox->devices().add(link);
    robot->closeMaster();
    // Reopened on the new robot: the panel's rate reaches it.
    LineState line;
    // The rate is what to wait for: mConnected was true before the loss as well, so waiting for it
    // could succeed while the old robot still counts as connected.
    QTRY_VERIFY(readLineState(back.slaveFd(), line) && line.rate == 115200u);
    QVERIFY(window->mConnected);
    QCOMPARE(window->MySerial()->deviceName(), link);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Disconnect"));
    QVERIFY(!Notices::connectionLostBox(window)->isVisible());
    QCOMPARE(back.readUntilQuiet(50), QByteArray());
}

void ConnectionTest::noReconnectAgainstTheUser_data()
{
    // The popup lists the robot's link, then the other robot, then a path that is absent.
    QTest::addColumn<UserStep>("beforeLoss");
    QTest::addColumn<UserStep>("afterLoss");
    QTest::addColumn<bool>("otherDeviceAppears"); // else the lost robot comes back
    QTest::addColumn<bool>("connectedToOther");
    const UserStep nothing = [] {};
    const UserStep disconnect = [this] {
        window->ConnectPB()->click();
        QVERIFY(!window->mConnected);
    };
    // Connecting to another robot ends the wait for the lost one, so the notice about the loss has
    // to go too.
    const UserStep connectElsewhere = [this] {
        window->PortPM()->setCurrentIndex(1);
        window->ConnectPB()->click();
        QVERIFY(window->mConnected);
        QVERIFY(!Notices::connectionLostBox(window)->isVisible());
    };
    const UserStep failToConnect = [this] {
        window->PortPM()->setCurrentIndex(2);
        window->ConnectPB()->click();
        QVERIFY(!window->mConnected);
        Notices::openFailureBox(window)->close();
    };
    // The user has disconnected before the line hangs up, so there is no lost connection to
    // restore when the link returns.
    QTest::newRow("user disconnected, then the device came back") << disconnect << nothing << false << false;
    QTest::newRow("user connected elsewhere after the loss") << nothing << connectElsewhere << false << true;
    // A failed try counts as the user's decision just as a successful one does: the lost robot is
    // no longer waited for.
    QTest::newRow("user's connect failed after the loss") << nothing << failToConnect << false << false;
    // The link leads to a live device in this row too, but another device is announced, and that
    // must not set off a reconnect.
    QTest::newRow("another device appeared") << nothing << nothing << true << false;
}

void ConnectionTest::noReconnectAgainstTheUser()
{
    QFETCH(UserStep, beforeLoss);
    QFETCH(UserStep, afterLoss);
    QFETCH(bool, otherDeviceAppears);
    QFETCH(bool, connectedToOther);
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("robot"));
    Pty robot, other, back;
    connectThroughLink(link, robot, {other.slavePath(), dir.filePath(QStringLiteral("absent"))});
    beforeLoss();
    // A check that fails inside a step returns from the step's lambda and not from this function,
    // so the test has to stop itself. This also catches a failure in connectThroughLink().
    if (QTest::currentTestFailed())
        return;
    robot.closeMaster();
    // True already in the row where the user disconnected first; the others wait for the loss to
    // be noticed.
    QTRY_VERIFY(!window->mConnected);
    afterLoss();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(pointLink(link, back.slavePath()));
    sandbox->devices().add(otherDeviceAppears ? other.slavePath() : link);

    QCOMPARE(window->mConnected, connectedToOther);
    QCOMPARE(window->MySerial()->isOpen(), window->mConnected);
    if (window->mConnected)
        QCOMPARE(window->MySerial()->deviceName(), other.slavePath());
    LineState line;
    QVERIFY(readLineState(back.slaveFd(), line));
    // A reconnect through the link would have set this device to 115200, so another rate shows
    // that the window never set it up.
    QVERIFY(line.rate != 115200u);
}

void ConnectionTest::closingTheWindowClosesThePort()
{
    Pty robot;
    openWindow({robot.slavePath()});
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
    SerialLink *link = window->MySerial();
    // The handler is called directly, so the window still exists afterwards and its caption can be
    // checked. cleanup() deletes it.
    window->Event_Close();
    QVERIFY(!link->isOpen());
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
}

QTEST_MAIN(ConnectionTest)
#include "test_connection.moc"

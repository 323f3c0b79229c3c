// Network robots through the window: the port popup's "Network robot…" row and its
// dialog, Connect while connecting, failures in words, and a ser2net bridge that dies
// mid-hold and comes back.
#include "serial/SerialLink.h"
#include "serial/SerialPortList.h"
#include "settings/Module1.h"
#include "support/LineState.h"
#include "support/PadClicks.h"
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "support/Ser2net.h"
#include "ui/NetworkRobotDialog.h"
#include "ui/Notices.h"
#include "ui/Window1.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

// Drives the main window as a user with a network robot would, and checks what comes of it: widget
// texts, the connectFinished signal, the message boxes, and the bytes that reach a pseudo-terminal
// behind a ser2net bridge. openWindow() sets up a sandbox, the port lists and a window for a test,
// and cleanup() takes them down after each test function or data row. SerialPortList keeps its
// lists outside the window, so a test that restarts the window first empties the list it filled
// and then reloads the settings from the same sandbox.
class NetworkRobotsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void listOrderAndTooltips();
    void addingARobotFromThePopup();
    void cancelledDialogKeepsTheChoice();
    void connectingShowsAndFinishes();
    void connectFailuresInWords_data();
    void connectFailuresInWords();
    void pressingConnectingGivesUp();
    void bridgeKilledMidHoldAndBack_data();
    void bridgeKilledMidHoldAndBack();
    void savedNetworkPortComesBack();

private:
    // Ports in extra are listed as --port would list them, those in system as the machine's own. A
    // restart within a test does not go through here, because a new sandbox would lose the files
    // saved in the old one.
    Window1 *openWindow(const QStringList &extra = {}, const QStringList &system = {});
    // Returns null when no dialog became visible in time, so callers check the result before using
    // it.
    NetworkRobotDialog *chooseNetworkRow();

    std::unique_ptr<Sandbox> sandbox;
    // Turns null when the window is deleted, so cleanup() can run its delete even if a test
    // stopped between closing one window and making the next.
    QPointer<Window1> window;
};

Window1 *NetworkRobotsTest::openWindow(const QStringList &extra, const QStringList &system)
{
    sandbox = std::make_unique<Sandbox>(system);
    // Set even when empty: the list outlives the window, and the ports of the previous test would
    // otherwise still be in it.
    SerialPortList::setExtraPorts(extra);
    sandbox->loadSettings();
    window = new Window1;
    window->show();
    return window;
}

void NetworkRobotsTest::cleanup()
{
    // The window goes before the sandbox whose files and ports it was opened on.
    delete window.data();
    SerialPortList::setNetworkRobots({});
    sandbox.reset();
}

static QStringList portRows(QComboBox *popup)
{
    QStringList r;
    for (int i = 0; i < popup->count(); ++i)
        r << popup->itemText(i);
    return r;
}

NetworkRobotDialog *NetworkRobotsTest::chooseNetworkRow()
{
    QComboBox *popup = window->PortPM();
    // The action is the last row, whatever ports are listed above it.
    popup->setCurrentIndex(popup->count() - 1);
    // The dialog opens once the popup's selection has returned.
    QDeadlineTimer deadline(5000);
    NetworkRobotDialog *dialog = nullptr;
    // A dialog closed earlier can still be a hidden child of the window, so finding one is not
    // enough: it must also be visible.
    while (!((dialog = window->findChild<NetworkRobotDialog *>()) && dialog->isVisible()) && !deadline.hasExpired())
        QTest::qWait(10);
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

void NetworkRobotsTest::listOrderAndTooltips()
{
    openWindow({"/tmp/quorvel-a", "tcp://bridge.local:23"}, {"/dev/ttyUSB0"});
    SerialPortList::setNetworkRobots({"rfc2217://10.0.0.5:2000", "tcp://bridge.local:23"});
    // The lists changed after the window was built; this click makes the popup read them again.
    window->PushButton1()->click();
    QComboBox *popup = window->PortPM();
    // --port first, then the added robots (each once), then the system's; the action last.
    QCOMPARE(portRows(popup),
             (QStringList{"/tmp/quorvel-a", "tcp://bridge.local:23", "rfc2217://10.0.0.5:2000", "/dev/ttyUSB0", "",
                          Window1::networkRobotItemText()}));
    // Raw TCP carries only the data, so the line settings cannot reach the robot's port; RFC 2217
    // has commands for them. Each row's tooltip must say which of the two holds.
    QVERIFY(popup->itemData(1, Qt::ToolTipRole).toString().contains(QStringLiteral("do not apply")));
    QVERIFY(popup->itemData(2, Qt::ToolTipRole).toString().contains(QStringLiteral("sent to the bridge")));
    popup->setCurrentIndex(1);
    QVERIFY(popup->toolTip().contains(QStringLiteral("raw TCP")));

    // With nothing to list only the action is there, and nothing is chosen.
    SerialPortList::setExtraPorts({});
    SerialPortList::setNetworkRobots({});
    sandbox->setSystemPorts({});
    window->PushButton1()->click();
    // QComboBox makes the first item it is given current, which here would be the action itself.
    // The index must be -1, and filling the list must not open the dialog.
    QCOMPARE(popup->currentIndex(), -1);
    QCOMPARE(popup->currentText(), QString());
    QVERIFY(!window->findChild<NetworkRobotDialog *>());
}

void NetworkRobotsTest::addingARobotFromThePopup()
{
    openWindow({}, {"/dev/ttyUSB0"});
    NetworkRobotDialog *dialog = chooseNetworkRow();
    QVERIFY(dialog);
    // The popup is back on the real port while the dialog is still open, so the action's text
    // never stands as the chosen port.
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("/dev/ttyUSB0"));
    auto *host = dialog->findChild<QLineEdit *>(QStringLiteral("NetworkHostEF"));
    auto *port = dialog->findChild<QSpinBox *>(QStringLiteral("NetworkPortEF"));
    auto *kind = dialog->findChild<QComboBox *>(QStringLiteral("NetworkKindPM"));
    QPushButton *add = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    // An empty host cannot be added, and neither can one with a space or a tab inside.
    QVERIFY(!add->isEnabled());
    host->setText(QStringLiteral("my robot"));
    QVERIFY(!add->isEnabled());
    // A control character is written out in the words, never shown as itself.
    host->setText(QStringLiteral("robot\tlocal"));
    QVERIFY(!add->isEnabled());
    const QString words = dialog->findChild<QLabel *>(QStringLiteral("NetworkAddressLabel"))->text();
    QVERIFY2(words.contains(QLatin1String("robot\\tlocal")) && !words.contains(u'\t'), qPrintable(words));
    // An IPv6 host has colons of its own, so the address puts it in brackets to keep the port
    // apart: fe80::1 with port 2001 becomes [fe80::1]:2001. Row 1 of the kind popup gives the
    // rfc2217 scheme, row 0 gives tcp.
    host->setText(QStringLiteral("fe80::1"));
    port->setValue(2001);
    kind->setCurrentIndex(1);
    QCOMPARE(dialog->address(), QStringLiteral("rfc2217://[fe80::1]:2001"));
    // Spaces around the name are dropped rather than refused; port and kind stay as set above.
    host->setText(QStringLiteral("  robot.local "));
    QVERIFY(add->isEnabled());
    add->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("rfc2217://robot.local:2001"));
    // Adding a robot only chooses it. Connecting is still the user's own step.
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
    // Remembered in its own file; the settings file is not touched.
    QFile file(QFileInfo(sandbox->settingsFile()).dir().filePath(QStringLiteral("Quorvel_DovoDed.NetworkRobots")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("rfc2217://robot.local:2001\n"));
    QFile settings(sandbox->settingsFile());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(settings.readAll().count('\n'), 18);
    // The dialog again, for a second robot: added once, chosen.
    dialog = chooseNetworkRow();
    QVERIFY(dialog);
    // The fields found in the first dialog are used again, which relies on the window showing the
    // same dialog object a second time. The port is not set here, so the 2001 from before is what
    // ends up in the new address.
    host->setText(QStringLiteral("192.168.4.1"));
    kind->setCurrentIndex(0);
    add->click();
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("tcp://192.168.4.1:2001"));
    // Reopening starts the read from the top; the first readAll() left the position at the old
    // end.
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("rfc2217://robot.local:2001\ntcp://192.168.4.1:2001\n"));
    QCOMPARE(portRows(window->PortPM()).count(QStringLiteral("tcp://192.168.4.1:2001")), 1);

    // The next start lists it again.
    delete window.data();
    // Emptied in memory only, so a robot listed in the next window can only have come from the
    // file.
    SerialPortList::setNetworkRobots({});
    sandbox->loadSettings();
    window = new Window1;
    QVERIFY(portRows(window->PortPM()).contains(QStringLiteral("rfc2217://robot.local:2001")));
}

void NetworkRobotsTest::cancelledDialogKeepsTheChoice()
{
    openWindow({}, {"/dev/ttyUSB0", "/dev/ttyUSB1"});
    window->PortPM()->setCurrentIndex(1);
    NetworkRobotDialog *dialog = chooseNetworkRow();
    QVERIFY(dialog);
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("/dev/ttyUSB1"));
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("/dev/ttyUSB1"));
    // Two ports, the empty row and the action: the cancelled dialog added nothing.
    QCOMPARE(portRows(window->PortPM()).size(), 4);
}

void NetworkRobotsTest::connectingShowsAndFinishes()
{
    Pty robot;
    Ser2net bridge(robot.slavePath(), Ser2net::Kind::RawTcp);
    QVERIFY2(bridge.start(), qPrintable(bridge.log()));
    openWindow({bridge.address()});
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Watching starts before the click, so the signal cannot be missed.
    QSignalSpy finished(window.data(), &Window1::connectFinished);
    window->ConnectPB()->click();
    // Nothing blocks: the window shows that it is trying, the pad is not live yet.
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connecting…"));
    QVERIFY(!window->mConnected);
    // This click must send nothing. The read further down proves it: frames for button 0 would
    // arrive ahead of those for button 3.
    clickPad(window, 0);
    QVERIFY2(finished.wait(10000), qPrintable(bridge.log()));
    QCOMPARE(finished.last().at(0).toBool(), true);
    // The signal's second argument holds the failure in words, and is empty on success.
    QCOMPARE(finished.last().at(1).toString(), QString());
    QVERIFY(window->mConnected);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Disconnect"));
    QCOMPARE(sandbox->beeps(), 0);
    clickPad(window, 3);
    // A click is three press frames followed by three release frames, where index -1 stands for no
    // button.
    const QByteArray expected = FrameEncoder::xeroFrame(3).repeated(3) + FrameEncoder::xeroFrame(-1).repeated(3);
    QCOMPARE(robot.read(expected.size(), 5000).toHex(' '), expected.toHex(' '));
    QCOMPARE(robot.readUntilQuiet(100), QByteArray());
}

void NetworkRobotsTest::connectFailuresInWords_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("words");
    // The .invalid domain is reserved and never resolves, so this row does not depend on the
    // network the test runs in.
    QTest::newRow("name that does not resolve") << "tcp://no-such-robot.invalid:23"
                                                << "is not found";
    QTest::newRow("closed port") << "rfc2217://127.0.0.1:CLOSED"
                                 << "connection was refused";
}

void NetworkRobotsTest::connectFailuresInWords()
{
    QFETCH(QString, address);
    QFETCH(QString, words);
    address.replace(QLatin1String("CLOSED"), QString::number(Ser2net::freePort()));
    openWindow();
    QSignalSpy finished(window.data(), &Window1::connectFinished);
    // Not listed: the control protocol may name any address.
    window->DoConnect(address);
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.last().at(0).toBool(), false);
    QVERIFY2(finished.last().at(1).toString().contains(words), qPrintable(finished.last().at(1).toString()));
    // A failed connect the user asked for beeps once and opens one box that names both the address
    // and the cause.
    QCOMPARE(sandbox->beeps(), 1);
    QMessageBox *box = Notices::openFailureBox(window);
    QVERIFY(box && box->isVisible());
    QVERIFY(box->text().contains(address) && box->text().contains(words));
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
    QVERIFY(!window->mConnected);
}

void NetworkRobotsTest::pressingConnectingGivesUp()
{
    openWindow({"tcp://no-such-robot.invalid:23"});
    QSignalSpy finished(window.data(), &Window1::connectFinished);
    window->ConnectPB()->click();
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connecting…"));
    // No events are waited for between the two clicks, so the attempt is still under way when it
    // is given up.
    window->ConnectPB()->click();
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
    QVERIFY(!window->MySerial()->isConnecting());
    // Already counted without a wait: giving up reports the end from within the click, as a
    // failure.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.last().at(0).toBool(), false);
    // Time for a late answer from the name lookup to arrive; it must not report a second end.
    // Giving up is the user's choice, so there is no beep and no box.
    QTest::qWait(300);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(sandbox->beeps(), 0);
    QVERIFY(!Notices::openFailureBox(window));
}

void NetworkRobotsTest::bridgeKilledMidHoldAndBack_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("raw tcp") << int(Ser2net::Kind::RawTcp);
    QTest::newRow("telnet rfc2217") << int(Ser2net::Kind::Rfc2217);
}

// The bridge dies with a button held: the window notices within 5 s and says so; the
// bridge returns: the window reconnects by itself, the robot gets the release it was
// owed and nothing stale, and the pad works again.
void NetworkRobotsTest::bridgeKilledMidHoldAndBack()
{
    QFETCH(int, kind);
    Pty robot;
    Ser2net bridge(robot.slavePath(), Ser2net::Kind(kind));
    QVERIFY2(bridge.start(), qPrintable(bridge.log()));
    openWindow({bridge.address()});
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The settings below are changed only once this timer has stopped, so nothing it does can come
    // after them.
    QTRY_VERIFY(!window->InitTimer()->isActive());
    // Row 10 is 115200 baud, the rate looked for on the robot's line after the reconnect.
    window->BaudPM()->setCurrentIndex(10);
    window->RoboSelectRB(1)->setChecked(true);
    window->ConnectPB()->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->mConnected, 10000);
    // Pressed and not released, so the robot is owed a release when the bridge dies.
    pressPad(window, 9);
    const QByteArray press = FrameEncoder::zakFrame(9).repeated(3);
    QCOMPARE(robot.read(press.size()).toHex(' '), press.toHex(' '));

    bridge.kill();
    QElapsedTimer noticed;
    noticed.start();
    QTRY_VERIFY_WITH_TIMEOUT(!window->mConnected, 5000);
    QVERIFY(noticed.elapsed() < 5000);
    // The same box is looked at again after the reconnect, when it must have closed by itself.
    QMessageBox *notice = Notices::connectionLostBox(window);
    QVERIFY(notice && notice->isVisible());
    QVERIFY2(notice->text().contains(QStringLiteral("the bridge closed the connection"))
                 && notice->text().contains(QStringLiteral("keeps trying")),
             qPrintable(notice->text()));
    releasePad(window, 9); // the hold already ended with the loss
    // A change made after the loss is not what was in force.
    window->BaudPM()->setCurrentIndex(0);

    // The retries must survive failing: the bridge comes back only after some of them had the
    // chance to be refused.
    QTest::qWait(700); // a try or two against the dead bridge first
    QVERIFY2(bridge.start(), qPrintable(bridge.log()));
    QTRY_VERIFY_WITH_TIMEOUT(window->mConnected, 15000);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Disconnect"));
    QVERIFY(!notice->isVisible());
    QCOMPARE(sandbox->beeps(), 0);
    const QByteArray release = FrameEncoder::zakFrame(-1).repeated(3);
    // Reads everything that arrives, so a repeated press or a second set of releases, one for the
    // loss and one for the mouse-up, would fail here.
    QCOMPARE(robot.readUntilQuiet(300).toHex(' '), release.toHex(' '));
    // Only RFC 2217 hands the rate to the bridge. It must be the 115200 in force when the link was
    // lost, not the row 0 chosen since.
    if (kind == int(Ser2net::Kind::Rfc2217)) {
        LineState line;
        QVERIFY(readLineState(robot.slaveFd(), line));
        QCOMPARE(line.rate, 115200u);
    }
    clickPad(window, 2);
    const QByteArray click = FrameEncoder::zakFrame(2).repeated(3) + release;
    QCOMPARE(robot.read(click.size(), 5000).toHex(' '), click.toHex(' '));
}

void NetworkRobotsTest::savedNetworkPortComesBack()
{
    openWindow({}, {"/dev/ttyUSB0"});
    QTRY_VERIFY(!window->InitTimer()->isActive());
    // Saved with a network robot shown: chosen at the next start, even unlisted.
    SerialPortList::setExtraPorts({"tcp://saved.invalid:4000"});
    window->PushButton1()->click();
    window->PortPM()->setCurrentIndex(0);
    window->SaveSettingPB()->click();
    delete window.data();
    // Without this the address would be listed anyway, and its return would prove nothing about
    // the saved settings.
    SerialPortList::setExtraPorts({});
    sandbox->loadSettings();
    window = new Window1;
    QTRY_VERIFY(!window->InitTimer()->isActive());
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("tcp://saved.invalid:4000"));
}

QTEST_MAIN(NetworkRobotsTest)
#include "test_network_robots.moc"

// Port list, Connect and Disconnect through the window, and frames reaching the robot.
#include "serial/SerialLink.h"
#include "settings/Module1.h"
#include "support/LineState.h"
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "ui/Window1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

class ConnectionTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void portListFollowsTheSystem();
    void pickingARowKeepsTheCaption();
    void connectUsesTheShownSettings_data();
    void connectUsesTheShownSettings();
    void failedConnects_data();
    void failedConnects();
    void firstOfTwoSameNamedPortsIsUsed();
    void disconnectAndReconnect();
    void storedPortRecordConnectsLikeAnyOther();
    void framesReachTheRobotOnlyWhileConnected();
    void vanishedRobotDisconnects();
    void closingTheWindowClosesThePort();

private:
    Window1 *openWindow(const QStringList &ports);

    std::unique_ptr<Sandbox> sandbox;
    QPointer<Window1> window;
};

Window1 *ConnectionTest::openWindow(const QStringList &ports)
{
    sandbox = std::make_unique<Sandbox>(ports);
    sandbox->loadSettings();
    window = new Window1;
    return window;
}

void ConnectionTest::cleanup()
{
    delete window.data();
    sandbox.reset();
}

static QStringList rows(QComboBox *popup)
{
    QStringList r;
    for (int i = 0; i < popup->count(); ++i)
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
    window->PortPM()->setCurrentIndex(2);
    QCOMPARE(rows(window->PortPM()), (QStringList{"P1", "P2", "P3"}));
    window->PushButton1()->click();
    QCOMPARE(rows(window->PortPM()), (QStringList{"P2", "P3", "P4"}));
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("P3"));
    // Once it is gone, the first row is chosen.
    sandbox->setSystemPorts({"P4", "P2"});
    window->PushButton1()->click();
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("P4"));

    sandbox->setSystemPorts({});
    window->PushButton1()->click();
    QCOMPARE(window->PortPM()->count(), 0);
    QCOMPARE(window->PortPM()->currentText(), QString());
}

void ConnectionTest::pickingARowKeepsTheCaption()
{
    Pty robot;
    openWindow({robot.slavePath(), "/dev/pts/quorvel-other"});
    window->PortPM()->setCurrentIndex(1);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
    window->PortPM()->setCurrentIndex(0);
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);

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
    QTest::newRow("design-time rows") << -1 << 0 << false << false << 2400u;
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

void ConnectionTest::failedConnects_data()
{
    QTest::addColumn<QString>("problem");
    QTest::newRow("no port listed") << "none";
    QTest::newRow("chosen port gone since the list was made") << "gone";
    QTest::newRow("port busy") << "busy";
    QTest::newRow("1.5 stop bits") << "stop";
}

void ConnectionTest::failedConnects()
{
    QFETCH(QString, problem);
    Pty robot;
    openWindow(problem == QLatin1String("none") ? QStringList{} : QStringList{robot.slavePath()});
    SerialLink other;
    if (problem == QLatin1String("gone"))
        sandbox->setSystemPorts({});
    if (problem == QLatin1String("busy"))
        QVERIFY(other.open(robot.slavePath(), LineSettings{3, 3, 0, 0, false, false, false}));
    if (problem == QLatin1String("stop"))
        window->StopPM()->setCurrentIndex(1);

    window->ConnectPB()->click();
    QCOMPARE(sandbox->beeps(), 1);
    QVERIFY(!window->mConnected);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
    window->SendToXero(0);
    QCOMPARE(robot.readUntilQuiet(30), QByteArray());
}

void ConnectionTest::firstOfTwoSameNamedPortsIsUsed()
{
    Pty robot;
    openWindow({robot.slavePath(), robot.slavePath()});
    QCOMPARE(window->PortPM()->count(), 2);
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
    Module1::gPref->SetPortInfo(SystemSerialPort{robot.slavePath(), robot.slavePath(), robot.slavePath()});
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Disconnect"));
}

void ConnectionTest::framesReachTheRobotOnlyWhileConnected()
{
    Pty robot;
    openWindow({robot.slavePath()});
    window->SendToXero(0);
    QCOMPARE(robot.readUntilQuiet(30), QByteArray());

    window->ConnectPB()->click();
    window->SendToXero(0);
    window->SendToZak(9);
    window->SendToXero(-1);
    QCOMPARE(robot.read(20).toHex(' '), QByteArray("80 00 10 40 40 40 40 10 01 01 00 00 80 00 00 40 40 40 40 00"));
}

void ConnectionTest::vanishedRobotDisconnects()
{
    Pty robot;
    openWindow({robot.slavePath()});
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
    robot.closeMaster();
    QTRY_VERIFY(!window->mConnected);
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
    QVERIFY(!window->MySerial()->isOpen());
    // A shot of the drain timer pending at the close reads nothing and raises nothing.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    window->RecieveTimer_Action();
}

void ConnectionTest::closingTheWindowClosesThePort()
{
    Pty robot;
    openWindow({robot.slavePath()});
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
    SerialLink *link = window->MySerial();
    window->Event_Close();
    QVERIFY(!link->isOpen());
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
}

QTEST_MAIN(ConnectionTest)
#include "test_connection.moc"

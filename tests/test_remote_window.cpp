// The phone remote from the window: the Tools menu opens its window, not modal; the
// switch serves where the window says, the pairing address and its code are fresh
// each time the window shows, paired devices can be revoked, and the port is kept
// for the next time. The module is loaded as the app loads it.
#include "control/ControlCore.h"
#include "remote/RemoteHost.h"
#include "remote/RemoteService.h"
#include "robot/RobotFleet.h"
#include "support/DrivenWindow.h"
#include "ui/RemoteWindow.h"
#include "ui/Window1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Opens the pairing address as a phone's browser would; the status it got.
int visit(const QString &address)
{
    const QUrl url(address);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000))
        return 0;
    QByteArray reply;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply += socket.readAll(); });
    socket.write("GET /?" + url.query().toLatin1() + " HTTP/1.1\r\nHost: " + url.authority().toLatin1()
                 + "\r\nUser-Agent: Mozilla/5.0 (iPhone) Safari/604.1\r\n\r\n");
    [[maybe_unused]] const bool done =
        QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
    return reply.split(' ').value(1).toInt();
}

} // namespace

class RemoteWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void switchPairRevoke();
    void pairsForTheChosenRobot();
    void reachableByPhones_data();
    void reachableByPhones();
};

void RemoteWindowTest::switchPairRevoke()
{
    DrivenWindow driven;
    QVERIFY(driven.isReady());
    Window1 *window = driven.window();
    QTemporaryDir run;
    ControlCore::of(*window->Fleet())->listen(run.filePath(QStringLiteral("control.sock")));
    QVERIFY(window->remoteHost());
    QVERIFY(!window->remoteHost()->loaded()); // nothing of it before it is wanted

    window->ToolsRemote()->trigger();
    RemoteWindow *remote = window->remoteWindow();
    QVERIFY2(remote && window->remoteHost()->loaded(), qPrintable(window->remoteHost()->failure()));
    QVERIFY(QTest::qWaitForWindowExposed(remote));
    QCOMPARE(remote->windowModality(), Qt::NonModal);
    QVERIFY(remote->isWindow());
    QVERIFY(!remote->RemoteOnCB()->isChecked());
    QCOMPARE(remote->RemotePortEF()->value(), 8642);
    // Never all addresses unless picked.
    QVERIFY(remote->RemoteAddressPM()->currentData().toString() != QLatin1String("0.0.0.0"));
    QVERIFY(remote->RemotePairingLabel()->text().isEmpty());
    // Off: no code to make, and no button that would make none.
    QVERIFY(!remote->RemoteNewCodePB()->isEnabled());

    const int port = freePort();
    remote->RemoteAddressPM()->setCurrentIndex(remote->RemoteAddressPM()->findData(QStringLiteral("127.0.0.1")));
    remote->RemotePortEF()->setValue(port);
    remote->RemoteOnCB()->click();
    QVERIFY2(window->remoteHost()->isOn(), qPrintable(remote->RemoteStateLabel()->text()));
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QVERIFY(remote->RemoteStateLabel()->text().contains(origin));
    QVERIFY(!remote->RemoteAddressPM()->isEnabled());
    const QString first = remote->RemotePairingLabel()->text();
    QVERIFY2(first.startsWith(origin + QStringLiteral("/?pair=")), qPrintable(first));
    QVERIFY(remote->RemoteNewCodePB()->isEnabled());
    // This machine alone: the address for a browser here, no code for a phone to scan,
    // and words that say no phone can reach it.
    QVERIFY(remote->RemoteCodeLabel()->pixmap().isNull());
    QVERIFY2(remote->RemoteStateLabel()->text().contains(QLatin1String("no phone can reach")),
             qPrintable(remote->RemoteStateLabel()->text()));
    QVERIFY(!remote->RemoteStateLabel()->text().contains(QLatin1String("Scan")));

    // Shown again: a new address; the old one is still good until used or out of date.
    remote->hide();
    remote->show();
    const QString second = remote->RemotePairingLabel()->text();
    QVERIFY(second != first);
    QCOMPARE(visit(second), 303);
    QCOMPARE(visit(second), 403); // spent
    QTRY_COMPARE(remote->RemoteDevicesTable()->rowCount(), 1);
    QCOMPARE(remote->RemoteDevicesTable()->item(0, 0)->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(remote->RemoteDevicesTable()->item(0, 1)->text(), QStringLiteral("Safari on iPhone"));

    auto *revoke = qobject_cast<QPushButton *>(remote->RemoteDevicesTable()->cellWidget(0, 4));
    QVERIFY(revoke);
    revoke->click();
    QTRY_COMPARE(remote->RemoteDevicesTable()->rowCount(), 0);
    QVERIFY(window->remoteHost()->loaded()->devices().isEmpty());

    // The referee's code pairs a phone that drives no robot, and says so.
    QVERIFY(remote->RemoteCodeForLabel()->text().isEmpty());
    remote->RemoteRefereeCodePB()->click();
    const QString refereeAddress = remote->RemotePairingLabel()->text();
    QVERIFY2(refereeAddress.startsWith(origin + QStringLiteral("/?pair=")), qPrintable(refereeAddress));
    QVERIFY(remote->RemoteCodeForLabel()->text().contains(QLatin1String("referee")));
    QCOMPARE(visit(refereeAddress), 303);
    QTRY_COMPARE(remote->RemoteDevicesTable()->rowCount(), 1);
    QCOMPARE(remote->RemoteDevicesTable()->item(0, 2)->text(), QStringLiteral("Referee"));
    QVERIFY(window->remoteHost()->loaded()->devices().first().referee);
    remote->RemoteNewCodePB()->click();
    QVERIFY(remote->RemoteCodeForLabel()->text().isEmpty());
    QVERIFY(remote->RemotePairingLabel()->text() != refereeAddress);
    qobject_cast<QPushButton *>(remote->RemoteDevicesTable()->cellWidget(0, 4))->click();
    QTRY_COMPARE(remote->RemoteDevicesTable()->rowCount(), 0);

    remote->RemoteOnCB()->click();
    QVERIFY(!window->remoteHost()->isOn());
    QVERIFY(remote->RemotePairingLabel()->text().isEmpty());
    QVERIFY(!remote->RemoteNewCodePB()->isEnabled());
    QVERIFY(!remote->RemoteRefereeCodePB()->isEnabled());
    QCOMPARE(visit(first), 0); // nobody listens
    // Switched on from elsewhere (quorvel-ctl) while shown: the switch follows, with a
    // code, and the greyed choice shows where it serves, not what was picked before.
    remote->RemoteAddressPM()->setCurrentIndex(remote->RemoteAddressPM()->findData(QStringLiteral("0.0.0.0")));
    remote->RemotePortEF()->setValue(port + 1);
    QVERIFY(window->remoteHost()->switchOn(QStringLiteral("127.0.0.1"), port).isEmpty());
    QTRY_VERIFY(remote->RemoteOnCB()->isChecked());
    QTRY_VERIFY(remote->RemotePairingLabel()->text().startsWith(origin));
    QCOMPARE(remote->RemoteAddressPM()->currentData().toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(remote->RemotePortEF()->value(), port);
    // On again where it serves: the paired device's session stays.
    QCOMPARE(visit(window->remoteHost()->loaded()->newPairingAddress()), 303);
    QCOMPARE(window->remoteHost()->serving(QStringLiteral("127.0.0.1"), port), origin);
    QVERIFY(window->remoteHost()->switchOn(QStringLiteral("127.0.0.1"), port).isEmpty());
    QCOMPARE(window->remoteHost()->loaded()->devices().size(), 1);
    window->remoteHost()->switchOff();
    QTRY_VERIFY(!remote->RemoteOnCB()->isChecked());
    // The port is kept for the next time.
    QCOMPARE(window->remoteHost()->rememberedPort(), port);
}

// With one robot there is nothing to choose; with more, the chooser lists them, a new
// choice brings a new code, and each device's row names the robot it was paired for.
void RemoteWindowTest::pairsForTheChosenRobot()
{
    DrivenWindow driven;
    QVERIFY(driven.isReady());
    Window1 *window = driven.window();
    window->ToolsRemote()->trigger();
    RemoteWindow *remote = window->remoteWindow();
    QVERIFY2(remote && window->remoteHost()->loaded(), qPrintable(window->remoteHost()->failure()));
    QVERIFY(QTest::qWaitForWindowExposed(remote));
    QVERIFY(!remote->RemoteRobotPM()->isVisible());
    QVERIFY(window->remoteHost()->switchOn(QStringLiteral("127.0.0.1"), freePort()).isEmpty());
    QTRY_VERIFY(!remote->RemotePairingLabel()->text().isEmpty());

    QCOMPARE(window->Fleet()->addRobot(QStringLiteral("<b>Zak</b>"), QString(), RobotModel::Zak), QString());
    QTRY_VERIFY(remote->RemoteRobotPM()->isVisible());
    QCOMPARE(remote->RemoteRobotPM()->count(), 2);
    QCOMPARE(remote->RemoteRobotPM()->currentText(), QStringLiteral("1"));
    const QString forFirst = remote->RemotePairingLabel()->text();
    remote->RemoteRobotPM()->setCurrentIndex(1);
    const QString forZak = remote->RemotePairingLabel()->text();
    QVERIFY(forZak != forFirst);
    QCOMPARE(visit(forZak), 303);
    QCOMPARE(visit(forFirst), 303);
    QTRY_COMPARE(remote->RemoteDevicesTable()->rowCount(), 2);
    QCOMPARE(remote->RemoteDevicesTable()->item(0, 2)->text(), QStringLiteral("<b>Zak</b>"));
    QCOMPARE(remote->RemoteDevicesTable()->item(1, 2)->text(), QStringLiteral("1"));

    // Renamed, the robot stays the chosen one, and its device's row follows.
    emit window->Fleet()->robotRenamed(QStringLiteral("<b>Zak</b>"), QStringLiteral("Zak"));
    QTRY_COMPARE(remote->RemoteRobotPM()->currentText(), QStringLiteral("Zak"));
    QTRY_COMPARE(remote->RemoteDevicesTable()->item(0, 2)->text(), QStringLiteral("Zak"));
    emit window->Fleet()->robotRenamed(QStringLiteral("Zak"), QStringLiteral("<b>Zak</b>"));
    QTRY_COMPARE(remote->RemoteRobotPM()->currentText(), QStringLiteral("<b>Zak</b>"));

    // The robot removed: its device goes with it, and the chooser is back to one.
    QCOMPARE(window->Fleet()->removeRobot(QStringLiteral("<b>Zak</b>")), QString());
    QTRY_COMPARE(remote->RemoteDevicesTable()->rowCount(), 1);
    QCOMPARE(remote->RemoteDevicesTable()->item(0, 2)->text(), QStringLiteral("1"));
    QTRY_VERIFY(!remote->RemoteRobotPM()->isVisible());
    QCOMPARE(remote->RemoteRobotPM()->currentText(), QStringLiteral("1"));
    window->remoteHost()->switchOff();
}

// Where a phone could open the address the window shows a code; where only this machine
// can (a loopback address) it shows none.
void RemoteWindowTest::reachableByPhones_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("IPv4 loopback") << QStringLiteral("127.0.0.1") << false;
    QTest::newRow("another IPv4 loopback") << QStringLiteral("127.0.1.1") << false;
    QTest::newRow("IPv6 loopback") << QStringLiteral("::1") << false;
    QTest::newRow("IPv6 loopback in brackets") << QStringLiteral("[::1]") << false;
    QTest::newRow("all IPv4 addresses") << QStringLiteral("0.0.0.0") << true;
    QTest::newRow("all IPv6 addresses") << QStringLiteral("::") << true;
    QTest::newRow("a LAN address") << QStringLiteral("192.168.1.20") << true;
    QTest::newRow("an IPv6 LAN address") << QStringLiteral("fd00::20") << true;
}

void RemoteWindowTest::reachableByPhones()
{
    QFETCH(QString, host);
    QFETCH(bool, reachable);
    QCOMPARE(RemoteWindow::phonesCanReach(host), reachable);
}

QTEST_MAIN(RemoteWindowTest)
#include "test_remote_window.moc"

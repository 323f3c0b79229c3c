// Control clients drive the window's robot through its desk, with a pseudo-terminal
// robot; the window shows what a click would show.
#include "control/ClientSession.h"
#include "control/ControlCore.h"
#include "control/ControlDispatcher.h"
#include "pad/PadHold.h"
#include "control/RobotDesk.h"
#include "robot/RobotFleet.h"
#include "serial/SerialLink.h"
#include "serial/SerialPortList.h"
#include "support/DrivenWindow.h"
#include "support/LineState.h"
#include "ui/Notices.h"
#include "ui/PadCanvas.h"
#include "ui/Window1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The window, its robot's desk and one client, whose lines are kept.
struct Driven
{
    DrivenWindow driven;
    RobotDesk *desk = ControlCore::of(*driven.window()->Fleet())->desk();
    ControlDispatcher *dispatcher = ControlCore::of(*driven.window()->Fleet())->dispatcher();
    ClientSession session{*dispatcher};
    QList<QByteArray> lines;

    Driven()
    {
        QObject::connect(&session, &ClientSession::send, [this](const QByteArray &l) { lines << l.chopped(1); });
    }
    QByteArray ask(const QByteArray &request)
    {
        lines.clear();
        session.receive(request + '\n');
        return lines.value(0);
    }
    Window1 *window() const { return driven.window(); }
};

QByteArray frames(RobotModel robot, int button, int releases = 0)
{
    return FrameEncoder::frame(robot, button).repeated(3) + FrameEncoder::frame(robot, -1).repeated(3 * releases);
}

} // namespace

class WindowDeskTest : public QObject
{
    Q_OBJECT
private slots:
    void connectAsTheButtonDoes();
    void connectDoesNotToggle();
    void connectToADevicePath();
    void connectToANetworkRobot();
    void failedConnectShowsItsBox();
    void pressShowsOnThePad();
    void robotChoiceEndsTheHold();
    void lineShowsAndTakesEffectAtTheNextConnect();
};

void WindowDeskTest::connectAsTheButtonDoes()
{
    Driven d;
    QVERIFY(d.driven.isReady());
    QSignalSpy shown(d.desk, &ControlDesk::connectionShown);
    const QString port = d.driven.robot().slavePath();
    QCOMPARE(d.ask("{\"cmd\":\"connect\"}"),
             QByteArray("{\"colour\":\"#e6194b\",\"connected\":true,\"held\":null,\"line\":{\"baud\":9600,\"bits\":8,"
                        "\"cts\":false,\"dtr\":false,\"parity\":\"none\",\"stop\":1,\"xon\":false},\"model\":\"xero\","
                        "\"motion\":null,\"name\":\"1\",\"ok\":true,\"port\":\""
                        + port.toUtf8() + "\",\"robot\":\"xero\",\"stopped\":false}"));
    QVERIFY(d.window()->mConnected);
    QCOMPARE(d.window()->ConnectPB()->text(), QStringLiteral("Disconnect"));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0), (QList<QVariant>{true, port}));
    QCOMPARE(d.ask("{\"cmd\":\"disconnect\"}"), QByteArray("{\"ok\":true}"));
    QVERIFY(!d.window()->mConnected);
    QCOMPARE(d.window()->ConnectPB()->text(), QStringLiteral("Connect"));
    QCOMPARE(shown.last(), (QList<QVariant>{false, QString()}));
}

void WindowDeskTest::connectDoesNotToggle()
{
    Driven d;
    QVERIFY(d.driven.connect());
    const QString port = d.driven.robot().slavePath();
    QVERIFY(d.ask("{\"cmd\":\"connect\",\"port\":\"" + port.toUtf8() + "\"}").contains("\"connected\":true"));
    QCOMPARE(d.ask("{\"cmd\":\"connect\",\"port\":\"/dev/null\"}"),
             QByteArray("{\"error\":\"already connected to " + port.toUtf8() + "; disconnect first\",\"ok\":false}"));
    QVERIFY(d.window()->mConnected);
    QCOMPARE(d.window()->MySerial()->deviceName(), port);
}

void WindowDeskTest::connectToADevicePath()
{
    Driven d;
    Pty other;
    const QString path = other.slavePath();
    QVERIFY(d.ask("{\"cmd\":\"connect\",\"port\":\"" + path.toUtf8() + "\"}").contains("\"ok\":true"));
    // It joined the list and is the chosen row, as if it had been there all along.
    QCOMPARE(d.window()->PortPM()->currentText(), path);
    QCOMPARE(d.window()->MySerial()->deviceName(), path);
    QCOMPARE(d.ask("{\"cmd\":\"press\",\"button\":\"down\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(other.read(24).toHex(' '), frames(RobotModel::Xero, 5).toHex(' '));
    QCOMPARE(d.ask("{\"cmd\":\"disconnect\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(other.read(24).toHex(' '), FrameEncoder::xeroFrame(-1).repeated(3).toHex(' '));
    SerialPortList::setExtraPorts({});

    // A name that is neither: refused, and nothing changes.
    QCOMPARE(
        d.ask("{\"cmd\":\"connect\",\"port\":\"/dev/no-such-robot\"}"),
        QByteArray("{\"error\":\"/dev/no-such-robot is neither in the port list, nor a device, nor a network robot "
                   "(tcp://HOST:PORT or rfc2217://HOST:PORT)\",\"ok\":false}"));
    QVERIFY(!d.window()->mConnected);
    QVERIFY(!Notices::openFailureBox(d.window()) || !Notices::openFailureBox(d.window())->isVisible());
}

// A network robot connects in the background: the reply waits for the link, or for
// the words that say why there is none.
void WindowDeskTest::connectToANetworkRobot()
{
    Driven d;
    QVERIFY(d.driven.isReady());
    QTcpServer bridge;
    QVERIFY(bridge.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> accepted;
    QObject::connect(&bridge, &QTcpServer::newConnection, [&] { accepted << bridge.nextPendingConnection(); });
    const QByteArray address = "tcp://127.0.0.1:" + QByteArray::number(bridge.serverPort());

    QCOMPARE(d.ask("{\"cmd\":\"connect\",\"port\":\"" + address + "\",\"id\":1}"), QByteArray());
    QCOMPARE(d.window()->ConnectPB()->text(), QStringLiteral("Connecting…"));
    // A second client's connect to the same robot waits for the same end, never gives it up.
    ClientSession other{*d.dispatcher};
    QList<QByteArray> otherLines;
    QObject::connect(&other, &ClientSession::send, [&](const QByteArray &l) { otherLines << l.chopped(1); });
    other.receive("{\"cmd\":\"connect\",\"id\":2}\n");
    QTRY_VERIFY(!d.lines.isEmpty());
    QVERIFY2(d.lines.at(0).contains("\"ok\":true") && d.lines.at(0).contains(address), d.lines.at(0));
    QTRY_VERIFY(!otherLines.isEmpty());
    QVERIFY2(otherLines.at(0).contains("\"ok\":true"), otherLines.at(0));
    QVERIFY(d.window()->mConnected);
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(d.ask("{\"cmd\":\"disconnect\"}"), QByteArray("{\"ok\":true}"));

    // Nobody listens there any more: the reply says so.
    bridge.close();
    d.lines.clear();
    d.session.receive("{\"cmd\":\"connect\",\"port\":\"" + address + "\"}\n");
    QTRY_VERIFY(!d.lines.isEmpty());
    QVERIFY2(d.lines.at(0).contains("\"ok\":false") && d.lines.at(0).contains("refused"), d.lines.at(0));
    QVERIFY(!d.window()->mConnected);
    if (QMessageBox *box = Notices::openFailureBox(d.window()))
        box->close();
    // A malformed address is refused before the window is touched.
    QVERIFY(d.ask("{\"cmd\":\"connect\",\"port\":\"tcp://nowhere\"}").contains("\"ok\":false"));
}

// A script's failed connect has its answer in the reply: the box that says it too
// neither blocks the window nor takes the keyboard, so the pad keys go on working.
// The user's own Connect still waits for the answer in a window-modal box.
void WindowDeskTest::failedConnectShowsItsBox()
{
    Driven d;
    QVERIFY(d.driven.isReady());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("not-a-port"));
    QFile(file).open(QIODevice::WriteOnly);
    const QByteArray reply = d.ask("{\"cmd\":\"connect\",\"port\":\"" + file.toUtf8() + "\",\"id\":3}");
    QVERIFY2(reply.contains("\"ok\":false") && reply.contains("\"id\":3") && reply.contains("a plain file"), reply);
    QVERIFY(!d.window()->mConnected);
    QMessageBox *box = Notices::openFailureBox(d.window());
    QVERIFY(box && box->isVisible());
    QVERIFY(box->text().contains(file));
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    // Where the platform activates every window shown, the window is active again once
    // its events are handled.
    QTest::qWait(20);
    QTRY_VERIFY(d.window()->isActiveWindow());

    const QString port = d.driven.robot().slavePath();
    QVERIFY(d.ask("{\"cmd\":\"connect\",\"port\":\"" + port.toUtf8() + "\"}").contains("\"ok\":true"));
    QWidget *keys = QApplication::focusWidget() ? QApplication::focusWidget() : d.window();
    QTest::keyPress(keys, Qt::Key_W);
    QCOMPARE(d.driven.robot().read(24).toHex(' '), frames(RobotModel::Xero, 4).toHex(' '));
    QTest::keyRelease(keys, Qt::Key_W);
    QCOMPARE(d.driven.robot().read(24).toHex(' '), FrameEncoder::xeroFrame(-1).repeated(3).toHex(' '));
    QVERIFY(box->isVisible());

    QCOMPARE(d.ask("{\"cmd\":\"disconnect\"}"), QByteArray("{\"ok\":true}"));
    d.window()->PortPM()->setCurrentIndex(d.window()->PortPM()->findText(file));
    d.window()->ConnectPB()->click();
    QVERIFY(!d.window()->mConnected);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    box->close();
    SerialPortList::setExtraPorts({});
}

void WindowDeskTest::pressShowsOnThePad()
{
    Driven d;
    QVERIFY(d.driven.connect());
    QCOMPARE(d.ask("{\"cmd\":\"press\",\"button\":\"r1\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(d.driven.robot().read(24).toHex(' '), frames(RobotModel::Xero, 8).toHex(' '));
    QVERIFY(!d.window()->mBtnPic.isNull());
    QVERIFY(d.ask("{\"cmd\":\"status\"}").contains("\"held\":\"r1\""));
    // The mouse on another button takes over, and gives it back.
    PadCanvas *up = d.window()->CtrCV(4);
    QVERIFY(d.window()->CtrCV_MouseDown(*up, 1, 1));
    d.window()->CtrCV_MouseUp(*up, 1, 1);
    QCOMPARE(d.driven.robot().read(48).toHex(' '), (frames(RobotModel::Xero, 4) + frames(RobotModel::Xero, 8)).toHex(' '));
    QCOMPARE(d.ask("{\"cmd\":\"release\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(d.driven.robot().read(24).toHex(' '), FrameEncoder::xeroFrame(-1).repeated(3).toHex(' '));
    QVERIFY(d.window()->mBtnPic.isNull());
}

void WindowDeskTest::robotChoiceEndsTheHold()
{
    Driven d;
    QVERIFY(d.driven.connect());
    QCOMPARE(d.ask("{\"cmd\":\"press\",\"button\":\"up\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(d.ask("{\"cmd\":\"robot\",\"model\":\"zak\"}"), QByteArray("{\"ok\":true}"));
    QVERIFY(d.window()->RoboSelectRB(1)->isChecked());
    QCOMPARE(d.ask("{\"cmd\":\"press\",\"button\":\"up\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(d.driven.robot().read(24 + 24 + 12).toHex(' '),
             (frames(RobotModel::Xero, 4, 1) + frames(RobotModel::Zak, 4)).toHex(' '));
    QVERIFY(d.ask("{\"cmd\":\"status\"}").contains("\"robot\":\"zak\""));
}

// A line set by a client: the panel shows it at once, the open port keeps the line it
// opened with, the next connect takes the new one, and the settings file is as it was.
void WindowDeskTest::lineShowsAndTakesEffectAtTheNextConnect()
{
    Driven d;
    QVERIFY(d.driven.isReady());
    QVERIFY(d.ask("{\"cmd\":\"connect\"}").contains("\"connected\":true"));
    const auto stored = [&d] {
        QFile file(d.driven.sandbox().settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    };
    const QByteArray before = stored();
    QVERIFY2(d.ask(R"({"cmd":"line","baud":19200,"bits":7,"parity":"even","stop":2,"cts":true})").contains("\"ok\":true"),
             d.lines.value(0).constData());
    Window1 *w = d.window();
    QCOMPARE(w->BaudPM()->currentText(), QStringLiteral("19200"));
    QCOMPARE(w->BitsPM()->currentText(), QStringLiteral("7"));
    QCOMPARE(w->ParityPM()->currentText(), QStringLiteral("Even"));
    QCOMPARE(w->StopPM()->currentText(), QStringLiteral("2"));
    QCOMPARE(w->CtsCB()->isChecked(), true);
    QCOMPARE(w->XonCB()->isChecked(), false);
    LineState open;
    QVERIFY(readLineState(d.driven.robot().slaveFd(), open));
    QCOMPARE(open.rate, 9600u);
    QCOMPARE(open.twoStopBits, false);
    QVERIFY(d.ask("{\"cmd\":\"disconnect\"}").contains("\"ok\":true"));
    QVERIFY(d.ask("{\"cmd\":\"connect\"}").contains(
        R"("line":{"baud":19200,"bits":7,"cts":true,"dtr":false,"parity":"even","stop":2,"xon":false})"));
    LineState next;
    QVERIFY(readLineState(d.driven.robot().slaveFd(), next));
    // A pseudo-terminal keeps 8 bits and no parity whatever it is asked: the status above says those.
    QCOMPARE(next.rate, 19200u);
    QCOMPARE(next.twoStopBits, true);
    QCOMPARE(next.hardwareFlow, true);
    // Only Save Setting writes the file.
    QCOMPARE(stored(), before);
    // The panel's own change is the robot's again.
    w->BaudPM()->setCurrentIndex(int(LineSettings::baudRows().indexOf(QStringLiteral("38400"))));
    QVERIFY(d.ask("{\"cmd\":\"status\"}").contains(R"("line":{"baud":38400,"bits":7,)"));
}

QTEST_MAIN(WindowDeskTest)
#include "test_window_desk.moc"

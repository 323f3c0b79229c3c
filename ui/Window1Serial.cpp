#include "ui/Window1.h"

#include "pad/PadHold.h"
#include "serial/DeviceWatch.h"
#include "serial/NetworkAddress.h"
#include "serial/SerialLink.h"
#include "serial/SerialPortList.h"
#include "settings/AppFiles.h"
#include "settings/Module1.h"
#include "settings/NetworkRobots.h"
#include "ui/Alert.h"
#include "ui/NetworkRobotDialog.h"
#include "ui/Notices.h"
#include "ui/TextSize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// Marks the popup's last row, which is an action, not a port.
constexpr int NetworkRobotRole = Qt::UserRole + 1;

bool isNetworkRobotRow(QComboBox *popup, int row)
{
    return row >= 0 && popup->itemData(row, NetworkRobotRole).toBool();
}

// What ended a network link, in a few words for the lost-connection notice.
QString lossWords(const OpenFailure &cause)
{
    switch (cause.reason) {
    case OpenFailure::Reason::None: return QString();
    case OpenFailure::Reason::ClosedByBridge: return QStringLiteral("the bridge closed the connection");
    case OpenFailure::Reason::TimedOut: return QStringLiteral("the bridge stopped answering");
    case OpenFailure::Reason::NoRoute: return QStringLiteral("the network lost its way to the bridge");
    default: return cause.detail.isEmpty() ? QStringLiteral("the connection failed") : cause.detail;
    }
}

// The 10 minutes of retrying a network robot are over: the lost-connection notice, if
// the user has not closed it, stops promising.
void sayReconnectOver(QWidget *window, const QString &device)
{
    QMessageBox *notice = Notices::connectionLostBox(window);
    if (notice && notice->isVisible())
        Notices::showConnectionLost(window, device, false,
                                    QStringLiteral("the bridge did not come back within 10 minutes"), true);
}

} // namespace

void Window1::MakeSerialPortPopupMenu()
{
    QComboBox *popup = PortPM();
    // The open port, or the user's last choice, stays chosen while it is listed, so
    // the popup (and Save Setting) never names a port other than the one in use.
    const QString keep = mConnected || MySerial()->isConnecting() ? MySerial()->deviceName() : popup->currentText();
    {
        // One change, told once below: a half-built list must not look like a choice.
        const QSignalBlocker quiet(popup);
        popup->clear();
        for (const SystemSerialPort &port : SerialPortList::ports()) {
            popup->addItem(port.Name);
            if (!port.Description.isEmpty())
                popup->setItemData(popup->count() - 1, port.Description, Qt::ToolTipRole);
        }
        const int ports = popup->count();
        popup->insertSeparator(ports);
        popup->addItem(networkRobotItemText());
        popup->setItemData(popup->count() - 1, true, NetworkRobotRole);
        popup->setItemData(popup->count() - 1,
                           QStringLiteral("Add a robot reached through a WiFi-serial bridge (raw TCP or RFC 2217)"),
                           Qt::ToolTipRole);
        const int kept = popup->findText(keep, Qt::MatchExactly | Qt::MatchCaseSensitive);
        popup->setCurrentIndex(ports == 0 ? -1 : kept >= 0 && kept < ports ? kept : 0);
    }
    PortPM_Change();
}

void Window1::PortPM_Open()
{
    MakeSerialPortPopupMenu();
}

void Window1::PushButton1_Action()
{
    MakeSerialPortPopupMenu();
}

void Window1::PortPM_Change()
{
    QComboBox *popup = PortPM();
    if (isNetworkRobotRow(popup, popup->currentIndex())) {
        // An action, not a port: the previous choice stays until a robot is added.
        const QSignalBlocker quiet(popup);
        popup->setCurrentIndex(mPortRowBeforeNetwork < popup->count() ? mPortRowBeforeNetwork : -1);
        // After the popup list has closed, not inside its selection.
        QTimer::singleShot(0, this, &Window1::addNetworkRobot);
        return;
    }
    mPortRowBeforeNetwork = popup->currentIndex();
    showConnectionState();
    popup->setToolTip(popup->currentData(Qt::ToolTipRole).toString());
}

void Window1::addNetworkRobot()
{
    NetworkRobotDialog *dialog = NetworkRobotDialog::open(this);
    // The dialog is kept and reused: one answer, one handler.
    disconnect(dialog, &NetworkRobotDialog::chosen, this, nullptr);
    connect(dialog, &NetworkRobotDialog::chosen, this, [this](const QString &address) {
        QStringList robots = SerialPortList::networkRobots();
        if (!robots.contains(address))
            SerialPortList::setNetworkRobots(robots << address);
        const QString file = AppFiles::networkRobots(AppFiles::settingsFile());
        QString error;
        if (!NetworkRobots::add(file, address, &error))
            Notices::showSaveFailure(this, file.isEmpty() ? QStringLiteral("the settings folder") : file, error);
        MakeSerialPortPopupMenu();
        // Chosen for the next Connect; an open link keeps its row until then.
        const int row = PortPM()->findText(address, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (row >= 0 && !mConnected && !MySerial()->isConnecting())
            PortPM()->setCurrentIndex(row);
    });
}

void Window1::showConnectionState()
{
    // The link is the one truth; mConnected is the window's view of it.
    mConnected = MySerial()->isOpen();
    setFittedCaption(ConnectPB(),
                     mConnected                       ? QStringLiteral("Disconnect")
                         : MySerial()->isConnecting() ? QStringLiteral("Connecting…")
                                                      : QStringLiteral("Connect"));
    emit connectionStateShown();
}

void Window1::ConnectPB_Action()
{
    DoConnect(QString());
}

void Window1::DoConnect(const QString &portName, bool byScript)
{
    // The user decides now; a device that returns later must not overrule that.
    mReconnect.cancel();
    ReconnectTimer()->stop();
    Notices::clearConnectionLost(this);
    if (mConnected || MySerial()->isConnecting()) {
        // Pressed while still connecting, the button gives the attempt up.
        const bool wasConnecting = !mConnected;
        mHold->end();
        RbPortClose();
        if (wasConnecting)
            finishAskedConnect(false, QStringLiteral("The connect was given up."));
        return;
    }
    const QString name = portName.isEmpty() ? PortPM()->currentText() : portName;
    mConnectByScript = byScript;
    RbPortOpen(name);
}

bool Window1::RbPortOpen(const QString &portName)
{
    if (mConnected)
        return true;
    mConnectAsked = true;
    // The port is looked up afresh: it may have gone, or come, since the last Scan.
    for (const SystemSerialPort &port : SerialPortList::ports()) {
        if (port.Name == portName)
            return startOpen(port.Name, readLinePanel());
    }
    // A network robot needs no listing: its address says where it is.
    if (NetworkAddress::isNetworkName(portName))
        return startOpen(portName, readLinePanel());
    // A beep alone is silent on most Linux desktops: the box says what happened.
    Alert::beep();
    const OpenFailure failure = OpenFailure::notListed(portName);
    Notices::showOpenFailure(this, failure, mConnectByScript);
    finishAskedConnect(false, failure.text());
    return false;
}

bool Window1::startOpen(const QString &portName, const LineSettings &settings)
{
    mConnectingWith = settings;
    const bool opened = MySerial()->open(portName, settings);
    showConnectionState();
    if (!opened) {
        Alert::beep();
        Notices::showOpenFailure(this, MySerial()->lastFailure(), mConnectByScript);
        finishAskedConnect(false, MySerial()->lastFailure().text());
        return false;
    }
    if (!MySerial()->isConnecting()) {
        mReconnect.connected(portName, settings);
        finishAskedConnect(true, QString());
    }
    return true;
}

void Window1::MySerial_ConnectFinished(bool ok)
{
    showConnectionState();
    if (ok) {
        mReconnect.connected(MySerial()->deviceName(), mConnectingWith);
        Notices::clearConnectionLost(this);
        finishAskedConnect(true, QString());
        return;
    }
    if (mConnectAsked) {
        Alert::beep();
        Notices::showOpenFailure(this, MySerial()->lastFailure(), mConnectByScript);
        finishAskedConnect(false, MySerial()->lastFailure().text());
    } else if (mReconnect.isPending()) {
        scheduleReconnect();
    } else {
        sayReconnectOver(this, MySerial()->deviceName());
    }
}

void Window1::finishAskedConnect(bool ok, const QString &words)
{
    if (!mConnectAsked)
        return;
    mConnectAsked = false;
    mConnectByScript = false;
    emit connectFinished(ok, words);
}

void Window1::RbPortClose()
{
    if (!mConnected && !MySerial()->isConnecting())
        return;
    MySerial()->close();
    showConnectionState();
}

void Window1::MySerial_Failed()
{
    // The device broke or went away: the port is already closed.
    mHold->end();
    showConnectionState();
    const QString device = MySerial()->deviceName();
    const bool network = NetworkAddress::isNetworkName(device);
    const auto *watch = findChild<DeviceWatch *>(QStringLiteral("DeviceWatch"));
    const bool willReconnect = network || (watch && watch->covers(device));
    if (willReconnect)
        mReconnect.lost();
    else
        mReconnect.cancel();
    Notices::showConnectionLost(this, device, willReconnect, lossWords(MySerial()->lossCause()), network);
    if (network) {
        scheduleReconnect();
        return;
    }
    // A link re-pointed to a returning robot before the loss was noticed announces
    // nothing more: look once now. A device still on its way out just fails to open.
    if (willReconnect && QFileInfo::exists(device))
        reopenLost(device, false);
}

void Window1::scheduleReconnect()
{
    if (mReconnect.isPending())
        ReconnectTimer()->start(mReconnect.nextRetry());
}

void Window1::ReconnectTimer_Action()
{
    if (mConnected || MySerial()->isConnecting())
        return;
    if (!mReconnect.isPending()) {
        sayReconnectOver(this, mReconnect.device());
        return;
    }
    // Nothing is sent on reconnecting but a release the robot is owed.
    mConnectingWith = mReconnect.settings();
    if (!MySerial()->open(mReconnect.device(), mConnectingWith))
        scheduleReconnect();
    showConnectionState();
}

void Window1::startDeviceWatch()
{
    auto *watch = new DeviceWatch(this);
    watch->setObjectName(QStringLiteral("DeviceWatch"));
    connect(watch, &DeviceWatch::deviceAdded, this, &Window1::DeviceWatch_Added);
    connect(watch, &DeviceWatch::deviceRemoved, this, &Window1::DeviceWatch_Removed);
}

void Window1::DeviceWatch_Added(const QString &device)
{
    reopenLost(device, true);
    MakeSerialPortPopupMenu();
}

void Window1::reopenLost(const QString &device, bool sayFailure)
{
    // Nothing is sent on reopening: the robot stands still until the user presses.
    const QString path = mConnected ? QString() : mReconnect.pathToReopen(device);
    if (path.isEmpty())
        return;
    const LineSettings settings = mReconnect.settings();
    if (MySerial()->open(path, settings)) {
        mReconnect.connected(path, settings);
        Notices::clearConnectionLost(this);
    } else if (sayFailure) {
        Notices::showReopenFailed(this, MySerial()->lastFailure());
    }
    showConnectionState();
}

void Window1::DeviceWatch_Removed(const QString &)
{
    MakeSerialPortPopupMenu();
}

void Window1::MySerial_DataAvailable()
{
    QTimer *timer = RecieveTimer();
    timer->stop();
    timer->start();
    // Traffic that never pauses would otherwise fill the bounded buffer and stall.
    if (MySerial()->bytesAvailable() >= SerialLink::ReadBufferBound)
        RecieveTimer_Action();
}

void Window1::RecieveTimer_Action()
{
    SetReceiveData(QString::fromLatin1(MySerial()->readAll()));
}

void Window1::SetReceiveData(const QString &) { }

void Window1::ResEF_Open()
{
    HexEF()->setGeometry(ResEF()->geometry());
}

void Window1::ResEF_TextChange()
{
    if (HexEF()->isVisible())
        HexTimer()->start();
}

void Window1::HexTimer_Action() { }

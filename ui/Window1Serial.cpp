#include "ui/Window1.h"

#include "pad/PadHold.h"
#include "serial/DeviceWatch.h"
#include "serial/SerialLink.h"
#include "serial/SerialPortList.h"
#include "ui/Alert.h"
#include "ui/Notices.h"
#include "ui/TextSize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

void Window1::MakeSerialPortPopupMenu()
{
    QComboBox *popup = PortPM();
    // The open port, or the user's last choice, stays chosen while it is listed, so
    // the popup (and Save Setting) never names a port other than the one in use.
    const QString keep = mConnected ? MySerial()->deviceName() : popup->currentText();
    popup->clear();
    for (const SystemSerialPort &port : SerialPortList::ports()) {
        popup->addItem(port.Name);
        if (!port.Description.isEmpty())
            popup->setItemData(popup->count() - 1, port.Description, Qt::ToolTipRole);
    }
    if (popup->count() > 0)
        popup->setCurrentIndex(qMax(0, popup->findText(keep, Qt::MatchExactly | Qt::MatchCaseSensitive)));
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
    showConnectionState();
    PortPM()->setToolTip(PortPM()->currentData(Qt::ToolTipRole).toString());
}

void Window1::showConnectionState()
{
    // The link is the one truth; mConnected is the window's view of it.
    mConnected = MySerial()->isOpen();
    setFittedCaption(ConnectPB(), mConnected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    emit connectionStateShown();
}

void Window1::ConnectPB_Action()
{
    DoConnect(QString());
}

void Window1::DoConnect(const QString &portName)
{
    // The user decides now; a device that returns later must not overrule that.
    mReconnect.cancel();
    Notices::clearConnectionLost(this);
    if (mConnected) {
        mHold->end();
        RbPortClose();
        return;
    }
    const QString name = portName.isEmpty() ? PortPM()->currentText() : portName;
    RbPortOpen(name);
}

bool Window1::RbPortOpen(const QString &portName)
{
    if (mConnected)
        return true;
    // The port is looked up afresh: it may have gone, or come, since the last Scan.
    for (const SystemSerialPort &port : SerialPortList::ports()) {
        if (port.Name != portName)
            continue;
        const LineSettings settings = readLinePanel();
        const bool opened = MySerial()->open(port.Name, settings);
        showConnectionState();
        if (opened) {
            mReconnect.connected(port.Name, settings);
        } else {
            Alert::beep();
            Notices::showOpenFailure(this, MySerial()->lastFailure());
        }
        return opened;
    }
    // A beep alone is silent on most Linux desktops: the box says what happened.
    Alert::beep();
    Notices::showOpenFailure(this, OpenFailure::notListed(portName));
    return false;
}

void Window1::RbPortClose()
{
    if (!mConnected)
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
    const auto *watch = findChild<DeviceWatch *>(QStringLiteral("DeviceWatch"));
    const bool willReconnect = watch && watch->covers(device);
    if (willReconnect)
        mReconnect.lost();
    else
        mReconnect.cancel();
    Notices::showConnectionLost(this, device, willReconnect);
    // A link re-pointed to a returning robot before the loss was noticed announces
    // nothing more: look once now. A device still on its way out just fails to open.
    if (willReconnect && QFileInfo::exists(device))
        reopenLost(device, false);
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

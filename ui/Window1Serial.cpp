#include "ui/Window1.h"

#include "pad/FrameEncoder.h"
#include "pad/PadHold.h"
#include "serial/SerialLink.h"
#include "serial/SerialPortList.h"
#include "ui/Alert.h"
#include "ui/TextSize.h"

#include <QCheckBox>
#include <QComboBox>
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
    for (const SystemSerialPort &port : SerialPortList::ports())
        popup->addItem(port.Name);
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
}

void Window1::showConnectionState()
{
    setFittedCaption(ConnectPB(), mConnected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
}

void Window1::ConnectPB_Action()
{
    DoConnect(QString());
}

void Window1::DoConnect(const QString &portName)
{
    if (mConnected) {
        mHold->end();
        RbPortClose();
        mConnected = false;
        showConnectionState();
        return;
    }
    const QString name = portName.isEmpty() ? PortPM()->currentText() : portName;
    RbPortOpen(name);
    showConnectionState();
}

bool Window1::RbPortOpen(const QString &portName)
{
    if (mConnected)
        return true;
    // The port is looked up afresh: it may have gone, or come, since the last Scan.
    for (const SystemSerialPort &port : SerialPortList::ports()) {
        if (port.Name != portName)
            continue;
        mConnected = MySerial()->open(port.Name, readLinePanel());
        if (!mConnected)
            Alert::beep();
        return mConnected;
    }
    Alert::beep();
    return false;
}

void Window1::RbPortClose()
{
    if (!mConnected)
        return;
    MySerial()->close();
    setFittedCaption(ConnectPB(), QStringLiteral("Connect"));
}

void Window1::MySerial_Failed()
{
    // The device broke or went away: the port is already closed.
    mHold->end();
    mConnected = false;
    showConnectionState();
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

void Window1::SendToXero(int index)
{
    SendData(FrameEncoder::xeroFrame(index));
}

void Window1::SendToZak(int index)
{
    SendData(FrameEncoder::zakFrame(index));
}

void Window1::SendData(const QByteArray &frame)
{
    if (!mConnected)
        return;
    MySerial()->sendFrame(frame);
}

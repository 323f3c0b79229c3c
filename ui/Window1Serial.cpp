#include "ui/Window1.h"

#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "serial/SerialLink.h"
#include "serial/SerialPortList.h"
#include "settings/AppFiles.h"
#include "settings/Module1.h"
#include "settings/NetworkRobots.h"
#include "ui/Alert.h"
#include "ui/NetworkRobotDialog.h"
#include "ui/Notices.h"
#include "ui/TextSize.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>

namespace {

// Marks the popup's last row, which is an action, not a port.
constexpr int NetworkRobotRole = Qt::UserRole + 1;

bool isNetworkRobotRow(QComboBox *popup, int row)
{
    return row >= 0 && popup->itemData(row, NetworkRobotRole).toBool();
}

// The 10 minutes of retrying a network robot are over: the lost-connection notice, if
// the user has not closed it, stops promising.
void sayReconnectOver(QWidget *window, const QString &device)
{
    QMessageBox *notice = Notices::connectionLostBox(window);
    if (notice && notice->isVisible())
        Notices::showConnectionLost(window, device, false,
                                    QCoreApplication::translate("Window1", "the bridge did not come back within 10 minutes"), true);
}

} // namespace

void Window1::MakeSerialPortPopupMenu()
{
    QComboBox *popup = PortPM();
    // The open port, or the user's last choice, stays chosen while it is listed, so
    // the popup (and Save Setting) never names a port other than the one in use.
    // A further robot's window shows the port its robot was given, or none.
    const bool further = !IsFirstRobotWindow();
    const QString keep = mConnected || mRobot->isConnecting() ? MySerial()->deviceName()
        : further                                             ? mRobot->chosenPort()
                                                              : popup->currentText();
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
        // A port another robot has open is not offered to this one.
        for (int row = 0; row < ports; ++row) {
            const QString user = mRobot->portUser(popup->itemText(row));
            if (user.isEmpty())
                continue;
            popup->setItemData(row, QCoreApplication::translate("Window1", "robot \"%1\" is using it").arg(user), Qt::ToolTipRole);
            if (auto *items = qobject_cast<QStandardItemModel *>(popup->model()))
                items->item(row)->setEnabled(false);
        }
        popup->insertSeparator(ports);
        popup->addItem(networkRobotItemText());
        popup->setItemData(popup->count() - 1, true, NetworkRobotRole);
        popup->setItemData(popup->count() - 1,
                           QCoreApplication::translate("Window1", "Add a robot reached through a WiFi-serial bridge (raw TCP or RFC 2217)"),
                           Qt::ToolTipRole);
        const int kept = popup->findText(keep, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A further robot is never handed the first listed device (another robot's,
        // likely): only the first window starts from the list's first row.
        popup->setCurrentIndex(ports == 0 ? -1 : kept >= 0 && kept < ports ? kept : further ? -1 : 0);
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
    if (mPanelShowsRobot)
        takeShownPort();
    showConnectionState();
    popup->setToolTip(popup->currentData(Qt::ToolTipRole).toString());
}

void Window1::takeShownPort()
{
    // An empty popup in a further robot's window is no choice: its robot keeps its
    // port (an adapter not plugged in now), or its having none.
    if (PortPM()->currentIndex() < 0 && !IsFirstRobotWindow())
        return;
    mRobot->setChosenPort(PortPM()->currentText());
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
            Notices::showSaveFailure(this, file.isEmpty() ? QCoreApplication::translate("Window1", "the settings folder") : file, error);
        MakeSerialPortPopupMenu();
        // Chosen for the next Connect; an open link keeps its row until then.
        const int row = PortPM()->findText(address, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (row >= 0 && !mConnected && !mRobot->isConnecting())
            PortPM()->setCurrentIndex(row);
    });
}

void Window1::connectRobot()
{
    connect(mRobot, &RobotStation::connectionStateChanged, this, &Window1::showConnectionState);
    connect(mRobot, &RobotStation::connectFinished, this, &Window1::connectFinished);
    connect(mRobot, &RobotStation::openFailed, this, &Window1::showOpenFailure);
    connect(mRobot, &RobotStation::connectionLost, this,
            [this](const QString &device, bool willReconnect, const QString &words, bool network) {
                Notices::showConnectionLost(this, device, willReconnect, words, network);
            });
    connect(mRobot, &RobotStation::lossSettled, this, [this] { Notices::clearConnectionLost(this); });
    connect(mRobot, &RobotStation::reopenFailed, this,
            [this](const OpenFailure &failure) { Notices::showReopenFailed(this, failure); });
    connect(mRobot, &RobotStation::reconnectOver, this,
            [this](const QString &device) { sayReconnectOver(this, device); });
    connect(mRobot, &RobotStation::chosenPortChanged, this, &Window1::showChosenPort);
    connect(mRobot, &RobotStation::portsChanged, this, &Window1::MakeSerialPortPopupMenu);
    connect(mRobot, &RobotStation::modelChanged, this, &Window1::showModel);
    connect(mRobot, &RobotStation::lineSettingsChanged, this, &Window1::showLine);
    connect(mRobot, &RobotStation::heldChanged, this, &Window1::showHeld);
    connect(mFleet, &RobotFleet::deviceAdded, this, &Window1::DeviceWatch_Added);
    connect(mFleet, &RobotFleet::deviceRemoved, this, &Window1::DeviceWatch_Removed);
    // A further robot's window shows the robot as it is at once; the first window
    // from its start copy on.
    if (!IsFirstRobotWindow()) {
        mPanelShowsRobot = true;
        // A device no listing shows (a robot given its port by a script) is offered, as --port would.
        const QString port = mRobot->chosenPort();
        bool listed = port.isEmpty();
        for (const SystemSerialPort &p : SerialPortList::ports())
            listed = listed || p.Name == port;
        if (!listed)
            SerialPortList::setExtraPorts(SerialPortList::extraPorts() << port);
        showModel(mRobot->model());
        showLinePanel(mRobot->lineSettings());
        // A stored row the panel lacks: the robot takes what the panel shows.
        pushLinePanel();
    }
}

void Window1::showOpenFailure(const OpenFailure &failure, bool byScript)
{
    // A beep alone is silent on most Linux desktops: the box says what happened.
    Alert::beep();
    Notices::showOpenFailure(this, failure, byScript);
}

void Window1::showChosenPort(const QString &port)
{
    if (!mPanelShowsRobot || port == PortPM()->currentText())
        return;
    // A port the list lacks leaves the list as it is: the robot still knows it.
    const int row = port.isEmpty() ? -1 : PortPM()->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row >= 0)
        PortPM()->setCurrentIndex(row);
}

void Window1::showConnectionState()
{
    setFittedCaption(ConnectPB(),
                     mConnected                   ? QStringLiteral("Disconnect")
                         : mRobot->isConnecting() ? QCoreApplication::translate("Window1", "Connecting…")
                                                  : QStringLiteral("Connect"));
    emit connectionStateShown();
}

void Window1::ConnectPB_Action()
{
    DoConnect(QString());
}

void Window1::DoConnect(const QString &portName, bool byScript)
{
    // The port opens with what the panel shows: the stored settings, not the design-time ones.
    startCopyFirst();
    if (mRobot->isConnected() || mRobot->isConnecting()) {
        runAtDesk({{QLatin1String("cmd"), QLatin1String("disconnect")}});
        return;
    }
    // A connect stays the window's own: its failure is the user's box, not a reply.
    mRobot->toggleConnection(portName.isEmpty() ? PortPM()->currentText() : portName, byScript);
}

bool Window1::RbPortOpen(const QString &portName)
{
    return mRobot->open(portName);
}

void Window1::RbPortClose()
{
    mRobot->close();
}

void Window1::DeviceWatch_Added(const QString &)
{
    MakeSerialPortPopupMenu();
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

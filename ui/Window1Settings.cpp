#include "ui/Window1.h"

#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "robot/RobotStore.h"
#include "serial/SerialLink.h"
#include "serial/SerialPortList.h"
#include "ui/Notices.h"
#include "ui/TextSize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTimer>

namespace {

// A stored row the popup does not have leaves the popup as it is.
void chooseRow(QComboBox *popup, qint32 row)
{
    if (row >= 0 && row < popup->count())
        popup->setCurrentIndex(row);
}

} // namespace

LineSettings Window1::readLinePanel() const
{
    LineSettings line;
    line.baudRow = BaudPM()->currentIndex();
    line.bitsRow = BitsPM()->currentIndex();
    line.parityRow = ParityPM()->currentIndex();
    line.stopRow = StopPM()->currentIndex();
    line.xon = XonCB()->isChecked();
    line.cts = CtsCB()->isChecked();
    line.dtr = DtrCB()->isChecked();
    return line;
}

void Window1::pushLinePanel()
{
    if (mPanelShowsRobot && !mShowingRobot)
        mRobot->setLineSettings(readLinePanel());
}

void Window1::showLine(const LineSettings &line)
{
    if (mPanelShowsRobot)
        showLinePanel(line);
}

void Window1::showLinePanel(const LineSettings &line)
{
    // One control at a time: the robot must not take a half-shown line.
    const QScopedValueRollback showing(mShowingRobot, true);
    // The file's order: baud, parity, bits, stop bits, then the boxes.
    chooseRow(BaudPM(), line.baudRow);
    chooseRow(ParityPM(), line.parityRow);
    chooseRow(BitsPM(), line.bitsRow);
    chooseRow(StopPM(), line.stopRow);
    XonCB()->setChecked(line.xon);
    CtsCB()->setChecked(line.cts);
    DtrCB()->setChecked(line.dtr);
}

void Window1::SaveSettingPB_Action()
{
    // What is kept is what the panel shows, and the panel is the robot's.
    startCopyFirst();
    mRobot->setChosenPort(PortPM()->currentText());
    RobotStore *store = mFleet->store();
    if (const UserText error = store->save(*mRobot); !error.isEmpty()) {
        // Never look saved when nothing was: say which file and why.
        Notices::showSaveFailure(this, store->fileOf(mRobot), error.shown());
    }
}

void Window1::BaudPM_Open()
{
    setTextSize(BaudPM(), 10);
}

void Window1::BitsPM_Open()
{
    setTextSize(BitsPM(), 10);
}

void Window1::ParityPM_Open()
{
    setTextSize(ParityPM(), 10);
}

void Window1::StopPM_Open()
{
    setTextSize(StopPM(), 10);
}

void Window1::startCopyFirst()
{
    if (mPanelShowsRobot)
        return;
    InitTimer()->stop();
    InitTimer_Action();
}

void Window1::InitTimer_Action()
{
    // A further robot's window showed its robot from the start; the start copy is the
    // first window's, once.
    if (mPanelShowsRobot)
        return;
    // The robot has had its stored settings since the robots were loaded, and keeps
    // what a client changed since: the panel shows the robot, never an older copy.
    RobotStore *store = mFleet->store();
    if (!store->firstLoaded())
        store->loadFirst(*mRobot);
    showLinePanel(mRobot->lineSettings());
    if (QRadioButton *robot = RoboSelectRB(mRobot->model() == RobotModel::Zak ? 1 : 0))
        robot->setChecked(true);
    // The settings brought the network robots the list lacked when the window was built.
    if (!SerialPortList::networkRobots().isEmpty())
        MakeSerialPortPopupMenu();
    QComboBox *ports = PortPM();
    // The open port, when a client has connected the robot meanwhile; else the stored
    // one. The separator and the "Network robot…" row name no port.
    const QString stored = mRobot->isConnected() || mRobot->isConnecting() ? MySerial()->deviceName()
                                                                           : store->firstStoredPort();
    for (int i = 0; i < ports->count() - 2; ++i) {
        if (ports->itemText(i) == stored) {
            ports->setCurrentIndex(i);
            break;
        }
    }
    // From here on the robot takes what the panel shows, and the panel shows the robot.
    mPanelShowsRobot = true;
    pushLinePanel();
    robotChoiceChanged();
    mRobot->setChosenPort(PortPM()->currentText());
}

#include "ui/Window1.h"

#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "serial/SerialPortList.h"
#include "settings/AppFiles.h"
#include "settings/Module1.h"
#include "ui/Notices.h"
#include "ui/TextSize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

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
    mRobot->setLineSettings(readLinePanel());
}

void Window1::showLinePanel(const LineSettings &line)
{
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
    // A further robot's port, model and line are kept in the robots file.
    if (!IsFirstRobotWindow()) {
        mRobot->setChosenPort(PortPM()->currentText());
        if (const QString error = mFleet->saveRobot(mRobot, readLinePanel()); !error.isEmpty())
            Notices::showSaveFailure(this, AppFiles::robots(AppFiles::settingsFile()), error);
        return;
    }
    TermPreferClass *pref = Module1::gPref.get();
    if (!pref)
        return;
    // Saved values take effect in memory only once they are safely on disk.
    TermPreferClass saved = *pref;
    saved.mPortName = PortPM()->currentText();
    saved.mConnectType = chosenRobot() == Robot::Xero ? 0 : 1;
    saved.setLineSettings(readLinePanel());
    if (saved.WriteData()) {
        *pref = saved;
        return;
    }
    // Never look saved when nothing was: say which file and why.
    const QString file = saved.mFile.isEmpty() ? QStringLiteral("the settings file") : saved.mFile;
    Notices::showSaveFailure(this, file, saved.writeError());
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

void Window1::InitTimer_Action()
{
    const TermPreferClass *pref = Module1::gPref.get();
    if (!pref)
        return;
    // The settings file is the first robot's; a further robot's window already shows
    // the robot's own line.
    if (!IsFirstRobotWindow())
        return;
    showLinePanel(pref->lineSettings());
    if (QRadioButton *robot = RoboSelectRB(pref->mConnectType))
        robot->setChecked(true);
    // The settings brought the network robots the list lacked when the window was built.
    if (!SerialPortList::networkRobots().isEmpty())
        MakeSerialPortPopupMenu();
    QComboBox *ports = PortPM();
    // The separator and the "Network robot…" row name no port.
    for (int i = 0; i < ports->count() - 2; ++i) {
        if (ports->itemText(i) == pref->mPortName) {
            ports->setCurrentIndex(i);
            break;
        }
    }
}

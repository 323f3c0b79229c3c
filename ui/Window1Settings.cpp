#include "ui/Window1.h"

#include "settings/Module1.h"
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

void Window1::SaveSettingPB_Action()
{
    TermPreferClass *pref = Module1::gPref.get();
    if (!pref)
        return;
    // Saved values take effect in memory only once they are safely on disk.
    TermPreferClass saved = *pref;
    saved.mPortName = PortPM()->currentText();
    saved.mConnectType = RoboSelectRB(0)->isChecked() ? 0 : 1;
    saved.mBaud = BaudPM()->currentIndex();
    saved.mParity = ParityPM()->currentIndex();
    saved.mBits = BitsPM()->currentIndex();
    saved.mStopBits = StopPM()->currentIndex();
    saved.mXon = XonCB()->isChecked();
    saved.mCTS = CtsCB()->isChecked();
    saved.mDTR = DtrCB()->isChecked();
    if (saved.WriteData())
        *pref = saved;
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
    chooseRow(BaudPM(), pref->mBaud);
    chooseRow(ParityPM(), pref->mParity);
    chooseRow(BitsPM(), pref->mBits);
    chooseRow(StopPM(), pref->mStopBits);
    XonCB()->setChecked(pref->mXon);
    CtsCB()->setChecked(pref->mCTS);
    DtrCB()->setChecked(pref->mDTR);
    if (QRadioButton *robot = RoboSelectRB(pref->mConnectType))
        robot->setChecked(true);
    QComboBox *ports = PortPM();
    for (int i = 0; i < ports->count(); ++i) {
        if (ports->itemText(i) == pref->mPortName) {
            ports->setCurrentIndex(i);
            break;
        }
    }
}

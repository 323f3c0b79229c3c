#pragma once

#include "motion/MotionPlayer.h"

#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QKeyEvent;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class MotionLibrary;
class MotionTimeline;
class Window1;

// The motions in the folder, each with its length and number of steps, and what
// can be done with them: play (loop count, speed), stop, record, rename, delete,
// a hotkey, the folder itself, and the robots a play is for (the window's own, or
// several in step; the list shows only when there are others). A window of its own
// beside the main one, not modal.
// Controls are found by name, as in the main window.
class MotionsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MotionsWindow(Window1 &main);

    QTreeWidget *MotionList() const;
    QPushButton *PlayPB() const;
    QPushButton *StopPB() const;
    QSpinBox *LoopSB() const;
    QDoubleSpinBox *SpeedSB() const;
    QComboBox *HotkeyPM() const;
    QPushButton *RecordPB() const;
    QPushButton *RenamePB() const;
    QPushButton *DeletePB() const;
    QPushButton *FolderPB() const;
    MotionTimeline *Timeline() const;
    QLabel *ErrorText() const;
    QLabel *StatusText() const;
    // The fleet's robots, a row each, ticked for the robots Play plays on.
    QListWidget *RobotList() const;

    // The loop count and speed as the window shows them.
    MotionPlayer::Options options() const;
    QString selectedName() const;
    // The names of the robots ticked, in the fleet's order.
    QStringList chosenRobots() const;
    void select(const QString &name);
    // The recording stopped into a new motion `name`, or not, for the reason `error`.
    void recordingFinished(const QString &name, const UserText &error);

    void PlayPB_Action();
    void StopPB_Action();
    void RenamePB_Action();
    void DeletePB_Action();
    void FolderPB_Action();
    void HotkeyPM_Change();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    template<class T> T *control(const char *name) const { return findChild<T *>(QLatin1String(name)); }
    void build();
    // The list follows the folder; the selection stays on its name.
    void showMotions();
    void showSelected();
    void nameEdited(QTreeWidgetItem *item, int column);
    void showPlayer();
    // The list follows the fleet; each robot keeps its tick.
    void showRobots();
    // Whether a play is under way on this window's robot or on one ticked.
    bool anyPlaying() const;
    void say(const QString &text, bool problem = false);

    Window1 &m_main;
    MotionLibrary &m_library;
    QTimer *m_playhead = nullptr;
    // The connections to the listed robots' players, remade with the list.
    QObject *m_robotWatch = nullptr;
    bool m_filling = false;
};

#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;
class RobotFleet;
class RobotStation;

// The Robots window: a row per robot (name and colour, port, model, connected, the
// button it holds, the motion it plays, the inputs bound to it, Identify), Add and
// Remove, binding a pad, and the large STOP ALL with Resume. A view: every change
// goes through the fleet, and every row follows the robots' own signals.
class RobotsWindow : public QWidget
{
    Q_OBJECT
public:
    enum Column {
        NameColumn,
        ColourColumn,
        PortColumn,
        ModelColumn,
        ConnectedColumn,
        HeldColumn,
        MotionColumn,
        InputsColumn,
        IdentifyColumn,
        ColumnCount
    };

    // The fleet's one Robots window, made on first use, shown and raised.
    static RobotsWindow *open(RobotFleet &fleet);
    // Null while none is open for the fleet.
    static RobotsWindow *of(const RobotFleet &fleet);

    QTableWidget *RobotsTable() const { return m_table; }
    QPushButton *StopAllPB() const { return m_stopAll; }
    QPushButton *ResumePB() const { return m_resume; }
    QPushButton *AddRobotPB() const { return m_add; }
    QPushButton *RemoveRobotPB() const { return m_remove; }
    QPushButton *BindPadPB() const { return m_bind; }
    QPushButton *ShowWindowPB() const { return m_show; }
    QPushButton *MonitorPB() const { return m_monitor; }
    // Makes the selected robot the one a command naming none is for.
    QPushButton *MakeDefaultPB() const { return m_makeDefault; }
    QLabel *RobotsStateLabel() const { return m_state; }
    // The pads that drive no robot, when there are several.
    QLabel *UnboundPadsLabel() const { return m_unbound; }
    // What the robots file holds that Quorvel could not use.
    QLabel *RobotsFileLabel() const { return m_fileProblems; }
    // What the desk cannot do on the broker; hidden when nothing.
    QLabel *BrokerProblemLabel() const { return m_broker; }

    // The robot of the selected row; null when none is selected.
    RobotStation *selectedRobot() const;
    void selectRobot(const RobotStation *robot);
    // Asks, then removes the selected robot; the tests answer for the user.
    void RemoveRobotPB_Action();
    // The question Remove asks; tests replace it.
    static void setConfirmForTesting(std::function<bool(const QString &name)> confirm);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit RobotsWindow(RobotFleet &fleet);
    void build();
    void follow(RobotStation *robot);
    void showRows();
    // The line that names the pads bound to no robot.
    void showUnbound();
    void showRow(int row);
    // The row's cells alone, between holdSizes() and sizeToContents().
    void fillRow(int row);
    // Columns and rows keep their sizes while cells are set; then sized to their contents once.
    void holdSizes();
    void sizeToContents();
    void showHeld(int row);
    void showStopped();
    void showFileProblems();
    void showBroker();
    void showDefault();
    void MakeDefaultPB_Action();
    void nameEdited(int row, int column);
    void pickColour(RobotStation *robot);
    // A name for screen readers on a cell that shows a button.
    void spokenCell(int row, int column, const QString &name);
    // The button columns and the inputs' column fit what they show.
    void fitButtonColumns();
    void fitWidth();

    RobotFleet &m_fleet;
    QTableWidget *m_table;
    QPushButton *m_stopAll;
    QPushButton *m_resume;
    QPushButton *m_add;
    QPushButton *m_remove;
    QPushButton *m_bind;
    QPushButton *m_show;
    QPushButton *m_monitor;
    QPushButton *m_makeDefault;
    QLabel *m_state;
    QLabel *m_unbound;
    QLabel *m_fileProblems;
    QLabel *m_broker;
    // Held cells are shown this long after a change, when a turn's presses have gone out.
    static constexpr int HeldDelayMs = 20;
    QTimer *m_heldLater = nullptr;
    bool m_showing = false; // rows written by the window, not edited by the user
};

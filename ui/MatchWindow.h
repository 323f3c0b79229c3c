#pragma once

#include <QWidget>

class MatchClock;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimer;
class RobotFleet;

// The referee's window: which robots play, how long a round is, the countdown, the
// rounds and the pause between them; Arm, Start, Pause/Resume, Abort; and the large
// clock for a projector. A view of the fleet's match clock.
class MatchWindow : public QWidget
{
    Q_OBJECT
public:
    static MatchWindow *open(RobotFleet &fleet);

    explicit MatchWindow(RobotFleet &fleet, QWidget *parent = nullptr);

    QPushButton *ArmPB() const { return m_arm; }
    QPushButton *StartPB() const { return m_start; }
    QPushButton *PausePB() const { return m_pause; }
    QPushButton *AbortPB() const { return m_abort; }
    QLabel *StateLabel() const { return m_state; }

private:
    void arm();
    void showState();
    void fillRobots();

    RobotFleet &m_fleet;
    MatchClock *m_clock;
    QListWidget *m_robots;
    QSpinBox *m_seconds;
    QSpinBox *m_countdown;
    QSpinBox *m_rounds;
    QSpinBox *m_between;
    QPushButton *m_arm;
    QPushButton *m_start;
    QPushButton *m_pause;
    QPushButton *m_abort;
    QPushButton *m_clockView;
    QLabel *m_state;
    QTimer *m_tick;
};

// Time left, the round, and each robot's name, colour, state and held button, in
// letters large enough to read across a room; full screen on any monitor (F11 or a
// double click).
class MatchClockView : public QWidget
{
    Q_OBJECT
public:
    static MatchClockView *open(RobotFleet &fleet);
    explicit MatchClockView(RobotFleet &fleet, QWidget *parent = nullptr);

    // The words it shows now, for whoever cannot see it.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void toggleFullScreen();

    RobotFleet &m_fleet;
    MatchClock *m_clock;
    QTimer *m_tick;
};

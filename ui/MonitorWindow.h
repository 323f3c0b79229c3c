#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class RobotStation;
struct TrafficLine;

// One robot's traffic as it happens: what the robot sent (time, hex and text) and
// every state it was sent (the frame in words and what caused it), newest at the
// bottom. A view: the lines are the robot's (RobotTraffic), read on a timer only
// while something new came, so the press path never waits for it.
class MonitorWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RefreshMs = 50;
    // The view shows the newest lines; Copy and Save take every kept one.
    static constexpr int ViewLines = 2000;

    // The robot's one monitor, made on first need.
    static MonitorWindow *open(RobotStation *robot);
    static MonitorWindow *existing(const RobotStation *robot);

    explicit MonitorWindow(RobotStation *robot, QWidget *parent = nullptr);
    ~MonitorWindow() override;

    // What the view shows now.
    QString shownText() const;
    // Every kept line that passes the filters, one a line of text (what Copy and Save take).
    QString allText() const;
    bool isPaused() const;
    // Writes the shown lines to `path`; false with why in *error.
    bool saveTo(const QString &path, QString *error) const;

private:
    enum Direction { BothDirections, FromRobot, ToRobot };

    void refresh();
    void rebuild();
    bool passes(const TrafficLine &line) const;
    QString format(const TrafficLine &line) const;
    void copyAll();
    void saveAs();
    void find();
    void showLogState();
    void chooseLogging(bool on);

    QPointer<RobotStation> m_robot;
    QPlainTextEdit *m_view;
    QComboBox *m_direction;
    QComboBox *m_source;
    QComboBox *m_clock;
    QCheckBox *m_pause;
    QPushButton *m_clear;
    QLineEdit *m_find;
    QPushButton *m_copy;
    QPushButton *m_save;
    QCheckBox *m_log;
    QLabel *m_state;
    QTimer *m_refresh;
    qint64 m_shownUpTo = 0; // the serial of the last line looked at
    qint64 m_droppedSeen = 0;
};

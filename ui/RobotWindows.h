#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class RobotFleet;
class RobotStation;
class Window1;

// The windows of the robots beyond the first: one opens for each robot the fleet
// gains (from the robots file, Add, or a script) and goes before its robot does.
// Made by the app after the first window and ended before the robots.
class RobotWindows : public QObject
{
    Q_OBJECT
public:
    explicit RobotWindows(RobotFleet &fleet, QObject *parent = nullptr);
    ~RobotWindows() override;

    // Null when the fleet has none.
    static RobotWindows *of(const RobotFleet *fleet);
    // The robot's window, opened again when it was closed, and raised.
    Window1 *show(RobotStation *robot);

private:
    void open(RobotStation *robot);
    void close(RobotStation *robot);

    RobotFleet &m_fleet;
    QHash<RobotStation *, QPointer<Window1>> m_windows;
};

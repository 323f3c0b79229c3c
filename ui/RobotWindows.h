#pragma once

#include "serial/SerialPortList.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <future>
#include <optional>
#include <thread>

class RobotFleet;
class RobotStation;
class Window1;

// The windows of the robots beyond the first: one opens for each robot the fleet
// gains (from the robots file, Add, or a script) and goes before its robot does.
// The robots the fleet has when this is made get theirs at once. A robot added gets
// its window once no robot has been added for a moment, one window a turn of the
// event loop, so that a script's burst of additions never keeps a STOP ALL waiting
// behind a batch of windows. What a window would wait for on this thread, the
// system's port list for its port popup, is made beforehand on a thread of its own.
// Made by the app after the first window and ended before the robots.
class RobotWindows : public QObject
{
    Q_OBJECT
public:
    explicit RobotWindows(RobotFleet &fleet, QObject *parent = nullptr);
    ~RobotWindows() override;

    // Null when the fleet has none.
    static RobotWindows *of(const RobotFleet *fleet);
    // The robot's window, opened again when it was closed (or not yet made), and raised.
    Window1 *show(RobotStation *robot);
    // Robots whose windows are still to be made.
    int waiting() const { return int(m_waiting.size()); }

    // How long after the last addition the windows begin.
    static constexpr int QuietMs = 50;

signals:
    // Each time a robot's window is made, the first time or again.
    void opened(RobotStation *robot, Window1 *window);

private:
    enum Telling { TellNow, TellLater };
    void open(RobotStation *robot, Telling telling = TellNow);
    void openLater(RobotStation *robot);
    void openNext();
    void close(RobotStation *robot);
    // True once a fresh port list is ready for the next window; else starts one, whose
    // thread asks for the next window when it is done.
    bool portsReady();
    void endListing();

    RobotFleet &m_fleet;
    QHash<RobotStation *, QPointer<Window1>> m_windows;
    QList<RobotStation *> m_waiting;
    bool m_stepDue = false;
    QTimer *m_quiet;
    std::thread m_listing;
    std::optional<std::future<QList<SystemSerialPort>>> m_ports;
    QElapsedTimer m_listedAt;
};

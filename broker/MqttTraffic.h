#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

class MqttRoom;
class RobotFleet;
class RobotStation;
class QTimer;
struct TrafficLine;

// Each robot's traffic on the broker, when the desk's settings ask for it: every
// line on PREFIX/ROBOT/traffic as the scripts' watch has it, QoS 0, never retained.
// A robot that floods its line cannot make the desk flood the broker: past
// MaxPerSecond lines a second the rest are counted, and said once a second as
// {"event":"dropped","robot":…,"count":N}.
class MqttTraffic : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxPerSecond = 200;

    MqttTraffic(RobotFleet &fleet, MqttRoom &room);

    bool isPublishing() const;
    // Lines left out for the bound since the start.
    qint64 dropped() const { return m_droppedTotal; }

private:
    void join(RobotStation *robot);
    void line(RobotStation *robot, const TrafficLine &line);
    void sayDropped();

    RobotFleet &m_fleet;
    MqttRoom &m_room;
    QElapsedTimer m_second;
    int m_thisSecond = 0;
    QHash<QString, qint64> m_droppedBy; // robot name: lines left out this second
    qint64 m_droppedTotal = 0;
    QTimer *m_sayDropped;
};

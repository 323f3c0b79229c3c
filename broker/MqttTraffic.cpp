/*
 * Copies robot traffic to the broker, with a bound on how many lines go in a second. join() hooks
 * up the robots there at the start and those added later, so that their lines end in line(), which
 * publishes them or counts them as dropped. The first drop starts a timer, and sayDropped() then
 * tells the counts robot by robot and begins anew.
 */
#include "broker/MqttTraffic.h"

#include "broker/MqttRoom.h"
#include "broker/MqttTopics.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "robot/RobotTraffic.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

MqttTraffic::MqttTraffic(RobotFleet &fleet, MqttRoom &room)
    : QObject(&room)
    , m_fleet(fleet)
    , m_room(room)
    , m_sayDropped(new QTimer(this))
{
    m_sayDropped->setSingleShot(true);
    m_sayDropped->setInterval(1000);
    connect(m_sayDropped, &QTimer::timeout, this, &MqttTraffic::sayDropped);
    for (RobotStation *robot : fleet.robots())
        join(robot);
    connect(&fleet, &RobotFleet::robotAdded, this, &MqttTraffic::join);
}

bool MqttTraffic::isPublishing() const
{
    return m_room.settings().on && m_room.settings().traffic && m_room.stateName() == QLatin1String("connected");
}

void MqttTraffic::join(RobotStation *robot)
{
    connect(robot->traffic(), &RobotTraffic::lineAppended, this,
            [this, robot](const TrafficLine &l) { line(robot, l); });
}

void MqttTraffic::line(RobotStation *robot, const TrafficLine &line)
{
    if (!isPublishing())
        return;
    // A new second begins with the first line after the last one ran out, and all robots share its
    // count: of 250 lines in it, 200 go out and 50 are counted.
    if (!m_second.isValid() || m_second.elapsed() >= 1000) {
        m_second.start();
        m_thisSecond = 0;
    }
    if (m_thisSecond >= MaxPerSecond) {
        ++m_droppedBy[robot->name()];
        ++m_droppedTotal;
        // Not restarted while it runs, else a steady flood would put the notice off for good.
        if (!m_sayDropped->isActive())
            m_sayDropped->start();
        return;
    }
    ++m_thisSecond;
    const QString prefix = m_room.settings().effectivePrefix();
    m_room.client().publish(MqttTopics::traffic(prefix, robot->name()), line.event(robot->name()), 0, false);
}

void MqttTraffic::sayDropped()
{
    const QString prefix = m_room.settings().effectivePrefix();
    for (auto it = m_droppedBy.cbegin(); it != m_droppedBy.cend(); ++it) {
        const QJsonObject said{{QStringLiteral("event"), QStringLiteral("dropped")},
                               {QStringLiteral("robot"), it.key()},
                               {QStringLiteral("count"), double(it.value())}};
        if (isPublishing())
            m_room.client().publish(MqttTopics::traffic(prefix, it.key()),
                                    QJsonDocument(said).toJson(QJsonDocument::Compact), 0, false);
    }
    // Cleared even when nothing could be published, so old counts are not told after a reconnect;
    // the total stays.
    m_droppedBy.clear();
}

/*
 * Keeps one broker connection with the account given in the settings, and stops it at the latest
 * on destruction.
 */
#include "broker/RoomDashboard.h"

RoomDashboard::RoomDashboard(QObject *parent)
    : QObject(parent)
{
}

RoomDashboard::~RoomDashboard()
{
    m_client.stop();
}

QString RoomDashboard::start(const MqttSettings &settings)
{
    QString error;
    // A bad address returns before anything is changed. The account is filled in from its own
    // settings, whatever the address carries.
    std::optional<MqttAddress> address = MqttAddress::parse(settings.address, &error);
    if (!address)
        return error;
    m_settings = settings;
    address->user = settings.user;
    address->password = settings.password;
    // No will: a dashboard that goes says nothing to the room.
    m_client.start(*address, settings.caFile, settings.keepaliveSeconds, {});
    return {};
}

void RoomDashboard::stop()
{
    m_client.stop();
}

QString RoomDashboard::shown() const
{
    const QString where = m_settings.address;
    return m_settings.user.isEmpty() ? where : m_settings.user + QStringLiteral(" at ") + where;
}

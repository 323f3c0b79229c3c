#pragma once

#include "broker/MqttClient.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>

// A test's own client of the broker (the teacher, a dashboard, a script): it
// subscribes to its filters again at every connect and keeps what it heard.
class MqttTestClient : public QObject
{
public:
    struct Heard
    {
        QString topic;
        QByteArray payload;
        bool retained;
        QByteArray correlation;
    };

    explicit MqttTestClient(const QStringList &filters = {})
        : m_filters(filters)
    {
        QObject::connect(&client, &MqttClient::connected, this, [this] {
            m_acknowledged = 0;
            for (const QString &f : std::as_const(m_filters))
                client.subscribe(f, 1);
        });
        QObject::connect(&client, &MqttClient::subscribed, this, [this](int, const QList<int> &) { ++m_acknowledged; });
        QObject::connect(&client, &MqttClient::message, this, [this](const MqttMessage &m) {
            heard << Heard{m.topic, m.payload, m.retained, m.correlation};
        });
    }
    void start(const QString &url, const QString &user = QString(), const QString &password = QString())
    {
        MqttAddress address = *MqttAddress::parse(url);
        address.user = user;
        address.password = password;
        client.start(address, QString(), 5, {});
    }
    bool connected() const { return client.state() == MqttClient::State::Connected; }
    // Connected, and the broker has taken every subscription: nothing published from
    // now on is missed.
    bool ready() const { return connected() && m_acknowledged >= int(m_filters.size()); }
    // The last payload heard on `topic`; null when none.
    QByteArray last(const QString &topic) const
    {
        for (auto it = heard.crbegin(); it != heard.crend(); ++it) {
            if (it->topic == topic)
                return it->payload;
        }
        return QByteArray();
    }
    QList<Heard> on(const QString &topic) const
    {
        QList<Heard> out;
        for (const Heard &h : heard) {
            if (h.topic == topic)
                out << h;
        }
        return out;
    }

    MqttClient client;
    QList<Heard> heard;

private:
    QStringList m_filters;
    int m_acknowledged = 0;
};

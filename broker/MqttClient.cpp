#include "broker/MqttClient.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <poll.h>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

constexpr int FirstPauseMs = 250;

QString utf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

struct MqttCallbacks
{
    static void connect(mosquitto *, void *self, int rc, int, const mosquitto_property *)
    {
        static_cast<MqttClient *>(self)->connectAnswered(rc);
    }
    static void disconnect(mosquitto *, void *self, int rc, const mosquitto_property *)
    {
        static_cast<MqttClient *>(self)->disconnected(rc);
    }
    static void message(mosquitto *, void *self, const mosquitto_message *m, const mosquitto_property *props)
    {
        MqttMessage message;
        message.topic = utf8(m->topic);
        message.payload = QByteArray(static_cast<const char *>(m->payload), m->payloadlen);
        message.retained = m->retain;
        char *response = nullptr;
        if (mosquitto_property_read_string(props, MQTT_PROP_RESPONSE_TOPIC, &response, false)) {
            message.responseTopic = utf8(response);
            free(response);
        }
        void *data = nullptr;
        uint16_t length = 0;
        if (mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &data, &length, false)) {
            message.correlation = QByteArray(static_cast<const char *>(data), length);
            free(data);
        }
        auto *client = static_cast<MqttClient *>(self);
        emit client->message(message);
        if (client->m_reading)
            client->m_arrived << message;
        else
            emit client->delivered({message});
    }
    static void log(mosquitto *, void *self, int level, const char *text)
    {
        if (level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING))
            static_cast<MqttClient *>(self)->m_lastLog = utf8(text);
    }
};

MqttClient::MqttClient(QObject *parent)
    : QObject(parent)
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
    m_misc.setTimerType(Qt::CoarseTimer);
    connect(&m_misc, &QTimer::timeout, this, &MqttClient::misc);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &MqttClient::connectNow);
}

MqttClient::~MqttClient()
{
    stop();
}

void MqttClient::start(const MqttAddress &address, const QString &caFile, int keepaliveSeconds, const Will &will)
{
    stop();
    m_address = address;
    m_caFile = caFile;
    m_keepalive = keepaliveSeconds;
    m_will = will;
    m_version = MQTT_PROTOCOL_V5;
    m_pauseMs = 0;
    connectNow();
}

void MqttClient::stop()
{
    m_retry.stop();
    if (m_mosq) {
        // Detached first: the goodbye's own disconnect is no loss.
        const bool wasConnected = m_state == State::Connected;
        detach();
        if (wasConnected)
            mosquitto_disconnect(m_mosq);
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
    setState(State::Off, QString());
}

void MqttClient::make()
{
    if (m_mosq)
        mosquitto_destroy(m_mosq);
    m_mosq = mosquitto_new(nullptr, true, this);
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, m_version);
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_v5_callback_set(m_mosq, &MqttCallbacks::connect);
    mosquitto_disconnect_v5_callback_set(m_mosq, &MqttCallbacks::disconnect);
    mosquitto_message_v5_callback_set(m_mosq, &MqttCallbacks::message);
    mosquitto_log_callback_set(m_mosq, &MqttCallbacks::log);
    if (!m_address.user.isEmpty())
        mosquitto_username_pw_set(m_mosq, m_address.user.toUtf8().constData(),
                                  m_address.password.isEmpty() ? nullptr : m_address.password.toUtf8().constData());
    if (m_address.tls) {
        if (m_caFile.isEmpty()) {
            mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            mosquitto_tls_set(m_mosq, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
        } else {
            mosquitto_tls_set(m_mosq, QFile::encodeName(m_caFile).constData(), nullptr, nullptr, nullptr, nullptr);
        }
        // The peer's certificate and its host name are checked.
        mosquitto_tls_opts_set(m_mosq, 1, nullptr, nullptr);
        mosquitto_tls_insecure_set(m_mosq, false);
    }
    if (!m_will.topic.isEmpty())
        mosquitto_will_set(m_mosq, m_will.topic.toUtf8().constData(), int(m_will.payload.size()),
                           m_will.payload.constData(), 1, true);
}

void MqttClient::connectNow()
{
    make();
    m_lastLog.clear();
    setState(State::Connecting, m_words);
    const int rc =
        mosquitto_connect_bind_async(m_mosq, m_address.host.toUtf8().constData(), m_address.port, m_keepalive, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
        broke(wordsFor(rc));
        return;
    }
    attach();
}

void MqttClient::attach()
{
    const int fd = mosquitto_socket(m_mosq);
    if (fd < 0) {
        broke(QStringLiteral("no socket"));
        return;
    }
    m_read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_read, &QSocketNotifier::activated, this, &MqttClient::readReady);
    m_write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(m_write, &QSocketNotifier::activated, this, &MqttClient::writeReady);
    m_write->setEnabled(mosquitto_want_write(m_mosq));
    // Half the keepalive: libmosquitto pings when the keepalive has passed, and the
    // broker gives up at one and a half.
    m_misc.start(m_keepalive * 500);
}

void MqttClient::detach()
{
    m_misc.stop();
    for (QSocketNotifier *n : {m_read, m_write}) {
        if (n) {
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    m_read = nullptr;
    m_write = nullptr;
}

void MqttClient::readReady()
{
    // libmosquitto reads one packet a call: everything the socket holds now is read
    // at once and handed over together, up to a bound that keeps the loop turning.
    m_reading = true;
    int rc = MOSQ_ERR_SUCCESS;
    for (int i = 0; i < MaxPacketsAtOnce && m_mosq && m_read; ++i) {
        rc = mosquitto_loop_read(m_mosq, 1);
        pollfd fd{mosquitto_socket(m_mosq), POLLIN, 0};
        if (rc != MOSQ_ERR_SUCCESS || fd.fd < 0 || ::poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLIN))
            break;
    }
    m_reading = false;
    QList<MqttMessage> arrived;
    arrived.swap(m_arrived);
    QPointer<MqttClient> self(this);
    if (!arrived.isEmpty())
        emit delivered(arrived);
    if (self)
        afterLoop(rc);
}

void MqttClient::writeReady()
{
    const int rc = mosquitto_loop_write(m_mosq, 1);
    afterLoop(rc);
}

void MqttClient::misc()
{
    if (!m_mosq)
        return;
    const int rc = mosquitto_loop_misc(m_mosq);
    afterLoop(rc);
}

void MqttClient::afterLoop(int rc)
{
    if (rc != MOSQ_ERR_SUCCESS) {
        if (m_read)
            broke(wordsFor(rc));
        return;
    }
    if (m_write && m_mosq)
        m_write->setEnabled(mosquitto_want_write(m_mosq));
}

void MqttClient::connectAnswered(int rc)
{
    if (rc == 0) {
        m_pauseMs = 0;
        setState(State::Connected, QString());
        emit connected();
        if (m_write && m_mosq)
            m_write->setEnabled(mosquitto_want_write(m_mosq));
        return;
    }
    // A broker of 3.1.1 only answers a CONNECT of 5 with "unacceptable protocol version".
    if (m_version == MQTT_PROTOCOL_V5 && (rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || rc == 1)) {
        m_version = MQTT_PROTOCOL_V311;
        detach();
        m_retry.start(0);
        setState(State::Waiting, QStringLiteral("the broker speaks MQTT 3.1.1; trying that"));
        return;
    }
    // Mosquitto answers a wrong password with "not authorized".
    if (rc == MQTT_RC_BAD_USERNAME_OR_PASSWORD || rc == 4)
        refused(QStringLiteral("the broker refused the user name or password"));
    else if (rc == MQTT_RC_NOT_AUTHORIZED || rc == 5)
        refused(QStringLiteral("the broker refused the user name or password (not authorized)"));
    else
        refused(
            QStringLiteral("the broker refused the connection: %1")
                .arg(utf8(m_version == MQTT_PROTOCOL_V5 ? mosquitto_reason_string(rc) : mosquitto_connack_string(rc))));
}

void MqttClient::disconnected(int rc)
{
    if (m_read)
        broke(wordsFor(rc == 0 ? MOSQ_ERR_CONN_LOST : rc));
}

QString MqttClient::wordsFor(int rc) const
{
    if (m_lastLog.contains(QLatin1String("certificate verify failed")))
        return QStringLiteral("the broker's certificate failed the check (%1)").arg(m_lastLog);
    if (rc == MOSQ_ERR_TLS || m_lastLog.contains(QLatin1String("OpenSSL")))
        return QStringLiteral("TLS failed: %1").arg(m_lastLog.isEmpty() ? utf8(mosquitto_strerror(rc)) : m_lastLog);
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (rc == MOSQ_ERR_EAI)
        return QStringLiteral("%1: no such host").arg(m_address.host);
    if (rc == MOSQ_ERR_KEEPALIVE)
        return QStringLiteral("the broker stopped answering");
    return utf8(mosquitto_strerror(rc));
}

void MqttClient::broke(const QString &words)
{
    detach();
    if (m_state == State::Refused)
        return;
    if (words.startsWith(QLatin1String("the broker's certificate"))) {
        refused(words);
        return;
    }
    m_pauseMs = m_pauseMs == 0 ? FirstPauseMs : qMin(m_pauseMs * 2, MaxPauseMs);
    const bool wasConnected = m_state == State::Connected;
    setState(State::Waiting, words);
    m_retry.start(m_pauseMs);
    if (wasConnected)
        emit lost(words);
}

void MqttClient::refused(const QString &words)
{
    detach();
    m_retry.stop();
    const bool wasConnected = m_state == State::Connected;
    setState(State::Refused, words);
    if (wasConnected)
        emit lost(words);
}

void MqttClient::setState(State state, const QString &words)
{
    if (state == m_state && words == m_words)
        return;
    m_state = state;
    m_words = words;
    emit stateChanged(state, words);
}

bool MqttClient::publish(const QString &topic, const QByteArray &payload, int qos, bool retain,
                         const QByteArray &correlation)
{
    if (m_state != State::Connected || !m_mosq)
        return false;
    mosquitto_property *props = nullptr;
    if (!correlation.isEmpty() && m_version == MQTT_PROTOCOL_V5)
        mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, correlation.constData(),
                                      uint16_t(correlation.size()));
    const int rc = mosquitto_publish_v5(m_mosq, nullptr, topic.toUtf8().constData(), int(payload.size()),
                                        payload.constData(), qos, retain, props);
    mosquitto_property_free_all(&props);
    // A topic or payload the library refuses is that message's fault alone; only a
    // broken line ends the connection.
    if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_ERRNO || rc == MOSQ_ERR_PROTOCOL || rc == MOSQ_ERR_TLS) {
        QTimer::singleShot(0, this, [this, rc] {
            if (m_read)
                broke(wordsFor(rc));
        });
        return false;
    }
    if (m_write)
        m_write->setEnabled(mosquitto_want_write(m_mosq));
    return rc == MOSQ_ERR_SUCCESS;
}

bool MqttClient::subscribe(const QString &filter, int qos)
{
    if (m_state != State::Connected || !m_mosq)
        return false;
    const int rc = mosquitto_subscribe(m_mosq, nullptr, filter.toUtf8().constData(), qos);
    if (m_write)
        m_write->setEnabled(mosquitto_want_write(m_mosq));
    return rc == MOSQ_ERR_SUCCESS;
}

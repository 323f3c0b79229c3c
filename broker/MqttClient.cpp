/*
 * Keeps one MQTT connection going on the Qt event loop, with libmosquitto doing the protocol.
 * start() leads to connectNow(), whose thread makes the connect call and posts its result to
 * connectDone(); attach() then lets socket notifiers and a timer drive the library, which calls
 * back through MqttCallbacks. Failures end in broke(), which retries after a growing pause, or in
 * refused(), which waits for a new start(). A null m_read means that the line is already given up,
 * so one failure is not handled twice. m_logLock guards the log and certificate words, which the
 * connect's thread may write too.
 */
#include "broker/MqttClient.h"

#include "broker/MosquittoLibrary.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <poll.h>

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int FirstPauseMs = 250;

// Reached only once a connect has loaded the library.
const MosquittoLibrary &lib()
{
    return *MosquittoLibrary::loaded();
}

QString utf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

// The library's C callbacks, turned into calls and signals of the client; self is the pointer that
// make() gave to mosquitto_new. They run inside the library's own calls, so nothing reached from
// here may destroy m_mosq.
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
        // Topic, payload and properties are copied, because the library's message lasts only for
        // this callback.
        message.payload = QByteArray(static_cast<const char *>(m->payload), m->payloadlen);
        message.retained = m->retain;
        char *response = nullptr;
        // The property readers allocate a copy for the caller, hence the free() here and below.
        // The correlation data carries its own length, as it may hold zero bytes.
        if (lib().property_read_string(props, MQTT_PROP_RESPONSE_TOPIC, &response, false)) {
            message.responseTopic = utf8(response);
            free(response);
        }
        void *data = nullptr;
        uint16_t length = 0;
        if (lib().property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &data, &length, false)) {
            message.correlation = QByteArray(static_cast<const char *>(data), length);
            free(data);
        }
        auto *client = static_cast<MqttClient *>(self);
        emit client->message(message);
        // Inside readReady() the message waits in m_arrived, to go out with the others of that
        // round; message() has already announced it singly.
        if (client->m_reading)
            client->m_arrived << message;
        else
            emit client->delivered({message});
    }
    static void subscribe(mosquitto *, void *self, int mid, int count, const int *granted, const mosquitto_property *)
    {
        QList<int> codes;
        for (int i = 0; i < count; ++i)
            codes << granted[i];
        emit static_cast<MqttClient *>(self)->subscribed(mid, codes);
    }
    static void publish(mosquitto *, void *self, int mid, int reasonCode, const mosquitto_property *)
    {
        emit static_cast<MqttClient *>(self)->published(mid, reasonCode);
    }
    static void log(mosquitto *mosq, void *self, int level, const char *text)
    {
        if (!(level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)))
            return;
        auto *client = static_cast<MqttClient *>(self);
        // The library's own host name check says so once, before OpenSSL's general line.
        const QString line = utf8(text);
        if (line.contains(QLatin1String("host name verification failed"))) {
            // The guard's scope ends before noteVerifyWords() and setLastLog(), which lock the
            // same mutex; it is not recursive, so holding it over them would deadlock. This
            // assignment overwrites, while noteVerifyWords() only fills an empty text, so the host
            // name reason wins.
            std::lock_guard<std::mutex> guard(client->m_logLock);
            client->m_verifyWords = QStringLiteral("it is not for the name %1").arg(client->m_address.host);
        }
        // A handshake that failed before the alert could be watched (on the connect's
        // own thread, under load): the connection still holds the verify result.
        if (line.contains(QLatin1String("certificate verify failed"))) {
            if (const auto *ssl = static_cast<const SSL *>(lib().ssl_get(mosq)))
                noteVerifyWords(client, ssl);
        }
        client->setLastLog(line);
    }
    // Why OpenSSL refused the broker's certificate, from its verify result.
    static QString verifyWords(const MqttClient *client, long result)
    {
        switch (result) {
        case X509_V_ERR_CERT_HAS_EXPIRED: return QStringLiteral("it has expired");
        case X509_V_ERR_CERT_NOT_YET_VALID: return QStringLiteral("it is not valid yet (is this clock right?)");
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
            return client->m_caFile.isEmpty()
                ? QStringLiteral("no certificate authority of this computer signed it; give the room's CA file")
                : QStringLiteral("the CA file %1 did not sign it").arg(client->m_caFile);
        // Asked only once a check has failed: if OpenSSL finds the chain in order, the name is
        // what remains to blame.
        case X509_V_OK:
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
        case X509_V_ERR_UNSPECIFIED: return QStringLiteral("it is not for the name %1").arg(client->m_address.host);
        default: return QString::fromUtf8(lib().X509_verify_cert_error_string_(result));
        }
    }
    static void noteVerifyWords(MqttClient *client, const SSL *ssl)
    {
        // Worked out before the lock is taken, so the mutex is not held over calls into OpenSSL.
        const QString words = verifyWords(client, lib().SSL_get_verify_result_(ssl));
        std::lock_guard<std::mutex> guard(client->m_logLock);
        if (client->m_verifyWords.isEmpty())
            client->m_verifyWords = words;
    }
    // OpenSSL's alert when it refuses the broker's certificate: the verify result says why.
    static void tlsInfo(const SSL *ssl, int where, int)
    {
        // Only alerts that this side sends pass: a sent one has both bits, a received one has
        // SSL_CB_READ in place of SSL_CB_WRITE. Alerts with another cause pass too and may leave
        // words behind, but wordsFor() uses them only when the log tells of a failed certificate
        // check.
        if (!(where & SSL_CB_ALERT) || !(where & SSL_CB_WRITE))
            return;
        // connectDone() put the client in slot 0.
        if (auto *client = static_cast<MqttClient *>(lib().SSL_get_ex_data_(ssl, 0)))
            noteVerifyWords(client, ssl);
    }
};

MqttClient::MqttClient(QObject *parent)
    : QObject(parent)
{
    m_misc.setTimerType(Qt::CoarseTimer);
    connect(&m_misc, &QTimer::timeout, this, &MqttClient::misc);
    // One shot for each failure: broke() arms it again with the next pause.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &MqttClient::connectNow);
}

MqttClient::~MqttClient()
{
    // Also abandons a connect still under way, without waiting for its thread, so that the thread
    // posts nothing to a client that is gone.
    stop();
}

void MqttClient::start(const MqttAddress &address, const QString &caFile, int keepaliveSeconds, const Will &will)
{
    stop();
    m_address = address;
    m_caFile = caFile;
    m_keepalive = keepaliveSeconds;
    m_will = will;
    // A new address is tried with version 5 again. Retries go through connectNow(), which leaves
    // m_version alone, so a fall back to 3.1.1 holds until the next start().
    m_version = MQTT_PROTOCOL_V5;
    m_pauseMs = 0;
    connectNow();
}

// Settles between the client and the connect's thread who destroys the library's object. Both
// flags are read and written under the lock, and at most one of them becomes true. It is held by
// shared_ptr because the thread may outlive the client.
struct MqttClient::Connecting
{
    std::mutex lock;
    bool abandoned = false; // the client has gone on without it: it ends the library's object
    bool done = false; // the thread has ended; the object is the client's again
};

void MqttClient::abandonConnect()
{
    if (!m_connecting)
        return;
    bool done;
    {
        std::lock_guard<std::mutex> guard(m_connecting->lock);
        done = m_connecting->done;
        // From here a running thread owns the object; it sees the flag when its connect call
        // returns.
        m_connecting->abandoned = !done;
    }
    m_connecting.reset();
    // A thread that has ended left the object to us (its answer, still on its way, finds
    // no job and is dropped); one still connecting ends it itself.
    if (done && m_mosq)
        lib().destroy(m_mosq);
    // Destroyed above or left to the thread: either way no longer ours to use. Once connectDone()
    // has taken the answer, m_connecting is null and this method leaves m_mosq alone.
    m_mosq = nullptr;
}

void MqttClient::setLastLog(const QString &text)
{
    std::lock_guard<std::mutex> guard(m_logLock);
    m_lastLog = text;
}

QString MqttClient::lastLog() const
{
    std::lock_guard<std::mutex> guard(m_logLock);
    return m_lastLog;
}

void MqttClient::stop()
{
    // The timer goes first, so that no retry starts a new connect after the stop.
    m_retry.stop();
    abandonConnect();
    // Null after an abandoned connect, and before the library was ever loaded, so lib() is not
    // reached without a table. A DISCONNECT also tells the broker to drop the will instead of
    // publishing it.
    if (m_mosq) {
        // Detached first: the goodbye's own disconnect is no loss.
        const bool wasConnected = m_state == State::Connected;
        detach();
        if (wasConnected)
            lib().disconnect(m_mosq);
        lib().destroy(m_mosq);
        m_mosq = nullptr;
    }
    setState(State::Off, QString());
}

void MqttClient::make()
{
    // The object of an earlier attempt was kept by broke() or refused(), which may run inside its
    // callbacks; here it can go.
    if (m_mosq)
        lib().destroy(m_mosq);
    // With no client id the library makes up a random one, which requires a clean session: the
    // broker remembers no subscriptions from one connect to the next.
    m_mosq = lib().new_(nullptr, true, this);
    lib().int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, m_version);
    lib().int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    lib().connect_v5_callback_set(m_mosq, &MqttCallbacks::connect);
    lib().disconnect_v5_callback_set(m_mosq, &MqttCallbacks::disconnect);
    lib().message_v5_callback_set(m_mosq, &MqttCallbacks::message);
    lib().log_callback_set(m_mosq, &MqttCallbacks::log);
    lib().subscribe_v5_callback_set(m_mosq, &MqttCallbacks::subscribe);
    lib().publish_v5_callback_set(m_mosq, &MqttCallbacks::publish);
    if (!m_address.user.isEmpty())
        lib().username_pw_set(m_mosq, m_address.user.toUtf8().constData(),
                                  m_address.password.isEmpty() ? nullptr : m_address.password.toUtf8().constData());
    if (m_address.tls) {
        // Without a CA file the system's certificates decide. tls_set() wants a file or a
        // directory, so the usual directory is named along with the option.
        if (m_caFile.isEmpty()) {
            lib().int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            lib().tls_set(m_mosq, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
        } else {
            lib().tls_set(m_mosq, QFile::encodeName(m_caFile).constData(), nullptr, nullptr, nullptr, nullptr);
        }
        // The peer's certificate and its host name are checked.
        lib().tls_opts_set(m_mosq, 1, nullptr, nullptr);
        lib().tls_insecure_set(m_mosq, false);

    }
    if (!m_will.topic.isEmpty())
        lib().will_set(m_mosq, m_will.topic.toUtf8().constData(), int(m_will.payload.size()),
                           m_will.payload.constData(), 1, true);
}

void MqttClient::connectNow()
{
    // Leaves at most one attempt that counts, whether start() or the retry timer led here.
    abandonConnect();
    // Loaded on the first connect; without it there is nothing to try again.
    QString missing;
    if (!MosquittoLibrary::get(&missing)) {
        refused(missing);
        return;
    }
    make();
    setLastLog(QString());
    {
        std::lock_guard<std::mutex> guard(m_logLock);
        m_verifyWords.clear();
    }
    m_everAnswered = false;
    // The old words stay, so the reason for the last failure can still be read while the next
    // attempt runs.
    setState(State::Connecting, m_words);
    auto job = std::make_shared<Connecting>();
    m_connecting = job;
    // The thread gets copies: after an abandoned connect, start() may change the members while the
    // thread still runs. It is a thread at all because the connect call can block on the name
    // lookup, which would hold up the event loop.
    mosquitto *mosq = m_mosq;
    const std::string host = m_address.host.toStdString();
    const int port = m_address.port;
    const int keepalive = m_keepalive;
    std::thread([this, job, mosq, host, port, keepalive] {
        const int rc = lib().connect_bind_async(mosq, host.c_str(), port, keepalive, nullptr);
        // Read at once, before another call can change it. errno belongs to each thread, so the
        // value travels with the job and is put back on the client's thread, where wordsFor()
        // reads it.
        const int error = errno; // the thread's own
        std::lock_guard<std::mutex> guard(job->lock);
        if (job->abandoned) {
            lib().destroy(mosq);
            return;
        }
        // Still under the lock: the client's destructor needs it in abandonConnect(), so the
        // client cannot go before the call is posted. Qt drops a posted call whose receiver is
        // destroyed before it runs.
        job->done = true;
        // Not abandoned: the client is still there (it abandons before it goes).
        QMetaObject::invokeMethod(
            this,
            [this, job, rc, error] {
                errno = error;
                connectDone(job, rc);
            },
            Qt::QueuedConnection);
    }).detach();
}

void MqttClient::connectDone(const std::shared_ptr<Connecting> &job, int rc)
{
    // An answer may come late. If start() is called again after the first thread has posted its
    // result, m_connecting points to the second job, and the first result is dropped here.
    if (job != m_connecting)
        return;
    m_connecting.reset();
    if (rc != MOSQ_ERR_SUCCESS) {
        broke(wordsFor(rc));
        return;
    }
    // The handshake goes on here, on the loop: OpenSSL's alert, when it refuses the
    // broker's certificate, tells us why (the library's own words do not).
    if (auto *ssl = static_cast<SSL *>(lib().ssl_get(m_mosq))) {
        // Set before attach(), so that the callback is in place when the loop carries the
        // handshake on. A plain connection has no SSL object and skips this.
        lib().SSL_set_ex_data_(ssl, 0, this);
        lib().SSL_set_info_callback_(ssl, &MqttCallbacks::tlsInfo);
    }
    attach();
}

// Hooks the library's socket to the event loop. Success so far means only that the connect has
// begun; the state stays Connecting until connectAnswered(). The timer takes milliseconds: a
// keepalive of 60 seconds gives 60 * 500 = 30000, a check every half minute.
void MqttClient::attach()
{
    const int fd = lib().socket(m_mosq);
    if (fd < 0) {
        broke(QStringLiteral("no socket"));
        return;
    }
    m_read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_read, &QSocketNotifier::activated, this, &MqttClient::readReady);
    m_write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(m_write, &QSocketNotifier::activated, this, &MqttClient::writeReady);
    // A socket is writable nearly all the time, so a write notifier left on would fire without
    // pause; it is on only while the library has something to send.
    m_write->setEnabled(lib().want_write(m_mosq));
    // Half the keepalive: libmosquitto pings when the keepalive has passed, and the
    // broker gives up at one and a half.
    m_misc.start(m_keepalive * 500);
}

// Cuts the loop off from the socket but keeps m_mosq, as this can run inside one of its callbacks.
// For the same reason the notifiers are deleted later: one of them may be the sender of the signal
// being handled. A second call does no harm, since the pointers are null by then.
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
    // Both pointers are tested in each round, since a callback inside loop_read() may have given
    // up the line.
    for (int i = 0; i < MaxPacketsAtOnce && m_mosq && m_read; ++i) {
        rc = lib().loop_read(m_mosq, 1);
        // A poll with no wait: another round only if more bytes are there already.
        pollfd fd{lib().socket(m_mosq), POLLIN, 0};
        if (rc != MOSQ_ERR_SUCCESS || fd.fd < 0 || ::poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLIN))
            break;
    }
    m_reading = false;
    QList<MqttMessage> arrived;
    // Emptied before the signal goes out, so the next round starts with a fresh list. What was
    // read before a failure is still delivered.
    arrived.swap(m_arrived);
    // A receiver may delete the client during the signal; then no member may be touched
    // afterwards.
    QPointer<MqttClient> self(this);
    if (!arrived.isEmpty())
        emit delivered(arrived);
    if (self)
        afterLoop(rc);
}

void MqttClient::writeReady()
{
    const int rc = lib().loop_write(m_mosq, 1);
    afterLoop(rc);
}

void MqttClient::misc()
{
    // A receiver may have called stop(), or a connect been abandoned.
    if (!m_mosq)
        return;
    const int rc = lib().loop_misc(m_mosq);
    afterLoop(rc);
}

void MqttClient::afterLoop(int rc)
{
    if (rc != MOSQ_ERR_SUCCESS) {
        // When the library has already reported this loss through its disconnect callback, broke()
        // has run and m_read is null. Without the test the pause would double twice for one
        // failure.
        if (m_read)
            broke(wordsFor(rc));
        return;
    }
    // Reading can queue replies and writing can empty the queue, so the write notifier is set anew
    // after each successful call.
    if (m_write && m_mosq)
        m_write->setEnabled(lib().want_write(m_mosq));
}

// Takes the broker's CONNACK. The codes have two sets: 4 and 5 are the refusals of 3.1.1 for a bad
// login and for no authorisation, while the MQTT_RC names are those of version 5, and the text for
// other codes is chosen by version as well.
void MqttClient::connectAnswered(int rc)
{
    m_everAnswered = true;
    if (rc == 0) {
        m_pauseMs = 0;
        // Set before the signal, so that a receiver of connected() can publish and subscribe at
        // once. It can also call stop(), hence the fresh test of the pointers after it.
        setState(State::Connected, QString());
        emit connected();
        if (m_write && m_mosq)
            m_write->setEnabled(lib().want_write(m_mosq));
        return;
    }
    // A broker of 3.1.1 only answers a CONNECT of 5 with "unacceptable protocol version".
    if (m_version == MQTT_PROTOCOL_V5 && (rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || rc == 1)) {
        // Code 1 is how 3.1.1 words that refusal. With the version lowered, a second code 1 fails
        // the test above and ends in refused(), so the two versions cannot alternate for ever.
        m_version = MQTT_PROTOCOL_V311;
        detach();
        // A pause of 0 still goes through the event loop. Calling connectNow() here would destroy
        // the object whose callback is running.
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
                .arg(utf8(m_version == MQTT_PROTOCOL_V5 ? lib().reason_string(rc) : lib().connack_string(rc))));
}

// The client detaches before its own goodbye, so a disconnect seen with m_read set was not asked
// for. Code 0 would read as "no error" and is reported as a lost connection.
void MqttClient::disconnected(int rc)
{
    if (m_read)
        broke(wordsFor(rc == 0 ? MOSQ_ERR_CONN_LOST : rc));
}

QString MqttClient::wordsFor(int rc) const
{
    const QString log = lastLog();
    if (log.contains(QLatin1String("certificate verify failed"))) {
        std::lock_guard<std::mutex> guard(m_logLock);
        return m_verifyWords.isEmpty()
            ? QStringLiteral("the broker's certificate failed the check (%1)").arg(log)
            : QStringLiteral("the broker's certificate failed the check: %1").arg(m_verifyWords);
    }
    if (rc == MOSQ_ERR_TLS || log.contains(QLatin1String("OpenSSL")))
        return QStringLiteral("TLS failed: %1%2")
            .arg(log.isEmpty() ? utf8(lib().strerror(rc)) : log, tlsHint(log));
    // A TLS port closes on a plain CONNECT at once, without a word of MQTT.
    if (!m_address.tls && !m_everAnswered && (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_PROTOCOL))
        return QStringLiteral("the broker closed the connection before it answered; if %1 is a TLS port, give "
                              "mqtts://")
            .arg(m_address.port);
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (rc == MOSQ_ERR_EAI)
        return QStringLiteral("%1: no such host").arg(m_address.host);
    if (rc == MOSQ_ERR_KEEPALIVE)
        return QStringLiteral("the broker stopped answering");
    return utf8(lib().strerror(rc));
}

// Continues the sentence of wordsFor(), hence the leading semicolon; empty when the log gives no
// such sign.
QString MqttClient::tlsHint(const QString &log) const
{
    // What OpenSSL says when the other end speaks no TLS.
    if (log.contains(QLatin1String("wrong version number")) || log.contains(QLatin1String("packet length too long"))
        || log.contains(QLatin1String("record layer failure")) || log.contains(QLatin1String("unexpected eof")))
        return QStringLiteral("; if %1 is a plain MQTT port, give mqtt://").arg(m_address.port);
    return {};
}

void MqttClient::broke(const QString &words)
{
    detach();
    // A refusal stands: a later loss of the same line must not start the retries again.
    if (m_state == State::Refused)
        return;
    // Recognised by the opening words that wordsFor() gives, so the two texts must change
    // together. A rejected certificate is not retried.
    if (words.startsWith(QLatin1String("the broker's certificate"))) {
        refused(words);
        return;
    }
    // Failures in a row wait 250, 500, 1000 ms and so on, up to MaxPauseMs; an accepted connect
    // sets the pause back to 0.
    m_pauseMs = m_pauseMs == 0 ? FirstPauseMs : qMin(m_pauseMs * 2, MaxPauseMs);
    const bool wasConnected = m_state == State::Connected;
    setState(State::Waiting, words);
    m_retry.start(m_pauseMs);
    // Only an established connection can be lost; a failed attempt shows in the state alone. The
    // timer is already armed, so a receiver that calls stop() cancels it.
    if (wasConnected)
        emit lost(words);
}

// Ends the attempts until start() is called again. m_mosq stays, for stop() or the next make() to
// destroy.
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
    // Both members are set before the signal, so a receiver that asks the client sees the new
    // state.
    m_state = state;
    m_words = words;
    emit stateChanged(state, words);
}

QString MqttClient::reasonString(int code)
{
    // Can be asked before any connect, so it tests the pointer itself where lib() would not, and
    // gives an empty text until the library is loaded.
    const MosquittoLibrary *library = MosquittoLibrary::loaded();
    return library ? utf8(library->reason_string(code)) : QString();
}

// True means that the library took the message, not that the broker has it; published() reports
// that later under the same mid. Correlation and expiry are properties of version 5 and are left
// out on 3.1.1, as is an expiry of 0 or less.
bool MqttClient::publish(const QString &topic, const QByteArray &payload, int qos, bool retain,
                         const QByteArray &correlation, int *mid, int expirySeconds)
{
    if (m_state != State::Connected || !m_mosq)
        return false;
    mosquitto_property *props = nullptr;
    if (!correlation.isEmpty() && m_version == MQTT_PROTOCOL_V5)
        lib().property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, correlation.constData(),
                                      uint16_t(correlation.size()));
    if (expirySeconds > 0 && m_version == MQTT_PROTOCOL_V5)
        lib().property_add_int32(&props, MQTT_PROP_MESSAGE_EXPIRY_INTERVAL, uint32_t(expirySeconds));
    const int rc = lib().publish_v5(m_mosq, mid, topic.toUtf8().constData(), int(payload.size()),
                                        payload.constData(), qos, retain, props);
    // The list stays ours after the call, whatever its result; with no property added it is still
    // null, which is allowed.
    lib().property_free_all(&props);
    // A topic or payload the library refuses is that message's fault alone; only a
    // broken line ends the connection.
    if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_ERRNO || rc == MOSQ_ERR_PROTOCOL || rc == MOSQ_ERR_TLS) {
        // Put off to the event loop, so that the caller gets its false before any signal of the
        // loss goes out. By then another path may have given up the line, which the test of m_read
        // catches.
        QTimer::singleShot(0, this, [this, rc] {
            if (m_read)
                broke(wordsFor(rc));
        });
        return false;
    }
    // What the socket did not take at once is still queued and needs the write notifier.
    if (m_write)
        m_write->setEnabled(lib().want_write(m_mosq));
    return rc == MOSQ_ERR_SUCCESS;
}

// Holds for this connection only: each connect starts a clean session, so the filters have to be
// given again after every connected(). The broker's answer comes with subscribed() under the same
// mid.
bool MqttClient::subscribe(const QString &filter, int qos, int options, int *mid)
{
    if (m_state != State::Connected || !m_mosq)
        return false;
    const int rc = lib().subscribe_v5(m_mosq, mid, filter.toUtf8().constData(), qos,
                                          m_version == MQTT_PROTOCOL_V5 ? options : 0, nullptr);
    if (m_write)
        m_write->setEnabled(lib().want_write(m_mosq));
    return rc == MOSQ_ERR_SUCCESS;
}

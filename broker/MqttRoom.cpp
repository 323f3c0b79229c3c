#include "broker/MqttRoom.h"

#include "broker/MqttTopics.h"
#include "control/ClientSession.h"
#include "control/CommandTable.h"
#include "control/ControlCore.h"
#include "control/ControlDispatcher.h"
#include "control/Protocol.h"
#include "motion/MotionPlayer.h"
#include "pad/PadHold.h"
#include "robot/MatchClock.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <mqtt_protocol.h>
#include <mosquitto.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

Protocol::CommandSet brokerCommands()
{
    return CommandTable::commandsFor(ControlOwner::Broker);
}

// A token bucket: `rate` a second, as many at once.
bool take(double &tokens, qint64 &at, qint64 now, int rate)
{
    tokens = qMin(double(rate), tokens + double(now - at) * rate / 1000.0);
    at = now;
    if (tokens < 1.0)
        return false;
    tokens -= 1.0;
    return true;
}

QHash<const RobotFleet *, MqttRoom *> &rooms()
{
    static QHash<const RobotFleet *, MqttRoom *> all;
    return all;
}

} // namespace

struct MqttRoom::Lease
{
    std::unique_ptr<ClientSession> session;
    QString robot; // its name when its last command came
    QString replyTopic;
    QByteArray correlation;
    double tokens = MaxCommandsPerSecond;
    qint64 at = 0;
};

MqttRoom::MqttRoom(RobotFleet &fleet, QObject *parent)
    : QObject(parent)
    , m_fleet(&fleet)
    , m_deskId(QUuid::createUuid().toString(QUuid::WithoutBraces).left(8))
{
    rooms().insert(&fleet, this);
    m_clock.start();
    connect(&m_client, &MqttClient::subscribed, this, &MqttRoom::subscribed);
    connect(&m_client, &MqttClient::published, this, &MqttRoom::published);
    m_refresh.setTimerType(Qt::CoarseTimer);
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        m_published.clear();
        publishAll();
        // The same bytes: a desk that follows hears the same start and changes nothing.
        if (!m_matchKept.isEmpty())
            m_client.publish(m_matchTopic, m_matchKept, 1, true, QByteArray(), nullptr, stateExpirySeconds());
    });
    connect(&m_client, &MqttClient::connected, this, &MqttRoom::connected);
    connect(&m_client, &MqttClient::lost, this, &MqttRoom::lost);
    connect(&m_client, &MqttClient::delivered, this, &MqttRoom::receive);
    connect(&m_client, &MqttClient::stateChanged, this, [this](MqttClient::State state, const QString &words) {
        // Every hold the broker gave ends as soon as the broker is seen gone.
        if (state != MqttClient::State::Connected) {
            endLeases();
            m_refresh.stop();
        }
        // Each trouble once, not at every try.
        if (state == MqttClient::State::Connected)
            m_said.clear();
        if (!words.isEmpty() && words != m_said
            && (state == MqttClient::State::Refused || state == MqttClient::State::Waiting)) {
            m_said = words;
            std::fprintf(stderr, "quorvel: mqtt %s: %s\n", qPrintable(m_settings.address), qPrintable(words));
        }
        emit changed();
    });
    for (RobotStation *robot : fleet.robots())
        join(robot);
    connect(&fleet, &RobotFleet::robotAdded, this, [this](RobotStation *robot) {
        join(robot);
        publishState(robot);
    });
    connect(&fleet, &RobotFleet::robotRemoved, this, [this](const QString &name) {
        m_leases.remove(name);
        m_published.remove(name);
        // An empty retained message takes its state off the broker.
        m_client.publish(MqttTopics::state(m_prefix, name), QByteArray(), 1, true);
    });
    connect(&fleet, &RobotFleet::stoppedChanged, this, &MqttRoom::publishAll);
    connect(MatchClock::of(fleet), &MatchClock::changed, this, &MqttRoom::publishMatch);
    // Its colour is in its state too.
    connect(&fleet, &RobotFleet::robotChanged, this, &MqttRoom::publishState);
    ControlCore::of(fleet)->dispatcher()->setStatusMember(QStringLiteral("mqtt"), [this] { return status(); });
}

MqttRoom::~MqttRoom()
{
    if (m_fleet && rooms().value(m_fleet) == this)
        rooms().remove(m_fleet);
    endLeases();
    if (ControlCore *core = m_fleet ? ControlCore::find(*m_fleet) : nullptr)
        core->dispatcher()->setStatusMember(QStringLiteral("mqtt"), nullptr);
    if (m_client.state() == MqttClient::State::Connected)
        m_client.publish(MqttTopics::status(m_prefix), "offline", 1, true);
    m_client.stop();
}

void MqttRoom::apply(const MqttSettings &settings)
{
    if (m_client.state() == MqttClient::State::Connected)
        m_client.publish(MqttTopics::status(m_prefix), "offline", 1, true);
    endLeases();
    m_client.stop();
    m_settings = settings;
    m_prefix = settings.effectivePrefix();
    m_stopTopic = settings.effectiveStopTopic();
    m_matchTopic = MqttTopics::match(m_stopTopic);
    m_matchSent.clear();
    m_matchKept.clear();
    m_matchHeard.clear();
    m_published.clear();
    m_problems.clear();
    m_otherDesk.clear();
    std::optional<MqttAddress> address = MqttAddress::parse(settings.address);
    if (settings.on && address && settings.problem().isEmpty()) {
        address->user = settings.user;
        address->password = settings.password;
        m_client.start(*address, settings.caFile, settings.keepaliveSeconds,
                       {MqttTopics::status(m_prefix), QByteArrayLiteral("offline")});
    }
    emit changed();
}

QString MqttRoom::stateName() const
{
    switch (m_client.state()) {
    case MqttClient::State::Off: return QStringLiteral("off");
    case MqttClient::State::Connecting: return QStringLiteral("connecting");
    case MqttClient::State::Connected: return QStringLiteral("connected");
    case MqttClient::State::Waiting: return QStringLiteral("waiting");
    case MqttClient::State::Refused: return QStringLiteral("refused");
    }
    return {};
}

QJsonValue MqttRoom::status() const
{
    if (!m_settings.on)
        return QJsonValue::Undefined;
    QJsonObject s{{QLatin1String("state"), stateName()},
                  {QLatin1String("broker"), m_settings.address},
                  {QLatin1String("prefix"), m_prefix},
                  {QLatin1String("drive"), m_settings.drive}};
    if (!words().isEmpty())
        s.insert(QLatin1String("error"), words());
    if (const QString p = problem(); !p.isEmpty())
        s.insert(QLatin1String("problem"), p);
    return s;
}

MqttRoom *MqttRoom::of(const RobotFleet &fleet)
{
    return rooms().value(&fleet);
}

QString MqttRoom::problem() const
{
    return problemWords().english();
}

UserText MqttRoom::problemWords() const
{
    if (m_client.state() != MqttClient::State::Connected)
        return {};
    UserText all;
    for (const UserText &words : m_problems)
        all = all.isEmpty() ? words : all + UserText(QStringLiteral("; ")) + words;
    return all;
}

void MqttRoom::setProblem(const QString &kind, const UserText &words)
{
    if (m_problems.value(kind).english() == words.english() && m_problems.value(kind).shown() == words.shown())
        return;
    if (words.isEmpty())
        m_problems.remove(kind);
    else
        m_problems.insert(kind, words);
    if (!words.isEmpty())
        std::fprintf(stderr, "quorvel: mqtt %s: %s\n", qPrintable(m_settings.address), qPrintable(words.english()));
    emit changed();
}

UserText MqttRoom::reasonWords(int code) const
{
    // The library's reason stays as the library gives it.
    if (m_client.protocolVersion() == MQTT_PROTOCOL_V5)
        return UserText::translate("MqttRoom", "%1, reason code 0x%2")
            .arg(MqttClient::reasonString(code), QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')));
    return UserText::translate("MqttRoom", "refused");
}

void MqttRoom::subscribed(int mid, const QList<int> &codes)
{
    if (mid != m_stopMid)
        return;
    const int code = codes.value(0, MQTT_RC_UNSPECIFIED);
    setProblem(QStringLiteral("stop"),
               code >= 0x80 ? UserText::translate("MqttRoom", "the broker refused this desk the room's stop %1 (%2): "
                                                              "the teacher's stop cannot reach it; let the desk read that topic")
                                  .arg(m_stopTopic, reasonWords(code))
                            : UserText());
}

void MqttRoom::published(int mid, int reasonCode)
{
    const auto it = m_awaited.find(mid);
    if (it == m_awaited.end())
        return;
    const QString topic = it.value();
    m_awaited.erase(it);
    if (reasonCode >= 0x80)
        setProblem(QStringLiteral("publish"),
                   UserText::translate("MqttRoom", "the broker refuses this desk's publishes (%1 to %2): the room "
                                                   "cannot see its robots; let the desk write under %3")
                       .arg(reasonWords(reasonCode), topic, m_prefix));
    else
        setProblem(QStringLiteral("publish"), UserText());
}

void MqttRoom::presence(const MqttMessage &message)
{
    // Kept ones are no one's word now.
    if (message.retained)
        return;
    const QJsonObject word = QJsonDocument::fromJson(message.payload.left(MaxPayloadBytes)).object();
    const QString other = word.value(QLatin1String("desk")).toString().left(64);
    if (other.isEmpty() || other == m_deskId)
        return;
    if (word.value(QLatin1String("hello")).toBool())
        m_client.publish(MqttTopics::presence(m_prefix),
                         QJsonDocument(QJsonObject{{QLatin1String("desk"), m_deskId}}).toJson(QJsonDocument::Compact),
                         0, false);
    if (m_otherDesk == other)
        return;
    m_otherDesk = other;
    // One press obeyed by two desks is a press nobody meant: neither drives.
    endLeases();
    setProblem(QStringLiteral("prefix"),
               UserText::translate("MqttRoom", "another Quorvel (desk %1) is on the prefix %2 too: this desk takes "
                                               "no command there; give each desk a prefix of its own")
                   .arg(other, m_prefix));
}

void MqttRoom::connected()
{
    m_awaited.clear();
    m_problems.clear();
    m_otherDesk.clear();
    int mid = 0;
    if (m_client.publish(MqttTopics::status(m_prefix), "online", 1, true, QByteArray(), &mid))
        m_awaited.insert(mid, MqttTopics::status(m_prefix));
    m_client.subscribe(m_stopTopic, 1, 0, &m_stopMid);
    // The room's match clock; one kept from before says a match is under way.
    m_client.subscribe(m_matchTopic, 1);
    // Our word that we are here, after the subscription that hears the others' answers.
    m_client.subscribe(MqttTopics::presence(m_prefix), 0);
    m_client.publish(
        MqttTopics::presence(m_prefix),
        QJsonDocument(QJsonObject{{QLatin1String("desk"), m_deskId}, {QLatin1String("hello"), true}})
            .toJson(QJsonDocument::Compact),
        0, false);
    // Presses at QoS 0: the broker keeps none to deliver late.
    // Retain as published: a retained command is told from a live one whenever it
    // comes (MQTT 5; 3.1.1 tells only those kept from before).
    if (m_settings.drive)
        m_client.subscribe(MqttTopics::commandFilter(m_prefix), 0, MqttClient::RetainAsPublished);
    m_published.clear();
    publishAll();
    // A match under way is told again: a broker that restarted kept nothing of it.
    const MatchClock::Phase phase = m_fleet ? MatchClock::of(*m_fleet)->phase() : MatchClock::Phase::Idle;
    m_matchSent.clear();
    if (phase != MatchClock::Phase::Idle && phase != MatchClock::Phase::Over)
        publishMatch();
    if (m_client.protocolVersion() == MQTT_PROTOCOL_V5)
        m_refresh.start(m_settings.keepaliveSeconds * 1000);
}

void MqttRoom::lost(const QString &)
{
    endLeases();
}

void MqttRoom::endLeases()
{
    // Each session's end releases what it holds, timed presses too (a broker's owner).
    QHash<QString, std::shared_ptr<Lease>> leases;
    leases.swap(m_leases);
    for (const auto &lease : std::as_const(leases))
        lease->session->closed();
}

struct MqttRoom::Waiting
{
    std::shared_ptr<Lease> lease;
    QList<QByteArray> lines;
    QList<const MqttMessage *> messages;
};

void MqttRoom::receive(const QList<MqttMessage> &messages)
{
    std::vector<Waiting> waiting; // by robot, in the order they first came
    for (const MqttMessage &message : messages) {
        if (!m_fleet)
            return;
        if (message.topic == m_stopTopic) {
            // Any message at all, even one kept from before: stopping is never wrong. An
            // empty one is how a retained stop is cleared, and so is none.
            if (!message.payload.isEmpty())
                roomStop(message);
            continue;
        }
        if (message.topic == m_matchTopic) {
            followMatch(message);
            continue;
        }
        if (message.topic == MqttTopics::presence(m_prefix)) {
            presence(message);
            continue;
        }
        const QString level = MqttTopics::commandLevel(message.topic, m_prefix);
        Lease *lease = !level.isEmpty() && m_settings.drive ? command(message, level) : nullptr;
        if (!lease)
            continue;
        auto it = std::find_if(waiting.begin(), waiting.end(), [lease](const Waiting &w) { return w.lease.get() == lease; });
        if (it == waiting.end()) {
            for (const auto &l : std::as_const(m_leases)) {
                if (l.get() == lease)
                    waiting.push_back({l, {}, {}});
            }
            it = waiting.end() - 1;
        }
        // One message, one line: a line end inside it is the JSON's own white space.
        it->lines << message.payload;
        it->messages << &message;
    }
    // Of what came together for a robot only the newest state acts; each reply goes
    // where its own request asked.
    for (const Waiting &w : waiting) {
        Lease *lease = w.lease.get();
        w.lease->session->receiveLines(w.lines, [this, lease, &w](qsizetype i) {
            const MqttMessage &message = *w.messages[i];
            lease->replyTopic = replyTopic(message, lease->robot);
            lease->correlation = message.correlation;
        });
    }
}

QString MqttRoom::replyTopic(const MqttMessage &message, const QString &robot) const
{
    // A response topic one cannot publish to (a wildcard, empty levels), the room's stop
    // or one of our own command topics gets the robot's own: a reply is never a command.
    const QString &asked = message.responseTopic;
    if (!asked.isEmpty() && MqttTopics::problemWith(asked).isEmpty() && asked != m_stopTopic
        && MqttTopics::commandLevel(asked, m_prefix).isEmpty())
        return asked;
    return MqttTopics::reply(m_prefix, robot);
}

bool MqttRoom::refusalAllowed()
{
    return take(m_refusalTokens, m_refusalAt, m_clock.elapsed(), MaxRefusalsPerSecond);
}

void MqttRoom::refuse(const MqttMessage &message, const QString &robot, const QString &words)
{
    if (!refusalAllowed())
        return;
    const QString topic = replyTopic(message, robot);
    m_client.publish(topic, Protocol::errorReply(QJsonValue::Undefined, words).chopped(1), 0, false,
                     message.correlation);
}

MqttRoom::Lease *MqttRoom::command(const MqttMessage &message, const QString &level)
{
    RobotStation *robot = nullptr;
    for (RobotStation *r : m_fleet->robots()) {
        if (MqttTopics::level(r->name()) == level)
            robot = r;
    }
    if (!robot) {
        refuse(message, QString(), QStringLiteral("no robot on the topic %1").arg(message.topic));
        return nullptr;
    }
    const QString name = robot->name();
    if (!m_otherDesk.isEmpty()) {
        refuse(message, name, m_problems.value(QStringLiteral("prefix")).english());
        return nullptr;
    }
    // A command kept by the broker is from before: never a stale press.
    if (message.retained) {
        refuse(message, name, QStringLiteral("a retained command is not taken; publish without retain"));
        return nullptr;
    }
    if (message.payload.size() > MaxPayloadBytes) {
        refuse(message, name,
               QStringLiteral("payload of %1 bytes, longer than %2; nothing done")
                   .arg(message.payload.size())
                   .arg(MaxPayloadBytes));
        return nullptr;
    }
    std::shared_ptr<Lease> &lease = m_leases[name];
    if (!lease) {
        lease = std::make_shared<Lease>();
        lease->at = m_clock.elapsed();
        lease->session = std::make_unique<ClientSession>(*ControlCore::of(*m_fleet)->dispatcher(), brokerCommands(), nullptr,
                                                         ControlDispatcher::Owner::Broker, name);
        Lease *raw = lease.get();
        connect(lease->session.get(), &ClientSession::send, this, [this, raw](const QByteArray &line) {
            m_client.publish(raw->replyTopic, line.chopped(1), 0, false, raw->correlation);
        });
    }
    if (!take(lease->tokens, lease->at, m_clock.elapsed(), MaxCommandsPerSecond)) {
        refuse(message, name,
               QStringLiteral("more than %1 commands a second for the robot \"%2\"; this one was dropped")
                   .arg(MaxCommandsPerSecond)
                   .arg(name));
        return nullptr;
    }
    lease->robot = name;
    return lease.get();
}

void MqttRoom::join(RobotStation *robot)
{
    QPointer<RobotStation> r(robot);
    const auto publish = [this, r] {
        if (r)
            publishState(r);
    };
    connect(robot, &RobotStation::connectionStateChanged, this, publish);
    connect(robot, &RobotStation::modelChanged, this, publish);
    connect(robot, &RobotStation::heldChanged, this, publish);
    connect(robot, &RobotStation::chosenPortChanged, this, publish);
    connect(robot->player(), &MotionPlayer::started, this, publish);
    connect(robot->player(), &MotionPlayer::ended, this, publish);
}

void MqttRoom::publishState(RobotStation *robot)
{
    if (!m_fleet || m_client.state() != MqttClient::State::Connected)
        return;
    const QByteArray payload = QJsonDocument(ControlCore::of(*m_fleet)->robotState(*robot)).toJson(QJsonDocument::Compact);
    auto it = m_published.find(robot->name());
    if (it != m_published.end() && *it == payload)
        return;
    // Retained for a dashboard that comes late, but only while the desk is there to
    // renew it: a desk killed leaves no state that claims its robot connected or held.
    int mid = 0;
    const QString topic = MqttTopics::state(m_prefix, robot->name());
    if (m_client.publish(topic, payload, 1, true, QByteArray(), &mid, stateExpirySeconds())) {
        m_published.insert(robot->name(), payload);
        m_awaited.insert(mid, topic);
    }
}

void MqttRoom::publishAll()
{
    if (!m_fleet)
        return;
    for (RobotStation *robot : m_fleet->robots())
        publishState(robot);
}

void MqttRoom::roomStop(const MqttMessage &message)
{
    m_fleet->stopAll();
    // Every release is written in the turn above: now is when the last one went.
    const qint64 releasedAt = QDateTime::currentMSecsSinceEpoch();
    QJsonObject answer{{QLatin1String("released_at"), double(releasedAt)}};
    // A stop that names itself is answered by its name, so its sender can tell who has not.
    const QJsonValue id = QJsonDocument::fromJson(message.payload.left(MaxPayloadBytes)).object().value(QLatin1String("stop"));
    if (id.isString())
        answer.insert(QLatin1String("stop"), id.toString().left(64));
    m_client.publish(MqttTopics::stopped(m_prefix), QJsonDocument(answer).toJson(QJsonDocument::Compact), 1, false);
}

void MqttRoom::publishMatch()
{
    if (!m_fleet || m_client.state() != MqttClient::State::Connected)
        return;
    MatchClock *clock = MatchClock::of(*m_fleet);
    if (clock->following())
        return;
    QJsonObject state = clock->roomState();
    const QString phase = state.value(QLatin1String("phase")).toString();
    // Once a phase: the countdown's seconds are each desk's own to count.
    const QString said = phase + QString::number(clock->round());
    if (said == m_matchSent || (m_matchSent.isEmpty() && phase == QLatin1String("idle")))
        return;
    m_matchSent = said;
    state.insert(QLatin1String("desk"), m_deskId);
    const bool under = phase != QLatin1String("idle") && phase != QLatin1String("over");
    // Kept while the match runs, so a desk that joins late knows to stand still, and
    // only while this desk is there to renew it: a desk killed mid-match holds no one
    // who joins after the broker has seen it gone.
    const QByteArray payload = QJsonDocument(state).toJson(QJsonDocument::Compact);
    m_matchKept = under ? payload : QByteArray();
    m_client.publish(m_matchTopic, payload, 1, under, QByteArray(), nullptr, under ? stateExpirySeconds() : 0);
    if (!under)
        m_client.publish(m_matchTopic, QByteArray(), 1, true);
}

void MqttRoom::followMatch(const MqttMessage &message)
{
    if (message.payload.isEmpty())
        m_matchHeard.clear();
    if (message.payload.isEmpty() || message.payload.size() > MaxPayloadBytes)
        return;
    const QJsonObject o = QJsonDocument::fromJson(message.payload).object();
    if (o.value(QLatin1String("desk")).toString() == m_deskId)
        return;
    // The leader's renewal of what it keeps on the broker is no news.
    if (message.payload == m_matchHeard)
        return;
    m_matchHeard = message.payload;
    static const QHash<QString, MatchClock::Phase> phases{
        {QStringLiteral("armed"), MatchClock::Phase::Armed},
        {QStringLiteral("countdown"), MatchClock::Phase::Countdown},
        {QStringLiteral("running"), MatchClock::Phase::Running},
        {QStringLiteral("paused"), MatchClock::Phase::Paused},
        {QStringLiteral("between"), MatchClock::Phase::Between},
        {QStringLiteral("over"), MatchClock::Phase::Over}};
    const auto phase = phases.find(o.value(QLatin1String("phase")).toString());
    if (phase == phases.end())
        return;
    MatchClock::Remote remote;
    remote.phase = *phase;
    remote.round = o.value(QLatin1String("round")).toInt(1);
    remote.rounds = o.value(QLatin1String("rounds")).toInt(1);
    remote.startAt = qint64(o.value(QLatin1String("start_at")).toDouble());
    remote.endAt = qint64(o.value(QLatin1String("end_at")).toDouble());
    remote.retained = message.retained;
    MatchClock::of(*m_fleet)->follow(remote);
}

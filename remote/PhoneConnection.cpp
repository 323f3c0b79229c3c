#include "remote/PhoneConnection.h"

#include "control/CommandTable.h"

#include <QPointer>
#include <QTimer>
#include <QWebSocket>

Protocol::CommandSet PhoneConnection::allowedCommands()
{
    return CommandTable::commandsFor(ControlOwner::Device);
}

Protocol::CommandSet PhoneConnection::refereeCommands()
{
    // No press, no STOP ALL of its own: the match's abort stops everything.
    return CommandTable::commandsFor(ControlOwner::Referee);
}

namespace {

const QStringList refereeActions{QStringLiteral("start"), QStringLiteral("pause"), QStringLiteral("resume"),
                                 QStringLiteral("abort"), QStringLiteral("state")};

QString matchAction(const Protocol::Request &request)
{
    return request.match.value(QLatin1String("action")).toString(QStringLiteral("state"));
}

} // namespace

QString PhoneConnection::refereeRefusal(const Protocol::Parsed &parsed)
{
    const Protocol::Request &request = parsed.request;
    // The desk arms the match: which robots play and for how long is its choice.
    const bool onlyAction = request.match.size() <= 1 && request.robots.isEmpty() && request.target.isEmpty();
    if (parsed.ok && request.command == Protocol::Command::Match && onlyAction
        && refereeActions.contains(matchAction(request)))
        return {};
    return QStringLiteral("a referee's phone only starts, pauses, resumes and aborts the match the desk armed");
}

PhoneConnection::PhoneConnection(QWebSocket *socket, const QString &sessionId, Role role, const QString &robot,
                                 ControlDispatcher &dispatcher, Limits limits, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_sessionId(sessionId)
    , m_role(role)
    , m_session(dispatcher, role == Role::Referee ? refereeCommands() : allowedCommands(), nullptr,
                role == Role::Referee ? ControlDispatcher::Owner::Referee : ControlDispatcher::Owner::Device, robot)
    , m_maxPerSecond(limits.messagesPerSecond)
    , m_maxUnsent(limits.unsentBytes)
    , m_arrivals(size_t(limits.messagesPerSecond), -1000)
{
    m_socket->setParent(this);
    // Qt closes with 1009 before such a message is whole: it never reaches memory.
    m_socket->setMaxAllowedIncomingFrameSize(quint64(limits.messageBytes));
    m_socket->setMaxAllowedIncomingMessageSize(quint64(limits.messageBytes));
    m_clock.start();
    connect(m_socket, &QWebSocket::textMessageReceived, this, &PhoneConnection::message);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this,
            [this] { refuse(1003, QStringLiteral("text messages only")); });
    connect(m_socket, &QWebSocket::disconnected, this, &PhoneConnection::gone);
    // Qt answers a ping with a pong of its own and tells no one; only its frame reader
    // says that a ping came, after the pong is written.
    for (QObject *child : m_socket->children()) {
        if (qstrcmp(child->metaObject()->className(), "QWebSocketDataProcessor") != 0)
            continue;
        connect(child, SIGNAL(pingReceived(QByteArray)), this, SLOT(controlFrame()));
        connect(child, SIGNAL(pongReceived(QByteArray)), this, SLOT(controlFrame()));
    }
    connect(&m_session, &ClientSession::send, this, &PhoneConnection::deliver);
    connect(&m_session, &ClientSession::closeRequested, this,
            [this] { refuse(1009, QStringLiteral("message too long")); });
}

void PhoneConnection::deliver(const QByteArray &line)
{
    if (m_closed || m_unread)
        return;
    // A phone that never reads must not grow the app. Closed from the event loop:
    // this may run inside the hold's own change.
    if (m_socket->bytesToWrite() + line.size() > m_maxUnsent) {
        m_unread = true;
        QMetaObject::invokeMethod(
            this, [this] { refuse(1008, QStringLiteral("replies left unread")); }, Qt::QueuedConnection);
        return;
    }
    m_socket->sendTextMessage(QString::fromUtf8(line.endsWith('\n') ? line.chopped(1) : line));
}

PhoneConnection::~PhoneConnection()
{
    m_session.closed();
}

bool PhoneConnection::withinRate()
{
    // A sliding second: the message this many before this one came a second ago or more.
    const qint64 now = m_clock.elapsed();
    qint64 &oldest = m_arrivals[m_next];
    if (now - oldest < 1000) {
        refuse(1008, QStringLiteral("more than %1 messages a second").arg(m_maxPerSecond));
        return false;
    }
    oldest = now;
    m_next = (m_next + 1) % m_arrivals.size();
    return true;
}

void PhoneConnection::message(const QString &text)
{
    if (m_closed || !withinRate())
        return;
    emit seen(m_sessionId);
    // The messages of one read of the socket are one go: they are taken together once
    // the socket has handed over all it read.
    m_waiting << text.toUtf8();
    if (m_waiting.size() == 1)
        QMetaObject::invokeMethod(this, &PhoneConnection::takeWaiting, Qt::QueuedConnection);
}

void PhoneConnection::takeWaiting()
{
    QList<QByteArray> lines;
    lines.swap(m_waiting);
    if (m_closed)
        return;
    if (m_role == Role::Referee)
        takeRefereeLines(lines);
    else
        m_session.receiveLines(lines);
}

void PhoneConnection::takeRefereeLines(const QList<QByteArray> &lines)
{
    std::vector<Protocol::Parsed> parsed;
    qsizetype newestMove = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        parsed.push_back(Protocol::parse(lines[i]));
        const QString action = matchAction(parsed.back().request);
        if (refereeRefusal(parsed.back()).isEmpty() && action != QLatin1String("abort")
            && action != QLatin1String("state"))
            newestMove = i;
    }
    QPointer<PhoneConnection> self(this);
    for (qsizetype i = 0; i < lines.size() && self && !m_closed; ++i) {
        const Protocol::Parsed &p = parsed[size_t(i)];
        if (lines[i].trimmed().isEmpty())
            continue;
        const QString action = matchAction(p.request);
        if (const QString refusal = refereeRefusal(p); !refusal.isEmpty())
            deliver(Protocol::errorReply(p.request.id, p.ok ? refusal : p.error));
        else if (i != newestMove && action != QLatin1String("abort") && action != QLatin1String("state"))
            deliver(Protocol::errorReply(
                p.request.id,
                QStringLiteral("overtaken: a newer move of the match clock came with it, and only the "
                               "newest acts")));
        else
            m_session.receiveLine(lines[i]);
    }
}

void PhoneConnection::controlFrame()
{
    if (m_closed) {
        // Told to go and still sending: each ping would leave another pong behind.
        m_socket->abort();
        return;
    }
    if (!withinRate())
        return;
    if (m_socket->bytesToWrite() > m_maxUnsent)
        refuse(1008, QStringLiteral("pongs left unread"));
}

void PhoneConnection::refuse(int code, const QString &reason)
{
    if (m_closed)
        return;
    m_closed = true;
    m_session.closed(); // the robot stops before the phone hears why
    m_socket->close(QWebSocketProtocol::CloseCode(code), reason);
    // A peer that never answers the close must not keep the connection.
    QTimer::singleShot(CloseWaitMs, this, [this] {
        m_socket->abort();
        deleteLater();
    });
}

void PhoneConnection::gone()
{
    m_closed = true;
    m_session.closed();
    deleteLater();
}

#include "control/ClientSession.h"

#include "control/ControlDispatcher.h"
#include "control/Protocol.h"

ClientSession::ClientSession(ControlDispatcher &dispatcher, Protocol::CommandSet allowed, QObject *parent,
                             ControlDispatcher::Owner owner, const QString &robot)
    : QObject(parent)
    , m_dispatcher(&dispatcher)
    , m_allowed(allowed)
    , m_client(dispatcher.newClient(owner, robot))
{
    m_lease.setSingleShot(true);
    m_lease.setInterval(LeaseMs);
    // A coarse timer may fire 5 % late: the lease would outlive its promise.
    m_lease.setTimerType(Qt::PreciseTimer);
    connect(&m_lease, &QTimer::timeout, this, &ClientSession::leaseLapsed);
}

ClientSession::~ClientSession()
{
    closed();
}

void ClientSession::receive(const QByteArray &bytes)
{
    qsizetype from = 0;
    while (!m_ended && from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        // Endless input without a line end must not grow the app: no more than a
        // line (and a CR before its LF) is ever kept.
        if (m_pending.size() + (stop - from) > Protocol::MaxLineBytes + 1) {
            refuseLongLine();
            return;
        }
        m_pending.append(bytes.constData() + from, stop - from);
        if (end < 0)
            return;
        from = end + 1;
        QByteArray line;
        line.swap(m_pending);
        takeLine(line);
    }
}

void ClientSession::receiveLine(const QByteArray &line)
{
    if (!m_ended)
        takeLine(line);
}

void ClientSession::refuseLongLine()
{
    m_pending.clear();
    emit send(Protocol::errorReply(
        QJsonValue::Undefined,
        QStringLiteral("line longer than %1 bytes; closing the connection").arg(Protocol::MaxLineBytes)));
    closed();
    emit closeRequested();
}

void ClientSession::takeLine(const QByteArray &raw)
{
    if (!m_dispatcher)
        return;
    const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
    if (line.size() > Protocol::MaxLineBytes) {
        refuseLongLine();
        return;
    }
    // Any line, even an empty or a wrong one, shows that the client is alive.
    if (!line.trimmed().isEmpty()) {
        Protocol::Parsed parsed = Protocol::parse(line);
        if (!parsed.ok) {
            emit send(Protocol::errorReply(parsed.request.id, parsed.error));
        } else if (!m_allowed.contains(parsed.request.command)) {
            emit send(Protocol::errorReply(parsed.request.id,
                                           QStringLiteral("%1 is not taken on this connection")
                                               .arg(Protocol::commandName(parsed.request.command))));
        } else {
            QPointer<ClientSession> self(this);
            m_dispatcher->run(m_client, parsed.request, [self](const QByteArray &reply) {
                if (self && !self->m_ended)
                    emit self->send(reply);
            });
            if (!self || !m_dispatcher)
                return;
            // A watch names its robot as any command does (the first without a name, a
            // pinned client's own); each adds one, and only robots that are there.
            const QString watched = parsed.request.command == Protocol::Command::Watch
                ? m_dispatcher->watchedBy(m_client, parsed.request.target)
                : QString();
            if (!watched.isEmpty() && !m_watched.contains(watched))
                m_watched << watched;
            if (!watched.isEmpty() && parsed.request.traffic && !m_trafficWatched.contains(watched)) {
                if (m_trafficWatched.isEmpty())
                    connect(m_dispatcher, &ControlDispatcher::trafficLine, this,
                            [this](const QByteArray &event, const QString &robot) {
                                if (!m_ended && m_trafficWatched.contains(robot))
                                    emit send(event);
                            });
                m_trafficWatched << watched;
            }
            if (!watched.isEmpty() && !m_watching) {
                m_watching = true;
                connect(m_dispatcher, &ControlDispatcher::eventLine, this,
                        [this](const QByteArray &event, const QString &robot) {
                            if (!m_ended && (robot.isEmpty() || m_watched.contains(robot)))
                                emit send(event);
                        });
                connect(m_dispatcher, &ControlDispatcher::robotRenamed, this,
                        [this](const QString &from, const QString &to) {
                            if (m_watched.removeAll(from) > 0)
                                m_watched << to;
                            if (m_trafficWatched.removeAll(from) > 0)
                                m_trafficWatched << to;
                        });
            }
        }
    }
    if (m_dispatcher && m_dispatcher->holdsOpen(m_client))
        m_lease.start();
    else
        m_lease.stop();
}

void ClientSession::leaseLapsed()
{
    if (m_dispatcher)
        m_dispatcher->endLease(m_client);
}

void ClientSession::closed()
{
    m_lease.stop();
    if (m_dispatcher)
        m_dispatcher->clientGone(m_client);
    m_ended = true;
}

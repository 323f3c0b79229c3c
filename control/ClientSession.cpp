#include "control/ClientSession.h"

#include "control/ControlDispatcher.h"
#include "control/Protocol.h"

#include <QDateTime>
#include <QHash>

#include <vector>

ClientSession::ClientSession(ControlDispatcher &dispatcher, Protocol::CommandSet allowed, QObject *parent,
                             ControlDispatcher::Owner owner, const QString &robot)
    : QObject(parent)
    , m_dispatcher(&dispatcher)
    , m_allowed(allowed)
    , m_client(dispatcher.newClient(owner, robot))
{
}

ClientSession::~ClientSession()
{
    closed();
}

void ClientSession::receive(const QByteArray &bytes, const std::function<void(qsizetype)> &taking)
{
    QList<QByteArray> lines;
    qsizetype from = 0;
    while (!m_ended && from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        // Endless input without a line end must not grow the app: no more than a
        // line (and a CR before its LF) is ever kept.
        if (m_pending.size() + (stop - from) > Protocol::MaxLineBytes + 1) {
            takeLines(lines, taking);
            if (!m_ended)
                refuseLongLine();
            return;
        }
        m_pending.append(bytes.constData() + from, stop - from);
        if (end < 0)
            break;
        from = end + 1;
        lines << QByteArray();
        lines.back().swap(m_pending);
    }
    takeLines(lines, taking);
}

void ClientSession::receiveLines(const QList<QByteArray> &lines, const std::function<void(qsizetype)> &taking)
{
    takeLines(lines, taking);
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

void ClientSession::takeLines(const QList<QByteArray> &raw, const std::function<void(qsizetype)> &taking)
{
    if (m_ended || !m_dispatcher || raw.isEmpty())
        return;
    // Their age is reckoned from now, when they reached the app, however long they waited.
    const qint64 arrived = QDateTime::currentMSecsSinceEpoch();
    struct Item
    {
        bool blank = true;
        Protocol::Parsed parsed;
        bool allowed = false;
        QString robot; // the robot whose hold it sets, if it sets one
    };
    std::vector<Item> items(std::size_t(raw.size()));
    QHash<QString, qsizetype> newest; // the last line that sets each robot's hold
    QHash<QString, int> setting; // how many lines set it
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QByteArray line = raw[i].endsWith('\r') ? raw[i].chopped(1) : raw[i];
        Item &item = items[std::size_t(i)];
        if (line.size() > Protocol::MaxLineBytes) {
            // Nothing after it is taken: the client broke the protocol.
            takeLines(raw.first(i), taking);
            if (!m_ended)
                refuseLongLine();
            return;
        }
        item.blank = line.trimmed().isEmpty();
        if (item.blank)
            continue;
        item.parsed = Protocol::parse(line);
        item.parsed.request.arrived = arrived;
        item.allowed = item.parsed.ok && m_allowed.contains(item.parsed.request.command);
        if (item.allowed && Protocol::setsHold(item.parsed.request.command)) {
            item.robot = m_dispatcher->watchedBy(m_client, item.parsed.request.target);
            if (!item.robot.isEmpty()) {
                newest[item.robot] = i;
                ++setting[item.robot];
            }
        }
    }
    QPointer<ClientSession> self(this);
    for (qsizetype i = 0; i < qsizetype(items.size()); ++i) {
        if (!self || m_ended || !m_dispatcher)
            return;
        const Item &item = items[std::size_t(i)];
        if (item.blank)
            continue;
        if (taking)
            taking(i);
        const Protocol::Request &request = item.parsed.request;
        if (!item.parsed.ok) {
            emit send(Protocol::errorReply(request.id, item.parsed.error));
        } else if (!item.allowed) {
            emit send(Protocol::errorReply(
                request.id,
                QStringLiteral("%1 is not taken on this connection").arg(Protocol::commandName(request.command))));
        } else if (!item.robot.isEmpty() && newest.value(item.robot) != i) {
            emit send(Protocol::errorReply(request.id,
                                           QStringLiteral("overtaken: a newer command for the robot \"%1\" came "
                                                          "with it, and only the newest acts")
                                               .arg(item.robot)));
        } else if (request.command == Protocol::Command::Press && request.ms > 0 && request.at < 0
                   && setting.value(item.robot) > 1) {
            // A backlog's newest press may be old, and nothing says how old: it holds
            // for a lease at most, never for the time it asked.
            Protocol::Request lease = request;
            lease.ms = 0;
            run(lease);
        } else {
            run(request);
        }
    }
}

void ClientSession::run(const Protocol::Request &request)
{
    QPointer<ClientSession> self(this);
    m_dispatcher->run(m_client, request, [self](const QByteArray &reply) {
        if (self && !self->m_ended)
            emit self->send(reply);
    });
    if (!self || !m_dispatcher || request.command != Protocol::Command::Watch)
        return;
    // A watch names its robot as any command does (the first without a name, a
    // pinned client's own); each adds one, and only robots that are there.
    const QString watched = m_dispatcher->watchedBy(m_client, request.target);
    if (!watched.isEmpty() && !m_watched.contains(watched))
        m_watched << watched;
    if (!watched.isEmpty() && request.traffic && !m_trafficWatched.contains(watched)) {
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
        connect(m_dispatcher, &ControlDispatcher::robotRenamed, this, [this](const QString &from, const QString &to) {
            if (m_watched.removeAll(from) > 0)
                m_watched << to;
            if (m_trafficWatched.removeAll(from) > 0)
                m_trafficWatched << to;
        });
    }
}

void ClientSession::closed()
{
    if (m_dispatcher && !m_ended)
        m_dispatcher->clientGone(m_client);
    m_ended = true;
}

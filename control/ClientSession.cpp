/*
 * Cuts a client's bytes into lines, judges a batch before its first line is run, then runs the
 * lines in order through the dispatcher and emits the replies. receive() keeps the unfinished tail
 * in m_pending and hands whole lines to takeLines(), which parses them into m_go; takeGo() works
 * through m_go, at once or one line per event loop turn. Slots and dispatcher calls may end or
 * delete the session, so m_ended, m_dispatcher and a QPointer to the session are tested again
 * after such calls.
 */
#include "control/ClientSession.h"

#include "control/CommandTable.h"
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
    // With "ab\ncd" the first pass moves "ab" into lines and leaves from at 3; the second finds no
    // LF, keeps "cd" in m_pending and leaves the loop, so the next piece continues it.
    while (!m_ended && from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        // Endless input without a line end must not grow the app: no more than a
        // line (and a CR before its LF) is ever kept.
        if (m_pending.size() + (stop - from) > Protocol::MaxLineBytes + 1) {
            // Lines completed before the overlong one still run; the flag makes the refusal follow
            // their replies.
            m_pending.clear();
            takeLines(lines, taking, true);
            return;
        }
        m_pending.append(bytes.constData() + from, stop - from);
        if (end < 0)
            break;
        from = end + 1;
        lines << QByteArray();
        // Swapping hands the buffer over without a copy and leaves m_pending empty for the next
        // line.
        lines.back().swap(m_pending);
    }
    takeLines(lines, taking);
}

void ClientSession::receiveLines(const QList<QByteArray> &lines, const std::function<void(qsizetype)> &taking)
{
    takeLines(lines, taking);
}

// The order matters: the error goes out while the session is still open, closed() then tells the
// dispatcher, and the request to close comes last, behind the reply.
void ClientSession::refuseLongLine()
{
    m_pending.clear();
    emit send(Protocol::errorReply(
        QJsonValue::Undefined,
        QStringLiteral("line longer than %1 bytes; closing the connection").arg(Protocol::MaxLineBytes)));
    closed();
    emit closeRequested();
}

void ClientSession::takeLines(const QList<QByteArray> &raw, const std::function<void(qsizetype)> &taking,
                              bool refuseAtEnd)
{
    if (m_ended || !m_dispatcher)
        return;
    if (raw.isEmpty()) {
        if (refuseAtEnd)
            refuseLongLine();
        return;
    }
    // A go still being taken is done first: its lines came before these.
    if (m_go) {
        // With the mode off, takeGo() drains the older go within this call instead of queueing
        // itself again. A call queued earlier may still run later; it starts from m_go->next, so
        // no line runs twice.
        const bool oneLineATurn = std::exchange(m_oneLineATurn, false);
        takeGo();
        m_oneLineATurn = oneLineATurn;
        if (m_ended || !m_dispatcher)
            return;
    }
    // Their age is reckoned from now, when they reached the app, however long they waited.
    const qint64 arrived = QDateTime::currentMSecsSinceEpoch();
    auto go = std::make_unique<Go>();
    go->taking = taking;
    go->refuseAtEnd = refuseAtEnd;
    go->items.resize(std::size_t(raw.size()));
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // The CR goes before the length is checked, so a line of exactly MaxLineBytes ended by CR
        // LF is accepted.
        const QByteArray line = raw[i].endsWith('\r') ? raw[i].chopped(1) : raw[i];
        if (line.size() > Protocol::MaxLineBytes) {
            // Nothing after it is taken: the client broke the protocol.
            go->items.resize(std::size_t(i));
            go->refuseAtEnd = true;
            break;
        }
        GoItem &item = go->items[std::size_t(i)];
        item.blank = line.trimmed().isEmpty();
        if (item.blank)
            continue;
        item.parsed = Protocol::parse(line);
        item.parsed.request.arrived = arrived;
        item.allowed = item.parsed.ok && m_allowed.contains(item.parsed.request.command);
        // Malformed and refused lines are left out of the count, so they cannot overtake a valid
        // command.
        if (item.allowed && Protocol::setsHold(item.parsed.request.command)) {
            item.robot = m_dispatcher->watchedBy(m_client, item.parsed.request.target);
            if (!item.robot.isEmpty()) {
                go->newest[item.robot] = i;
                ++go->setting[item.robot];
            }
        }
    }
    m_go = std::move(go);
    takeGo();
}

void ClientSession::takeGo()
{
    QPointer<ClientSession> self(this);
    bool tookOne = false;
    while (m_go && m_go->next < qsizetype(m_go->items.size())) {
        if (m_ended || !m_dispatcher) {
            m_go.reset();
            return;
        }
        const qsizetype i = m_go->next;
        if (m_go->items[std::size_t(i)].blank) {
            ++m_go->next;
            continue;
        }
        // One line a turn, where the transport asks for it: another client's STOP ALL
        // never waits behind a script's burst. What acts was decided when the go came.
        if (m_oneLineATurn && tookOne) {
            // Queued on this object, so Qt drops the call if the session is deleted first.
            QMetaObject::invokeMethod(this, &ClientSession::takeGo, Qt::QueuedConnection);
            return;
        }
        tookOne = true;
        // The index moves on and the item is copied before outside code runs, because a callback
        // or slot may re-enter the session and replace m_go.
        ++m_go->next;
        const GoItem item = m_go->items[std::size_t(i)];
        const qsizetype newest = m_go->newest.value(item.robot, -1);
        const int setting = m_go->setting.value(item.robot);
        if (m_go->taking)
            m_go->taking(i);
        if (!self || m_ended || !m_dispatcher || !m_go)
            return;
        const Protocol::Request &request = item.parsed.request;
        if (!item.parsed.ok) {
            emit send(Protocol::errorReply(request.id, item.parsed.error));
        } else if (!item.allowed) {
            emit send(Protocol::errorReply(request.id, CommandTable::notTaken(request.command)));
        } else if (!item.robot.isEmpty() && newest != i) {
            emit send(Protocol::errorReply(request.id,
                                           QStringLiteral("overtaken: a newer command for the robot \"%1\" came "
                                                          "with it, and only the newest acts")
                                               .arg(item.robot)));
        } else if (request.command == Protocol::Command::Press && request.ms > 0 && request.at < 0 && setting > 1) {
            // A backlog's newest press may be old, and nothing says how old: it holds
            // for a lease at most, never for the time it asked.
            Protocol::Request lease = request;
            // Zero makes it an open press. A press for 5000 ms that is the newest of three loses
            // its time; sent alone, or with at set to 0 or more, it keeps the 5000.
            lease.ms = 0;
            run(lease);
        } else {
            run(request);
        }
        if (!self)
            return;
    }
    if (!m_go)
        return;
    const bool refuse = m_go->refuseAtEnd;
    // Dropped before the signals below, so isTaking() is already false in their slots.
    m_go.reset();
    if (refuse && !m_ended)
        refuseLongLine();
    if (self)
        emit goTaken();
}

void ClientSession::run(const Protocol::Request &request)
{
    // The reply can come after this call has returned, as for a connect, so the lambda must not
    // rely on the session still being there.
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
        // Connected once, with the first robot; later ones only extend the list the lambda reads.
        // A second connection would send each line twice.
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
                    // An event that names no robot is passed on whatever the client watches.
                    if (!m_ended && (robot.isEmpty() || m_watched.contains(robot)))
                        emit send(event);
                });
        // The lists hold names, so without this a renamed robot's events would be filtered out.
        connect(m_dispatcher, &ControlDispatcher::robotRenamed, this, [this](const QString &from, const QString &to) {
            if (m_watched.removeAll(from) > 0)
                m_watched << to;
            if (m_trafficWatched.removeAll(from) > 0)
                m_trafficWatched << to;
        });
    }
}

// May run again from the destructor; m_ended keeps later calls from reporting the client a second
// time.
void ClientSession::closed()
{
    if (m_dispatcher && !m_ended)
        m_dispatcher->clientGone(m_client);
    m_ended = true;
}

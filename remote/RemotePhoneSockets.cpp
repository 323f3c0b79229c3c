#include "remote/RemoteServer.h"

#include "remote/HttpReply.h"
#include "remote/PhoneConnection.h"
#include "remote/RequestHead.h"

#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <optional>

// The phone sockets: a paired device's upgrade, handed to the WebSocket server, and
// each WebSocket it opens, a control client pinned to its session's robot.

using HttpReply::refuse;
using HttpReply::respond;

namespace {

QString peerKey(const QHostAddress &address, quint16 port)
{
    return address.toString() + QLatin1Char('/') + QString::number(port);
}

} // namespace

void RemoteServer::openPhoneSocket(QTcpSocket *socket, const RequestHead &head, const QString &id)
{
    const QString hostField = QString::fromLatin1(head.field("host"));
    if (!head.wantsWebSocket()) {
        respond(socket, 426, "Upgrade Required", "text/plain; charset=utf-8", "WebSocket only\n",
                {"Upgrade: websocket"});
    } else if (head.count("origin") != 1
               || QString::fromLatin1(head.field("origin")) != QStringLiteral("http://") + hostField) {
        refuse(socket, 403, "Forbidden", QStringLiteral("Only Quorvel's own page may connect."));
    } else {
        int open = 0;
        for (const QPointer<PhoneConnection> &phone : std::as_const(m_phones))
            open += phone && phone->sessionId() == id ? 1 : 0;
        if (open >= MaxSocketsPerSession)
            refuse(socket, 429, "Too Many Requests", QStringLiteral("Close Quorvel's other tabs on this device."));
        else
            upgrade(socket, id);
    }
}

void RemoteServer::upgrade(QTcpSocket *socket, const QString &sessionId)
{
    // The socket is the WebSocket server's from here on, its head still unread.
    socket->disconnect(this);
    socket->disconnect(socket);
    delete socket->findChild<QTimer *>(QLatin1String(HeadTimerName));
    // A whole head or a whole message at a time, no more: a flood waits in the kernel,
    // and what Qt answers by itself (pongs) comes in bounded batches.
    socket->setReadBufferSize(ReadBufferBytes);
    socket->setParent(nullptr);
    const QString key = peerKey(socket->peerAddress(), socket->peerPort());
    m_upgrading.insert(key, sessionId);
    connect(socket, &QObject::destroyed, this, [this, key] { m_upgrading.remove(key); });
    m_ws->handleConnection(socket);
}

void RemoteServer::closeSession(const QString &id, const QString &reason)
{
    for (const QPointer<PhoneConnection> &phone : std::as_const(m_phones)) {
        if (phone && phone->sessionId() == id)
            phone->refuse(1008, reason);
    }
}

int RemoteServer::connectionCount() const
{
    int n = 0;
    for (const QPointer<PhoneConnection> &phone : m_phones)
        n += phone ? 1 : 0;
    return n;
}

void RemoteServer::webSocketReady()
{
    while (m_ws->hasPendingConnections()) {
        QWebSocket *ws = m_ws->nextPendingConnection();
        const QString id = m_upgrading.take(peerKey(ws->peerAddress(), ws->peerPort()));
        std::optional<RemoteAccess::Session> session;
        for (const RemoteAccess::Session &s : m_access.sessions()) {
            if (!id.isEmpty() && s.id == id)
                session = s;
        }
        if (!session) {
            // Revoked or switched off during the handshake: nothing it sends is read.
            ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("not paired"));
            connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
            QTimer::singleShot(PhoneConnection::CloseWaitMs, ws, &QObject::deleteLater);
            continue;
        }
        const auto role = session->referee ? PhoneConnection::Role::Referee : PhoneConnection::Role::Driver;
        auto *phone = new PhoneConnection(ws, id, role, session->robot, m_dispatcher,
                                          {MaxMessageBytes, MaxMessagesPerSecond, m_maxUnsentBytes}, this);
        connect(phone, &PhoneConnection::seen, this, [this](const QString &sessionId) { m_access.seen(sessionId); });
        m_phones.removeAll(nullptr);
        m_phones.append(phone);
    }
}

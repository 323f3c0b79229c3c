#pragma once

#include "remote/RemoteAccess.h"
#include "remote/RemoteService.h"

#include <QHash>
#include <QHostAddress>
#include <QPointer>

class ControlDispatcher;
class PhoneConnection;
class QTcpServer;
class QTcpSocket;
class QWebSocketServer;
struct RequestHead;

// The phone remote's HTTP and WebSocket server: its front door and limits
// (RemoteServer.cpp), the pairing routes (RemotePairingRoutes.cpp) and the phone
// sockets (RemotePhoneSockets.cpp). A small request handler of its own
// on QTcpServer reads each request head (peeked, not taken) and decides before
// anything else happens: the page and its files for a paired device, the pairing
// address, 403 for everyone else. A WebSocket upgrade that passes every check is
// handed, untouched, to QWebSocketServer, whose own origin check runs again before
// its handshake. Each WebSocket is a client of the control protocol that takes only
// the pad's commands, pinned to the robot its session was paired for.
class RemoteServer : public RemoteService
{
    Q_OBJECT
public:
    static constexpr int MaxMessageBytes = 4096;
    // A page tapped as fast as fingers can sends two a tap and ten pings a second
    // while a button is held: 25 taps in a second must not read as a flood.
    static constexpr int MaxMessagesPerSecond = 100;
    // Replies and events a phone leaves unread, as on the control socket.
    static constexpr qint64 MaxUnsentBytes = 256 * 1024;
    // Requests in flight at once from one address and from all, and how long one
    // may take to send its head.
    static constexpr int MaxPendingPerAddress = 16;
    static constexpr int MaxPendingRequests = 256;
    static constexpr int HeadTimeoutMs = 10000;
    // WebSockets a device may have open: a tab or two, not a flood.
    static constexpr int MaxSocketsPerSession = 4;
    // What a connection reads ahead: a whole head or a whole message, with room.
    static constexpr qint64 ReadBufferBytes = 16 * 1024;

    RemoteServer(ControlDispatcher &dispatcher, QObject *parent = nullptr);
    ~RemoteServer() override;

    QString start(const QString &host, int port) override;
    void stop() override;
    bool isOn() const override;
    bool serves(const QString &host, int port) const override;
    QString host() const override;
    int port() const override;
    QString origin() const override;
    QString newPairingAddress(const QString &robot = QString()) override;
    QString newRefereeAddress() override;
    QStringList robots() const override;
    QList<Device> devices() const override;
    void revoke(const QString &id) override;
    QStringList addresses() const override;
    QByteArray qrCode(const QString &text, int &width) const override;

    // The session cookie's name: cookies are kept per host, not per port.
    QByteArray cookieName() const;
    // Open WebSockets, for tests.
    int connectionCount() const;
    // Tests wait less than a real client's head is given.
    void setHeadTimeoutForTesting(int ms) { m_headTimeoutMs = ms; }
    void setMaxUnsentForTesting(qint64 bytes) { m_maxUnsentBytes = bytes; }

private:
    void accept();
    void readHead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const RequestHead &head);
    // The pairing routes (RemotePairingRoutes.cpp).
    void pair(QTcpSocket *socket, const RequestHead &head, const QString &address);
    // The phone sockets (RemotePhoneSockets.cpp).
    void openPhoneSocket(QTcpSocket *socket, const RequestHead &head, const QString &sessionId);
    void upgrade(QTcpSocket *socket, const QString &sessionId);
    void webSocketReady();
    void closeSession(const QString &id, const QString &reason);
    // Its phones are told why and closed, its sessions and tokens end.
    void robotRemoved(const QString &name);

    // The timer that ends a request whose head is slow to come: a child of its socket.
    static constexpr const char *HeadTimerName = "quorvel-head-timer";

    ControlDispatcher &m_dispatcher;
    RemoteAccess m_access;
    QTcpServer *m_tcp = nullptr;
    QWebSocketServer *m_ws = nullptr;
    QHostAddress m_host;
    QString m_hostText; // as the pairing address names the server
    QStringList m_hostTexts; // every name a request's Host may give
    // Handed to the WebSocket server, waiting for its handshake: peer to session.
    QHash<QString, QString> m_upgrading;
    QList<QPointer<PhoneConnection>> m_phones;
    int m_headTimeoutMs = HeadTimeoutMs;
    qint64 m_maxUnsentBytes = MaxUnsentBytes;
};

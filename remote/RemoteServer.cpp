/*
 * Listens on one address or on all of them, reads each connection's request head under limits of
 * size, time and number, and answers it. start() opens the listener, accept() admits sockets,
 * readHead() waits for a whole head, and answer() checks it and passes it to pairing, to the phone
 * sockets or to the built-in pages. m_hostTexts, filled by start(), is the list that both Host
 * fields and WebSocket origins are checked against. stop() undoes all of this and forgets every
 * pairing, so start() on a new address or port means pairing again.
 */
#include "remote/RemoteServer.h"

#include "control/ControlDispatcher.h"
#include "remote/HttpReply.h"
#include "remote/PhoneConnection.h"
#include "remote/QrCode.h"
#include "remote/RequestHead.h"

#include <QFile>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

// The front door: where the server listens, and each request's head, read within its
// limits and checked before anything else happens.

using HttpReply::refuse;
using HttpReply::respond;

namespace {

// An IPv4 client of a dual-stack listener shows as ::ffff:a.b.c.d.
QString plainAddress(QHostAddress address)
{
    // A plain IPv4 address sets this too and passes through unchanged. One phone thus has one
    // text, which matters because sessions and wrong tries are kept under it.
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    // The scope names a network interface, as in "%eth0", and would make the same address read
    // differently.
    address.setScopeId(QString());
    return address.toString();
}

QString hostText(const QHostAddress &address, int port)
{
    // An IPv6 address needs brackets in a URL, or its own colons would run into the port's.
    const QString a = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + plainAddress(address) + QLatin1Char(']')
        : plainAddress(address);
    return a + QLatin1Char(':') + QString::number(port);
}

// One built-in file: the exact request path, the Qt resource it is read from and its content type.
struct Asset
{
    const char *path;
    const char *file;
    const char *type;
};

constexpr Asset assets[] = {
    {"/", ":/remote/index.html", "text/html; charset=utf-8"},
    {"/pad.js", ":/remote/pad.js", "text/javascript; charset=utf-8"},
    {"/referee.js", ":/remote/referee.js", "text/javascript; charset=utf-8"},
    {"/pad.css", ":/remote/pad.css", "text/css; charset=utf-8"},
    {"/pad.svg", ":/remote/pad.svg", "image/svg+xml"},
    {"/icon.svg", ":/remote/icon.svg", "image/svg+xml"},
};

} // namespace

RemoteServer::RemoteServer(ControlDispatcher &dispatcher, QObject *parent)
    : RemoteService(parent)
    , m_dispatcher(dispatcher)
{
    connect(&m_dispatcher, &ControlDispatcher::robotRemoved, this, &RemoteServer::robotRemoved);
    // The sessions are renamed before the signal goes out, so a slot that reads devices() sees the
    // new name.
    connect(&m_dispatcher, &ControlDispatcher::robotRenamed, this, [this](const QString &from, const QString &to) {
        m_access.robotRenamed(from, to);
        emit changed();
    });
    connect(&m_dispatcher, &ControlDispatcher::robotsChanged, this, &RemoteService::changed);
}

RemoteServer::~RemoteServer()
{
    // The phones' holds end now, while the hold is still there.
    stop();
}

// Returns empty text once serving, else the reason why not. An empty host takes the first of
// addresses().
QString RemoteServer::start(const QString &host, int port)
{
    // Started again where it serves, every phone would be dropped for nothing.
    if (serves(host, port))
        return {};
    // From here on the old listener and its pairings are gone, also when a check below fails.
    stop();
    QHostAddress address;
    if (host.isEmpty()) {
        const QStringList choices = addresses();
        if (choices.isEmpty())
            return QStringLiteral("this machine has no network address other than loopback; connect it to the "
                                  "phone's network, or name an address");
        address = QHostAddress(choices.first());
    } else if (!address.setAddress(host)) {
        return QStringLiteral("%1 is not an IP address").arg(host);
    }
    // 0, a free port of the system's choosing, is for tests only: the user names one.
    if (port < 0 || port > 65535)
        return QStringLiteral("the port must be from 1 to 65535, not %1").arg(port);

    auto *tcp = new QTcpServer(this);
    // m_tcp is set only after listen() succeeds, so after a failure isOn() stays false.
    if (!tcp->listen(address, quint16(port))) {
        const QString why = tcp->errorString();
        delete tcp;
        return QStringLiteral("cannot serve on %1: %2").arg(hostText(address, port), why);
    }
    m_tcp = tcp;
    m_host = address;
    // Taken from the listener, not from the argument: for port 0 only the listener knows the
    // number it was given.
    m_hostText = hostText(address, m_tcp->serverPort());
    m_hostTexts = {m_hostText};
    if (address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6 || address == QHostAddress::Any) {
        // Served on every address: each of them is a name it answers to, and the
        // pairing address names the one a phone is likeliest to reach.
        m_hostTexts.clear();
        // Loopback stays in the list, so a browser on this machine is answered as well.
        for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
            if (!a.isLinkLocal())
                m_hostTexts << hostText(a, m_tcp->serverPort());
        }
        const QStringList choices = addresses();
        m_hostText = hostText(QHostAddress(choices.isEmpty() ? QStringLiteral("127.0.0.1") : choices.first()),
                              m_tcp->serverPort());
    }
    // Connections made since listen() are not lost: the signal comes from the event loop, after
    // this function returns.
    connect(m_tcp, &QTcpServer::newConnection, this, &RemoteServer::accept);
    // Kept across stop() and start(), so its slots are connected once. It never listens itself;
    // upgrade() hands it sockets.
    if (!m_ws) {
        m_ws = new QWebSocketServer(QStringLiteral("Quorvel"), QWebSocketServer::NonSecureMode, this);
        m_ws->setHandshakeTimeout(std::chrono::milliseconds(HeadTimeoutMs));
        // Checked once more by the library itself, before it answers the handshake.
        connect(m_ws, &QWebSocketServer::originAuthenticationRequired, this, [this](QWebSocketCorsAuthenticator *a) {
            a->setAllowed(a->origin().startsWith(QLatin1String("http://")) && m_hostTexts.contains(a->origin().mid(7)));
        });
        connect(m_ws, &QWebSocketServer::newConnection, this, &RemoteServer::webSocketReady);
    }
    emit changed();
    return {};
}

void RemoteServer::stop()
{
    // Asked before m_tcp goes, so that stopping a remote that is already off signals nothing.
    const bool wasOn = isOn();
    for (const QPointer<PhoneConnection> &phone : std::as_const(m_phones)) {
        if (phone)
            phone->refuse(1008, QStringLiteral("the remote was switched off"));
    }
    m_phones.clear();
    // A handshake still under way then finds no session id in webSocketReady() and is closed as
    // not paired.
    m_upgrading.clear();
    m_access.clear();
    if (m_tcp) {
        m_tcp->close();
        // Requests in flight go with it.
        delete m_tcp;
        m_tcp = nullptr;
    }
    // accept() made these sockets children of this object, so deleting the listener left them
    // open. Their disconnected signal then deletes them. Upgraded sockets have no parent and are
    // not among them.
    for (QTcpSocket *request : findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly))
        request->abort();
    m_hostText.clear();
    m_hostTexts.clear();
    if (wasOn)
        emit changed();
}

bool RemoteServer::isOn() const
{
    return m_tcp && m_tcp->isListening();
}

QString RemoteServer::origin() const
{
    return isOn() ? QStringLiteral("http://") + m_hostText : QString();
}

int RemoteServer::port() const
{
    return isOn() ? m_tcp->serverPort() : 0;
}

QString RemoteServer::host() const
{
    // stop() leaves m_host as it was, so it counts only while on.
    return isOn() ? plainAddress(m_host) : QString();
}

bool RemoteServer::serves(const QString &host, int port) const
{
    // Port 0 asks for a free port: never the one in use.
    if (!isOn() || port != m_tcp->serverPort())
        return false;
    // Compares with the address start() would choose now: after a change of network, or when
    // serving on every address, the answer is false and start() begins anew.
    if (host.isEmpty()) {
        const QStringList choices = addresses();
        return !choices.isEmpty() && QHostAddress(choices.first()) == m_host;
    }
    // Compared as addresses, not as text, so another spelling of the same one matches. Text that
    // is no address gives a null one, which matches nothing.
    return QHostAddress(host) == m_host;
}

QByteArray RemoteServer::cookieName() const
{
    // Browsers do not keep cookies apart by port, so the port is in the name; two servers on one
    // machine would otherwise overwrite each other's.
    return "quorvel-" + QByteArray::number(port());
}

QStringList RemoteServer::robots() const
{
    return m_dispatcher.robotNames();
}

QStringList RemoteServer::addresses() const
{
    // IPv4 goes first, and callers take the first entry, so an IPv6 address is chosen only when
    // there is no IPv4 one.
    QStringList v4;
    QStringList v6;
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.isLoopback() || a.isLinkLocal())
            continue;
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            v4 << a.toString();
        else if (a.protocol() == QAbstractSocket::IPv6Protocol)
            v6 << a.toString();
    }
    return v4 + v6;
}

QByteArray RemoteServer::qrCode(const QString &text, int &width) const
{
    return QrCode::modules(text.toUtf8(), width);
}

void RemoteServer::accept()
{
    // m_tcp is tested on each pass because readHead() can emit changed() through pair(), and a
    // slot that calls stop() sets it to null.
    while (m_tcp && m_tcp->hasPendingConnections()) {
        QTcpSocket *socket = m_tcp->nextPendingConnection();
        // Slots per address, so that one that drips heads shuts out no one else, and
        // a bound on them all, so that many addresses cannot grow the app either.
        const QList<QTcpSocket *> inFlight = findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly);
        const QHostAddress peer = socket->peerAddress();
        const auto fromPeer = std::count_if(inFlight.begin(), inFlight.end(),
                                            [&](const QTcpSocket *s) { return s->peerAddress() == peer; });
        // The new socket is still the listener's child and not in the count, so exactly
        // MaxPendingRequests may be open at once and the next is dropped.
        if (inFlight.size() >= MaxPendingRequests || fromPeer >= MaxPendingPerAddress) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        // No head takes more than this; a flood after it waits in the kernel.
        socket->setReadBufferSize(RequestHead::MaxBytes + 1);
        // Arriving bytes do not restart it, so the whole head must come within the one period.
        // upgrade() finds it by name and deletes it, or it would cut an open WebSocket.
        auto *timer = new QTimer(socket);
        timer->setObjectName(QLatin1String(HeadTimerName));
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, &QTcpSocket::abort);
        timer->start(m_headTimeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
        // Bytes that came before the connect above raise no new readyRead, so they are read now.
        if (socket->bytesAvailable() > 0)
            readHead(socket);
    }
}

void RemoteServer::readHead(QTcpSocket *socket)
{
    // peek() leaves the bytes in place: an incomplete head is parsed again from its start when
    // more arrives, and for an upgrade the WebSocket server reads the same head itself.
    const RequestHead head = RequestHead::read(socket->peek(RequestHead::MaxBytes + 1));
    switch (head.state) {
    case RequestHead::Incomplete:
        // A head that has filled the limit without ending cannot become valid, so it is refused
        // now; a shorter one waits for the next readyRead.
        if (socket->bytesAvailable() >= RequestHead::MaxBytes)
            refuse(socket, 431, "Request Header Fields Too Large", QStringLiteral("The request is too large."));
        return;
    case RequestHead::TooLarge:
        refuse(socket, 431, "Request Header Fields Too Large", QStringLiteral("The request is too large."));
        return;
    case RequestHead::Malformed:
        refuse(socket, 400, "Bad Request", QStringLiteral("The request could not be read."));
        return;
    case RequestHead::Complete: answer(socket, head); return;
    }
}

// The checks run from cheap to costly: host, method, throttling, then token or cookie. Everything
// below the pairing branch needs a session, even the style sheet.
void RemoteServer::answer(QTcpSocket *socket, const RequestHead &head)
{
    const QString address = plainAddress(socket->peerAddress());
    // Another name for this machine is another site's page talking to it.
    const QString hostField = QString::fromLatin1(head.field("host"));
    if (head.count("host") != 1 || !m_hostTexts.contains(hostField)) {
        refuse(socket, 403, "Forbidden", QStringLiteral("This server answers only as %1.").arg(m_hostText));
        return;
    }
    if (head.method != "GET") {
        respond(socket, 405, "Method Not Allowed", "text/plain; charset=utf-8", "GET only\n", {"Allow: GET"});
        return;
    }
    // session() also gives null for a throttled address, but that would be answered with how to
    // pair instead of 429.
    if (m_access.throttled(address)) {
        refuse(socket, 429, "Too Many Requests", HttpReply::tooManyTries());
        return;
    }
    // An empty token falls through to the cookie check and is not counted as a wrong try.
    if (head.path == "/" && !head.queryValue("pair").isEmpty()) {
        pair(socket, head, address);
        return;
    }
    const RemoteAccess::Session *session = m_access.session(head.cookie(cookieName()), address);
    if (!session) {
        refuse(socket, 403, "Forbidden", HttpReply::howToPair());
        return;
    }
    // Copied out because the pointer leads into m_access's list and holds only until that list
    // changes.
    const QString id = session->id;
    const bool referee = session->referee;
    m_access.seen(id);
    if (head.path == "/ws") {
        openPhoneSocket(socket, head, id);
        return;
    }
    // The path only selects an entry and never becomes part of a file name, so a path not in the
    // table ends in the 404 below.
    for (const Asset &asset : assets) {
        if (head.path == asset.path) {
            // The referee's phone gets the match clock's page, not the pad's.
            const bool refereePage = referee && head.path == "/";
            QFile file(QLatin1String(refereePage ? ":/remote/referee.html" : asset.file));
            if (!file.open(QIODevice::ReadOnly))
                break;
            respond(socket, 200, "OK", asset.type, file.readAll());
            return;
        }
    }
    refuse(socket, 404, "Not Found", QStringLiteral("There is nothing here."));
}

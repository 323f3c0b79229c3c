/*
 * Hands out pairing addresses, trades their tokens for session cookies and ends the sessions
 * again. An address carries its token as /?pair=TOKEN; when a browser asks for it, answer() calls
 * pair(), where m_access opens the session, and the reply sets the cookie that later requests are
 * known by. Ending a device takes two steps, its session in m_access and its open sockets through
 * closeSession().
 */
#include "remote/RemoteServer.h"

#include "control/ControlDispatcher.h"
#include "remote/HttpReply.h"
#include "remote/PhoneConnection.h"
#include "remote/RequestHead.h"

#include <QTcpSocket>

// The pairing routes: the address with its one-time token, the pairing request that
// spends it, and the devices it paired.

using HttpReply::refuse;
using HttpReply::respond;

namespace {

QString browserOf(const QByteArray &agent)
{
    // The client writes this text freely, so only its start is searched, and the result is built
    // from the fixed names below alone.
    const QString ua = QString::fromLatin1(agent.left(512));
    QString browser = QStringLiteral("a browser");
    // The first mark found wins, so order matters: Edge's text also has Chrome/ and Safari/, and
    // Chrome's has Safari/, which is therefore tried last.
    for (const auto &[mark, name] : {std::pair{"Edg/", "Edge"},
                                     {"Firefox/", "Firefox"},
                                     {"FxiOS/", "Firefox"},
                                     {"CriOS/", "Chrome"},
                                     {"Chrome/", "Chrome"},
                                     {"Safari/", "Safari"}}) {
        if (ua.contains(QLatin1String(mark))) {
            browser = QLatin1String(name);
            break;
        }
    }
    // Order matters here too: Android's text also says Linux, and an iPhone's says "like Mac OS
    // X". An agent with Android, Linux, Chrome/ and Safari/ comes out as "Chrome on Android".
    for (const auto &[mark, name] : {std::pair{"Android", "Android"},
                                     {"iPhone", "iPhone"},
                                     {"iPad", "iPad"},
                                     {"Windows", "Windows"},
                                     {"Mac OS X", "macOS"},
                                     {"Linux", "Linux"}}) {
        if (ua.contains(QLatin1String(mark)))
            return browser + QStringLiteral(" on ") + QLatin1String(name);
    }
    return browser;
}

} // namespace

QString RemoteServer::newPairingAddress(const QString &robot)
{
    // This name, not the caller's text, goes into the token and from there into the session, where
    // renaming and removal look for it by exact match.
    const QString name = m_dispatcher.robotNamed(robot);
    if (!isOn() || name.isEmpty())
        return {};
    // The robot is in the token alone: the address names none that could be changed.
    return origin() + QStringLiteral("/?pair=") + QString::fromLatin1(m_access.newToken(name));
}

QString RemoteServer::newRefereeAddress()
{
    if (!isOn())
        return {};
    return origin() + QStringLiteral("/?pair=") + QString::fromLatin1(m_access.newRefereeToken());
}

QList<RemoteService::Device> RemoteServer::devices() const
{
    QList<Device> list;
    for (const RemoteAccess::Session &s : m_access.sessions())
        list.append({s.id, s.address, s.browser, s.lastSeen, s.robot, s.referee});
    return list;
}

void RemoteServer::revoke(const QString &id)
{
    // Removing the session only makes later requests with its cookie fail; sockets already open
    // are found by the session's id and closed here.
    closeSession(id, QStringLiteral("this device was revoked"));
    if (m_access.revoke(id))
        emit changed();
}

void RemoteServer::robotRemoved(const QString &name)
{
    const QStringList ids = m_access.robotRemoved(name);
    for (const QString &id : ids)
        closeSession(id, QStringLiteral("the robot \"%1\" was removed").arg(name));
    // With no ids at most unspent tokens went, and devices() does not list those.
    if (!ids.isEmpty())
        emit changed();
}

void RemoteServer::pair(QTcpSocket *socket, const RequestHead &head, const QString &address)
{
    // Filled only when the result is Paired.
    QByteArray cookie;
    switch (m_access.pair(head.queryValue("pair"), address, browserOf(head.field("user-agent")), cookie)) {
    case RemoteAccess::Pairing::Paired:
        emit changed();
        // To the page without the spent token, which the address bar and history keep.
        respond(socket, 303, "See Other", "text/plain; charset=utf-8", "Paired\n",
                {"Location: /", "Set-Cookie: " + cookieName() + '=' + cookie + "; Path=/; HttpOnly; SameSite=Strict"});
        return;
    case RemoteAccess::Pairing::WrongToken:
        refuse(socket, 403, "Forbidden",
               QStringLiteral("This pairing address is spent, out of date or wrong. ") + HttpReply::howToPair());
        return;
    case RemoteAccess::Pairing::Throttled: refuse(socket, 429, "Too Many Requests", HttpReply::tooManyTries()); return;
    // The token is not spent in this case, so the same address works after a revoke, as long as it
    // has not expired.
    case RemoteAccess::Pairing::Full:
        refuse(socket, 403, "Forbidden",
               QStringLiteral("%1 devices are paired already: revoke one in Quorvel's window, then scan again.")
                   .arg(RemoteAccess::MaxSessions));
        return;
    }
}

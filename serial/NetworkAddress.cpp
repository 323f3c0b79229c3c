/*
 * Checks, takes apart and writes the addresses of network bridges. check() holds all the rules and
 * names the first one broken; parse() asks it through problemWith() and then splits the text again
 * without tests of its own. A rule loosened in check() must therefore still suit the splitting in
 * parse(). toString() puts the parts together in the form parse() reads.
 */
#include "serial/NetworkAddress.h"

namespace {

const QLatin1String tcpScheme("tcp://");
const QLatin1String rfc2217Scheme("rfc2217://");

// Letters and digits of any script pass. The colon and the percent sign are for IPv6 addresses
// with a scope, such as fe80::1%2; outside brackets check() has refused a colon before it gets
// here.
bool isHostCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_' || c == u':' || c == u'%';
}

} // namespace

bool NetworkAddress::isNetworkName(const QString &text)
{
    return text.startsWith(tcpScheme, Qt::CaseInsensitive) || text.startsWith(rfc2217Scheme, Qt::CaseInsensitive);
}

UserText NetworkAddress::check(const QString &text)
{
    if (!isNetworkName(text))
        return UserText::translate("NetworkAddress", "it does not start with tcp:// or rfc2217://");
    // One of the two prefixes is certain by now, so what is not raw is RFC 2217: 6 or 10
    // characters are cut off.
    const bool raw = text.startsWith(tcpScheme, Qt::CaseInsensitive);
    const QString rest = text.mid(raw ? tcpScheme.size() : rfc2217Scheme.size());
    QString host;
    QString port;
    if (rest.startsWith(u'[')) {
        // [v6 address]:port
        const qsizetype close = rest.indexOf(u']');
        // mid() is empty when nothing follows the bracket, so "[::1]" without a port fails here
        // too. In "[::1]:23" the bracket closes at 4, which gives the host "::1" and the port
        // "23".
        if (close < 0 || rest.mid(close + 1, 1) != QLatin1String(":"))
            return UserText::translate("NetworkAddress", "an IPv6 address is written [address]:port");
        host = rest.mid(1, close - 1);
        port = rest.mid(close + 2);
    } else {
        // Splitting at the last colon leaves any other colon in the host: "::1:23" gives "::1" and
        // "23" and is refused, since the port could as well be part of the address.
        const qsizetype colon = rest.lastIndexOf(u':');
        if (colon < 0)
            return UserText::translate("NetworkAddress", "the port number is missing (HOST:PORT)");
        host = rest.left(colon);
        port = rest.mid(colon + 1);
        if (host.contains(u':'))
            return UserText::translate("NetworkAddress", "an IPv6 address is written [address]:port");
    }
    if (host.isEmpty())
        return UserText::translate("NetworkAddress", "the host is missing (HOST:PORT)");
    if (host.size() > 253)
        return UserText::translate("NetworkAddress", "the host name is too long");
    for (QChar c : host) {
        if (!isHostCharacter(c))
            return UserText::translate("NetworkAddress", "the host name holds \"%1\"").arg(QString(c));
    }
    bool ok = false;
    // An empty port or one with letters clears ok. toUInt() would take a leading plus sign, hence
    // the separate test, and the upper limit keeps parse()'s narrowing to 16 bits exact: 65536
    // would become 0.
    const uint number = port.toUInt(&ok);
    if (!ok || number < 1 || number > 65535 || port.startsWith(u'+'))
        return UserText::translate("NetworkAddress", "the port must be a number from 1 to 65535");
    return {};
}

QString NetworkAddress::problemWith(const QString &text)
{
    return check(text).english();
}

std::optional<NetworkAddress> NetworkAddress::parse(const QString &text)
{
    if (!problemWith(text).isEmpty())
        return std::nullopt;
    NetworkAddress a;
    a.kind = text.startsWith(tcpScheme, Qt::CaseInsensitive) ? Kind::RawTcp : Kind::Rfc2217;
    const QString rest = text.mid(a.kind == Kind::RawTcp ? tcpScheme.size() : rfc2217Scheme.size());
    // A port holds no colon, so the last one is the separator even after an IPv6 address:
    // "[fe80::1]:2217" splits at 9, and dropping the brackets leaves "fe80::1".
    const qsizetype colon = rest.lastIndexOf(u':');
    a.host = rest.left(colon);
    if (a.host.startsWith(u'['))
        a.host = a.host.mid(1, a.host.size() - 2);
    a.port = quint16(rest.mid(colon + 1).toUInt());
    return a;
}

QString NetworkAddress::toString() const
{
    // Only an IPv6 address can hold a colon, and without its brackets check() would refuse the
    // result.
    const QString shownHost = host.contains(u':') ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1%2:%3").arg(kind == Kind::RawTcp ? tcpScheme : rfc2217Scheme, shownHost).arg(port);
}

QString NetworkAddress::description() const
{
    if (kind == Kind::RawTcp)
        return QStringLiteral("Network robot on a raw TCP bridge: the bridge sets the serial line itself, the "
                              "panel's line settings do not apply");
    return QStringLiteral("Network robot on an RFC 2217 bridge: the panel's line settings are sent to the bridge");
}

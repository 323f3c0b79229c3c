/*
 * Splits "[ADDRESS:]PORT" at its last colon and checks both halves as text, with no name lookup
 * and no socket. parse() returns nothing as soon as one half fails. The host it returns has lost
 * its brackets, and stays empty when only a port was given.
 */
#include "control/ListenAddress.h"

#include <QRegularExpression>

namespace {

bool isPort(const QString &text, int &port)
{
    // Five characters keep toInt() clear of overflow: 99999 still converts, then fails the range.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text) {
        // isDigit() also takes digits of other scripts; the upper bound leaves 0 to 9.
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    }
    port = text.toInt();
    return port >= 1 && port <= 65535;
}

bool isIPv4(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        const QString part = m.captured(i);
        // A lone 0 passes and 01 does not, as some readers take a leading zero for octal.
        if (part.toInt() > 255 || (part.size() > 1 && part.startsWith(QLatin1Char('0'))))
            return false;
    }
    return true;
}

bool isIPv6(const QString &text)
{
    // The listener checks the address for real; this only keeps out what no Host
    // header could carry.
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f:.]{2,45}$"));
    return text.contains(QLatin1Char(':')) && form.match(text).hasMatch();
}

} // namespace

std::optional<ListenAddress> ListenAddress::parse(const QString &text)
{
    ListenAddress a;
    // The last colon, since IPv6 has its own: "[::1]:8642" gives "[::1]" and "8642".
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return isPort(text, a.port) ? std::optional(a) : std::nullopt;
    if (!isPort(text.mid(colon + 1), a.port))
        return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
        if (!isIPv6(host))
            return std::nullopt;
    } else if (!isIPv4(host)) {
        return std::nullopt;
    }
    a.host = host;
    return a;
}

/*
 * Parses an HTTP request head strictly and answers questions about its fields. read() keeps
 * nothing between calls, so its caller passes all bytes from the start each time until the state
 * is no longer Incomplete. The other methods search what a Complete head stored.
 */
#include "remote/RequestHead.h"

namespace {

bool isToken(char c)
{
    // RFC 9110 tchar.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isFieldText(const QByteArray &value)
{
    for (const char c : value) {
        // Where char is signed, a byte such as 0xE9 would be negative and pass for a control
        // character; the cast lets it through.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7F)
            return false;
    }
    return true;
}

RequestHead malformed()
{
    RequestHead head;
    head.state = RequestHead::Malformed;
    return head;
}

// Matches whole items in any case: "keep-alive, Upgrade" holds "upgrade".
bool hasListItem(const QByteArray &value, const QByteArray &item)
{
    for (const QByteArray &part : value.split(',')) {
        if (part.trimmed().compare(item, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

RequestHead RequestHead::read(const QByteArray &bytes)
{
    RequestHead head;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    // The blank line counts towards the limit: a head of 8192 bytes passes, one of 8193 is too
    // large.
    if (end < 0 || end + 4 > MaxBytes) {
        head.state = bytes.size() >= MaxBytes ? TooLarge : Incomplete;
        return head;
    }
    head.size = end + 4;
    // The cut at end takes the last line's CR with it, so the other lines still end in CR and the
    // last need not.
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    // The first line is the request line, so 64 fields pass and 65 do not.
    if (lines.size() - 1 > MaxFields) {
        head.state = TooLarge;
        return head;
    }
    for (const QByteArray &line : lines) {
        if (!line.endsWith('\r') && &line != &lines.last())
            return malformed(); // a bare LF
    }
    const QByteArray requestLine = lines.first().chopped(lines.size() > 1 ? 1 : 0);
    // Each single space splits, so a doubled one gives four parts and is refused.
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0"))
        return malformed();
    for (const char c : parts[0]) {
        if (!isToken(c))
            return malformed();
    }
    const QByteArray &target = parts[1];
    // isFieldText() lets tabs through, so they are refused here. Full URLs and "*" fail for want
    // of the leading slash.
    if (!target.startsWith('/') || !isFieldText(target) || target.contains('\t'))
        return malformed();
    head.method = parts[0];
    // "/?pair=abc" gives path "/" and query "pair=abc". The path is not percent-decoded.
    const qsizetype mark = target.indexOf('?');
    head.path = mark < 0 ? target : target.left(mark);
    head.query = mark < 0 ? QByteArray() : target.mid(mark + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return malformed();
        const QByteArray name = line.left(colon);
        for (const char c : name) {
            if (!isToken(c))
                return malformed(); // also no space before the colon, no folded lines
        }
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!isFieldText(value))
            return malformed();
        head.fields.append({name.toLower(), value});
    }
    head.state = Complete;
    return head;
}

// Equal repeats still give their value; a caller that needs exactly one field asks count() too.
QByteArray RequestHead::field(const QByteArray &lowerName) const
{
    QByteArray found;
    bool seen = false;
    for (const auto &f : fields) {
        if (f.first != lowerName)
            continue;
        if (seen && f.second != found)
            return {};
        found = f.second;
        seen = true;
    }
    return found;
}

int RequestHead::count(const QByteArray &lowerName) const
{
    int n = 0;
    for (const auto &f : fields)
        n += f.first == lowerName ? 1 : 0;
    return n;
}

// The first match wins, and an item without "=" is passed over. "%2B" becomes "+", but a plain "+"
// stays as it is.
QByteArray RequestHead::queryValue(const QByteArray &key) const
{
    for (const QByteArray &pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq >= 0 && pair.left(eq) == key)
            return QByteArray::fromPercentEncoding(pair.mid(eq + 1));
    }
    return {};
}

QByteArray RequestHead::cookie(const QByteArray &name) const
{
    QByteArray found;
    for (const auto &f : fields) {
        if (f.first != "cookie")
            continue;
        for (const QByteArray &crumb : f.second.split(';')) {
            const QByteArray c = crumb.trimmed();
            // Split at the first "=", so a value may contain more of them.
            const qsizetype eq = c.indexOf('=');
            if (eq < 0 || c.left(eq) != name)
                continue;
            if (!found.isEmpty() && found != c.mid(eq + 1))
                return {}; // two different ones: neither is trusted
            found = c.mid(eq + 1);
        }
    }
    return found;
}

bool RequestHead::wantsWebSocket() const
{
    return hasListItem(field("upgrade"), "websocket") && hasListItem(field("connection"), "upgrade");
}

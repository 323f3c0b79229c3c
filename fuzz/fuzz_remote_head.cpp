// Feeds arbitrary bytes to the phone remote's first line of defence: the request-head
// reader and the pairing and cookie checks that run on what it read. Besides crashes
// and sanitizer reports it checks that a head is never taken beyond its bound, that a
// complete head ends where its blank line does, and that no guessed token or cookie
// ever opens a session.
#include "remote/RemoteAccess.h"
#include "remote/RequestHead.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const RequestHead head = RequestHead::read(bytes);
    if (head.state == RequestHead::Complete) {
        check(head.size <= RequestHead::MaxBytes && head.size <= bytes.size());
        check(bytes.mid(head.size - 4, 4) == "\r\n\r\n");
        check(head.fields.size() <= RequestHead::MaxFields);
        check(head.path.startsWith('/'));
        head.field("host");
        head.wantsWebSocket();
        // One real token and session beside whatever the input guesses.
        static RemoteAccess access;
        static const QByteArray token = access.newToken(QStringLiteral("1"));
        static QByteArray cookie;
        if (cookie.isEmpty())
            access.pair(token, QStringLiteral("10.0.0.1"), QString(), cookie);
        const QString address = QStringLiteral("10.0.0.2");
        QByteArray got;
        check(access.pair(head.queryValue("pair"), address, QString(), got) != RemoteAccess::Pairing::Paired);
        check(access.session(head.cookie("quorvel-8642"), address) == nullptr);
        access.clear();
        cookie.clear();
    } else if (head.state == RequestHead::Incomplete) {
        check(bytes.size() < RequestHead::MaxBytes);
    }
    return 0;
}

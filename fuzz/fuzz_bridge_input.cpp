// Feeds arbitrary bytes, as a network bridge could send them, to the telnet serial
// option's reader, cut at every place; and the same bytes as a network robots file.
// Besides crashes and sanitizer reports it checks that the robot's data never grows,
// that every answer owed to the bridge is a whole telnet command, and that data the
// link sends comes back unchanged through a reader in binary mode.

#include "serial/TelnetComPort.h"
#include "settings/NetworkRobots.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr unsigned char IAC = 255, SB = 250, SE = 240, WILL = 251, DONT = 254;

// Whole commands only: IAC verb option, or IAC SB ... IAC SE with IAC doubled inside.
void checkCommands(const QByteArray &replies)
{
    qsizetype i = 0;
    while (i < replies.size()) {
        if (quint8(replies[i]) != IAC || i + 2 >= replies.size())
            std::abort();
        const unsigned char verb = quint8(replies[i + 1]);
        if (verb >= WILL && verb <= DONT) {
            i += 3;
            continue;
        }
        if (verb != SB)
            std::abort();
        i += 2;
        for (;;) {
            if (i + 1 >= replies.size())
                std::abort();
            if (quint8(replies[i]) == IAC) {
                if (quint8(replies[i + 1]) == SE)
                    break;
                if (quint8(replies[i + 1]) != IAC)
                    std::abort();
                ++i;
            }
            ++i;
        }
        i += 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    LineSettings settings;
    settings.baudRow = size > 0 ? data[0] % 14 : 3;

    TelnetComPort telnet(settings);
    checkCommands(telnet.greeting());
    const qsizetype step = size > 1 ? 1 + data[1] % 5 : 1;
    qsizetype dataBytes = 0;
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        const QByteArray piece = bytes.mid(at, step);
        const QByteArray got = telnet.receive(piece);
        if (got.size() > piece.size())
            std::abort();
        dataBytes += got.size();
        checkCommands(telnet.takeReplies());
    }
    if (dataBytes > bytes.size())
        std::abort();

    // What a binary-mode link sends, read back by a binary-mode reader, is the same data.
    TelnetComPort sender(settings);
    sender.greeting();
    sender.receive(QByteArray("\xff\xfd\x00\xff\xfb\x00", 6));
    TelnetComPort reader(settings);
    reader.greeting();
    reader.receive(QByteArray("\xff\xfb\x00\xff\xfd\x00", 6));
    if (reader.receive(sender.encode(bytes)) != bytes)
        std::abort();

    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    if (NetworkRobots::readFrom(buffer).size() > NetworkRobots::MaxRobots)
        std::abort();
    return 0;
}

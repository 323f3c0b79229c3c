#pragma once

// A benchmark's own control client: a blocking Unix socket, one line at a time.
// Any failure ends the benchmark with a line on stderr.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ControlSocketClient {

[[noreturn]] inline void fail(const char *why)
{
    std::fprintf(stderr, "bench: %s\n", why);
    std::exit(1);
}

inline int connectTo(const QString &path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray file = QFile::encodeName(path);
    if (size_t(file.size()) >= sizeof a.sun_path)
        fail("the control socket's path is too long");
    std::memcpy(a.sun_path, file.constData(), size_t(file.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0)
        fail("cannot connect to the control socket");
    return fd;
}

inline void writeLine(int fd, const QByteArray &line)
{
    if (::write(fd, line.constData(), size_t(line.size())) != line.size())
        fail("cannot write the control socket");
}

// The reply, newline included: waiting for it lets the next request start on a quiet socket.
inline QByteArray readLine(int fd)
{
    QByteArray line;
    char c = 0;
    while (c != '\n') {
        if (::read(fd, &c, 1) != 1)
            fail("the app closed the control socket");
        line += c;
    }
    return line;
}

} // namespace ControlSocketClient

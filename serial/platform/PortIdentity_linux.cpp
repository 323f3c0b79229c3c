/*
 * Gives a port one text identity, so that different names for the same port compare equal. A path
 * and an open descriptor both go through ofStat(), and a connected socket's peer goes through
 * ofAddress(), so what is known before opening matches what is found afterwards. Anything that
 * cannot be looked up gives an empty string.
 */
#include "serial/PortIdentity.h"

#include <QFile>
#include <QHostAddress>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

QString ofStat(const struct stat &st)
{
    // A device node's own inode says nothing: another node (a copy made with mknod) is
    // the same device.
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("device:%1").arg(qulonglong(st.st_rdev));
    return QStringLiteral("node:%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
}

} // namespace

namespace PortIdentity {

QString ofPath(const QString &path)
{
    struct stat st{};
    // stat() follows symbolic links, so a link and the device node it points to give the same
    // identity.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return ofStat(st);
}

QString ofDescriptor(int fd)
{
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    return ofStat(st);
}

QString ofAddress(const QHostAddress &address, quint16 port)
{
    QHostAddress host = address;
    bool mapped = false;
    const quint32 v4 = host.toIPv4Address(&mapped);
    // An IPv4 peer seen through an IPv6 socket comes in mapped form; turned back to IPv4, it
    // matches the plain address.
    if (mapped)
        host = QHostAddress(v4);
    // The scope names this machine's interface, not the bridge.
    host.setScopeId(QString());
    // localhost may reach a bridge by ::1 or 127.0.0.1: either is this machine.
    const QString name = host.isLoopback() ? QStringLiteral("loopback") : host.toString();
    return QStringLiteral("network:%1:%2").arg(name).arg(port);
}

QString ofPeer(int fd)
{
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0)
        return {};
    quint16 port = 0;
    if (peer.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in *>(&peer)->sin_port);
    else if (peer.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_port);
    else
        return {};
    return ofAddress(QHostAddress(reinterpret_cast<const sockaddr *>(&peer)), port);
}

} // namespace PortIdentity

#pragma once

#include <QString>

class QHostAddress;

// What a port is, whatever name reached it: the device a descriptor leads to (its
// device number; for anything else its node), or for a network robot the bridge's
// address and port as connected. Two names that reach one robot have one identity.
namespace PortIdentity {

// The device a path leads to now, links followed; empty when nothing is there.
QString ofPath(const QString &path);
// The device an open descriptor is.
QString ofDescriptor(int fd);
// A bridge at this address and port: every address of this machine's loopback is one.
QString ofAddress(const QHostAddress &address, quint16 port);
// The far end of a connected socket, as ofAddress.
QString ofPeer(int fd);

} // namespace PortIdentity

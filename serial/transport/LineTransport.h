#pragma once

#include "serial/OpenFailure.h"

#include <QByteArray>
#include <QObject>

#include <functional>

// One way of carrying a robot's serial line: a device, or a socket to a bridge.
// It opens, reads and closes the line; SerialLink writes to fd() itself, because
// which state goes when is the link's, and the exit guard and the guardian must be
// able to write the same descriptor when nothing else can.
class LineTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Names whoever else has the port with this identity open (serial/PortIdentity),
    // or empty: asked before anything reaches the line, so that a port another robot
    // has is refused under any of its names.
    using ClaimCheck = std::function<QString(const QString &identity)>;
    void setClaimCheck(ClaimCheck check) { m_claimCheck = std::move(check); }
    // The port this line reaches; empty until it is known (a socket not yet connected).
    QString identity() const { return m_identity; }

    // The line is there to write to: a device open, a bridge connected and agreed.
    virtual bool isUp() const = 0;
    // Still on the way to isUp(); up() or connectFailed() tells how it ended.
    virtual bool isConnecting() const { return false; }
    // Valid while isUp().
    virtual int fd() const = 0;

    // Frames as the line carries them.
    virtual QByteArray encode(const QByteArray &frames) const { return frames; }
    // The far end asked for a pause: what would go now waits with the link, replaceable.
    virtual bool isSuspended() const { return false; }
    // The line's own answers to the far end, whole; they go between states.
    virtual bool hasControl() const { return false; }
    virtual QByteArray takeControl() { return {}; }
    // How soon to look again when the driver still holds bytes of an earlier state.
    virtual int busyRetryMs() const = 0;

    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray readAll() = 0;

    // Lets go of the line now. The object may be inside one of its own signals, so
    // its owner deletes it later.
    virtual void shutDown() {}

signals:
    void up();
    void connectFailed(const OpenFailure &failure);
    void readyRead();
    // The line broke after it was up; cause says why, when the transport knows.
    void broken(const OpenFailure &cause);
    // Control answers are waiting, or the far end resumed after a pause.
    void controlPending();

protected:
    // Who else has the port with this identity, or empty.
    QString holderOf(const QString &identity) const
    {
        return m_claimCheck && !identity.isEmpty() ? m_claimCheck(identity) : QString();
    }
    // Takes the identity unless another has that port; else who has it.
    QString claim(const QString &identity)
    {
        const QString holder = holderOf(identity);
        m_identity = holder.isEmpty() ? identity : QString();
        return holder;
    }

private:
    ClaimCheck m_claimCheck;
    QString m_identity;
};

#pragma once

#include "pad/FrameSink.h"
#include "serial/LineSettings.h"
#include "serial/OpenFailure.h"
#include "serial/PendingFrames.h"
#include "serial/transport/LineTransport.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>

class QSocketNotifier;
class QTimer;

// The window's one serial connection. It opens by device name with all seven
// settings, sends whole frames without ever waiting on the wire, and hands over
// what arrives. A port that breaks while open is closed at once and reported.
// The name may also be a network robot's address (tcp://, rfc2217://): the line is
// then a socket to a bridge, connected in the background, and everything below
// holds for it alike. Carrying the line is a transport's (serial/transport/); what
// goes on it, and when, is decided here.
//
// What the robot should be doing is one state (a held button's frames, or the
// release): while flow control stops the line, a newer state replaces an unsent
// one of the same robot model, so the robot never gets a replay of stale commands
// when the line resumes, nor loses the release of a model switched away from.
// A state the driver has begun to take is always finished: no frame is cut.
// A release the robot was owed when the line broke, or when a close gave up on a
// stopped line, goes out first when that port opens again, whatever was connected
// in between: the robot may still be walking. It never goes to another port.
class SerialLink : public QObject, public FrameSink
{
    Q_OBJECT
public:
    // What may wait unread in memory; a steady stream must not grow the process.
    static constexpr qint64 ReadBufferBound = 64 * 1024;

    explicit SerialLink(QObject *parent = nullptr);
    ~SerialLink() override;

    // False, with the port closed, when the device is missing or busy or a
    // setting cannot be applied as chosen. For a network address, true means
    // connecting: connectFinished() tells how it ended. A device back under another
    // name (owedAs, the one it was lost under) gets what it was owed there too.
    bool open(const QString &deviceName, const LineSettings &settings, const QString &owedAs = QString());
    bool isConnecting() const;
    // Why the last open failed; reason None after a successful one.
    const OpenFailure &lastFailure() const { return m_lastFailure; }
    // Closes the port once what is still unsent has gone out, waiting for a stopped
    // line up to DrainTimeoutMs in the background; isOpen() is false at once.
    void close();
    bool isOpen() const { return hasLine() && !m_closing; }
    QString deviceName() const { return m_deviceName; }
    // The port itself (serial/PortIdentity) while open, connecting or closing, once known.
    QString portIdentity() const;
    // Who else has a port, by its identity: such a port is refused by every open.
    void setClaimCheck(LineTransport::ClaimCheck check) { m_claimCheck = std::move(check); }

    static constexpr int DrainTimeoutMs = 2000;

    // A new state of whole frames: sent now when the line takes it, else as soon as
    // it does, unless a newer state for the same model comes first.
    bool canSend() const override { return isOpen(); }
    void sendFrames(const QByteArray &frames, RobotModel robot) override;
    // The release to send whatever ends the process; empty when nothing is held.
    void setLastWord(const QByteArray &release, RobotModel robot) override;
    // True while bytes wait for the line.
    bool hasUnsent() const { return !m_partial.isEmpty() || !m_next.isEmpty(); }

    qint64 bytesAvailable() const;
    // Everything buffered so far; empty when closed.
    QByteArray readAll();

    // Why the line broke, in words, after failed().
    const OpenFailure &lossCause() const { return m_lossCause; }

signals:
    void dataAvailable();
    // What readAll() took from the line, for whoever keeps the robot's traffic.
    void drained(const QByteArray &bytes);
    void failed();
    // A network connect ended: up, or failed with lastFailure() saying why.
    void connectFinished(bool ok);

private:
    bool hasLine() const;
    void attach(LineTransport *line);
    void onUp();
    void onConnectFailed(const OpenFailure &failure);
    // Frames as the line carries them (a telnet bridge doubles 0xFF).
    QByteArray wire(const QByteArray &frames) const;
    void rememberOwedRelease();
    void sendOwedRelease();
    int fd() const;
    // Hands the driver what it takes now; false when the device has gone.
    bool pump();
    void scheduleRetry(bool lineStopped, bool driverBusy);
    bool driverBusy() const;
    void updateGuard();
    // Blocks until the unsent bytes are out or the deadline passes (process end).
    void drainBlocking();
    void finishClose();
    void closeNow();
    void fail();

    LineTransport *m_line = nullptr;
    LineTransport::ClaimCheck m_claimCheck;
    QString m_deviceName;
    QString m_owedAs; // the name the device being opened was lost under, when another
    OpenFailure m_lastFailure;
    QByteArray m_partial; // the rest of a state the driver has begun to take
    PendingFrames::State m_partialState{RobotModel::Xero, {}}; // that state whole, while none of it is taken
    PendingFrames m_next; // the newest states, not yet begun
    PendingFrames::State m_lastWord{RobotModel::Xero, {}}; // the held button's release
    PendingFrames::State m_begunRelease{RobotModel::Xero, {}}; // a release the driver has begun to take
    OwedReleases m_owed; // releases lines ended before delivering, by port
    OpenFailure m_lossCause;
    QSocketNotifier *m_writable = nullptr;
    QTimer *m_retry = nullptr;
    QTimer *m_closeTimer = nullptr; // ends a close that waits too long
    bool m_closing = false;
    bool m_finalDrain = false; // the process is ending: nothing waits any more
    QDeadlineTimer m_closeDeadline;
    // This line's own place in the exit guard.
    const int m_guardSlot;
};

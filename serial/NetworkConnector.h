#pragma once

#include "serial/OpenFailure.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QHostAddress;
class QHostInfo;
class QSocketNotifier;
class QTimer;

// Looks a bridge's name up and connects to it in the background, trying each address
// the name has, and hands over the connected socket tuned for a robot: no delay for
// small frames, and a dead bridge noticed within DeadAfterMs even while nothing is sent.
class NetworkConnector : public QObject
{
    Q_OBJECT
public:
    // Look-up and connect together; a bridge out of reach can take the kernel minutes.
    static constexpr int TimeoutMs = 10000;
    static constexpr int DeadAfterMs = 3000;

    explicit NetworkConnector(QObject *parent = nullptr);
    ~NetworkConnector() override;

    // name is what the failure words call the robot (its tcp:// or rfc2217:// address).
    void start(const QString &name, const QString &host, quint16 port);
    void cancel();
    bool isBusy() const { return m_busy; }
    // Names whoever else has the bridge at an address the name led to, or empty: that
    // address is not even connected to (a bridge may drop its client for a new one).
    using Holder = std::function<QString(const QHostAddress &address, quint16 port)>;
    void setHolder(Holder holder) { m_holder = std::move(holder); }

    // Applies the keepalive and timeout options to a connected socket.
    static void tune(int fd);

signals:
    // The socket is the receiver's to close.
    void connected(int fd);
    void failed(const OpenFailure &failure);

private slots:
    void onHostInfo(const QHostInfo &info);

private:
    void onLookedUp(const QList<QHostAddress> &addresses);
    void tryNext();
    void onWritable();
    void giveUp(const OpenFailure &failure);
    void closeAttempt();

    QString m_name;
    QString m_host;
    quint16 m_port = 0;
    bool m_busy = false;
    // Tells a stale answer from the current attempt's.
    quint64 m_attempt = 0;
    int m_lookupId = -1;
    int m_fd = -1;
    int m_lastErrno = 0;
    QList<QHostAddress> m_addresses;
    Holder m_holder;
    QSocketNotifier *m_writable = nullptr;
    QTimer *m_timeout = nullptr;
};

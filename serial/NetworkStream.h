#pragma once

#include "serial/LineSettings.h"
#include "serial/NetworkAddress.h"
#include "serial/OpenFailure.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class NetworkConnector;
class QSocketNotifier;
class QTimer;
class TelnetComPort;

// A robot's serial line carried over TCP to a bridge: connects in the background,
// agrees the line settings first on an RFC 2217 bridge, then reads what the bridge
// sends, bounded. Writing the robot's frames is the link's: it owns the states.
class NetworkStream : public QObject
{
    Q_OBJECT
public:
    // The bridge's answer to the line settings, at the latest.
    static constexpr int NegotiationTimeoutMs = 5000;
    // A raw bridge that serves one client at a time takes a second one and closes it
    // at once: a connection is up only once it has stayed open this long.
    static constexpr int SettleMs = 250;

    NetworkStream(const QString &name, const NetworkAddress &address, const LineSettings &settings, qint64 readBound,
                  QObject *parent = nullptr);
    ~NetworkStream() override;

    void start();
    // Connected, and on an RFC 2217 bridge the settings taken.
    bool isUp() const { return m_up; }
    int fd() const { return m_fd; }

    // Frames as they go on the wire.
    QByteArray encode(const QByteArray &data) const;
    // The bridge asked for a pause in the data: its serial line cannot take more now.
    bool isSuspended() const;
    // Answers owed to the bridge, whole; the link writes them between states.
    bool hasControl() const { return !m_control.isEmpty(); }
    QByteArray takeControl();

    qint64 bytesAvailable() const { return m_inbound.size(); }
    QByteArray readAll();

signals:
    void up();
    void connectFailed(const OpenFailure &failure);
    void readyRead();
    // The bridge ended or the connection died after it was up.
    void broken(const OpenFailure &failure);
    // Answers for the bridge are waiting, or the bridge resumed after a pause.
    void controlPending();

private:
    void onConnected(int fd);
    void onReadable();
    void afterTelnet();
    // While negotiating nothing else writes: the stream sends its own answers.
    void flushWhileNegotiating();
    void fault(const OpenFailure &failure);

    QString m_name;
    NetworkAddress m_address;
    LineSettings m_settings;
    qint64 m_readBound;
    NetworkConnector *m_connector = nullptr;
    std::unique_ptr<TelnetComPort> m_telnet;
    int m_fd = -1;
    bool m_up = false;
    bool m_wasSuspended = false;
    QSocketNotifier *m_readable = nullptr;
    QTimer *m_negotiation = nullptr;
    QTimer *m_flushRetry = nullptr;
    QByteArray m_inbound;
    QByteArray m_control;
};

#pragma once

#include "serial/LineSettings.h"
#include "serial/NetworkAddress.h"
#include "serial/transport/LineTransport.h"

#include <memory>

class NetworkConnector;
class QSocketNotifier;
class QTimer;
class TelnetComPort;

// A robot's serial line carried over TCP to a bridge (tcp:// a raw byte stream,
// rfc2217:// telnet with the serial options): connects in the background, agrees
// the line settings first on an RFC 2217 bridge, then reads what the bridge sends,
// bounded. Writing the robot's frames is the link's: it owns the states.
class NetworkTransport : public LineTransport
{
    Q_OBJECT
public:
    // The bridge's answer to the line settings, at the latest.
    static constexpr int NegotiationTimeoutMs = 5000;
    // A raw bridge that serves one client at a time takes a second one and closes it
    // at once: a connection is up only once it has stayed open this long.
    static constexpr int SettleMs = 250;

    // Why a connection to this address with these settings is not even tried: a
    // malformed address, or settings RFC 2217 cannot name. Reason None otherwise.
    static OpenFailure refusal(const QString &name, const LineSettings &settings);

    // name must have passed refusal().
    NetworkTransport(const QString &name, const LineSettings &settings, qint64 readBound, QObject *parent = nullptr);
    ~NetworkTransport() override;

    void start();
    // Connected, and on an RFC 2217 bridge the settings taken.
    bool isUp() const override { return m_up; }
    bool isConnecting() const override { return !m_up; }
    int fd() const override { return m_fd; }

    // 0xFF doubled for a telnet bridge.
    QByteArray encode(const QByteArray &data) const override;
    // The bridge asked for a pause in the data: its serial line cannot take more now.
    bool isSuspended() const override;
    // Answers owed to the bridge, whole; the link writes them between states.
    bool hasControl() const override { return !m_control.isEmpty(); }
    QByteArray takeControl() override;
    // A socket's queue empties when the bridge acknowledges, about a round trip.
    int busyRetryMs() const override { return 5; }

    qint64 bytesAvailable() const override { return m_inbound.size(); }
    QByteArray readAll() override;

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

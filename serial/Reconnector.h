#pragma once

#include "serial/DeviceIdentity.h"
#include "serial/LineSettings.h"

#include <QDeadlineTimer>

#include <chrono>

// Remembers the connected device and its settings, so that after an unexpected loss
// the same device can be opened again when it returns, for a while.
class Reconnector
{
public:
    explicit Reconnector(std::chrono::milliseconds window = std::chrono::minutes(10),
                         const QString &byIdFolder = QStringLiteral("/dev/serial/by-id"));

    // Called on every successful open; a pending reconnect is then done.
    void connected(const QString &device, const LineSettings &settings);
    // The connection broke without the user asking: wait for the device to return.
    void lost();
    // The user chose otherwise (Disconnect, or Connect on any port).
    void cancel();

    bool isPending() const { return m_pending && !m_deadline.hasExpired(); }
    // A network robot sends no device event: the pause before the next try, growing
    // from FirstRetry to LastRetry, so a bridge that reboots is back within seconds
    // and one that is gone costs a connect every few seconds.
    std::chrono::milliseconds nextRetry();
    static constexpr std::chrono::milliseconds FirstRetry{500};
    static constexpr std::chrono::milliseconds LastRetry{5000};
    // The path to open when a device appeared at appeared, empty when it is not the lost one.
    QString pathToReopen(const QString &appeared) const;
    LineSettings settings() const { return m_settings; }
    QString device() const { return m_identity.path; }

private:
    std::chrono::milliseconds m_window;
    DeviceIdentity m_identity;
    LineSettings m_settings;
    QString m_byIdFolder;
    QDeadlineTimer m_deadline;
    bool m_pending = false;
    std::chrono::milliseconds m_retry = FirstRetry;
};

/*
 * Tracks one lost device through connected(), lost() and cancel(), and decides whether a device
 * that appears is the same one. The match goes by identity rather than path, as a returning device
 * may get another node.
 */
#include "serial/Reconnector.h"

#include <QFileInfo>

#include <algorithm>

Reconnector::Reconnector(std::chrono::milliseconds window, const QString &byIdFolder)
    : m_window(window)
    , m_byIdFolder(byIdFolder)
{
}

void Reconnector::connected(const QString &device, const LineSettings &settings)
{
    m_identity = DeviceIdentity::of(device, m_byIdFolder);
    m_settings = settings;
    m_pending = false;
    m_retry = FirstRetry;
}

void Reconnector::lost()
{
    // Nothing was connected, or cancel() has cleared the identity: there is no device to wait for.
    if (m_identity.path.isEmpty())
        return;
    m_pending = true;
    m_deadline.setRemainingTime(m_window);
    m_retry = FirstRetry;
}

std::chrono::milliseconds Reconnector::nextRetry()
{
    // The pause is handed out before it doubles: 500, 1000, 2000, 4000, then 5000 ms from there
    // on.
    const std::chrono::milliseconds now = m_retry;
    m_retry = std::min(m_retry * 2, LastRetry);
    return now;
}

void Reconnector::cancel()
{
    m_pending = false;
    m_identity = DeviceIdentity();
}

QString Reconnector::pathToReopen(const QString &appeared) const
{
    if (!isPending())
        return QString();
    auto identityOf = [this](const QString &path) { return DeviceIdentity::of(path, m_byIdFolder); };
    if (!m_identity.isSameDevice(identityOf(appeared)))
        return QString();
    // The name the user chose (a by-id link, say) rather than whatever node the device got this time.
    if (appeared != m_identity.path && QFileInfo::exists(m_identity.path)
        && m_identity.isSameDevice(identityOf(m_identity.path)))
        return m_identity.path;
    // Also reached when the old name is gone or now leads to another device.
    return appeared;
}

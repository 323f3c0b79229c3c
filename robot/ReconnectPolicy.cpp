#include "robot/ReconnectPolicy.h"

#include "serial/DeviceWatch.h"
#include "serial/NetworkAddress.h"
#include "serial/SerialLink.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

namespace {

// What ended a network link, in a few words for the lost-connection notice: only a
// window shows them, so in the user's language.
QString lossWords(const OpenFailure &cause)
{
    const auto say = [](const char *words) { return QCoreApplication::translate("ReconnectPolicy", words); };
    switch (cause.reason) {
    case OpenFailure::Reason::None: return QString();
    case OpenFailure::Reason::ClosedByBridge:
        return say(QT_TRANSLATE_NOOP("ReconnectPolicy", "the bridge closed the connection"));
    case OpenFailure::Reason::TimedOut:
        return say(QT_TRANSLATE_NOOP("ReconnectPolicy", "the bridge stopped answering"));
    case OpenFailure::Reason::NoRoute:
        return say(QT_TRANSLATE_NOOP("ReconnectPolicy", "the network lost its way to the bridge"));
    default:
        return cause.detail.isEmpty() ? say(QT_TRANSLATE_NOOP("ReconnectPolicy", "the connection failed"))
                                      : cause.detail;
    }
}

} // namespace

ReconnectPolicy::ReconnectPolicy(SerialLink &link, QObject *parent, const QString &byIdFolder)
    : QObject(parent)
    , m_link(link)
    , m_memory(std::chrono::minutes(10), byIdFolder)
    , m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("ReconnectTimer"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ReconnectPolicy::retry);
}

void ReconnectPolicy::setDeviceWatch(const DeviceWatch *watch)
{
    m_watch = watch;
}

void ReconnectPolicy::connected(const QString &device, const LineSettings &settings)
{
    m_memory.connected(device, settings);
}

void ReconnectPolicy::cancel()
{
    m_memory.cancel();
    m_timer->stop();
}

void ReconnectPolicy::linkLost()
{
    const QString device = m_link.deviceName();
    const bool network = NetworkAddress::isNetworkName(device);
    // m_watch turns null when the watch is destroyed, and the device is then given up as if no
    // watch had been set.
    const bool willReconnect = network || (m_watch && m_watch->covers(device));
    if (willReconnect)
        m_memory.lost();
    else
        m_memory.cancel();
    // Sent before any reopening: reopenLost() below can emit reconnected() at once, and listeners
    // must hear of the loss first.
    emit connectionLost(device, willReconnect, lossWords(m_link.lossCause()), network);
    if (network) {
        schedule();
        return;
    }
    // A link re-pointed to a returning robot before the loss was noticed announces
    // nothing more: look once now. A device still on its way out just fails to open.
    if (willReconnect && QFileInfo::exists(device))
        reopenLost(device, false);
}

void ReconnectPolicy::attemptFailed()
{
    if (m_memory.isPending())
        schedule();
    else
        emit reconnectOver(m_link.deviceName());
}

void ReconnectPolicy::schedule()
{
    if (m_memory.isPending())
        m_timer->start(m_memory.nextRetry());
}

void ReconnectPolicy::retry()
{
    // A connect that began while the timer ran takes precedence over this retry.
    if (m_link.isOpen() || m_link.isConnecting())
        return;
    if (!m_memory.isPending()) {
        emit reconnectOver(m_memory.device());
        return;
    }
    // False is a failure at once, so the next pause starts here. A connect still under way reports
    // its failure through attemptFailed().
    if (!m_link.open(m_memory.device(), m_memory.settings()))
        schedule();
    emit stateChanged();
}

void ReconnectPolicy::deviceAdded(const QString &device)
{
    reopenLost(device, true);
}

void ReconnectPolicy::reopenLost(const QString &device, bool sayFailure)
{
    const QString path = m_link.isOpen() ? QString() : m_memory.pathToReopen(device);
    if (path.isEmpty())
        return;
    const LineSettings settings = m_memory.settings();
    // Back under another node, it is still owed what it was owed under its old name.
    if (m_link.open(path, settings, m_memory.device())) {
        m_memory.connected(path, settings);
        emit reconnected();
    } else if (sayFailure) {
        emit reopenFailed(m_link.lastFailure());
    }
    emit stateChanged();
}

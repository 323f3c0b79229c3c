/*
 * Forwards the app's requests to a service object created by a module that is loaded at run time.
 * service() does the loading, and of the functions here only switchOn() calls it; the others use
 * m_service as it stands and, while it is null, answer as for a remote that is off. switchOn()
 * saves the port after a successful start, and rememberedPort() supplies it again when a caller
 * passes port 0.
 */
#include "remote/RemoteHost.h"

#include "control/ControlCore.h"
#include "control/ControlDispatcher.h"
#include "control/ListenAddress.h"
#include "remote/RemoteService.h"
#include "robot/UserNotices.h"
#include "settings/AppFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QSettings>

#include <cstdio>

namespace {

QString &modulePathOverride()
{
    static QString path;
    return path;
}

// Beside the settings file, whose own format has no room for it.
QString settingsFile()
{
    return AppFiles::remote(AppFiles::settingsFile());
}

const QString portKey = QStringLiteral("remote/port");

} // namespace

RemoteHost::RemoteHost(ControlDispatcher &dispatcher, QObject *parent)
    : ControlRemote(parent)
    , m_dispatcher(dispatcher)
{
}

RemoteHost::~RemoteHost()
{
    // Its phones' holds end while the dispatcher and the hold are still there.
    delete m_service.data();
}

QString RemoteHost::modulePath()
{
    if (!modulePathOverride().isEmpty())
        return modulePathOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../" QUORVEL_MODULE_SUBDIR "/quorvel-remote.so");
}

void RemoteHost::setModulePathForTesting(const QString &path)
{
    modulePathOverride() = path;
}

RemoteService *RemoteHost::loaded() const
{
    return m_service;
}

RemoteService *RemoteHost::service()
{
    // m_service is a QPointer, so a service destroyed elsewhere reads as null here and the next
    // call creates another.
    if (m_service)
        return m_service;
    // resolve() loads the library first if need be, so a missing file and a missing symbol both
    // give null. QLibrary's destructor does not unload, so the local object may go out of scope.
    QLibrary module(modulePath());
    const auto create = reinterpret_cast<RemoteServiceFactory>(module.resolve(QUORVEL_REMOTE_FACTORY));
    if (!create) {
        // A later success does not clear this text, so it means something only right after
        // service() returned null.
        m_failure = QStringLiteral("the phone remote's module did not load: %1").arg(module.errorString());
        return nullptr;
    }
    // The module stays loaded for the rest of the run: its code outlives any service.
    m_service = create(m_dispatcher, this);
    return m_service;
}

QString RemoteHost::switchOn(const QString &host, int port)
{
    RemoteService *remote = service();
    if (!remote)
        return m_failure;
    // With 9000 saved, port 0 starts on 9000; a port above 0 is taken as given.
    const int chosen = port > 0 ? port : rememberedPort();
    const QString error = remote->start(host, chosen);
    // Saved only once start() succeeded, so a port that could not be opened does not replace the
    // last good one.
    if (error.isEmpty() && !settingsFile().isEmpty())
        QSettings(settingsFile(), QSettings::IniFormat).setValue(portKey, chosen);
    return error;
}

void RemoteHost::switchOff()
{
    if (m_service)
        m_service->stop();
}

QString RemoteHost::serving(const QString &host, int port) const
{
    // The same port rule as in switchOn(), so both speak of the same place.
    const bool there = m_service && m_service->serves(host, port > 0 ? port : rememberedPort());
    return there ? m_service->origin() : QString();
}

bool RemoteHost::isOn() const
{
    return m_service && m_service->isOn();
}

int RemoteHost::rememberedPort() const
{
    if (settingsFile().isEmpty())
        return ListenAddress::DefaultPort;
    // A missing or unreadable value converts to 0 and, like 70000, falls back to the default.
    const int port = QSettings(settingsFile(), QSettings::IniFormat).value(portKey).toInt();
    return port >= 1 && port <= 65535 ? port : ListenAddress::DefaultPort;
}

QString RemoteHost::newPairingAddress(const QString &robot)
{
    return isOn() ? m_service->newPairingAddress(robot) : QString();
}

QString RemoteHost::newRefereeAddress()
{
    return isOn() ? m_service->newRefereeAddress() : QString();
}

RemoteHost *RemoteHost::of(ControlCore &core)
{
    ControlDispatcher *dispatcher = core.dispatcher();
    // The host is found again as a direct child of the dispatcher, so repeated calls for one core
    // give the same object.
    if (auto *host = dispatcher->findChild<RemoteHost *>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    // The dispatcher's child: its phones go while the dispatcher is still there.
    auto *host = new RemoteHost(*dispatcher, dispatcher);
    core.setRemote(host);
    return host;
}

void RemoteHost::switchOnAt(const QString &remote)
{
    const std::optional<ListenAddress> where = ListenAddress::parse(remote);
    const QString error =
        where ? switchOn(where->host, where->port) : QStringLiteral("%1 is not [ADDRESS:]PORT").arg(remote);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "quorvel: no phone remote: %s\n", qPrintable(error));
        UserNotices::post(UserNotices::Desk,
                          QCoreApplication::translate("RobotFleet", "No phone remote: %1. Choose another port in "
                                                                    "the phone remote's window (Ctrl+P).")
                              .arg(error));
    }
}

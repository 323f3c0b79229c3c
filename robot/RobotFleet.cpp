#include "robot/RobotFleet.h"

#include "control/ControlDispatcher.h"
#include "control/ListenAddress.h"
#include "control/LocalControlServer.h"
#include "remote/RemoteHost.h"
#include "robot/RobotDesk.h"
#include "robot/RobotStation.h"
#include "serial/DeviceWatch.h"
#include "settings/AppFiles.h"

#include <cstdio>

namespace {

RobotFleet *appFleet = nullptr;

} // namespace

RobotFleet::RobotFleet(Scope scope, QObject *parent)
    : QObject(parent)
    , m_robot(new RobotStation(this))
    , m_desk(new RobotDesk(*m_robot, this))
    , m_dispatcher(new ControlDispatcher(m_robot->hold(), *m_desk, m_desk))
    , m_remote(new RemoteHost(*m_dispatcher, m_dispatcher))
{
    m_desk->setRemoteHost(m_remote);
    if (scope == App && !appFleet)
        appFleet = this;
}

RobotFleet::~RobotFleet()
{
    if (appFleet == this)
        appFleet = nullptr;
    // Phones and clients first: their holds end while the robot is still there.
    delete m_desk;
}

RobotFleet *RobotFleet::app()
{
    return appFleet;
}

void RobotFleet::watchDevices()
{
    if (m_watch)
        return;
    m_watch = new DeviceWatch(this);
    m_watch->setObjectName(QStringLiteral("DeviceWatch"));
    m_robot->setDeviceWatch(m_watch);
    connect(m_watch, &DeviceWatch::deviceAdded, this, [this](const QString &device) {
        m_robot->deviceAdded(device);
        emit deviceAdded(device);
    });
    connect(m_watch, &DeviceWatch::deviceRemoved, this, &RobotFleet::deviceRemoved);
}

void RobotFleet::listen(const QString &path, const QString &remote)
{
    auto *server = new LocalControlServer(*m_dispatcher, m_dispatcher);
    if (!server->listen(path.isEmpty() ? AppFiles::controlSocket() : path)) {
        std::fprintf(stderr, "quorvel: no control socket: %s\n", qPrintable(server->failure()));
        delete server;
    }
    if (remote.isEmpty())
        return;
    const std::optional<ListenAddress> where = ListenAddress::parse(remote);
    const QString error =
        where ? m_remote->switchOn(where->host, where->port) : QStringLiteral("%1 is not [ADDRESS:]PORT").arg(remote);
    if (!error.isEmpty())
        std::fprintf(stderr, "quorvel: no phone remote: %s\n", qPrintable(error));
}

#include "app/AppCore.h"

#include "control/ControlCore.h"
#include "remote/RemoteHost.h"
#include "robot/RobotFleet.h"

AppCore::AppCore()
    : m_fleet(std::make_unique<RobotFleet>(RobotFleet::App))
    , m_control(ControlCore::of(*m_fleet))
    , m_remote(RemoteHost::of(*m_control))
{
}

// The fleet ends its command core first, and with it the phones and clients.
AppCore::~AppCore() = default;

#pragma once

#include <memory>

class ControlCore;
class RemoteHost;
class RobotFleet;

// The app's robots and what reaches them from outside a window, made in order: the
// fleet, the command core on it, the phone remote's host on that. Made before the
// window and ended after it; its parts end in the reverse order.
class AppCore
{
public:
    AppCore();
    ~AppCore();

    RobotFleet &fleet() const { return *m_fleet; }
    ControlCore &control() const { return *m_control; }
    RemoteHost &remoteHost() const { return *m_remote; }

private:
    std::unique_ptr<RobotFleet> m_fleet;
    ControlCore *m_control; // the fleet's child
    RemoteHost *m_remote; // the dispatcher's child
};

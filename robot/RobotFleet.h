#pragma once

#include <QObject>
#include <QPointer>

class ControlDispatcher;
class DeviceWatch;
class RemoteHost;
class RobotDesk;
class RobotStation;

// The app's robots (one today), and what reaches them from outside a window: the
// command core with its desk, the phone remote's host and the one device watch.
// Created before the window and ended after it.
class RobotFleet : public QObject
{
    Q_OBJECT
public:
    // The app's fleet is the one every window shows; a private one serves only the
    // window that made it.
    enum Scope { Private, App };
    explicit RobotFleet(Scope scope = Private, QObject *parent = nullptr);
    ~RobotFleet() override;
    // Null when none was made for the app.
    static RobotFleet *app();

    RobotStation *robot() const { return m_robot; }
    RobotDesk *desk() const { return m_desk; }
    ControlDispatcher *dispatcher() const { return m_dispatcher; }
    RemoteHost *remoteHost() const { return m_remote; }

    // Not on the way to the first paint: udev takes a moment to set up. Once.
    void watchDevices();
    // Listens for control clients at `path` (the default path when empty) and, when
    // `remote` names [ADDRESS:]PORT, switches the phone remote on there. A reason on
    // stderr for what cannot be.
    void listen(const QString &path, const QString &remote = QString());

signals:
    // After the robots have heard of it.
    void deviceAdded(const QString &device);
    void deviceRemoved(const QString &device);

private:
    RobotStation *m_robot;
    RobotDesk *m_desk;
    ControlDispatcher *m_dispatcher;
    RemoteHost *m_remote;
    QPointer<DeviceWatch> m_watch;
};

#pragma once

#include "control/ControlDesk.h"
#include "control/ControlRemote.h"

#include <QPointer>

class RobotStation;

// A robot as control clients see it: connected as the Connect button connects it,
// its model chosen as the radio buttons choose it, its motions, and the phone remote.
class RobotDesk : public ControlDesk
{
    Q_OBJECT
public:
    explicit RobotDesk(RobotStation &robot, QObject *parent = nullptr);

    // Null until the phone remote's host is there.
    void setRemote(ControlRemote *remote);
    RobotStation *station() const;

    bool isConnected() const override;
    QString portName() const override;
    QString chosenPort() const override;
    RobotModel robot() const override;
    QString colour() const override;
    bool lineSettings(LineSettings &line) const override;
    QString setLineSettings(const LineSettings &line) override;
    void setRobot(RobotModel robot) override;
    void connectPort(const QString &port, std::function<void(const QString &error)> done) override;
    void disconnectPort() override;
    QString playMotion(const QString &name, MotionPlayer::Options options) override;
    void stopMotion() override;
    QString playingMotion() const override;
    quint64 motionRun() const override;
    QString startRecording(const QString &name) override;
    QString stopRecording(QString *name) override;
    QList<MotionLibrary::Entry> motions() override;
    QString switchRemote(bool on, const QString &host, int port) override;
    QString remoteServing(const QString &host, int port) override;
    QString pairingAddress(QString &error) override;
    QString refereeAddress(QString &error) override;

private:
    // done gets the end of the connect the robot is making or is about to make.
    void whenConnectFinished(std::function<void(const QString &error)> done);

    QPointer<RobotStation> m_robot;
    QPointer<ControlRemote> m_remote;
    quint64 m_runs = 0; // plays started
};

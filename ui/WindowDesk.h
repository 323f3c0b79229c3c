#pragma once

#include "control/ControlDesk.h"

#include <QPointer>

class Window1;

// The window as control clients see it: its Connect button, its robot choice and
// what it shows about the connection.
class WindowDesk : public ControlDesk
{
    Q_OBJECT
public:
    explicit WindowDesk(Window1 &window);

    bool isConnected() const override;
    QString portName() const override;
    Robot robot() const override;
    void setRobot(Robot robot) override;
    void connectPort(const QString &port, std::function<void(const QString &error)> done) override;
    void disconnectPort() override;
    QString playMotion(const QString &name, MotionPlayer::Options options) override;
    void stopMotion() override;
    QString playingMotion() const override;
    QString startRecording(const QString &name) override;
    QString stopRecording(QString *name) override;
    QList<MotionLibrary::Entry> motions() override;
    QString switchRemote(bool on, const QString &host, int port) override;
    QString remoteServing(const QString &host, int port) override;
    QString pairingAddress(QString &error) override;

private:
    // done gets the end of the connect the window is making or is about to make.
    void whenConnectFinished(std::function<void(const QString &error)> done);

    QPointer<Window1> m_window;
};

// Gives the window its command core and phone remote's host; once the window has
// painted, listens for control clients at `path` (the default path when empty) and,
// when `remote` names [ADDRESS:]PORT, switches the phone remote on there. A reason on
// stderr for what cannot be.
void startControlSocket(Window1 &window, const QString &path, const QString &remote = QString());

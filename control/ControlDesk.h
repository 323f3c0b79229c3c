#pragma once

#include "motion/MotionLibrary.h"
#include "motion/MotionPlayer.h"
#include "pad/FrameEncoder.h"

#include <QObject>
#include <QString>

#include <functional>

struct LineSettings;

// What only the window can do for a control client: the connection as its Connect
// button makes it, and the robot choice as its radio buttons do. The window gives
// an adapter; tests give a stand-in.
class ControlDesk : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isConnected() const = 0;
    // The open port's name; empty while disconnected.
    virtual QString portName() const = 0;
    // The port its next connect takes when none is named; empty when none is chosen.
    virtual QString chosenPort() const { return {}; }
    virtual RobotModel robot() const = 0;
    // The robot's colour as the user knows it ("#rrggbb"); empty when it has none.
    virtual QString colour() const { return {}; }
    // The line settings the robot's next connect uses into `line`; false where there are none.
    virtual bool lineSettings(LineSettings &line) const
    {
        Q_UNUSED(line)
        return false;
    }
    // The robot's next connect uses `line`, its own from now on, as if its panel showed
    // it (what a file keeps changes only when the user saves). Empty words when
    // taken, else why not.
    virtual QString setLineSettings(const LineSettings &line)
    {
        Q_UNUSED(line)
        return QStringLiteral("this robot has no line settings");
    }
    // As the radio buttons: a hold ends first.
    virtual void setRobot(RobotModel robot) = 0;
    // As the Connect button, on `port` (a name in the port list or a device path) or,
    // when empty, on the chosen row. `done` gets empty words once connected, else
    // what went wrong.
    virtual void connectPort(const QString &port, std::function<void(const QString &error)> done) = 0;
    // As the Disconnect button.
    virtual void disconnectPort() = 0;
    // The phone remote, as its window switches it on (on `host`, or the default
    // address when empty; on `port`, or the remembered one when 0) and off. Empty
    // words when done, else why not.
    virtual QString switchRemote(bool on, const QString &host, int port)
    {
        Q_UNUSED(host)
        Q_UNUSED(port)
        return on ? QStringLiteral("no remote in this build") : QString();
    }
    // "http://ADDRESS:PORT" when the remote already serves where switching it on at
    // host:port would: switching again would drop every phone for nothing. Else empty.
    virtual QString remoteServing(const QString &host, int port)
    {
        Q_UNUSED(host)
        Q_UNUSED(port)
        return {};
    }
    // "http://ADDRESS:PORT/?pair=TOKEN" with a fresh one-time token; empty, with the
    // reason in `error`, when there is none ("the remote is off").
    virtual QString pairingAddress(QString &error)
    {
        error = QStringLiteral("the remote is off");
        return {};
    }
    // The same for the referee's phone, which drives no robot and runs the match clock.
    virtual QString refereeAddress(QString &error)
    {
        error = QStringLiteral("the remote is off");
        return {};
    }

    // Motions, as the Motions window plays and records them. Each returns the words
    // that say why it could not, or empty.
    virtual QString playMotion(const QString &name, MotionPlayer::Options options) = 0;
    virtual void stopMotion() = 0;
    // The playing motion's name; empty when none plays.
    virtual QString playingMotion() const = 0;
    // Tells one play from the next (another start, even of the same motion); 0 when
    // none plays.
    virtual quint64 motionRun() const { return 0; }
    // Empty name: the recording is named by its date and time when it stops.
    virtual QString startRecording(const QString &name) = 0;
    // *name gets the new motion's name.
    virtual QString stopRecording(QString *name) = 0;
    virtual QList<MotionLibrary::Entry> motions() = 0;

signals:
    // Emitted whenever the window shows the connection's state, changed or not.
    void connectionShown(bool connected, const QString &port);
};

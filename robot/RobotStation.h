#pragma once

#include "motion/MotionPlayer.h"
#include "pad/UserText.h"
#include "robot/RobotInput.h"
#include "serial/LineSettings.h"
#include "serial/OpenFailure.h"

#include <QObject>
#include <QPointer>

#include <functional>

class DeviceWatch;
class MotionLibrary;
class MotionRecorder;
class QTimer;
class ReconnectPolicy;
class RobotSessionLog;
class RobotTraffic;
class SerialLink;

// One robot, with no window: its link (a serial device or a network robot), its
// model, the line settings and port its next connect uses, its hold, its motion
// player and recorder, and bringing the link back after a loss. The link is the one
// truth for "connected". Whatever shows it listens to the signals.
class RobotStation : public QObject, public RobotInput
{
    Q_OBJECT
public:
    explicit RobotStation(QObject *parent = nullptr);
    ~RobotStation() override;

    PadHold &hold() override { return *m_hold; }
    RobotModel model() const override { return m_model; }
    // A hold never changes model: it ends first.
    void setModel(RobotModel model);

    // The robot's name and colour ("#rrggbb") as the user knows it.
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString colour() const { return m_colour; }
    void setColour(const QString &colour) { m_colour = colour; }
    // Names the other robot that has a port open, or empty: a port serves one robot.
    void setPortUser(std::function<QString(const QString &port)> user) { m_portUser = std::move(user); }
    QString portUser(const QString &port) const { return m_portUser ? m_portUser(port) : QString(); }

    SerialLink *link() const { return m_link; }
    // What the robot sent and was sent, and the opt-in log of it.
    RobotTraffic *traffic() const { return m_traffic; }
    RobotSessionLog *sessionLog() const { return m_log; }
    // Names a source in the traffic ("phone", "broker" for a client); the kind's own
    // name ("mouse", "key", "pad", "client", "motion") where it gives none.
    void setSourceNamer(std::function<QString(const PadSource &)> namer) { m_sourceNamer = std::move(namer); }
    ReconnectPolicy *reconnect() const { return m_reconnect; }
    void setDeviceWatch(const DeviceWatch *watch);
    // Reopens the lost device when it is it, back.
    void deviceAdded(const QString &device);

    // What the next connect uses.
    LineSettings lineSettings() const { return m_line; }
    // Views that show the line follow lineSettingsChanged().
    void setLineSettings(const LineSettings &line);
    QString chosenPort() const { return m_port; }
    void setChosenPort(const QString &port);
    // A script added a port to the list (SerialPortList): views list it.
    void portListChanged() { emit portsChanged(); }

    bool isConnected() const;
    bool isConnecting() const;
    // The open port; empty while disconnected.
    QString portName() const;
    // As the Connect button: connects to `port` (the chosen one when empty), or
    // disconnects when connected or still connecting. Ends with connectFinished()
    // unless it disconnected: at once for a serial device, later for a network robot.
    // A script's connect (byScript) is told so in openFailed().
    void toggleConnection(const QString &port, bool byScript = false);
    // Opens the port with the line settings, unless connected.
    bool open(const QString &port);
    void close();
    // The user is done with the robot: the hold ends, nothing is reconnected, the link closes.
    void standDown();

    MotionPlayer *player() const { return m_player; }
    MotionRecorder *recorder() const { return m_recorder; }
    // The motions folder, listed and watched from its first use.
    MotionLibrary *motions();
    // Plays a motion of the folder in this robot's model; empty when it plays, else why not.
    UserText playMotion(const QString &name, MotionPlayer::Options options);
    // Starts recording into a motion of that name, or (empty) one named by its date
    // and time when it stops; why not, or empty.
    QString startRecording(const QString &name);
    // Stops the recording into its new motion: the motion's name, or empty with why
    // in *error; both when it was kept under its date for want of the asked name.
    QString finishRecording(QString *error);

signals:
    // The link opened, closed, broke or began connecting.
    void connectionStateChanged();
    // A connect asked for through toggleConnection() has ended: up, or failed (words
    // says why, as the open-failure box does) or was given up.
    void connectFinished(bool ok, const QString &words);
    // An asked connect failed: the box that says why.
    void openFailed(const OpenFailure &failure, bool byScript);
    void connectionLost(const QString &device, bool willReconnect, const QString &words, bool network);
    // A loss no longer stands: the robot is back, or the user decided otherwise.
    void lossSettled();
    void reopenFailed(const OpenFailure &failure);
    void reconnectOver(const QString &device);
    void modelChanged(RobotModel model);
    void lineSettingsChanged(const LineSettings &line);
    void chosenPortChanged(const QString &port);
    void portsChanged();
    void heldChanged(int button);
    void recordingFinished(const QString &name, const UserText &error);

private:
    bool startOpen(const QString &port);
    void linkFailed();
    void linkConnectFinished(bool ok);
    void finishAskedConnect(bool ok, const QString &words);
    void stateSent(int index, int times, RobotModel robot, const QByteArray &frames, PadSource source, PadHold::Cause cause);
    QString sourceName(const PadSource &source) const;
    void failAskedConnect(const OpenFailure &failure);

    SerialLink *m_link;
    PadHold *m_hold;
    MotionPlayer *m_player;
    MotionRecorder *m_recorder;
    MotionLibrary *m_motions = nullptr;
    ReconnectPolicy *m_reconnect;
    RobotTraffic *m_traffic;
    RobotSessionLog *m_log;
    std::function<QString(const PadSource &)> m_sourceNamer;
    bool m_lineShownOpen = false;
    RobotModel m_model = RobotModel::Xero;
    QString m_name = QStringLiteral("1");
    QString m_colour;
    std::function<QString(const QString &port)> m_portUser;
    LineSettings m_line;
    QString m_port;
    // The settings of the asked connect under way, for the reconnect to reuse.
    LineSettings m_connectingWith;
    QString m_recordingName; // empty: named by date and time
    // A connect through toggleConnection() is under way and owes connectFinished().
    bool m_connectAsked = false;
    bool m_connectByScript = false;
};

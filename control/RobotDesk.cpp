/*
 * Carries out control commands on one RobotStation and on the remote, if one is set. Most calls
 * answer at once, the ones that can be refused with words for the client that are empty on
 * success. connectPort answers through a callback instead, because a network robot connects later.
 * The robot is tested for null before use, so that calls arriving during shutdown get a harmless
 * default or the closing words.
 */
#include "control/RobotDesk.h"

#include "motion/MotionRecorder.h"
#include "robot/RobotStation.h"
#include "serial/NetworkAddress.h"
#include "serial/SerialLink.h"
#include "serial/SerialPortList.h"

#include <QFileInfo>

#include <memory>

namespace {

// Compares the exact name only. A device path or a network address that is not in the list gives
// false, and connectPort then decides whether to add it.
bool listed(const QString &port)
{
    for (const SystemSerialPort &p : SerialPortList::ports()) {
        if (p.Name == port)
            return true;
    }
    return false;
}

// The refusal given when the robot, or the remote to be switched on, is no longer there.
const QString closing = QStringLiteral("Quorvel is closing");

} // namespace

RobotDesk::RobotDesk(RobotStation &robot, QObject *parent)
    : ControlDesk(parent)
    , m_robot(&robot)
{
    connect(&robot, &RobotStation::connectionStateChanged, this,
            [this] { emit connectionShown(isConnected(), portName()); });
    // Counts starts, so that playing the same motion again gives a new number; motionRun hands it
    // out.
    connect(robot.player(), &MotionPlayer::started, this, [this] { ++m_runs; });
}

// A null remote is accepted: switching it off then succeeds, and switching it on is refused.
void RobotDesk::setRemote(ControlRemote *remote)
{
    m_remote = remote;
}

RobotStation *RobotDesk::station() const
{
    return m_robot;
}

bool RobotDesk::isConnected() const
{
    return m_robot && m_robot->isConnected();
}

QString RobotDesk::portName() const
{
    return m_robot ? m_robot->portName() : QString();
}

QString RobotDesk::chosenPort() const
{
    return m_robot ? m_robot->chosenPort() : QString();
}

RobotModel RobotDesk::robot() const
{
    return m_robot ? m_robot->model() : RobotModel::Xero;
}

QString RobotDesk::colour() const
{
    return m_robot ? m_robot->colour() : QString();
}

void RobotDesk::setRobot(RobotModel robot)
{
    if (m_robot)
        m_robot->setModel(robot);
}

// Ends in done, with empty words on success. A robot that is idle gets its port settled first and
// is then connected; one that is connected or connecting is left as it is.
void RobotDesk::connectPort(const QString &port, std::function<void(const QString &error)> done)
{
    if (!m_robot)
        return done(closing);
    if (isConnected() || m_robot->isConnecting()) {
        const QString current = m_robot->link()->deviceName();
        // With A connected, a request for B is refused, while a request for A or for no port in
        // particular succeeds without touching the line.
        if (!port.isEmpty() && port != current)
            return done(
                QStringLiteral("already %1 %2; disconnect first")
                    .arg(isConnected() ? QStringLiteral("connected to") : QStringLiteral("connecting to"), current));
        // Connect on a connected robot would disconnect it, on a connecting one give
        // up: never from a script. A connect under way is waited for.
        if (isConnected())
            return done({});
        return whenConnectFinished(std::move(done));
    }
    if (!port.isEmpty()) {
        // An unlisted port must be a well-formed network address or an existing device. It is
        // added to the list and the robot is told of the new list before the port is chosen.
        if (!listed(port)) {
            if (NetworkAddress::isNetworkName(port)) {
                const QString problem = NetworkAddress::problemWith(port);
                if (!problem.isEmpty())
                    return done(problem);
            } else if (!QFileInfo::exists(port)) {
                return done(QStringLiteral("%1 is neither in the port list, nor a device, nor a network robot "
                                           "(tcp://HOST:PORT or rfc2217://HOST:PORT)")
                                .arg(port));
            }
            // It joins the list, as --port would have put it there.
            SerialPortList::setExtraPorts(SerialPortList::extraPorts() << port);
            m_robot->portListChanged();
        }
        m_robot->setChosenPort(port);
    } else if (const QString chosen = m_robot->chosenPort(); !chosen.isEmpty() && !listed(chosen)
               && !NetworkAddress::isNetworkName(chosen) && QFileInfo::exists(chosen)) {
        // A robot added with its port (a device no listing shows) connects there, as
        // a connect naming the port would.
        SerialPortList::setExtraPorts(SerialPortList::extraPorts() << chosen);
        m_robot->portListChanged();
    }
    // The wait must be set up before the toggle: a device reports its result at once, and a wait
    // set up afterwards would miss it.
    whenConnectFinished(std::move(done));
    m_robot->toggleConnection(QString(), true);
}

// Leaves the caller's settings untouched when it returns false.
bool RobotDesk::lineSettings(LineSettings &line) const
{
    if (!m_robot)
        return false;
    line = m_robot->lineSettings();
    return true;
}

QString RobotDesk::setLineSettings(const LineSettings &line)
{
    if (!m_robot)
        return closing;
    m_robot->setLineSettings(line);
    return {};
}

// Waits for one result. The connection handle is shared with the lambda, which needs it to cut
// itself off and is created before connect returns it. The robot must not be null here;
// connectPort has tested it before both calls.
void RobotDesk::whenConnectFinished(std::function<void(const QString &error)> done)
{
    // At once for a device, later for a network robot.
    auto finished = std::make_shared<QMetaObject::Connection>();
    *finished = connect(m_robot, &RobotStation::connectFinished, this, [finished, done](bool ok, const QString &words) {
        // Cut before done runs, so that done is not called again for a later connect, even one
        // that it starts itself.
        QObject::disconnect(*finished);
        done(ok ? QString() : words);
    });
}

// The toggle would start a connect on an idle robot, so it is pressed only when there is something
// to end.
void RobotDesk::disconnectPort()
{
    // Connected, or still connecting to a network robot: the button ends either.
    if (isConnected() || (m_robot && m_robot->isConnecting()))
        m_robot->toggleConnection(QString());
}

QString RobotDesk::playMotion(const QString &name, MotionPlayer::Options options)
{
    return m_robot ? m_robot->playMotion(name, options).english() : closing;
}

void RobotDesk::stopMotion()
{
    if (m_robot)
        m_robot->player()->stop();
}

QString RobotDesk::playingMotion() const
{
    return m_robot ? m_robot->player()->name() : QString();
}

// 0 means that nothing is playing. A caller that remembers the number can tell its own run from a
// later one of the same motion.
quint64 RobotDesk::motionRun() const
{
    return m_robot && m_robot->player()->isPlaying() ? m_runs : 0;
}

QString RobotDesk::startRecording(const QString &name)
{
    return m_robot ? m_robot->startRecording(name) : closing;
}

// name must point to a string. It is written only when a recording was running, and stays as it
// was on the two early refusals.
QString RobotDesk::stopRecording(QString *name)
{
    if (!m_robot)
        return closing;
    if (!m_robot->recorder()->isRecording())
        return QStringLiteral("not recording");
    QString error;
    *name = m_robot->finishRecording(&error);
    return error;
}

QList<MotionLibrary::Entry> RobotDesk::motions()
{
    if (!m_robot)
        return {};
    // The folder as it is now, not as the watch last saw it.
    m_robot->motions()->reload();
    return m_robot->motions()->entries();
}

QString RobotDesk::switchRemote(bool on, const QString &host, int port)
{
    // Without a remote, off is already true and counts as success; only on is refused.
    if (!m_remote)
        return on ? closing : QString();
    QString error;
    if (on)
        error = m_remote->switchOn(host, port);
    else
        m_remote->switchOff();
    return error;
}

QString RobotDesk::remoteServing(const QString &host, int port)
{
    return m_remote ? m_remote->serving(host, port) : QString();
}

// Returns an empty address whenever it sets error, and leaves error alone on success.
QString RobotDesk::pairingAddress(QString &error)
{
    if (!m_remote || !m_remote->isOn()) {
        error = QStringLiteral("the remote is off");
        return {};
    }
    // Paired for this robot, and for it alone.
    const QString address = m_robot ? m_remote->newPairingAddress(m_robot->name()) : QString();
    if (address.isEmpty())
        error = QStringLiteral("the robot is gone");
    return address;
}

// Needs no robot, as the referee's address is not made for one.
QString RobotDesk::refereeAddress(QString &error)
{
    if (!m_remote || !m_remote->isOn()) {
        error = QStringLiteral("the remote is off");
        return {};
    }
    return m_remote->newRefereeAddress();
}

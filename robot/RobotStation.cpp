/*
 * Ties one robot's link, hold, motion player, recorder, reconnect policy and traffic log together
 * and passes their signals on as the station's own. A connect that was asked for runs from
 * toggleConnection() through open() and startOpen(); it ends there or later in
 * linkConnectFinished(), and finishAskedConnect() reports it. m_connectAsked tells such a connect
 * from one the reconnect policy began. The hold is ended before the station closes the line or
 * changes the model.
 */
#include "robot/RobotStation.h"

#include "motion/MotionRecorder.h"
#include "robot/ReconnectPolicy.h"
#include "robot/RobotSessionLog.h"
#include "robot/RobotTraffic.h"
#include "serial/NetworkAddress.h"
#include "serial/SerialLink.h"
#include "serial/SerialPortList.h"

#include <QDateTime>

RobotStation::RobotStation(QObject *parent)
    : QObject(parent)
    , m_link(new SerialLink(this))
    , m_hold(new PadHold(*m_link, this))
    , m_player(new MotionPlayer(*m_hold, this))
    , m_recorder(new MotionRecorder(*m_hold, this))
    , m_reconnect(new ReconnectPolicy(*m_link, this))
    , m_traffic(new RobotTraffic(this))
    , m_log(new RobotSessionLog(this))
{
    m_log->setRobotName(m_name);
    connect(m_traffic, &RobotTraffic::lineAppended, m_log, &RobotSessionLog::write);
    connect(m_hold, &PadHold::stateSent, this, &RobotStation::stateSent);
    connect(m_link, &SerialLink::drained, this,
            [this](const QByteArray &bytes) { m_traffic->received(bytes, QDateTime::currentMSecsSinceEpoch()); });
    // The signal also comes when a connect begins or fails, so the last open state is remembered
    // and the traffic hears only of real openings and closings.
    connect(this, &RobotStation::connectionStateChanged, this, [this] {
        const bool open = m_link->isOpen();
        if (open == m_lineShownOpen)
            return;
        m_lineShownOpen = open;
        if (open)
            m_traffic->lineOpened(QDateTime::currentMSecsSinceEpoch());
        else
            m_traffic->lineClosed();
    });
    m_link->setObjectName(QStringLiteral("MySerial"));
    connect(m_link, &SerialLink::failed, this, &RobotStation::linkFailed);
    connect(m_link, &SerialLink::connectFinished, this, &RobotStation::linkConnectFinished);
    connect(m_hold, &PadHold::heldChanged, this, &RobotStation::heldChanged);
    connect(m_reconnect, &ReconnectPolicy::stateChanged, this, &RobotStation::connectionStateChanged);
    connect(m_reconnect, &ReconnectPolicy::connectionLost, this, &RobotStation::connectionLost);
    connect(m_reconnect, &ReconnectPolicy::reconnected, this, &RobotStation::lossSettled);
    connect(m_reconnect, &ReconnectPolicy::reopenFailed, this, &RobotStation::reopenFailed);
    connect(m_reconnect, &ReconnectPolicy::reconnectOver, this, &RobotStation::reconnectOver);
}

RobotStation::~RobotStation()
{
    // Before the link goes: a motion still playing, or any other hold, releases through it.
    delete m_player;
    m_hold->end();
}

void RobotStation::setName(const QString &name)
{
    m_name = name;
    m_log->setRobotName(name);
}

QString RobotStation::sourceName(const PadSource &source) const
{
    if (m_sourceNamer) {
        const QString name = m_sourceNamer(source);
        if (!name.isEmpty())
            return name;
    }
    switch (source.kind) {
    case PadSource::Mouse: return QStringLiteral("mouse");
    case PadSource::Keyboard: return QStringLiteral("key");
    case PadSource::Gamepad: return QStringLiteral("pad");
    case PadSource::Client: return QStringLiteral("client");
    case PadSource::Motion: return QStringLiteral("motion");
    }
    return QStringLiteral("client");
}

// The word logged as the sender names the source only when a source was the cause. A stop, a
// neutral or an end goes under its own word, so a release by STOP ALL is not put down to a key.
void RobotStation::stateSent(int index, int times, RobotModel robot, const QByteArray &frames, PadSource source,
                             PadHold::Cause cause)
{
    QString why;
    switch (cause) {
    case PadHold::Cause::Source: why = sourceName(source); break;
    case PadHold::Cause::Neutral: why = QStringLiteral("NEUTRAL"); break;
    case PadHold::Cause::StopAll: why = QStringLiteral("STOP ALL"); break;
    case PadHold::Cause::End: why = QStringLiteral("end"); break;
    }
    m_traffic->sent(index, robot, times, frames, why, QDateTime::currentMSecsSinceEpoch());
}

void RobotStation::setLineSettings(const LineSettings &line)
{
    if (line == m_line)
        return;
    m_line = line;
    emit lineSettingsChanged(line);
}

void RobotStation::setModel(RobotModel model)
{
    if (model == m_model)
        return;
    // Ended while the old model is still set, so a press is not carried over into the new one.
    m_hold->end();
    m_model = model;
    emit modelChanged(model);
}

void RobotStation::setDeviceWatch(const DeviceWatch *watch)
{
    m_reconnect->setDeviceWatch(watch);
}

void RobotStation::deviceAdded(const QString &device)
{
    m_reconnect->deviceAdded(device);
}

void RobotStation::setChosenPort(const QString &port)
{
    if (port == m_port)
        return;
    m_port = port;
    emit chosenPortChanged(port);
}

bool RobotStation::isConnected() const
{
    return m_link->isOpen();
}

bool RobotStation::isConnecting() const
{
    return m_link->isConnecting();
}

QString RobotStation::portName() const
{
    return isConnected() ? m_link->deviceName() : QString();
}

void RobotStation::toggleConnection(const QString &port, bool byScript)
{
    m_reconnect->cancel();
    emit lossSettled();
    if (isConnected() || isConnecting()) {
        // Asked while still connecting, the attempt is given up.
        const bool wasConnecting = !isConnected();
        m_hold->end();
        close();
        // wasConnecting was read before close(), which ends the attempt. For a retry of the
        // policy's own, finishAskedConnect() reports nothing.
        if (wasConnecting)
            finishAskedConnect(false, QStringLiteral("The connect was given up."));
        return;
    }
    m_connectByScript = byScript;
    open(port.isEmpty() ? m_port : port);
}

bool RobotStation::open(const QString &port)
{
    if (isConnected())
        return true;
    // Set before the checks, so that a refusal by any of them is reported as the end of this
    // connect. A line already open has returned above and reports nothing.
    m_connectAsked = true;
    if (m_portUser) {
        if (const QString user = m_portUser(port); !user.isEmpty()) {
            failAskedConnect(OpenFailure::usedByRobot(port, user));
            return false;
        }
    }
    // The port is looked up afresh: it may have gone, or come, since the last Scan.
    for (const SystemSerialPort &listed : SerialPortList::ports()) {
        if (listed.Name == port)
            return startOpen(listed.Name);
    }
    // A network robot needs no listing: its address says where it is.
    if (NetworkAddress::isNetworkName(port))
        return startOpen(port);
    failAskedConnect(OpenFailure::notListed(port));
    return false;
}

bool RobotStation::startOpen(const QString &port)
{
    // Copied because m_line can change while a connect is still under way; the policy has to
    // remember the settings the line was opened with.
    m_connectingWith = m_line;
    const bool opened = m_link->open(port, m_connectingWith);
    emit connectionStateChanged();
    if (!opened) {
        failAskedConnect(m_link->lastFailure());
        return false;
    }
    // A link still connecting has returned true without being open; linkConnectFinished() does the
    // rest then.
    if (!isConnecting()) {
        m_reconnect->connected(port, m_connectingWith);
        finishAskedConnect(true, QString());
    }
    return true;
}

void RobotStation::linkConnectFinished(bool ok)
{
    emit connectionStateChanged();
    if (ok) {
        // A connect that was asked for used the copy made in startOpen(). One the policy began did
        // not set that copy, so the policy's own remembered settings are passed back.
        m_reconnect->connected(m_link->deviceName(), m_connectAsked ? m_connectingWith : m_reconnect->settings());
        emit lossSettled();
        finishAskedConnect(true, QString());
    } else if (m_connectAsked) {
        failAskedConnect(m_link->lastFailure());
    } else {
        m_reconnect->attemptFailed();
    }
}

void RobotStation::failAskedConnect(const OpenFailure &failure)
{
    // Goes out first, because finishAskedConnect() clears m_connectByScript.
    emit openFailed(failure, m_connectByScript);
    finishAskedConnect(false, failure.text());
}

void RobotStation::finishAskedConnect(bool ok, const QString &words)
{
    if (!m_connectAsked)
        return;
    // Cleared before the signal, so a slot that starts another connect at once keeps its own
    // flags, and one asked connect is not reported twice.
    m_connectAsked = false;
    m_connectByScript = false;
    emit connectFinished(ok, words);
}

// The reconnect policy is not told here, so a caller that wants the line to stay closed also
// cancels it, as toggleConnection() and standDown() do.
void RobotStation::close()
{
    if (!isConnected() && !isConnecting())
        return;
    // The robot gets its release before the line goes, whoever closes it.
    m_hold->end();
    m_link->close();
    emit connectionStateChanged();
}

void RobotStation::linkFailed()
{
    // The device broke or went away: the port is already closed.
    m_hold->end();
    // Listeners see the line closed before linkLost() can announce the loss or begin a new open.
    emit connectionStateChanged();
    m_reconnect->linkLost();
}

void RobotStation::standDown()
{
    // Ended here as well as in close(), which returns early when no line is open or opening.
    m_hold->end();
    m_reconnect->cancel();
    close();
}

#include "serial/SerialLink.h"

#include "pad/FrameEncoder.h"

#include "serial/ExitGuard.h"
#include "serial/NetworkAddress.h"
#include "serial/NoSignalWrite.h"
#include "serial/platform/LineDriver.h"
#include "serial/transport/NetworkTransport.h"
#include "serial/transport/TtyTransport.h"

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <utility>

SerialLink::SerialLink(QObject *parent)
    : QObject(parent)
    , m_guardSlot(ExitGuard::claimSlot())
{
    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setTimerType(Qt::PreciseTimer);
    connect(m_closeTimer, &QTimer::timeout, this, [this] {
        if (m_closing)
            finishClose();
    });
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, [this] {
        if (!pump())
            fail();
        updateGuard();
    });
}

namespace {

// True when the state is the release command of its model, however many times repeated.
bool isRelease(const PendingFrames::State &state)
{
    const QByteArray release = FrameEncoder::frame(state.robot, FrameEncoder::ReleaseCommand);
    if (state.bytes.isEmpty() || state.bytes.size() % release.size() != 0)
        return false;
    return state.bytes == release.repeated(state.bytes.size() / release.size());
}

} // namespace

bool SerialLink::hasLine() const
{
    return m_line && m_line->isUp();
}

bool SerialLink::isConnecting() const
{
    return m_line && m_line->isConnecting();
}

QString SerialLink::portIdentity() const
{
    // A close still draining has the port until it is done.
    return m_line ? m_line->identity() : QString();
}

bool SerialLink::open(const QString &deviceName, const LineSettings &settings, const QString &owedAs)
{
    // A close still waiting for a stopped line ends now, without holding up the window:
    // what it could not send is owed to its port, and goes first when that port opens.
    if (m_closing && hasUnsent())
        rememberOwedRelease();
    closeNow();
    m_lossCause = OpenFailure();
    const bool network = NetworkAddress::isNetworkName(deviceName);
    m_lastFailure = network ? NetworkTransport::refusal(deviceName, settings)
                            : TtyTransport::refusal(deviceName, settings);
    if (m_lastFailure.reason != OpenFailure::Reason::None)
        return false;
    m_deviceName = deviceName;
    m_owedAs = owedAs == deviceName ? QString() : owedAs;
    if (network) {
        auto *net = new NetworkTransport(deviceName, settings, ReadBufferBound, this);
        net->setClaimCheck(m_claimCheck);
        attach(net);
        net->start();
        return true;
    }
    auto *tty = new TtyTransport(ReadBufferBound, this);
    tty->setClaimCheck(m_claimCheck);
    m_lastFailure = tty->open(deviceName, settings);
    if (m_lastFailure.reason != OpenFailure::Reason::None) {
        delete tty;
        return false;
    }
    attach(tty);
    sendOwedRelease();
    return true;
}

void SerialLink::attach(LineTransport *line)
{
    m_line = line;
    connect(line, &LineTransport::up, this, &SerialLink::onUp);
    connect(line, &LineTransport::connectFailed, this, &SerialLink::onConnectFailed);
    connect(line, &LineTransport::readyRead, this, &SerialLink::dataAvailable);
    connect(line, &LineTransport::controlPending, this, [this] {
        if (!pump())
            fail();
        updateGuard();
    });
    connect(line, &LineTransport::broken, this, [this](const OpenFailure &cause) {
        m_lossCause = cause;
        fail();
    });
}

void SerialLink::onUp()
{
    sendOwedRelease();
    emit connectFinished(true);
}

void SerialLink::onConnectFailed(const OpenFailure &failure)
{
    m_lastFailure = failure;
    closeNow();
    emit connectFinished(false);
}

QByteArray SerialLink::wire(const QByteArray &frames) const
{
    return m_line ? m_line->encode(frames) : frames;
}

void SerialLink::rememberOwedRelease()
{
    PendingFrames owed;
    if (!m_begunRelease.bytes.isEmpty())
        owed.supersede(m_begunRelease.robot, m_begunRelease.bytes);
    for (PendingFrames copy = m_next; !copy.isEmpty();) {
        const PendingFrames::State state = copy.takeFirst();
        if (isRelease(state))
            owed.supersede(state.robot, state.bytes);
    }
    if (!m_lastWord.bytes.isEmpty())
        owed.supersede(m_lastWord.robot, m_lastWord.bytes);
    m_owed.owe(m_deviceName, owed, m_line ? m_line->identity() : QString());
}

void SerialLink::sendOwedRelease()
{
    PendingFrames owed = m_owed.take(m_deviceName, m_line ? m_line->identity() : QString());
    const QString lostAs = std::exchange(m_owedAs, {});
    for (PendingFrames before = lostAs.isEmpty() ? PendingFrames() : m_owed.take(lostAs); !before.isEmpty();) {
        const PendingFrames::State state = before.takeFirst();
        owed.supersede(state.robot, state.bytes);
    }
    while (!owed.isEmpty()) {
        const PendingFrames::State state = owed.takeFirst();
        sendFrames(state.bytes, state.robot);
    }
}

void SerialLink::close()
{
    // A connect still on its way is simply given up.
    if (isConnecting()) {
        closeNow();
        return;
    }
    if (!hasLine() || m_closing)
        return;
    if (!hasUnsent()) {
        closeNow();
        return;
    }
    // A stopped line still owes the robot its last frames: wait for it, briefly.
    m_closing = true;
    m_closeDeadline = QDeadlineTimer(DrainTimeoutMs);
    m_closeTimer->start(DrainTimeoutMs);
}

void SerialLink::finishClose()
{
    if (hasUnsent()) {
        std::fprintf(stderr,
                     "quorvel: %s did not take the last %lld bytes within %d s; closing it anyway, its release "
                     "kept for when it is connected again\n",
                     qPrintable(m_deviceName), static_cast<long long>(m_partial.size() + m_next.size()),
                     DrainTimeoutMs / 1000);
        rememberOwedRelease();
    }
    closeNow();
}

void SerialLink::closeNow()
{
    m_partial.clear();
    m_next.clear();
    m_lastWord.bytes.clear();
    m_begunRelease.bytes.clear();
    m_closing = false;
    if (m_writable) {
        delete m_writable;
        m_writable = nullptr;
    }
    m_retry->stop();
    m_closeTimer->stop();
    ExitGuard::forgetLine(m_guardSlot);
    // Unheard first: a device that errs while it closes must not end this close again.
    if (LineTransport *line = std::exchange(m_line, nullptr)) {
        line->disconnect(this);
        line->shutDown();
        // Perhaps inside one of its signals: it goes once that has returned.
        line->deleteLater();
    }
}

SerialLink::~SerialLink()
{
    if (hasLine() && hasUnsent()) {
        if (!m_closing)
            m_closeDeadline = QDeadlineTimer(DrainTimeoutMs);
        m_closing = true;
        drainBlocking();
        finishClose();
    }
    closeNow();
    ExitGuard::releaseSlot(m_guardSlot);
}

int SerialLink::fd() const
{
    return hasLine() ? m_line->fd() : -1;
}

void SerialLink::sendFrames(const QByteArray &frames, RobotModel robot)
{
    if (!isOpen() || frames.isEmpty())
        return;
    m_next.supersede(robot, frames);
    if (!pump())
        fail();
    updateGuard();
}

void SerialLink::setLastWord(const QByteArray &release, RobotModel robot)
{
    m_lastWord = {robot, release};
    updateGuard();
}

bool SerialLink::pump()
{
    const int handle = fd();
    if (handle < 0)
        return true;
    bool stopped = false;
    for (;;) {
        if (m_partial.isEmpty()) {
            m_begunRelease.bytes.clear();
            // Answers to the bridge go between states, never inside one.
            if (m_line->hasControl()) {
                m_partial = m_line->takeControl();
                m_partialState.bytes.clear();
                continue;
            }
            if (m_next.isEmpty())
                break;
            // A bridge whose serial line is stopped says so: the state waits here,
            // replaceable, rather than in the bridge's queue. At the end of the process
            // it goes all the same, the bridge keeping it for the robot.
            if (m_line->isSuspended() && !m_finalDrain)
                break;
            // The driver still shifting out an earlier state (a real UART): keep this one
            // replaceable until the line has room for it.
            if (driverBusy()) {
                scheduleRetry(false, true);
                return true;
            }
            m_partialState = m_next.takeFirst();
            m_partial = wire(m_partialState.bytes);
            // Armed before a byte of it is on the line (a release among them).
            updateGuard();
        }
        const ssize_t n = NoSignalWrite::write(handle, m_partial.constData(), size_t(m_partial.size()));
        if (n > 0) {
            m_partial.remove(0, qsizetype(n));
            if (isRelease(m_partialState))
                m_begunRelease = m_partialState;
            m_partialState.bytes.clear();
            // At once: what the line has taken must never be sent again.
            updateGuard();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        stopped = true;
        // Nothing of a fresh state was taken: it stays replaceable.
        if (!m_partialState.bytes.isEmpty()) {
            m_next.putBack(std::exchange(m_partialState, {}));
            m_partial.clear();
        }
        break;
    }
    scheduleRetry(stopped, false);
    if (!hasUnsent() && m_closing)
        closeNow();
    return true;
}

void SerialLink::scheduleRetry(bool lineStopped, bool busy)
{
    if (m_writable)
        m_writable->setEnabled(lineStopped);
    else if (lineStopped) {
        m_writable = new QSocketNotifier(qintptr(fd()), QSocketNotifier::Write, this);
        connect(m_writable, &QSocketNotifier::activated, this, [this] {
            if (!pump())
                fail();
            updateGuard();
        });
    }
    if (busy)
        m_retry->start(m_line->busyRetryMs());
    else
        m_retry->stop();
}

bool SerialLink::driverBusy() const
{
    // Also a stalled bridge connection: the newest state stays here, replaceable, not in the kernel.
    return LineDriver::hasQueuedOutput(fd());
}

void SerialLink::updateGuard()
{
    if (!hasLine()) {
        ExitGuard::disarm(m_guardSlot);
        return;
    }
    // A state begun must be finished before the release, or the robot reads a cut frame.
    // A press about to be written is not armed: the process may end the instant the
    // line has taken it, before this is armed again, and the robot must not get it
    // twice; the hold's release, armed before the press, ends it either way. A release
    // about to go is armed, as it may not be lost.
    const bool freshPress = !m_partialState.bytes.isEmpty() && !isRelease(m_partialState);
    const QByteArray last = (freshPress ? QByteArray() : m_partial) + wire(m_next.bytes(m_lastWord));
    if (last.isEmpty())
        ExitGuard::disarm(m_guardSlot);
    else
        ExitGuard::arm(m_guardSlot, fd(), last);
}

void SerialLink::drainBlocking()
{
    m_finalDrain = true;
    while (hasLine() && hasUnsent() && !m_closeDeadline.hasExpired()) {
        if (!pump())
            return;
        if (!hasUnsent())
            return;
        LineDriver::waitWritable(fd(), int(qBound(qint64(1), m_closeDeadline.remainingTime(), qint64(20))));
        if (driverBusy())
            QThread::usleep(1000);
    }
}

void SerialLink::fail()
{
    if (!hasLine())
        return;
    rememberOwedRelease();
    closeNow();
    emit failed();
}

qint64 SerialLink::bytesAvailable() const
{
    return m_line ? m_line->bytesAvailable() : 0;
}

QByteArray SerialLink::readAll()
{
    QByteArray bytes = hasLine() ? m_line->readAll() : QByteArray();
    if (!bytes.isEmpty())
        emit drained(bytes);
    return bytes;
}

/*
 * Lets control clients work the main window through the same controls and methods its user has,
 * reporting problems as text that is empty on success. The desk holds the window by a guarded
 * pointer, and requests that arrive once it is gone get an empty value, a default or a closing
 * message. A connect answers through a callback, fired when the window reports connectFinished.
 * startControlSocket builds the desk, dispatcher and remote host at once, but clients are listened
 * for only after the first paint and any pending InitTimer run.
 */
#include "ui/WindowDesk.h"

#include "control/ControlDispatcher.h"
#include "control/ControlPath.h"
#include "control/ListenAddress.h"
#include "control/LocalControlServer.h"
#include "motion/MotionRecorder.h"
#include "remote/RemoteHost.h"
#include "remote/RemoteService.h"
#include "serial/NetworkAddress.h"
#include "serial/SerialLink.h"
#include "serial/SerialPortList.h"
#include "settings/AppFiles.h"
#include "ui/AfterFirstPaint.h"
#include "ui/MotionsWindow.h"
#include "ui/Window1.h"

#include <QComboBox>
#include <QFileInfo>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Exact and case-sensitive, like the findText lookup in connectPort.
bool listed(const QString &port)
{
    for (const SystemSerialPort &p : SerialPortList::ports()) {
        if (p.Name == port)
            return true;
    }
    return false;
}

} // namespace

WindowDesk::WindowDesk(Window1 &window)
    : ControlDesk(&window)
    , m_window(&window)
{
    // The window updates mConnected before it emits connectionStateShown, so both values read here
    // are already the new ones.
    connect(&window, &Window1::connectionStateShown, this, [this] { emit connectionShown(isConnected(), portName()); });
}

bool WindowDesk::isConnected() const
{
    return m_window && m_window->mConnected;
}

QString WindowDesk::portName() const
{
    return isConnected() ? m_window->MySerial()->deviceName() : QString();
}

Robot WindowDesk::robot() const
{
    return m_window ? m_window->chosenRobot() : Robot::Xero;
}

void WindowDesk::setRobot(Robot robot)
{
    // Goes through the radio button, so that chosenRobot, which reads the buttons, agrees with the
    // script's choice.
    if (m_window)
        m_window->RoboSelectRB(robot == Robot::Zak ? 1 : 0)->setChecked(true);
}

void WindowDesk::connectPort(const QString &port, std::function<void(const QString &error)> done)
{
    if (!m_window)
        return done(QStringLiteral("Quorvel is closing"));
    SerialLink *link = m_window->MySerial();
    if (isConnected() || link->isConnecting()) {
        const QString current = link->deviceName();
        // An empty port accepts whichever link is in use. With COM3 open, a request for COM4 is
        // refused, while one for COM3 or for no port goes on below.
        if (!port.isEmpty() && port != current)
            return done(
                QStringLiteral("already %1 %2; disconnect first")
                    .arg(isConnected() ? QStringLiteral("connected to") : QStringLiteral("connecting to"), current));
        // Connect on a connected window would disconnect it, on a connecting one give
        // up: never from a script. A connect under way is waited for.
        if (isConnected())
            return done({});
        return whenConnectFinished(std::move(done));
    }
    QComboBox *popup = m_window->PortPM();
    if (!port.isEmpty()) {
        if (!listed(port)) {
            // A network name is checked for form only, since nothing local shows whether the robot
            // is there; other names must exist as a path.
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
            // The popup must be rebuilt before the lookup below, or the port just added would have
            // no row to select.
            m_window->MakeSerialPortPopupMenu();
        }
        popup->setCurrentIndex(popup->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    // Must come before DoConnect: opening a device can finish inside that call, and a handler
    // added afterwards would miss the signal and never call done.
    whenConnectFinished(std::move(done));
    // The empty name makes DoConnect take the popup's current text: the row chosen above, or the
    // one already shown when no port was given.
    m_window->DoConnect(QString(), true);
}

// Calls done for the next connectFinished only. The connection handle is shared because the lambda
// has to exist before connect can return it; the lambda reads it when it runs.
void WindowDesk::whenConnectFinished(std::function<void(const QString &error)> done)
{
    // At once for a device, later for a network robot.
    auto finished = std::make_shared<QMetaObject::Connection>();
    *finished = connect(m_window, &Window1::connectFinished, this, [finished, done](bool ok, const QString &words) {
        // Dropped before done runs, so that a done which starts another connect is not called
        // again for that one.
        QObject::disconnect(*finished);
        done(ok ? QString() : words);
    });
}

void WindowDesk::disconnectPort()
{
    // Connected, or still connecting to a network robot: the button ends either.
    if (isConnected() || (m_window && m_window->MySerial()->isConnecting()))
        m_window->ConnectPB_Action();
}

QString WindowDesk::switchRemote(bool on, const QString &host, int port)
{
    RemoteHost *remote = m_window ? m_window->remoteHost() : nullptr;
    // With the window gone, switching off has nothing left to do and counts as success; switching
    // on cannot be done.
    if (!remote)
        return on ? QStringLiteral("Quorvel is closing") : QString();
    QString error;
    if (on)
        error = remote->switchOn(host, port);
    else
        remote->switchOff();
    return error;
}

QString WindowDesk::remoteServing(const QString &host, int port)
{
    RemoteHost *remote = m_window ? m_window->remoteHost() : nullptr;
    return remote ? remote->serving(host, port) : QString();
}

QString WindowDesk::pairingAddress(QString &error)
{
    RemoteHost *remote = m_window ? m_window->remoteHost() : nullptr;
    if (!remote || !remote->isOn()) {
        error = QStringLiteral("the remote is off");
        return {};
    }
    return remote->loaded()->newPairingAddress();
}

void startControlSocket(Window1 &window, const QString &path, const QString &remote)
{
    auto *desk = new WindowDesk(window);
    auto *dispatcher = new ControlDispatcher(*window.Hold(), *desk, desk);
    window.setRemoteHost(new RemoteHost(*dispatcher, dispatcher));
    QPointer<ControlDispatcher> d(dispatcher);
    QPointer<Window1> w(&window);
    // Runs later, from the event loop, so it captures guarded pointers and copies of the strings
    // instead of the function's references.
    const auto listen = [w, d, path, remote] {
        if (!w || !d)
            return;
        auto *server = new LocalControlServer(*d, d);
        // Failing to listen costs only the control socket: the reason is printed before the server
        // is deleted, and the phone remote is still tried below.
        if (!server->listen(path.isEmpty() ? AppFiles::controlSocket() : path)) {
            std::fprintf(stderr, "quorvel: no control socket: %s\n", qPrintable(server->failure()));
            delete server;
        }
        if (remote.isEmpty())
            return;
        // Text that does not parse, such as "abc", gives no address and ends up as "abc is not
        // [ADDRESS:]PORT" on stderr.
        const std::optional<ListenAddress> where = ListenAddress::parse(remote);
        const QString error = where ? w->remoteHost()->switchOn(where->host, where->port)
                                    : QStringLiteral("%1 is not [ADDRESS:]PORT").arg(remote);
        if (!error.isEmpty())
            std::fprintf(stderr, "quorvel: no phone remote: %s\n", qPrintable(error));
    };
    AfterFirstPaint(window.windowHandle(), [w, listen] {
        // A client's connect takes the line settings the window shows: not before the
        // start copy has put the stored ones there.
        if (w && w->InitTimer()->isActive())
            QObject::connect(w->InitTimer(), &QTimer::timeout, w, listen, Qt::SingleShotConnection);
        else
            listen();
    });
}

QString WindowDesk::playMotion(const QString &name, MotionPlayer::Options options)
{
    return m_window ? m_window->playMotion(name, options) : QStringLiteral("Quorvel is closing");
}

void WindowDesk::stopMotion()
{
    if (m_window)
        m_window->Player()->stop();
}

QString WindowDesk::playingMotion() const
{
    return m_window ? m_window->Player()->name() : QString();
}

QString WindowDesk::startRecording(const QString &name)
{
    return m_window ? m_window->startRecording(name) : QStringLiteral("Quorvel is closing");
}

QString WindowDesk::stopRecording(QString *name)
{
    if (!m_window)
        return QStringLiteral("Quorvel is closing");
    // Checked first, so that stopping an idle recorder gets a plain answer and leaves *name
    // untouched.
    if (!m_window->Recorder()->isRecording())
        return QStringLiteral("not recording");
    QString error;
    *name = m_window->finishRecording(&error);
    // An existing Motions window is told the outcome too, error included, since this recording was
    // ended from outside it.
    if (MotionsWindow *motions = m_window->motionsWindow())
        motions->recordingFinished(*name, error);
    return error;
}

QList<MotionLibrary::Entry> WindowDesk::motions()
{
    if (!m_window)
        return {};
    // The folder as it is now, not as the watch last saw it.
    m_window->Motions()->reload();
    return m_window->Motions()->entries();
}

// However the process ends while a button is held, the robot's last frames are a
// whole release in the form of the robot that got the press. Each row runs the app
// in a child process (this binary, started again with --child) holding a button on
// a pseudo-terminal robot, by the mouse, a control client, a phone or a playing
// motion, ends it one way, and reads what the robot received. Some rows reach the
// robot through a ser2net bridge, as a network robot. Others hold four robots at once
// (--fleet), each of which must get its own release.
#include "app/App.h"
#include "app/TerminationSignals.h"
#include "control/ClientSession.h"
#include "control/ControlCore.h"
#include "control/ControlDispatcher.h"
#include "input/GamepadRouter.h"
#include "input/GamepadSource.h"
#include "input/KeyMap.h"
#include "pad/FrameEncoder.h"
#include "remote/RemoteHost.h"
#include "remote/RemoteService.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "serial/ExitGuard.h"
#include "serial/Guardian.h"
#include "serial/SerialLink.h"
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "support/Ser2net.h"
#include "support/VirtualPad.h"
#include "support/WriteTrap.h"
#include "ui/PadCanvas.h"
#include "ui/RobotWindows.h"
#include "ui/Window1.h"

#include <QAction>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkRequest>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QScopeGuard>
#include <QWebSocket>
#include <QtTest>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A phone paired on the loopback presses button 0 over the page's WebSocket and keeps
// its lease, as the page does while a finger is down. The remote is the app's own,
// loaded from its module.
bool holdFromPhone(Window1 &window)
{
    RemoteHost *host = window.remoteHost();
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    if (const QString error = host->switchOn(QStringLiteral("127.0.0.1"), port); !error.isEmpty()) {
        std::fprintf(stderr, "no remote: %s\n", qPrintable(error));
        return false;
    }
    const QUrl pairing(host->loaded()->newPairingAddress());
    const QByteArray authority = pairing.authority().toLatin1();
    QTcpSocket browser;
    browser.connectToHost(QHostAddress::LocalHost, quint16(port));
    QByteArray reply;
    QObject::connect(&browser, &QTcpSocket::readyRead, [&] { reply += browser.readAll(); });
    if (!QTest::qWaitFor([&] { return browser.state() == QAbstractSocket::ConnectedState; }, 3000))
        return false;
    browser.write("GET /?" + pairing.query().toLatin1() + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
    if (!QTest::qWaitFor([&] { return reply.contains("\r\n\r\n"); }, 3000))
        return false;
    QByteArray cookie;
    for (const QByteArray &line : reply.split('\n')) {
        if (line.startsWith("Set-Cookie: "))
            cookie = line.mid(12).split(';').first();
    }
    auto *page = new QWebSocket(host->loaded()->origin(), QWebSocketProtocol::VersionLatest, host);
    QNetworkRequest upgrade(QUrl(QStringLiteral("ws://%1/ws").arg(QLatin1String(authority))));
    upgrade.setRawHeader("Cookie", cookie);
    page->open(upgrade);
    if (!QTest::qWaitFor([&] { return page->state() == QAbstractSocket::ConnectedState; }, 3000)) {
        std::fprintf(stderr, "the page's WebSocket was refused (cookie %s)\n", cookie.constData());
        return false;
    }
    page->sendTextMessage(QStringLiteral("{\"cmd\":\"press\",\"button\":0}"));
    auto *keepAlive = new QTimer(page);
    QObject::connect(keepAlive, &QTimer::timeout, page,
                     [page] { page->sendTextMessage(QStringLiteral("{\"cmd\":\"ping\"}")); });
    keepAlive->start(100);
    return true;
}

// The child: what app/main.cpp does, then a held button, then the way out named by `how`.
// A process of the app's own, forked and not exec'd (as a library's helper may be),
// holds a copy of every descriptor, the guardian's channel among them, for as long as
// it lives. Its pid, in the app.
static pid_t forkLingering()
{
    const pid_t lingering = ::fork();
    if (lingering == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(null, fd);
        // Never outlives a test that could not end it.
        ::signal(SIGALRM, SIG_DFL);
        ::alarm(30);
        for (;;)
            ::pause();
    }
    return lingering;
}

int runChild(int argc, char **argv)
{
    const QString port = QString::fromLocal8Bit(argv[2]);
    const QString how = QString::fromLocal8Bit(argv[3]);
    const bool zak = argc > 4 && std::strcmp(argv[4], "zak") == 0;
    const bool xon = argc > 5 && std::strcmp(argv[5], "xon") == 0;
    const QString by = argc > 6 ? QString::fromLocal8Bit(argv[6]) : QString();

    Guardian::start();
    // Signals that dump a core end the child as they would the app, with no file left.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    ExitGuard::installLastResort();
    int qtArgc = 1;
    App app(qtArgc, argv);
    TerminationSignals termination;
    Sandbox sandbox({port});
    // As the app: the robots outlive their window.
    auto robots = std::make_unique<RobotFleet>(RobotFleet::App);
    QPointer<Window1> window = Window1::Instance();
    app.Event_Open();
    // The start copy first: it would put the stored robot back while a network robot connects.
    while (window->InitTimer()->isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    window->RoboSelectRB(zak ? 1 : 0)->setChecked(true);
    window->XonCB()->setChecked(xon);
    window->ConnectPB()->click();
    // A network robot connects in the background.
    QDeadlineTimer connecting(10000);
    while (!window->mConnected && !connecting.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (by == QLatin1String("motion")) {
        // △ held for ten minutes, the rest of the routine never reached.
        sandbox.writeMotion(QStringLiteral("dance"), "# quorvel motion 1\n0 triangle\n600000 release\n");
        if (!window->playMotion(QStringLiteral("dance"), {}).isEmpty())
            return 3;
    } else if (by == QLatin1String("phone")) {
        // A phone's open hold, kept alive as the page keeps it: a ping every 100 ms.
        if (!holdFromPhone(*window))
            return 3;
    } else if (by == QLatin1String("stdin")) {
        // The test's own lines: requests of a control client, or "notices" for the
        // window's notices in words; each answer a line on standard output.
        ControlDispatcher *dispatcher = ControlCore::of(*window->Fleet())->dispatcher();
        auto *session = new ClientSession(*dispatcher, Protocol::CommandSet::all(), dispatcher);
        QObject::connect(session, &ClientSession::send, [](const QByteArray &line) {
            std::printf("reply %s\n", line.trimmed().constData());
            std::fflush(stdout);
        });
        auto *input = new QSocketNotifier(0, QSocketNotifier::Read, session);
        auto *pending = new QByteArray;
        QObject::connect(input, &QSocketNotifier::activated, session, [session, window, pending, input] {
            char buffer[65536];
            const ssize_t n = ::read(0, buffer, sizeof buffer);
            if (n <= 0) {
                input->setEnabled(false);
                return;
            }
            pending->append(buffer, int(n));
            for (qsizetype end; (end = pending->indexOf('\n')) >= 0;) {
                const QByteArray line = pending->left(end);
                pending->remove(0, end + 1);
                if (line == "notices") {
                    for (QMessageBox *box : window->findChildren<QMessageBox *>()) {
                        if (box->isVisible())
                            std::printf("notice %s\n", qPrintable(box->text()));
                    }
                    std::printf("notices end\n");
                    std::fflush(stdout);
                } else {
                    session->receive(line + '\n');
                }
            }
        });
    } else if (by == QLatin1String("key toggle") || by == QLatin1String("key repeat")) {
        // △ on the I key through the keyboard's profile: toggled on by one tap, or held
        // with a repeat every 50 ms.
        const bool repeat = by == QLatin1String("key repeat");
        GamepadRouter *router = GamepadRouter::of(*robots);
        PadProfile hand;
        hand.name = QStringLiteral("hand");
        const int i = *KeyMap::keyForQtKey(Qt::Key_I);
        hand.bindings[PadInput::FirstKey + i] = {PadAction::pad(0), repeat ? 50 : 0, !repeat};
        if (!router->saveProfile(hand).isEmpty() || !router->chooseProfile(GamepadRouter::keyboardKey(), hand.name).isEmpty())
            return 3;
        for (int tries = 0; !window->isActiveWindow(); ++tries) {
            if (tries == 50)
                return 3;
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window))
                continue;
        }
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_I, Qt::NoModifier, KeyMap::key(i).keycode, 0, 0);
        QApplication::sendEvent(focus, &press);
        if (!repeat) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_I, Qt::NoModifier, KeyMap::key(i).keycode, 0, 0);
            QApplication::sendEvent(focus, &release);
        }
    } else if (by == QLatin1String("pad toggle") || by == QLatin1String("pad repeat")) {
        // △ on a virtual pad's Y through its profile, the same two ways.
        const bool repeat = by == QLatin1String("pad repeat");
        GamepadRouter *router = GamepadRouter::of(*robots);
        if (!router->source()->start())
            return 3;
        auto *pad = new VirtualPad; // never unplugged: the app ends with it attached
        router->source()->pump();
        PadProfile hand;
        hand.name = QStringLiteral("hand");
        hand.bindings[SDL_CONTROLLER_BUTTON_Y] = {PadAction::pad(0), repeat ? 50 : 0, !repeat};
        if (router->pads().size() != 1 || !router->saveProfile(hand).isEmpty()
            || !router->chooseProfile(router->pads().at(0).key, hand.name).isEmpty())
            return 3;
        pad->button(SDL_CONTROLLER_BUTTON_Y, true);
        router->source()->pump();
        if (!repeat) {
            pad->button(SDL_CONTROLLER_BUTTON_Y, false);
            router->source()->pump();
        }
    } else if (by == QLatin1String("client")) {
        // A control client's timed press, which would outlive the client.
        ControlDispatcher *dispatcher = ControlCore::of(*window->Fleet())->dispatcher();
        auto *session = new ClientSession(*dispatcher, Protocol::CommandSet::all(), dispatcher);
        session->receive("{\"cmd\":\"press\",\"button\":0,\"ms\":60000}\n");
    } else {
        PadCanvas *button = window->CtrCV(0);
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(window.data(), button->rect().center()));
    }
    const pid_t lingering = how == QLatin1String("fork") ? forkLingering() : 0;
    std::printf("held %d\n", Guardian::pid());
    if (lingering > 0)
        std::printf("forked %d\n", int(lingering));
    std::fflush(stdout);

    if (how == QLatin1String("crash"))
        QTimer::singleShot(100, [] { std::raise(SIGSEGV); });
    else if (how == QLatin1String("abort"))
        QTimer::singleShot(100, [] { std::abort(); });
    else if (how == QLatin1String("library exit")) // as Qt does when the X connection breaks
        QTimer::singleShot(100, [] { std::exit(1); });
    else if (how == QLatin1String("library _exit")) // as Qt's Wayland plugin does when the compositor goes
        QTimer::singleShot(100, [] { ::_exit(1); });
    else if (how == QLatin1String("disconnect"))
        QTimer::singleShot(100, window->ConnectPB(), &QPushButton::click);
    else if (how == QLatin1String("window closed"))
        QTimer::singleShot(100, window.data(), &QWidget::close);
    else if (how == QLatin1String("quit"))
        QTimer::singleShot(100, window.data(), [&window] { window->FileQuit()->trigger(); });

    const int status = app.exec();
    delete window;
    robots.reset();
    ExitGuard::sendArmed(SerialLink::DrainTimeoutMs);
    Guardian::finish(100);
    termination.reraise();
    return status;
}

// The child with four robots (XERO, ZAK, ZAK, XERO on the four ports), each holding a
// button by another source, then the way out named by `how`.
int runFleetChild(int argc, char **argv)
{
    const QString how = QString::fromLocal8Bit(argv[2]);
    QStringList ports;
    for (int i = 3; i < argc; ++i)
        ports << QString::fromLocal8Bit(argv[i]);
    if (ports.size() != 4)
        return 2;

    Guardian::start();
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    ExitGuard::installLastResort();
    int qtArgc = 1;
    App app(qtArgc, argv);
    TerminationSignals termination;
    Sandbox sandbox(ports);
    auto robots = std::make_unique<RobotFleet>(RobotFleet::App);
    QPointer<Window1> window = Window1::Instance();
    app.Event_Open();
    // As the app: every further robot opens a window of its own.
    auto views = std::make_unique<RobotWindows>(*robots);
    while (window->InitTimer()->isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const RobotModel models[] = {RobotModel::Xero, RobotModel::Zak, RobotModel::Zak, RobotModel::Xero};
    window->RoboSelectRB(0)->setChecked(true);
    robots->robot()->toggleConnection(ports[0]);
    for (int i = 1; i < 4; ++i) {
        if (!robots->addRobot(QString(), ports[i], models[i]).isEmpty())
            return 3;
        robots->robots().at(i)->toggleConnection(QString());
    }
    for (RobotStation *robot : robots->robots()) {
        if (!robot->isConnected())
            return 3;
    }
    // The window's mouse on the first, whose window must stay active while the others'
    // activations arrive; a gamepad, a control client and a motion on the others.
    for (int tries = 0;; ++tries) {
        if (tries == 50)
            return 3;
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            continue;
        QTest::qWait(100);
        if (window->isActiveWindow())
            break;
    }
    PadCanvas *button = window->CtrCV(0);
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(window.data(), button->rect().center()));
    robots->robots().at(1)->down(0, {PadSource::Gamepad, 1});
    auto *session = new ClientSession(*ControlCore::of(*robots)->dispatcher(), Protocol::CommandSet::all(), ControlCore::of(*robots)->dispatcher());
    session->receive("{\"cmd\":\"press\",\"button\":0,\"ms\":60000,\"robot\":\"3\"}\n");
    sandbox.writeMotion(QStringLiteral("dance"), "# quorvel motion 1\n0 triangle\n600000 release\n");
    if (!robots->robots().at(3)->playMotion(QStringLiteral("dance"), {}).isEmpty())
        return 3;
    const pid_t lingering = how == QLatin1String("fork") ? forkLingering() : 0;
    std::printf("held %d\n", Guardian::pid());
    if (lingering > 0)
        std::printf("forked %d\n", int(lingering));
    std::fflush(stdout);

    if (how == QLatin1String("crash"))
        QTimer::singleShot(100, [] { std::raise(SIGSEGV); });
    else if (how == QLatin1String("library _exit"))
        QTimer::singleShot(100, [] { ::_exit(1); });
    else if (how == QLatin1String("window closed"))
        QTimer::singleShot(100, window.data(), &QWidget::close);
    else if (how == QLatin1String("quit"))
        QTimer::singleShot(100, window.data(), [&window] { window->FileQuit()->trigger(); });

    const int status = app.exec();
    views.reset();
    delete window;
    robots.reset();
    ExitGuard::sendArmed(SerialLink::DrainTimeoutMs);
    Guardian::finish(100);
    termination.reraise();
    return status;
}

// The guardian's process id, from the child's "held" line.
int guardianOf(QProcess &child)
{
    const QList<QByteArray> words = child.readLine().trimmed().split(' ');
    return words.size() == 2 && words[0] == "held" ? words[1].toInt() : 0;
}

// Ended (a zombie counts: its parent, the app, is gone too).
bool isGone(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// A guardian of the app other than `old` that holds `line` open (any, for no line);
// 0 while there is none.
int guardianHolding(qint64 app, int old, const QString &line)
{
    const QString device = QFileInfo(line).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const int pid = entry.toInt();
        if (pid <= 0 || pid == old)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (after.size() < 2 || after[1].toLongLong() != app || !fields.contains("(quorvel-guard)"))
            continue;
        if (line.isEmpty())
            return pid;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
            if (QFileInfo(fds.filePath(fd)).canonicalFilePath() == device)
                return pid;
        }
    }
    return 0;
}

// What a process holds open, by descriptor.
QMap<int, QString> openFiles(int pid)
{
    QMap<int, QString> files;
    const QDir folder(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : folder.entryList(QDir::Files | QDir::System)) {
        char target[256];
        const ssize_t n = ::readlink(QFile::encodeName(folder.filePath(fd)).constData(), target, sizeof target);
        files.insert(fd.toInt(), QString::fromLocal8Bit(target, n > 0 ? int(n) : 0));
    }
    return files;
}

} // namespace

class LastWordTest : public QObject
{
    Q_OBJECT
private slots:
    void everyWayOutReleases_data();
    void everyWayOutReleases();
    void everyRobotGetsItsRelease_data();
    void everyRobotGetsItsRelease();
    void guardianLetsGoOfAClosedLine_data();
    void guardianLetsGoOfAClosedLine();
    void killedTheInstantAPressIsWritten_data();
    void killedTheInstantAPressIsWritten();
    void guardianKeepsTheLastWord_data();
    void guardianKeepsTheLastWord();

private:
    // The child driven by the test's lines (requests, "notices"), holding nothing yet.
    bool startDriven(QProcess &app, const Pty &robot, bool xon = false);
    // The child's next line that starts with `prefix`, without it.
    QByteArray nextLine(QProcess &app, const QByteArray &prefix, int timeoutMs = 10000);
};

bool LastWordTest::startDriven(QProcess &app, const Pty &robot, bool xon)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_segv=0:handle_abort=0:detect_leaks=0"));
    app.setProcessEnvironment(env);
    app.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--child"), robot.slavePath(), QStringLiteral("signal"), QStringLiteral("xero"),
               xon ? QStringLiteral("xon") : QStringLiteral("none"), QStringLiteral("stdin")});
    return app.waitForStarted();
}

QByteArray LastWordTest::nextLine(QProcess &app, const QByteArray &prefix, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        while (app.canReadLine()) {
            const QByteArray line = app.readLine().trimmed();
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        if (deadline.hasExpired() || !app.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return {};
    }
}

void LastWordTest::everyWayOutReleases_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("signal"); // sent by the test; 0 when the child ends itself
    QTest::addColumn<bool>("zak");
    QTest::addColumn<bool>("stoppedLine"); // XOFF from the robot before the end, XON after
    QTest::addColumn<int>("endedBySignal"); // 0: a normal exit
    // Who holds the button: "mouse", a control "client", a "phone", a "motion".
    QTest::addColumn<QString>("by");
    QTest::addColumn<bool>("network"); // through a raw TCP bridge
    // What befalls the guardian while the button is held: "killed" (kill -9; the app
    // starts another), "stopped" (SIGSTOP until the app has ended).
    QTest::addColumn<QString>("guardian");

    QTest::newRow("SIGTERM") << "signal" << int(SIGTERM) << false << false << int(SIGTERM) << "mouse" << false
                             << QString();
    QTest::newRow("SIGINT, ZAK") << "signal" << int(SIGINT) << true << false << int(SIGINT) << "mouse" << false
                                 << QString();
    QTest::newRow("SIGHUP") << "signal" << int(SIGHUP) << false << false << int(SIGHUP) << "mouse" << false
                            << QString();
    QTest::newRow("SIGTERM on a stopped line")
        << "signal" << int(SIGTERM) << false << true << int(SIGTERM) << "mouse" << false << QString();
    QTest::newRow("window closed") << "window closed" << 0 << true << false << 0 << "mouse" << false << QString();
    QTest::newRow("exit from inside a library (X or Wayland display lost)")
        << "library exit" << 0 << false << false << 0 << "mouse" << false << QString();
    QTest::newRow("exit from a library, stopped line")
        << "library exit" << 0 << false << true << 0 << "mouse" << false << QString();
    QTest::newRow("crash") << "crash" << 0 << false << false << int(SIGSEGV) << "mouse" << false << QString();
    QTest::newRow("abort, ZAK") << "abort" << 0 << true << false << int(SIGABRT) << "mouse" << false << QString();
    QTest::newRow("SIGTERM, a control client's press")
        << "signal" << int(SIGTERM) << false << false << int(SIGTERM) << "client" << false << QString();
    QTest::newRow("window closed, a control client's press, ZAK")
        << "window closed" << 0 << true << false << 0 << "client" << false << QString();
    QTest::newRow("SIGTERM, a phone's press")
        << "signal" << int(SIGTERM) << false << false << int(SIGTERM) << "phone" << false << QString();
    QTest::newRow("window closed, a phone's press, ZAK")
        << "window closed" << 0 << true << false << 0 << "phone" << false << QString();
    QTest::newRow("crash, a phone's press")
        << "crash" << 0 << false << false << int(SIGSEGV) << "phone" << false << QString();
    QTest::newRow("SIGTERM mid-motion") << "signal" << int(SIGTERM) << false << false << int(SIGTERM) << "motion"
                                        << false << QString();
    QTest::newRow("SIGHUP mid-motion, ZAK")
        << "signal" << int(SIGHUP) << true << false << int(SIGHUP) << "motion" << false << QString();
    QTest::newRow("window closed mid-motion, ZAK")
        << "window closed" << 0 << true << false << 0 << "motion" << false << QString();
    QTest::newRow("exit from a library mid-motion")
        << "library exit" << 0 << false << false << 0 << "motion" << false << QString();
    QTest::newRow("crash mid-motion") << "crash" << 0 << false << false << int(SIGSEGV) << "motion" << false
                                      << QString();
    QTest::newRow("SIGTERM mid-motion, stopped line")
        << "signal" << int(SIGTERM) << false << true << int(SIGTERM) << "motion" << false << QString();
    // The guard writes to the bridge's socket as to a tty.
    QTest::newRow("SIGTERM on a network link")
        << "signal" << int(SIGTERM) << false << false << int(SIGTERM) << "mouse" << true << QString();
    QTest::newRow("crash on a network link, ZAK")
        << "crash" << 0 << true << false << int(SIGSEGV) << "mouse" << true << QString();
    QTest::newRow("window closed on a network link")
        << "window closed" << 0 << false << false << 0 << "mouse" << true << QString();
    QTest::newRow("SIGTERM, a client's press on a network link")
        << "signal" << int(SIGTERM) << false << false << int(SIGTERM) << "client" << true << QString();
    QTest::newRow("SIGTERM mid-motion on a network link")
        << "signal" << int(SIGTERM) << false << false << int(SIGTERM) << "motion" << true << QString();
    // Nothing in the process can answer these: the guardian process does.
    QTest::newRow("SIGKILL") << "signal" << int(SIGKILL) << false << false << int(SIGKILL) << "mouse" << false
                             << QString();
    QTest::newRow("SIGKILL, a phone's press, ZAK")
        << "signal" << int(SIGKILL) << true << false << int(SIGKILL) << "phone" << false << QString();
    QTest::newRow("SIGKILL on a stopped line")
        << "signal" << int(SIGKILL) << false << true << int(SIGKILL) << "mouse" << false << QString();
    QTest::newRow("SIGKILL on a network link")
        << "signal" << int(SIGKILL) << false << false << int(SIGKILL) << "mouse" << true << QString();
    QTest::newRow("SIGKILL mid-motion on a network link, ZAK")
        << "signal" << int(SIGKILL) << true << false << int(SIGKILL) << "motion" << true << QString();
    QTest::newRow("_exit from inside a library (the Wayland compositor lost)")
        << "library _exit" << 0 << false << false << 0 << "mouse" << false << QString();
    QTest::newRow("_exit from a library on a network link, ZAK")
        << "library _exit" << 0 << true << false << 0 << "client" << true << QString();
    // Every other signal whose default ends the process (Ctrl+\ in a terminal is SIGQUIT).
    QTest::newRow("SIGQUIT, ZAK") << "signal" << int(SIGQUIT) << true << false << int(SIGQUIT) << "mouse" << false
                                  << QString();
    QTest::newRow("SIGUSR1") << "signal" << int(SIGUSR1) << false << false << int(SIGUSR1) << "mouse" << false
                             << QString();
    QTest::newRow("SIGUSR2 on a network link")
        << "signal" << int(SIGUSR2) << false << false << int(SIGUSR2) << "mouse" << true << QString();
    QTest::newRow("SIGPWR mid-motion") << "signal" << int(SIGPWR) << false << false << int(SIGPWR) << "motion" << false
                                       << QString();
    QTest::newRow("SIGSYS, ZAK") << "signal" << int(SIGSYS) << true << false << int(SIGSYS) << "mouse" << false
                                 << QString();
    QTest::newRow("SIGTRAP") << "signal" << int(SIGTRAP) << false << false << int(SIGTRAP) << "mouse" << false
                             << QString();
    QTest::newRow("SIGXCPU, a control client's press")
        << "signal" << int(SIGXCPU) << false << false << int(SIGXCPU) << "client" << false << QString();
    QTest::newRow("SIGXFSZ") << "signal" << int(SIGXFSZ) << false << false << int(SIGXFSZ) << "mouse" << false
                             << QString();
    QTest::newRow("SIGALRM on a stopped line")
        << "signal" << int(SIGALRM) << false << true << int(SIGALRM) << "mouse" << false << QString();
    QTest::newRow("SIGVTALRM") << "signal" << int(SIGVTALRM) << false << false << int(SIGVTALRM) << "mouse" << false
                               << QString();
    QTest::newRow("SIGPROF") << "signal" << int(SIGPROF) << false << false << int(SIGPROF) << "mouse" << false
                             << QString();
    QTest::newRow("SIGIO, ZAK") << "signal" << int(SIGIO) << true << false << int(SIGIO) << "mouse" << false
                                << QString();
    QTest::newRow("SIGSTKFLT") << "signal" << int(SIGSTKFLT) << false << false << int(SIGSTKFLT) << "mouse" << false
                               << QString();
    QTest::newRow("SIGPIPE") << "signal" << int(SIGPIPE) << false << false << int(SIGPIPE) << "mouse" << false
                             << QString();
    QTest::newRow("SIGRTMIN") << "signal" << int(SIGRTMIN) << false << false << int(SIGRTMIN) << "mouse" << false
                              << QString();
    QTest::newRow("SIGRTMAX, a phone's press")
        << "signal" << int(SIGRTMAX) << false << false << int(SIGRTMAX) << "phone" << false << QString();
    // Through the keyboard's profile: a toggled hold, and one that repeats.
    QTest::newRow("SIGKILL, a toggled key") << "signal" << int(SIGKILL) << false << false << int(SIGKILL)
                                            << "key toggle" << false << QString();
    QTest::newRow("Quit, a toggled key, ZAK") << "quit" << 0 << true << false << 0 << "key toggle" << false
                                              << QString();
    QTest::newRow("SIGTERM, a toggled key") << "signal" << int(SIGTERM) << false << false << int(SIGTERM)
                                            << "key toggle" << false << QString();
    QTest::newRow("SIGKILL, a repeating key, ZAK") << "signal" << int(SIGKILL) << true << false << int(SIGKILL)
                                                   << "key repeat" << false << QString();
    QTest::newRow("Quit, a repeating key") << "quit" << 0 << false << false << 0 << "key repeat" << false
                                           << QString();
    QTest::newRow("window closed, a repeating key") << "window closed" << 0 << false << false << 0 << "key repeat"
                                                    << false << QString();
    // Through a pad's profile.
    QTest::newRow("SIGKILL, a toggled pad button, ZAK") << "signal" << int(SIGKILL) << true << false << int(SIGKILL)
                                                        << "pad toggle" << false << QString();
    QTest::newRow("Quit, a toggled pad button") << "quit" << 0 << false << false << 0 << "pad toggle" << false
                                                << QString();
    QTest::newRow("SIGKILL, a repeating pad button") << "signal" << int(SIGKILL) << false << false << int(SIGKILL)
                                                     << "pad repeat" << false << QString();
    QTest::newRow("Quit, a repeating pad button, ZAK") << "quit" << 0 << true << false << 0 << "pad repeat" << false
                                                       << QString();
    // The guardian itself lost: a new one takes over every line and every armed
    // release; one that does not run meanwhile still finds the newest state.
    // (A control client's press: the window's notice of the new guardian may take the
    // focus, which ends a mouse hold with its release.)
    QTest::newRow("SIGKILL, a client's press, the guardian killed first")
        << "signal" << int(SIGKILL) << false << false << int(SIGKILL) << "client" << false << "killed";
    QTest::newRow("SIGKILL on a stopped line, ZAK, a client's press, the guardian killed first")
        << "signal" << int(SIGKILL) << true << true << int(SIGKILL) << "client" << false << "killed";
    QTest::newRow("SIGKILL mid-motion, the guardian killed first")
        << "signal" << int(SIGKILL) << false << false << int(SIGKILL) << "motion" << false << "killed";
    QTest::newRow("SIGTERM, a client's press, the guardian killed first")
        << "signal" << int(SIGTERM) << false << false << int(SIGTERM) << "client" << false << "killed";
    QTest::newRow("SIGKILL, the guardian stopped")
        << "signal" << int(SIGKILL) << false << false << int(SIGKILL) << "mouse" << false << "stopped";
    QTest::newRow("SIGKILL on a stopped line, the guardian stopped")
        << "signal" << int(SIGKILL) << false << true << int(SIGKILL) << "mouse" << false << "stopped";
    QTest::newRow("crash, ZAK, the guardian stopped")
        << "crash" << 0 << true << false << int(SIGSEGV) << "mouse" << false << "stopped";
    // The app's end of the guardian's channel lives on in it: the release may not wait for that.
    QTest::newRow("SIGKILL, a process the app forked living on")
        << "fork" << int(SIGKILL) << false << false << int(SIGKILL) << "mouse" << false << QString();
}

void LastWordTest::everyWayOutReleases()
{
    QFETCH(QString, how);
    QFETCH(int, signal);
    QFETCH(bool, zak);
    QFETCH(bool, stoppedLine);
    QFETCH(int, endedBySignal);
    QFETCH(QString, by);
    QFETCH(bool, network);
    QFETCH(QString, guardian);
    Pty robot;
    Ser2net bridge(robot.slavePath(), Ser2net::Kind::RawTcp);
    if (network)
        QVERIFY2(bridge.start(), qPrintable(bridge.log()));
    QProcess app;
    QStringList args{QStringLiteral("--child"),
                     network ? bridge.address() : robot.slavePath(),
                     how,
                     zak ? "zak" : "xero",
                     stoppedLine ? "xon" : "none",
                     by};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_segv=0:handle_abort=0:detect_leaks=0"));
    app.setProcessEnvironment(env);
    app.start(QCoreApplication::applicationFilePath(), args);
    const auto explain = [&] {
        return QString::fromLocal8Bit(app.readAllStandardError().right(2000)) + (network ? bridge.log() : QString());
    };
    QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));

    const RobotModel model = zak ? RobotModel::Zak : RobotModel::Xero;
    const QByteArray press = FrameEncoder::frame(model, 0).repeated(3);
    const QByteArray release = FrameEncoder::frame(model, -1).repeated(3);
    QVERIFY2(app.waitForReadyRead(20000), qPrintable(explain()));
    int guardianPid = guardianOf(app);
    QVERIFY2(guardianPid > 0, qPrintable(explain()));
    int lingering = 0;
    const auto endLingering = qScopeGuard([&] {
        if (lingering > 0)
            ::kill(pid_t(lingering), SIGKILL);
    });
    if (how == QLatin1String("fork")) {
        QVERIFY2(app.canReadLine() || app.waitForReadyRead(5000), qPrintable(explain()));
        const QList<QByteArray> words = app.readLine().trimmed().split(' ');
        lingering = words.size() == 2 && words[0] == "forked" ? words[1].toInt() : 0;
        QVERIFY2(lingering > 0, qPrintable(explain()));
    }
    QCOMPARE(robot.read(press.size(), 5000).toHex(' '), press.toHex(' '));
    if (by.endsWith(QLatin1String(" repeat"))) {
        // The repeat is running, whole taps of a release and a press, until the end;
        // then the release, and nothing after it.
        const QByteArray tap = release + press;
        QCOMPARE(robot.read(tap.size(), 5000).toHex(' '), tap.toHex(' '));
        if (signal)
            ::kill(pid_t(app.processId()), signal);
        QVERIFY2(app.waitForFinished(10000) || app.state() == QProcess::NotRunning, qPrintable(explain()));
        QByteArray rest = robot.read(release.size(), 5000);
        rest += robot.readUntilQuiet(300);
        while (rest.startsWith(tap))
            rest.remove(0, tap.size());
        // A release armed before it went is sent once more when the end comes just as
        // it went: harmless. A press again is not.
        while (rest.endsWith(release + release))
            rest.chop(release.size());
        QCOMPARE(rest.toHex(' '), release.toHex(' '));
        QVERIFY2(QTest::qWaitFor([&] { return isGone(guardianPid); }, 5000), "the guardian outlived the app");
        QCOMPARE(app.exitStatus(), endedBySignal ? QProcess::CrashExit : QProcess::NormalExit);
        return;
    }
    if (signal) // nothing before the end: the release is its
        QCOMPARE(robot.readUntilQuiet(50), QByteArray());
    if (guardian == QLatin1String("killed")) {
        ::kill(pid_t(guardianPid), SIGKILL);
        int next = 0;
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return (next = guardianHolding(app.processId(), guardianPid, robot.slavePath())) > 0; }, 5000),
            qPrintable("no new guardian holds the line: " + explain()));
        guardianPid = next;
    } else if (guardian == QLatin1String("stopped")) {
        ::kill(pid_t(guardianPid), SIGSTOP);
    }
    if (stoppedLine)
        QVERIFY(robot.write(QByteArray(1, '\x13')));
    if (signal)
        ::kill(pid_t(app.processId()), signal);
    if (stoppedLine) {
        // The app must wait for the line, not drop the release.
        QTest::qWait(300);
        QCOMPARE(robot.readUntilQuiet(20), QByteArray());
        QVERIFY(robot.write(QByteArray(1, '\x11')));
    }
    if (guardian == QLatin1String("stopped")) {
        QVERIFY2(app.waitForFinished(10000) || app.state() == QProcess::NotRunning, qPrintable(explain()));
        ::kill(pid_t(guardianPid), SIGCONT);
    }
    QCOMPARE(robot.read(release.size(), 5000).toHex(' '), release.toHex(' '));
    if (lingering > 0)
        QVERIFY2(!isGone(lingering), "the forked process ended before the release came: it proves nothing");
    // Perhaps already seen to end (a kill -9, whose release comes after).
    QVERIFY2(app.waitForFinished(10000) || app.state() == QProcess::NotRunning, qPrintable(explain()));
    QCOMPARE(robot.readUntilQuiet(50), QByteArray()); // and nothing after it
    QVERIFY2(QTest::qWaitFor([&] { return isGone(guardianPid); }, 5000), "the guardian outlived the app");
    if (endedBySignal) {
        QCOMPARE(app.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), how.startsWith(QLatin1String("library")) ? 1 : 0);
    }
}

void LastWordTest::everyRobotGetsItsRelease_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("signal"); // sent by the test; 0 when the child ends itself

    QTest::newRow("SIGTERM") << "signal" << int(SIGTERM);
    QTest::newRow("SIGKILL") << "signal" << int(SIGKILL);
    QTest::newRow("crash") << "crash" << 0;
    QTest::newRow("_exit from a library") << "library _exit" << 0;
    QTest::newRow("the first robot's window closed") << "window closed" << 0;
    QTest::newRow("Quit") << "quit" << 0;
}

// Four robots held at once: however the app ends, each gets its whole release in its
// own model's form, and nothing after it.
void LastWordTest::everyRobotGetsItsRelease()
{
    QFETCH(QString, how);
    QFETCH(int, signal);
    std::array<Pty, 4> robots;
    const RobotModel models[] = {RobotModel::Xero, RobotModel::Zak, RobotModel::Zak, RobotModel::Xero};
    QStringList args{QStringLiteral("--fleet"), how};
    for (const Pty &robot : robots)
        args << robot.slavePath();
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_segv=0:handle_abort=0:detect_leaks=0"));
    app.setProcessEnvironment(env);
    app.start(QCoreApplication::applicationFilePath(), args);
    const auto explain = [&] { return QString::fromLocal8Bit(app.readAllStandardError().right(2000)); };
    QVERIFY2(app.waitForReadyRead(20000), qPrintable(explain()));
    const int guardian = guardianOf(app);
    QVERIFY2(guardian > 0, qPrintable(explain() + QStringLiteral(" exit %1").arg(app.exitCode())));
    for (int i = 0; i < 4; ++i) {
        const QByteArray press = FrameEncoder::frame(models[i], 0).repeated(3);
        QCOMPARE(robots[i].read(press.size(), 5000).toHex(' '), press.toHex(' '));
    }
    if (signal)
        ::kill(pid_t(app.processId()), signal);
    for (int i = 0; i < 4; ++i) {
        const QByteArray release = FrameEncoder::frame(models[i], -1).repeated(3);
        QCOMPARE(robots[i].read(release.size(), 5000).toHex(' '), release.toHex(' '));
    }
    QVERIFY2(app.waitForFinished(10000) || app.state() == QProcess::NotRunning, qPrintable(explain()));
    for (Pty &robot : robots)
        QCOMPARE(robot.readUntilQuiet(50), QByteArray());
    QVERIFY2(QTest::qWaitFor([&] { return isGone(guardian); }, 5000), "the guardian outlived the app");
}

void LastWordTest::guardianLetsGoOfAClosedLine_data()
{
    QTest::addColumn<bool>("network");
    QTest::newRow("serial") << false;
    QTest::newRow("through a raw TCP bridge") << true;
}

// The guardian holds the line and nothing else of the app's; a line the app closed
// it lets go of at once (the device or the bridge's connection must close with the
// app's close), and a release the app delivered itself it never sends again.
void LastWordTest::guardianLetsGoOfAClosedLine()
{
    QFETCH(bool, network);
    Pty robot;
    Ser2net bridge(robot.slavePath(), Ser2net::Kind::RawTcp);
    if (network)
        QVERIFY2(bridge.start(), qPrintable(bridge.log()));
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--child"), network ? bridge.address() : robot.slavePath(), QStringLiteral("disconnect"),
               QStringLiteral("xero"), QStringLiteral("none"), QStringLiteral("mouse")});
    const auto explain = [&] {
        return QString::fromLocal8Bit(app.readAllStandardError().right(2000)) + (network ? bridge.log() : QString());
    };
    QVERIFY2(app.waitForReadyRead(20000), qPrintable(explain()));
    const int guardian = guardianOf(app);
    QVERIFY2(guardian > 0, qPrintable(explain()));
    const QByteArray press = FrameEncoder::frame(RobotModel::Xero, 0).repeated(3);
    const QByteArray release = FrameEncoder::frame(RobotModel::Xero, -1).repeated(3);
    QCOMPARE(robot.read(press.size(), 5000).toHex(' '), press.toHex(' '));
    QCOMPARE(robot.read(release.size(), 5000).toHex(' '), release.toHex(' '));

    // A program of its own, not a copy of the app sharing its pages.
    QVERIFY2(QFileInfo(QStringLiteral("/proc/%1/exe").arg(guardian))
                 .symLinkTarget()
                 .endsWith(QLatin1String("/quorvel-guard")),
             qPrintable(QFileInfo(QStringLiteral("/proc/%1/exe").arg(guardian)).symLinkTarget()));
    QTRY_COMPARE_WITH_TIMEOUT(openFiles(guardian).size(), 4, 2000); // its standard three and its socket
    for (int fd : {0, 1, 2})
        QCOMPARE(openFiles(guardian).value(fd), QStringLiteral("/dev/null"));
    QVERIFY2(openFiles(guardian).value(3).startsWith(QLatin1String("socket:")),
             qPrintable(openFiles(guardian).value(3)));

    ::kill(pid_t(app.processId()), SIGKILL);
    QVERIFY(app.waitForFinished(10000) || app.state() == QProcess::NotRunning);
    QCOMPARE(robot.readUntilQuiet(300), QByteArray());
    QVERIFY2(QTest::qWaitFor([&] { return isGone(guardian); }, 5000), "the guardian outlived the app");
}

void LastWordTest::killedTheInstantAPressIsWritten_data()
{
    QTest::addColumn<QByteArrayList>("requests"); // a control client's, in turn
    QTest::addColumn<int>("write"); // the write to the line that ends the app, counting from 1
    QTest::addColumn<bool>("zak"); // the form of that press

    const QByteArray press = R"({"cmd":"press","button":0,"ms":60000})";
    QTest::newRow("a timed press") << QByteArrayList{press} << 1 << false;
    QTest::newRow("a press after NEUTRAL") << QByteArrayList{press, R"({"cmd":"neutral"})", press} << 3 << false;
    QTest::newRow("a ZAK press after the model changed")
        << QByteArrayList{press, R"({"cmd":"robot","model":"zak"})", press} << 3 << true;
    // Its client's last press ends first, with a release (the second write).
    QTest::newRow("another button taking over")
        << QByteArrayList{press, R"({"cmd":"press","button":3,"ms":60000})"} << 3 << false;
}

// kill -9 at the worst instant: the press's write has returned and the app has done
// nothing else. The press was guarded before it went: the robot's last frames are
// that press and its release.
void LastWordTest::killedTheInstantAPressIsWritten()
{
    QFETCH(QByteArrayList, requests);
    QFETCH(int, write);
    QFETCH(bool, zak);
    Pty robot;
    QProcess app;
    QVERIFY(startDriven(app, robot));
    const auto explain = [&] { return QString::fromLocal8Bit(app.readAllStandardError().right(2000)); };
    const int guardian = nextLine(app, "held ", 20000).toInt();
    QVERIFY2(guardian > 0, qPrintable(explain()));
    WriteTrap trap(pid_t(app.processId()));
    QVERIFY2(trap.attach(), qPrintable(trap.why()));
    app.write(requests.join('\n') + '\n');
    QVERIFY(app.waitForBytesWritten(5000));
    QVERIFY2(trap.killAfterWrite(robot.slavePath(), write, 20000), qPrintable(trap.why() + explain()));
    QVERIFY(app.waitForFinished(10000) || app.state() == QProcess::NotRunning);

    const RobotModel model = zak ? RobotModel::Zak : RobotModel::Xero;
    const QByteArray button = requests.last().contains("\"button\":3") ? "3" : "0";
    const QByteArray press = FrameEncoder::frame(model, button.toInt()).repeated(3);
    const QByteArray release = FrameEncoder::frame(model, -1).repeated(3);
    QByteArray got;
    (void)QTest::qWaitFor([&] { return (got += robot.readUntilQuiet(50)).endsWith(release); }, 5000);
    QVERIFY2(got.endsWith(press + release) || got.endsWith(press + press + release), got.toHex(' ').constData());
    QVERIFY2(QTest::qWaitFor([&] { return isGone(guardian); }, 5000), "the guardian outlived the app");
}

void LastWordTest::guardianKeepsTheLastWord_data()
{
    // "stopped": SIGSTOP while 600 presses and releases are made, then a hold, then
    // SIGCONT just before the app's kill -9. "killed": kill -9 before the hold; a new one
    // takes over. "line stopped": XOFF at the app's kill -9, XON only after 3 s.
    QTest::addColumn<QString>("fault");
    // From a hold and from none, so that the storm's first message differs.
    QTest::newRow("a guardian stopped through 600 presses and releases") << "stopped";
    QTest::newRow("a guardian stopped with nothing held, through 600 presses and releases") << "stopped idle";
    QTest::newRow("a guardian killed before the hold") << "killed";
    QTest::newRow("a line stopped for 3 s after the app's end") << "line stopped";
}

// What the guardian went through never costs the robot its release.
void LastWordTest::guardianKeepsTheLastWord()
{
    QFETCH(QString, fault);
    Pty robot;
    QProcess app;
    QVERIFY(startDriven(app, robot, fault == QLatin1String("line stopped")));
    const auto explain = [&] { return QString::fromLocal8Bit(app.readAllStandardError().right(2000)); };
    int guardian = nextLine(app, "held ", 20000).toInt();
    QVERIFY2(guardian > 0, qPrintable(explain()));
    const QByteArray press = FrameEncoder::frame(RobotModel::Xero, 0).repeated(3);
    const QByteArray release = FrameEncoder::frame(RobotModel::Xero, -1).repeated(3);
    const QByteArray hold = R"({"cmd":"press","button":0,"ms":60000})";

    if (fault.startsWith(QLatin1String("stopped"))) {
        const bool idle = fault.endsWith(QLatin1String("idle"));
        app.write(hold + "\n");
        QCOMPARE(robot.read(press.size(), 5000).toHex(' '), press.toHex(' '));
        if (idle) {
            app.write(R"({"cmd":"release"})"
                      "\n");
            QCOMPARE(robot.read(release.size(), 5000).toHex(' '), release.toHex(' '));
        }
        ::kill(pid_t(guardian), SIGSTOP);
        QByteArray storm = idle ? QByteArray()
                                : QByteArray(R"({"cmd":"release"})"
                                             "\n");
        for (int i = 0; i < 600; ++i)
            storm += hold
                + "\n"
                  R"({"cmd":"release"})"
                  "\n";
        app.write(storm + hold + "\n");
        for (int i = 0; i < 1203; ++i) // every request answered
            QVERIFY2(!nextLine(app, "reply ").isEmpty(), qPrintable(explain()));
        // The hold's press is the robot's newest frame: nothing released it yet.
        QByteArray got;
        (void)QTest::qWaitFor([&] { return (got += robot.readUntilQuiet(50)).endsWith(press); }, 5000);
        QVERIFY2(got.endsWith(press), got.right(48).toHex(' ').constData());
        ::kill(pid_t(guardian), SIGCONT);
    } else if (fault == QLatin1String("killed")) {
        ::kill(pid_t(guardian), SIGKILL);
        int next = 0;
        QVERIFY2(
            QTest::qWaitFor([&] { return (next = guardianHolding(app.processId(), guardian, QString())) > 0; }, 5000),
            qPrintable("no new guardian: " + explain()));
        guardian = next;
        app.write(hold
                  + "\n"
                    R"({"cmd":"status"})"
                    "\n"
                    "notices\n");
        QCOMPARE(robot.read(press.size(), 5000).toHex(' '), press.toHex(' '));
        // Said in the status and, once, in the window.
        QByteArray status;
        while (!(status = nextLine(app, "reply ")).isEmpty() && !status.contains("\"guardian\""))
            ;
        QCOMPARE(QJsonDocument::fromJson(status).object().value(QLatin1String("guardian")).toObject(),
                 (QJsonObject{{QLatin1String("running"), true}, {QLatin1String("restarts"), 1}}));
        const QByteArray notice = nextLine(app, "notice ");
        QVERIFY2(notice.contains("guardian process") && notice.contains("started at once"), notice.constData());
        QCOMPARE(nextLine(app, "notice"), QByteArray("s end"));
    } else {
        app.write(hold + "\n");
        QCOMPARE(robot.read(press.size(), 5000).toHex(' '), press.toHex(' '));
        QVERIFY(robot.write(QByteArray(1, '\x13')));
    }
    QCOMPARE(robot.readUntilQuiet(50), QByteArray());
    ::kill(pid_t(app.processId()), SIGKILL);
    QVERIFY(app.waitForFinished(10000) || app.state() == QProcess::NotRunning);
    if (fault == QLatin1String("line stopped")) {
        // Longer than any wait the app or the guardian gives a stopped line.
        QTest::qWait(3000);
        QCOMPARE(robot.readUntilQuiet(20), QByteArray());
        QVERIFY(robot.write(QByteArray(1, '\x11')));
    }
    QCOMPARE(robot.read(release.size(), 5000).toHex(' '), release.toHex(' '));
    QCOMPARE(robot.readUntilQuiet(50), QByteArray());
    QVERIFY2(QTest::qWaitFor([&] { return isGone(guardian); }, 5000), "the guardian outlived the app");
}

int main(int argc, char **argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    if (argc > 3 && std::strcmp(argv[1], "--fleet") == 0)
        return runFleetChild(argc, argv);
    QApplication app(argc, argv);
    LastWordTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_last_word.moc"

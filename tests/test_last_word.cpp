// However the process ends while a button is held, the robot's last frames are a
// whole release in the form of the robot that got the press. Each row runs the app
// in a child process (this binary, started again with --child) holding a button on
// a pseudo-terminal robot, ends it one way, and reads what the robot received.
#include "app/App.h"
#include "app/TerminationSignals.h"
#include "control/ClientSession.h"
#include "control/ControlDispatcher.h"
#include "pad/FrameEncoder.h"
#include "serial/ExitGuard.h"
#include "serial/SerialLink.h"
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "ui/PadCanvas.h"
#include "ui/Window1.h"
#include "ui/WindowDesk.h"

#include <QCheckBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// The child: what app/main.cpp does, then a held button, then the way out named by `how`.
int runChild(int argc, char **argv)
{
    const QString port = QString::fromLocal8Bit(argv[2]);
    const QString how = QString::fromLocal8Bit(argv[3]);
    const bool zak = argc > 4 && std::strcmp(argv[4], "zak") == 0;
    const bool xon = argc > 5 && std::strcmp(argv[5], "xon") == 0;
    const bool client = argc > 6 && std::strcmp(argv[6], "client") == 0;

    ExitGuard::installLastResort();
    int qtArgc = 1;
    App app(qtArgc, argv);
    TerminationSignals termination;
    Sandbox sandbox({port});
    Window1 *window = Window1::Instance();
    app.Event_Open();
    window->RoboSelectRB(zak ? 1 : 0)->setChecked(true);
    window->XonCB()->setChecked(xon);
    window->ConnectPB()->click();
    if (client) {
        // A control client's timed press, which would outlive the client.
        auto *desk = new WindowDesk(*window);
        auto *dispatcher = new ControlDispatcher(*window->Hold(), *desk, desk);
        auto *session = new ClientSession(*dispatcher, Protocol::CommandSet::all(), dispatcher);
        session->receive("{\"cmd\":\"press\",\"button\":0,\"ms\":60000}\n");
    } else {
        PadCanvas *button = window->CtrCV(0);
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window, button->rect().center()));
    }
    std::printf("held\n");
    std::fflush(stdout);

    if (how == QLatin1String("crash"))
        QTimer::singleShot(100, [] { std::raise(SIGSEGV); });
    else if (how == QLatin1String("abort"))
        QTimer::singleShot(100, [] { std::abort(); });
    else if (how == QLatin1String("library exit")) // as Qt does when the X connection breaks
        QTimer::singleShot(100, [] { std::exit(1); });
    else if (how == QLatin1String("window closed"))
        QTimer::singleShot(100, window, &QWidget::close);

    const int status = app.exec();
    ExitGuard::sendArmed(SerialLink::DrainTimeoutMs);
    termination.reraise();
    return status;
}

} // namespace

class LastWordTest : public QObject
{
    Q_OBJECT
private slots:
    void everyWayOutReleases_data();
    void everyWayOutReleases();
};

void LastWordTest::everyWayOutReleases_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("signal"); // sent by the test; 0 when the child ends itself
    QTest::addColumn<bool>("zak");
    QTest::addColumn<bool>("stoppedLine"); // XOFF from the robot before the end, XON after
    QTest::addColumn<int>("endedBySignal"); // 0: a normal exit
    QTest::addColumn<bool>("byClient"); // a control client's timed press, not the mouse

    QTest::newRow("SIGTERM") << "signal" << int(SIGTERM) << false << false << int(SIGTERM) << false;
    QTest::newRow("SIGINT, ZAK") << "signal" << int(SIGINT) << true << false << int(SIGINT) << false;
    QTest::newRow("SIGHUP") << "signal" << int(SIGHUP) << false << false << int(SIGHUP) << false;
    QTest::newRow("SIGTERM on a stopped line") << "signal" << int(SIGTERM) << false << true << int(SIGTERM) << false;
    QTest::newRow("window closed") << "window closed" << 0 << true << false << 0 << false;
    QTest::newRow("exit from inside a library") << "library exit" << 0 << false << false << 0 << false;
    QTest::newRow("exit from a library, stopped line") << "library exit" << 0 << false << true << 0 << false;
    QTest::newRow("crash") << "crash" << 0 << false << false << int(SIGSEGV) << false;
    QTest::newRow("abort, ZAK") << "abort" << 0 << true << false << int(SIGABRT) << false;
    QTest::newRow("SIGTERM, a control client's press")
        << "signal" << int(SIGTERM) << false << false << int(SIGTERM) << true;
    QTest::newRow("window closed, a control client's press, ZAK") << "window closed" << 0 << true << false << 0 << true;
}

void LastWordTest::everyWayOutReleases()
{
    QFETCH(QString, how);
    QFETCH(int, signal);
    QFETCH(bool, zak);
    QFETCH(bool, stoppedLine);
    QFETCH(int, endedBySignal);
    QFETCH(bool, byClient);
    Pty robot;
    QProcess app;
    QStringList args{
        QStringLiteral("--child"),    robot.slavePath(), how, zak ? "zak" : "xero", stoppedLine ? "xon" : "none",
        byClient ? "client" : "mouse"};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_segv=0:handle_abort=0:detect_leaks=0"));
    app.setProcessEnvironment(env);
    app.start(QCoreApplication::applicationFilePath(), args);
    const auto explain = [&] { return QString::fromLocal8Bit(app.readAllStandardError().right(2000)); };
    QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));

    const Robot model = zak ? Robot::Zak : Robot::Xero;
    const QByteArray press = FrameEncoder::frame(model, 0).repeated(3);
    const QByteArray release = FrameEncoder::frame(model, -1).repeated(3);
    QVERIFY2(app.waitForReadyRead(20000), qPrintable(explain()));
    QCOMPARE(robot.read(press.size(), 5000).toHex(' '), press.toHex(' '));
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
    QCOMPARE(robot.read(release.size(), 5000).toHex(' '), release.toHex(' '));
    QVERIFY2(app.waitForFinished(10000), qPrintable(explain()));
    QCOMPARE(robot.readUntilQuiet(50), QByteArray()); // and nothing after it
    if (endedBySignal) {
        QCOMPARE(app.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), how == QLatin1String("library exit") ? 1 : 0);
    }
}

int main(int argc, char **argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QApplication app(argc, argv);
    LastWordTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_last_word.moc"

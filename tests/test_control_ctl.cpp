// quorvel-ctl against the real app: quorvel runs offscreen with a pseudo-terminal
// robot on its own control socket, and each row runs quorvel-ctl as a user would.
// Also a second quorvel on the same socket, and every way a held press ends.
#include "pad/FrameEncoder.h"
#include "support/LineState.h"
#include "support/Pty.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <tuple>

namespace {

// The result is a path beside the test binary, so quorvel and quorvel-ctl must be built into the
// same folder as the test. applicationDirPath() needs a live QCoreApplication, which the main
// macro at the end makes before any slot runs.
QString program(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// A press reaches the robot as the same frame three times over. The tests compare whole byte
// streams, so a frame repeated once too often or too seldom fails them. The index is the one
// quorvel-ctl --help lists: 4 is up, 7 is left, 12 is start.
QByteArray press(int button)
{
    return FrameEncoder::xeroFrame(button).repeated(3);
}

// Index -1 is the frame with no button in it. The end of a press sends it three times, while the
// neutral command sends it twice, which is why the neutral rows spell out repeated(2) and don't
// use this constant.
const QByteArray release = FrameEncoder::xeroFrame(-1).repeated(3);

} // namespace

// One quorvel serves every test here, so the tests share its connection, robots, motions and line
// settings. QtTest runs the slots in the order they are declared, and each test has to put back
// what it changed: the first robot disconnected, added robots removed.
class ControlCtlTest : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this once before the tests and cleanupTestCase() once after them, by name and
    // not by place in the list. A slot ending in _data fills the table for the slot of the same
    // name without the suffix.
    void initTestCase();
    void cleanupTestCase();
    // Kept first among the tests: it wants the app as it is just after its start, before any other
    // command has reached it.
    void firstConnectHasTheStoredSettings();
    void exitStatuses_data();
    void exitStatuses();
    void heldUntilEnded_data();
    void heldUntilEnded();
    void nameTakenWhileRecording_data();
    void nameTakenWhileRecording();
    void playsOnSeveralRobots();
    void holdsAreEachRobots();
    void secondInstanceHasNoSocket();
    void addedRobotsTakeTheStoredLine();
    void lineFromTheShell_data();
    void lineFromTheShell();
    void defaultRobotFromTheShell();
    void twoQuorvelsOnOneHome();
    void addRefusedWhereNothingCanBeWritten();

private:
    // What one finished quorvel-ctl left behind. The status stays -1 when the process crashed,
    // never started or had to be killed, so it can't be mistaken for an exit status that a row
    // expects.
    struct Run
    {
        int status = -1;
        QString out;
        QString err;
    };
    Run ctl(const QStringList &args);
    // Starts quorvel-ctl and returns without waiting, for presses that last as long as the process
    // does. The caller owns the process and has to end it.
    void startCtl(QProcess &process, const QStringList &args);
    // Describes the app for a failure message. Calling it drains the app's stderr into
    // m_appStderr, so it changes state although it is const.
    QString explain() const;
    // Another quorvel on HOME `home` and its own control socket `socket`; `before` is a
    // program and its arguments that start it, when there is one.
    bool startAnother(QProcess &app, const QString &home, const QString &socket, const QStringList &before = {});
    static void end(QProcess &app);
    QString robotsFile() const;

    // Members are destroyed from the last to the first, so m_app, whose destructor kills a process
    // still running, goes before the pseudo-terminal it has open and before the folder with its
    // socket and settings.
    QTemporaryDir m_home;
    QString m_socket;
    Pty m_robot;
    QProcess m_app;
    // Reading stderr from a QProcess empties it, so the text is gathered here and a later
    // explain() still shows what an earlier one read.
    mutable QByteArray m_appStderr; // all it has said so far
    // Kept apart because QProcess::processId() gives 0 once the process has ended, which is just
    // when a message needs the number.
    qint64 m_appPid = 0;
    QProcessEnvironment m_env;
};

// Builds a home of its own under m_home, then starts the app in it. Environment, motions and links
// have to be in place before the start, since a child process gets its environment only then. Each
// quorvel-ctl later gets the same m_env, and so looks for the socket in the same place.
void ControlCtlTest::initTestCase()
{
    QVERIFY(m_robot.isValid());
    const QString runtime = m_home.path() + QStringLiteral("/run");
    QVERIFY(QDir().mkpath(runtime));
    // Mode 700, for the owner alone, as the XDG rules ask of a runtime folder. Only "run" is made
    // here; the quorvel folder inside it, where the socket appears, is left to the app.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_socket = runtime + QStringLiteral("/quorvel/control.sock");
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("HOME"), m_home.path());
    m_env.remove(QStringLiteral("XDG_CONFIG_HOME")); // the settings under HOME
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Its motions: "wave" takes 40 ms, "walk" holds up for ten minutes, "bad" has an error.
    const QString motions = m_home.path() + QStringLiteral("/share/quorvel/motions");
    // Points the app at the motions folder made here, so the list in the "motions" row holds these
    // four files and none from the user's own data.
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/share"));
    QVERIFY(QDir().mkpath(motions));
    // "many" has 20,001 steps at its first millisecond, then holds circle for ten minutes.
    const QByteArray many = QByteArray("0 up\n0 down\n").repeated(10'000) + "0 circle\n600000 release\n";
    // Each step is a time in milliseconds and what to do then. "many" comes to 10,000 times two
    // steps plus the circle, all at 0, which makes the 20,001; its release at 600000 ms is ten
    // minutes away, too far off to fall into a test.
    for (const auto &[name, text] : {std::pair<const char *, QByteArray>{"wave", "0 up\n40 release\n"},
                                     {"walk", "0 up\n600000 release\n"},
                                     {"bad", "0 up\n-5 down\n"},
                                     {"many", many}}) {
        QFile file(motions + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".motion"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("# quorvel motion 1\n") + text);
    }
    // A control folder that others may enter, and the robot under a name with a line break.
    QVERIFY(QDir().mkpath(m_home.path() + QStringLiteral("/open")));
    // Owner rwx, group and others r-x: mode 755, which the row for a control folder open to others
    // expects to read back in the message.
    QVERIFY(QFile::setPermissions(m_home.path() + QStringLiteral("/open"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther));
    // The link leads to a real terminal, so when connect refuses this path it is for the line
    // break in the name and not for a missing port.
    QVERIFY(QFile::link(m_robot.slavePath(), m_home.path() + QStringLiteral("/robot\nx")));
    // Lets the app run its windows without a display. m_env must be complete by the next line: the
    // process keeps the copy it is given there.
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_app.setProcessEnvironment(m_env);
    // The default path, as quorvel-ctl finds it without --socket.
    m_app.start(program("quorvel"), {QStringLiteral("--port"), m_robot.slavePath()});
    QVERIFY2(m_app.waitForStarted(), qPrintable(m_app.errorString()));
    m_appPid = m_app.processId();
    // The socket file is the sign that the app is ready for commands. The macro keeps the event
    // loop turning while it polls, for up to 20 seconds.
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(m_socket).exists(), qPrintable(explain()), 20000);
}

// Asks first and kills only after ten seconds. An app that had to be killed gets no chance to
// remove its socket, so the check at the end also catches one that did not stop when asked.
void ControlCtlTest::cleanupTestCase()
{
    m_app.terminate();
    if (!m_app.waitForFinished(10000))
        m_app.kill();
    // Needed after kill(), which only sends the signal. When the app has already ended, this
    // returns at once.
    m_app.waitForFinished();
    // Its socket goes with it.
    QVERIFY2(!QFileInfo::exists(m_socket), qPrintable(explain()));
}

// The cast is there because polling the process and reading its stderr are not const in QProcess.
// The answer covers the app's state, its pid, whether its socket is there, and the last 2000 bytes
// of what it has said.
QString ControlCtlTest::explain() const
{
    auto &app = const_cast<QProcess &>(m_app);
    // Seen now, not at the next turn of the event loop: an app that has ended says how.
    if (app.state() != QProcess::NotRunning)
        app.waitForFinished(0);
    QString state = QStringLiteral("running");
    if (app.state() == QProcess::NotRunning)
        state = app.exitStatus() == QProcess::CrashExit
            ? QStringLiteral("ended by signal %1").arg(app.exitCode())
            : QStringLiteral("exited with status %1").arg(app.exitCode());
    else if (app.state() == QProcess::Starting)
        state = QStringLiteral("starting");
    // Each arg() fills the lowest marker left, so stderr goes in last: a "%1" within the app's own
    // words then finds no later arg() to replace it.
    return QStringLiteral("app %1 (pid %2), its socket %3, its stderr: %4")
        .arg(state)
        .arg(m_appPid)
        .arg(QFileInfo::exists(m_socket) ? QStringLiteral("there") : QStringLiteral("gone"))
        .arg(QString::fromLocal8Bit((m_appStderr += app.readAllStandardError()).right(2000)));
}

// Standard input stays an open pipe until the caller closes it or the process object goes. A press
// without a time relies on that, as end of input is one of the things that end it.
void ControlCtlTest::startCtl(QProcess &process, const QStringList &args)
{
    process.setProcessEnvironment(m_env);
    process.start(program("quorvel-ctl"), args);
}

// Runs one command to its end and collects the result. It isn't for a press without a time: that
// one would wait for an end of input that never comes here, and be killed after 15 seconds as "did
// not finish".
ControlCtlTest::Run ControlCtlTest::ctl(const QStringList &args)
{
    QProcess process;
    startCtl(process, args);
    Run run;
    // False also when the program could not be started, so a missing quorvel-ctl shows up as "did
    // not finish" with status -1.
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not finish");
        return run;
    }
    // For a crash exitCode() has no meaning as a status, so it is replaced by -1.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Trimmed so that a pattern ending in $ can follow the last word directly, without allowing
    // for the final newline.
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return run;
}

void ControlCtlTest::firstConnectHasTheStoredSettings()
{
    // At once, as a script that has just started Quorvel would: the line is set up as
    // the window shows it once the stored settings are in (9600 baud by default).
    QCOMPARE(ctl({QStringLiteral("connect")}).status, 0);
    LineState line;
    // Terminal settings belong to the device and not to one descriptor, so the test's own
    // descriptor for the slave side shows the rate the app has set on it.
    QVERIFY(readLineState(m_robot.slaveFd(), line));
    QCOMPARE(line.rate, 9600u);
    QCOMPARE(ctl({QStringLiteral("disconnect")}).status, 0);
}

// QtTest calls this once, before the first row runs, so values worked out here, such as the port
// for the remote, are fixed for the whole table. The rows form one session: from the "connect" row
// to "disconnect" the first robot is connected, and moving or dropping a row can break those after
// it.
void ControlCtlTest::exitStatuses_data()
{
    QTest::addColumn<QStringList>("args");
    // Throughout the table 0 is success, 1 a command refused with a reason, 2 a command line that
    // is wrong in itself, and 3 no app to talk to.
    QTest::addColumn<int>("status");
    // An empty pattern here or in the next column means that nothing at all may be printed;
    // exitStatuses() sees to that.
    QTest::addColumn<QString>("out"); // a regular expression for stdout
    QTest::addColumn<QString>("err"); // and one for stderr
    // The exact bytes, in order. An empty value demands silence, so the rows for refused commands
    // also prove that nothing reached the robot.
    QTest::addColumn<QByteArray>("frames"); // what the robot reads meanwhile

    // In order: each row finds the app as the rows before it left it.
    const QByteArray none;
    QTest::newRow("usage: no command") << QStringList{} << 2 << ""
                                       << "^quorvel-ctl: no command\n\nUsage:" << none;
    QTest::newRow("usage: unknown command") << QStringList{"jump"} << 2 << ""
                                            << "unknown command jump" << none;
    QTest::newRow("usage: press without a button") << QStringList{"press"} << 2 << ""
                                                   << "wrong arguments" << none;
    QTest::newRow("usage: unknown option") << QStringList{"--sock", "x", "status"} << 2 << ""
                                           << "unknown option" << none;
    QTest::newRow("usage: --socket without a path") << QStringList{"--socket"} << 2 << ""
                                                    << "^quorvel-ctl: --socket needs the path of a control socket\n"
                                                    << none;
    QTest::newRow("usage: --socket= without a path") << QStringList{"--socket=", "status"} << 2 << ""
                                                     << "^quorvel-ctl: --socket needs the path of a control socket\n"
                                                     << none;
    QTest::newRow("help") << QStringList{"--help"} << 0
                          << "Usage: quorvel-ctl \\[--socket PATH\\] \\[--robot NAME\\] COMMAND"
                          << "" << none;
    QTest::newRow("help: the buttons' indexes")
        << QStringList{"--help"} << 0
        << "(?s)\n +0 triangle +△ +4 up +↑ +8 r1 +12 start .*\n +3 square +□ +7 left +← +11 l2\n"
        << "" << none;
    QTest::newRow("no app") << QStringList{"--socket", "/nonexistent/control.sock", "status"} << 3 << ""
                            << "^Quorvel is not running: no control socket at /nonexistent/control.sock$" << none;
    // The folder's path is escaped because a temporary path can hold characters, such as a dot,
    // that mean something else in a pattern. The message has to name both the mode found and the
    // command that puts it right.
    QTest::newRow("a control folder open to others")
        << QStringList{"--socket", m_home.path() + "/open/control.sock", "status"} << 3 << ""
        << "^quorvel-ctl: the folder " + QRegularExpression::escape(m_home.path())
            + "/open is open to other users \\(mode 755; it must be 700\\), so Quorvel does not listen there: run "
              "chmod 700 .*/open and start Quorvel again$"
        << none;
    // The whole reply is matched from its first brace to its last, with the keys in alphabetical
    // order, so a field added to the status or renamed in it needs a change in this row.
    QTest::newRow("status, disconnected")
        << QStringList{"status"} << 0
        << "^\\{\"colour\":\"#e6194b\",\"connected\":false,\"guardian\":\\{\"restarts\":0,\"running\":true\\},\"held\":null,\"line\":\\{\"baud\":9600,\"bits\":8,\"cts\":false,"
           "\"dtr\":false,\"parity\":\"none\",\"stop\":1,\"xon\":false\\},\"model\":\"xero\",\"motion\":null,\"name\":\"1\","
           "\"ok\":true,\"port\":\"/dev/pts/[0-9]+\",\"robot\":\"xero\",\"stopped\":false\\}$"
        << "" << none;
    QTest::newRow("press while disconnected") << QStringList{"press", "up", "100"} << 1 << ""
                                              << "^quorvel-ctl: not connected$" << none;
    // The pattern's four backslashes before the n are two in the expression and match one in the
    // output: the message has to show the break as a backslash and an n, and stay on one line.
    QTest::newRow("connect: a port name with a line break")
        << QStringList{"connect", m_home.path() + "/robot\nx"} << 1 << ""
        << "^quorvel-ctl: \"port\": a port's name cannot hold a line break or another control character, and "
           ".*/robot\\\\nx holds \\\\n$"
        << none;
    // From here on the robot is connected, which the rows with frames depend on.
    QTest::newRow("connect") << QStringList{"connect"} << 0 << ""
                             << "" << none;
    QTest::newRow("connect elsewhere while connected") << QStringList{"connect", "/dev/null"} << 1 << ""
                                                       << "already connected to /dev/pts/" << none;
    QTest::newRow("press up 200") << QStringList{"press", "up", "200"} << 0 << ""
                                  << "" << press(4) + release;
    // 12 is start in the list of indexes. Even a press of one millisecond has to send all three
    // press frames before its release.
    QTest::newRow("press by index, 1 ms") << QStringList{"press", "12", "1"} << 0 << ""
                                          << "" << press(12) + release;
    QTest::newRow("unknown button") << QStringList{"press", "fire", "100"} << 1 << ""
                                    << "^quorvel-ctl: unknown button \"fire\"; \"button\" is one of" << none;
    // One past the largest value, so the row pins the upper end of the range.
    QTest::newRow("ms out of range") << QStringList{"press", "up", "60001"} << 1 << ""
                                     << "from 1 to 60000, not 60001" << none;
    QTest::newRow("ms not a number") << QStringList{"press", "up", "soon"} << 1 << ""
                                     << "not \"soon\"" << none;
    // Two neutral frames, not the three of a release: the two commands can be told apart by their
    // bytes.
    QTest::newRow("neutral") << QStringList{"neutral"} << 0 << ""
                             << "" << FrameEncoder::xeroFrame(-1).repeated(2);
    // A timed press outlives its quorvel-ctl; another one's release or NEUTRAL ends it.
    QTest::newRow("press up 6000") << QStringList{"press", "up", "6000"} << 0 << ""
                                   << "" << press(4);
    // The row before has left up pressed for 6 seconds and expects no release yet, so this row
    // must come while that press still lasts. The three frames here are its end, brought about by
    // a different process.
    QTest::newRow("release from another quorvel-ctl") << QStringList{"release"} << 0 << ""
                                                      << "" << release;
    QTest::newRow("press up 6000 again") << QStringList{"press", "up", "6000"} << 0 << ""
                                         << "" << press(4);
    // Ends the second long press with the two frames of neutral and nothing more: no release may
    // follow for the press it cut off.
    QTest::newRow("neutral ends it") << QStringList{"neutral"} << 0 << ""
                                     << "" << FrameEncoder::xeroFrame(-1).repeated(2);
    // The two 6-second presses before were both cut short. Had one left its timer running, a
    // release could cut into a later press or turn up as extra bytes; here left gets its own three
    // frames and its own release.
    QTest::newRow("a press after NEUTRAL ends in a release, the old one gone")
        << QStringList{"press", "left", "100"} << 0 << ""
        << "" << press(7) + release;
    QTest::newRow("status: nothing held") << QStringList{"status"} << 0 << "\"held\":null"
                                          << "" << none;
    // "bad" comes first and "wave" last, with "many" and "walk" under the .* between them. Quotes
    // inside the error text are escaped in the JSON, so the pattern looks for a backslash before
    // each. The wave file's last step is at 40 ms and it has two steps, hence ms 40 and steps 2.
    QTest::newRow("motions")
        << QStringList{"motions"} << 0
        << "^\\{\"motions\":\\[\\{\"error\":\"bad.motion, line 3: \\\\\"-5\\\\\" is not a time.*"
           "\\{\"error\":null,\"key\":null,\"ms\":40,\"name\":\"wave\",\"steps\":2\\}\\],\"ok\":true\\}$"
        << "" << none;
    // At double speed the 40 ms of wave take 20 ms, and two rounds give press and release twice.
    QTest::newRow("play, twice at 2x") << QStringList{"play", "wave", "--loop", "2", "--speed", "2"} << 0 << ""
                                       << "" << press(4) + release + press(4) + release;
    // The release in walk is ten minutes away, so only the press is seen. The motion is still
    // playing when the next rows run.
    QTest::newRow("play forever, then stop") << QStringList{"play", "walk", "--loop", "forever"} << 0 << ""
                                             << "" << press(4);
    // The [^}]* steps over whatever the line object holds, so this row doesn't depend on the
    // serial settings.
    QTest::newRow("status while a motion plays")
        << QStringList{"status"} << 0 << "\"held\":\"up\",\"line\":\\{[^}]*\\},\"model\":\"xero\",\"motion\":\"walk\""
        << "" << none;
    // The motion holds up at this moment. The first release is for that button; only then come the
    // three frames for circle (index 1) and their own release.
    QTest::newRow("a client's press stops the motion first") << QStringList{"press", "circle", "100"} << 0 << ""
                                                             << "" << release + press(1) + release;
    QTest::newRow("play again") << QStringList{"play", "walk"} << 0 << ""
                                << "" << press(4);
    QTest::newRow("stop: released") << QStringList{"stop"} << 0 << ""
                                    << "" << release;
    // Steps at one time reach the robot as the last of them, and the app answers meanwhile.
    QTest::newRow("play 20,001 steps at one time") << QStringList{"play", "many"} << 0 << ""
                                                   << "" << press(1);
    // The play before sent only the frames for circle, the last of the 20,001 steps. A reply here
    // shows that the app still answers with the motion under way.
    QTest::newRow("status while they play")
        << QStringList{"status"} << 0 << "\"held\":\"circle\",\"line\":\\{[^}]*\\},\"model\":\"xero\",\"motion\":\"many\""
        << "" << none;
    QTest::newRow("stop them") << QStringList{"stop"} << 0 << ""
                               << "" << release;
    QTest::newRow("play a missing motion") << QStringList{"play", "gone"} << 1 << ""
                                           << "^quorvel-ctl: gone.motion: no such motion$" << none;
    // The same file and line as in the "motions" row, but as plain text on stderr, so its quotes
    // have no backslashes.
    QTest::newRow("play a motion with an error") << QStringList{"play", "bad"} << 1 << ""
                                                 << "^quorvel-ctl: bad.motion, line 3: \"-5\" is not a time" << none;
    QTest::newRow("play, speed out of range") << QStringList{"play", "wave", "--speed", "8"} << 1 << ""
                                              << "\"speed\" must be a number from 0.25 to 4, not 8$" << none;
    QTest::newRow("play, speed not a number") << QStringList{"play", "wave", "--speed", "fast"} << 1 << ""
                                              << "not \"fast\"$" << none;
    // Just below the range, and quoted back in the digits that were typed.
    QTest::newRow("play, speed said as written") << QStringList{"play", "wave", "--speed", "0.24"} << 1 << ""
                                                 << "\"speed\" must be a number from 0.25 to 4, not 0.24$" << none;
    // Shown in quotes, unlike 8 and 0.24: a hexadecimal value is treated as text and not as a
    // number.
    QTest::newRow("play, speed in hexadecimal") << QStringList{"play", "wave", "--speed", "0x2"} << 1 << ""
                                                << "\"speed\" must be a number from 0.25 to 4, not \"0x2\"$" << none;
    // Accepted without a leading zero. At half speed the 40 ms of wave become 80 ms.
    QTest::newRow("play, speed as .5") << QStringList{"play", "wave", "--speed", ".5"} << 0 << ""
                                       << "" << press(4) + release;
    QTest::newRow("usage: play without a name") << QStringList{"play"} << 2 << ""
                                                << "wrong arguments" << none;
    QTest::newRow("usage: play, unknown option") << QStringList{"play", "wave", "--fast"} << 2 << ""
                                                 << "wrong arguments" << none;
    QTest::newRow("record start") << QStringList{"record", "start", "take"} << 0 << ""
                                  << "" << none;
    // This press is the content of the recording "take", which a later row plays back and expects
    // to give the same frames.
    QTest::newRow("record: a press") << QStringList{"press", "square", "50"} << 0 << ""
                                     << "" << press(3) + release;
    QTest::newRow("record stop: the name kept") << QStringList{"record", "stop"} << 0 << "^take$"
                                                << "" << none;
    QTest::newRow("record stop, not recording") << QStringList{"record", "stop"} << 1 << ""
                                                << "^quorvel-ctl: not recording$" << none;
    // "wave" was written by initTestCase(). A name already taken is refused at the start of a
    // recording; nameTakenWhileRecording() covers one taken after the start.
    QTest::newRow("record start, a name taken") << QStringList{"record", "start", "wave"} << 1 << ""
                                                << "already there" << none;
    // The limit counts bytes, not characters: U+3042 takes 3 bytes in UTF-8, so 120 of them are
    // 360, and ".motion" adds 7, which makes the 367 in the message.
    QTest::newRow("record start, a name too long for a file")
        << QStringList{"record", "start", QString(120, QChar(0x3042))} << 1 << ""
        << "^quorvel-ctl: the name is too long for a file name: 367 bytes with \"\\.motion\", at most 255$" << none;
    QTest::newRow("play the recording") << QStringList{"play", "take"} << 0 << ""
                                        << "" << press(3) + release;
    QTest::newRow("record start without a name") << QStringList{"record", "start"} << 0 << ""
                                                 << "" << none;
    QTest::newRow("record: another press") << QStringList{"press", "cross", "50"} << 0 << ""
                                           << "" << press(2) + release;
    // Hyphens stand between hours, minutes and seconds too, so the whole name is digits, hyphens
    // and one space.
    QTest::newRow("record stop: named by its date")
        << QStringList{"record", "stop"} << 0 << "^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d$"
        << "" << none;
    // Changes the first robot's model while it is connected. "robot xero" further down has to
    // change it back, because the later presses are compared with Xero frames.
    QTest::newRow("robot zak") << QStringList{"robot", "zak"} << 0 << ""
                               << "" << none;
    QTest::newRow("unknown model") << QStringList{"robot", "asimo"} << 1 << ""
                                   << "\"model\" must be \"xero\" or \"zak\"" << none;
    // The name holds a letter outside ASCII, a quote and a backslash. The pattern's four
    // backslashes match a single one, so the message must give the name as typed, without JSON
    // escapes.
    QTest::newRow("unknown model, not ASCII")
        << QStringList{"robot", "zäk\"\\"} << 1 << ""
        << "^quorvel-ctl: \"model\" must be \"xero\" or \"zak\", not \"zäk\"\\\\\"$" << none;
    // Names the default path outright, and has to reach the same app: the model set by an earlier
    // row shows in the reply.
    QTest::newRow("status, connected") << QStringList{"--socket", m_socket, "status"} << 0
                                       << "\"connected\":true.*\"port\":\"/dev/pts/[0-9]+\",\"robot\":\"zak\""
                                       << "" << none;
    // With nothing held there is nothing to end, so no frame goes out and the command still
    // succeeds.
    QTest::newRow("release, nothing held") << QStringList{"release"} << 0 << ""
                                           << "" << none;
    QTest::newRow("robot xero") << QStringList{"robot", "xero"} << 0 << ""
                                << "" << none;
    // A second robot, named from the shell; the first stays the one without --robot.
    QTest::newRow("robots add") << QStringList{"robots", "add", "red", "--model", "zak"} << 0 << ""
                                << "" << none;
    QTest::newRow("usage: robots add without a name") << QStringList{"robots", "add"} << 2 << ""
                                                      << "wrong arguments" << none;
    // The first robot is listed before red, and red says it is not connected: adding a robot does
    // not open its port.
    QTest::newRow("robots") << QStringList{"robots"} << 0
                            << "\"name\":\"1\".*\"connected\":false.*\"model\":\"zak\",\"motion\":null,\"name\":\"red\""
                            << "" << none;
    // No pad here: the list is empty, and a choice says so.
    QTest::newRow("pads, none here") << QStringList{"pads"} << 0 << "^\\{\"ok\":true,\"pads\":\\[\\]\\}$" << ""
                                     << none;
    QTest::newRow("pads profile, none here") << QStringList{"pads", "profile", "1", "turbo"} << 1 << ""
                                             << "^quorvel-ctl: no pad number 1; there are 0$" << none;
    QTest::newRow("usage: pads profile without a name") << QStringList{"pads", "profile", "1"} << 2 << ""
                                                        << "wrong arguments" << none;
    QTest::newRow("--robot: its status") << QStringList{"--robot", "red", "status"} << 0
                                         << "\"connected\":false.*\"robot\":\"zak\""
                                         << "" << none;
    QTest::newRow("--robot: one not there") << QStringList{"--robot", "purple", "press", "up", "50"} << 1 << ""
                                            << "no robot named \"purple\"" << none;
    // The first robot has this port open, and a second robot may not take it. The message has to
    // name the robot that uses it.
    QTest::newRow("--robot: the port the first has")
        << QStringList{"--robot", "red", "connect", m_robot.slavePath()} << 1 << ""
        << "robot \"1\" is using it" << none;
    // No button is held at this point, so no frame is expected. Until "resume" the app refuses
    // presses, as the next row checks.
    QTest::newRow("stop-all") << QStringList{"stop-all"} << 0 << ""
                              << "" << none;
    QTest::newRow("a press while stopped") << QStringList{"press", "up", "50"} << 1 << ""
                                           << "^quorvel-ctl: stopped: resume at the desk$" << none;
    QTest::newRow("resume") << QStringList{"resume"} << 0 << ""
                            << "" << none;
    QTest::newRow("a press after resume") << QStringList{"press", "up", "50"} << 0 << ""
                                          << "" << press(4) + release;
    // The first robot is always there; only robots added later can be removed. The next row
    // removes red, so that later tests can add a robot of that name again.
    QTest::newRow("robots remove the first") << QStringList{"robots", "remove", "1"} << 1 << ""
                                             << "cannot be removed" << none;
    QTest::newRow("robots remove") << QStringList{"robots", "remove", "red"} << 0 << ""
                                   << "" << none;
    QTest::newRow("disconnect") << QStringList{"disconnect"} << 0 << ""
                                << "" << none;
    // Disconnecting when already disconnected is a success, not an error, so a script can do it
    // without asking first.
    QTest::newRow("disconnected again") << QStringList{"disconnect"} << 0 << ""
                                        << "" << none;

    // The phone remote, switched and asked from a shell.
    QTcpServer probe;
    // Port 0 lets the system choose a free port. The probe is closed again at once so that the app
    // can listen there; the number goes into the rows below as text, and something else could take
    // the port in between.
    probe.listen(QHostAddress::LocalHost, 0);
    const QString port = QString::number(probe.serverPort());
    probe.close();
    QTest::newRow("remote while off") << QStringList{"remote"} << 1 << ""
                                      << "^quorvel-ctl: the remote is off$" << none;
    QTest::newRow("usage: remote sideways") << QStringList{"remote", "sideways"} << 2 << ""
                                            << "wrong arguments" << none;
    QTest::newRow("usage: remote off with a place") << QStringList{"remote", "off", "8642"} << 2 << ""
                                                    << "wrong arguments" << none;
    // Only a numeric address is taken before the port, so even localhost is refused.
    QTest::newRow("remote on a name") << QStringList{"remote", "on", "localhost:8642"} << 1 << ""
                                      << "\"listen\" must be \\[ADDRESS:\\]PORT" << none;
    QTest::newRow("remote on") << QStringList{"remote", "on", "127.0.0.1:" + port} << 0 << ""
                               << "" << none;
    // Asking again for the same place counts as success, but the remark goes to stderr, so stdout
    // stays empty for scripts.
    QTest::newRow("remote on where it serves")
        << QStringList{"remote", "on", "127.0.0.1:" + port} << 0 << ""
        << "^quorvel-ctl: already on at http://127\\.0\\.0\\.1:" + port + "$" << none;
    // The address is the only thing on stdout, so that it can be passed on as it is. The part
    // after "pair=" is different each time it matters, so the pattern fixes only its alphabet and
    // length.
    QTest::newRow("remote: a pairing address")
        << QStringList{"remote"} << 0 << "^http://127\\.0\\.0\\.1:" + port + "/\\?pair=[A-Za-z0-9_-]{43}$"
        << "" << none;
    QTest::newRow("remote: the referee's pairing address")
        << QStringList{"remote", "referee"} << 0 << "^http://127\\.0\\.0\\.1:" + port + "/\\?pair=[A-Za-z0-9_-]{43}$"
        << "" << none;
    QTest::newRow("usage: remote referee with more") << QStringList{"remote", "referee", "now"} << 2 << ""
                                                     << "wrong arguments" << none;
    QTest::newRow("remote off") << QStringList{"remote", "off"} << 0 << ""
                                << "" << none;
    QTest::newRow("remote off, asked") << QStringList{"remote"} << 1 << ""
                                       << "the remote is off" << none;
    QTest::newRow("remote off, the referee's asked") << QStringList{"remote", "referee"} << 1 << ""
                                                     << "the remote is off" << none;
}

// Runs one row: command, status, both outputs, then the bytes on the robot's side. At the end it
// checks the app itself, so that a crash is laid to the row that caused it and not to the next.
void ControlCtlTest::exitStatuses()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QByteArray, frames);
    const Run run = ctl(args);
    // The arg() with two strings fills both markers in one pass, so a "%3" inside the program's
    // stdout is left as it is.
    const QString seen = QStringLiteral("status %1\nstdout: %2\nstderr: %3").arg(run.status).arg(run.out, run.err);
    QVERIFY2(run.status == status, qPrintable(seen + QStringLiteral("\n") + explain()));
    // An empty pattern matches any text, so the second half is what forbids output: with no
    // pattern and "x" on stdout the match succeeds, but neither the pattern nor the output's
    // emptiness holds, and the row fails. The check on stderr works the same way.
    QVERIFY2(QRegularExpression(out).match(run.out).hasMatch() && (!out.isEmpty() || run.out.isEmpty()),
             qPrintable(seen));
    QVERIFY2(QRegularExpression(err).match(run.err).hasMatch() && (!err.isEmpty() || run.err.isEmpty()),
             qPrintable(seen));
    // Takes as many bytes as the row expects; the read after it must then find none. A release
    // sent twice would pass the first comparison and fail the second. Hex with spaces makes a
    // difference readable.
    QCOMPARE(m_robot.read(int(frames.size()), 2000).toHex(' '), frames.toHex(' '));
    QCOMPARE(m_robot.readUntilQuiet(50).toHex(' '), QByteArray());
    // Every row finds the app the one before left: one gone says so here, at its row.
    m_app.waitForFinished(0);
    // The poll just before is needed because QProcess notices an ended child only when it gets to
    // look; without it the state could still say Running.
    QVERIFY2(m_app.state() == QProcess::Running, qPrintable(explain()));
}

void ControlCtlTest::heldUntilEnded_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("SIGINT (Ctrl+C)") << "SIGINT";
    QTest::newRow("SIGTERM") << "SIGTERM";
    QTest::newRow("end of input") << "eof";
    QTest::newRow("killed: the lease ends with the connection") << "SIGKILL";
    QTest::newRow("stopped: the lease runs out") << "SIGSTOP";
}

// A press without a time lasts as long as its quorvel-ctl, and whatever ends that process must end
// in exactly one release. This covers ends the program can react to and ends it can't.
void ControlCtlTest::heldUntilEnded()
{
    QFETCH(QString, how);
    QCOMPARE(ctl({QStringLiteral("connect")}).status, 0);
    // Started by hand, since ctl() would wait for an exit that comes only after the signal further
    // down.
    QProcess held;
    startCtl(held, {QStringLiteral("press"), QStringLiteral("triangle")});
    QVERIFY(held.waitForStarted());
    QCOMPARE(m_robot.read(press(0).size(), 5000).toHex(' '), press(0).toHex(' '));
    // Held on well past the lease: the pings keep it.
    QCOMPARE(m_robot.readUntilQuiet(1200), QByteArray());
    // Taken while the process lives, as processId() gives 0 afterwards and kill() with 0 would
    // signal the test's own process group.
    const auto pid = pid_t(held.processId());
    // Closing the write channel gives quorvel-ctl an end of input. The other rows send the signal
    // whose name they carry, with SIGSTOP for what is left.
    if (how == u"eof")
        held.closeWriteChannel();
    else
        ::kill(pid, how == u"SIGINT" ? SIGINT : how == u"SIGTERM" ? SIGTERM : how == u"SIGKILL" ? SIGKILL : SIGSTOP);
    // The release comes by different ways. A killed process has its connection closed by the
    // system; a stopped one keeps it open but sends no more pings, so there only the lease running
    // out can bring it about.
    QCOMPARE(m_robot.read(release.size(), 3000).toHex(' '), release.toHex(' '));
    // A stopped process doesn't exit by itself, and the wait below would run into its limit.
    // SIGKILL works on it without waking it first.
    if (how == u"SIGSTOP")
        ::kill(pid, SIGKILL);
    // False for a killed process, which counts as an error.
    held.waitForFinished(5000);
    QCOMPARE(held.state(), QProcess::NotRunning);
    // The two rows left out end by SIGKILL, so they have no exit status to check. For the others,
    // ending a hold is the normal way out and gives 0.
    if (how != u"SIGKILL" && how != u"SIGSTOP") {
        QCOMPARE(held.exitStatus(), QProcess::NormalExit);
        QCOMPARE(held.exitCode(), 0);
    }
    // Shows that the release came once: a process that releases on its way out and a connection
    // that closes after it must not both send one.
    QCOMPARE(m_robot.readUntilQuiet(50), QByteArray());
    QCOMPARE(ctl({QStringLiteral("disconnect")}).status, 0);
}

void ControlCtlTest::nameTakenWhileRecording_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said"); // stdout when it is kept as asked, else stderr; (…) is the name kept

    // "take2" itself is taken by the time the recording stops, so the first free number is 2. The
    // capturing group around the name is what the test later opens as a file.
    QTest::newRow("kept with a number, and said") << "take2" << 0 << "^(take2 \\(2\\))$";
    // A name that fits, but not with its number.
    const QString name(82, QChar(0x3042));
    // 82 characters of 3 bytes are 246, and with ".motion" 253, within the 255 allowed. " (2)"
    // adds 4 and makes 257, one step too far. The inner group doesn't capture, so the first
    // capture is the whole name even when the date has a number after it.
    QTest::newRow("too long with its number: kept by its date") << name << 1
                                                                << "^quorvel-ctl: \"" + name
            + " \\(2\\)\" could not be written: the name is too long for a file name: 257 bytes .*; the recording is "
              "kept as \"(\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d(?: \\(\\d+\\))?)\"$";
}

// The name has to be free when the recording starts and taken when it stops, so the order of steps
// is the test: start, create the file, press, stop. The second row ends with status 1 although the
// recording is saved, since it is not under the name asked for.
void ControlCtlTest::nameTakenWhileRecording()
{
    QFETCH(QString, name);
    QFETCH(int, status);
    QFETCH(QString, said);
    const QString folder = m_home.path() + QStringLiteral("/share/quorvel/motions/");
    QCOMPARE(ctl({QStringLiteral("connect")}).status, 0);
    QCOMPARE(ctl({QStringLiteral("record"), QStringLiteral("start"), name}).status, 0);
    // Another motion takes the name meanwhile.
    QFile taken(folder + name + QStringLiteral(".motion"));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.write("# quorvel motion 1\n");
    // Closed before the recording stops, so the file is complete on disk when the app looks for a
    // free name.
    taken.close();
    QCOMPARE(ctl({QStringLiteral("press"), QStringLiteral("l1"), QStringLiteral("20")}).status, 0);
    // l1 has index 10. This press is the only thing recorded, and reading its frames here leaves
    // nothing over for later checks.
    QCOMPARE(m_robot.read(int(press(10).size() + release.size()), 2000).toHex(' '), (press(10) + release).toHex(' '));
    const Run stop = ctl({QStringLiteral("record"), QStringLiteral("stop")});
    const QString seen = QStringLiteral("status %1\nstdout: %2\nstderr: %3").arg(stop.status).arg(stop.out, stop.err);
    QVERIFY2(stop.status == status, qPrintable(seen));
    // The name kept is announced on stdout when the command succeeds and within the error on
    // stderr when it doesn't.
    const QRegularExpressionMatch kept = QRegularExpression(said).match(status == 0 ? stop.out : stop.err);
    QVERIFY2(kept.hasMatch(), qPrintable(seen));
    // The recording is there, whole, under the name said.
    QFile file(folder + kept.captured(1) + QStringLiteral(".motion"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    // Three line ends: the header, the press and the release.
    QCOMPARE(file.readAll().count("\n"), 3);
    // Both files go, the recording and the one that took its name, so the motions folder is as it
    // was before the row.
    QVERIFY(QFile::remove(file.fileName()));
    QVERIFY(taken.remove());
    QCOMPARE(ctl({QStringLiteral("disconnect")}).status, 0);
}

void ControlCtlTest::playsOnSeveralRobots()
{
    Pty red;
    Pty blue;
    // Gives an empty string on success, else the status and stderr. Comparing with QString()
    // therefore prints the reason for a failure, which comparing the bare status would not.
    const auto done = [this](const QStringList &args) {
        const Run run = ctl(args);
        return run.status == 0 ? QString() : QStringLiteral("%1: %2").arg(run.status).arg(run.err);
    };
    QCOMPARE(done({"connect"}), QString());
    QCOMPARE(done({"robots", "add", "red", "--port", red.slavePath()}), QString());
    // Blue is a Zak on purpose: one motion played on all three robots has to be encoded for each
    // robot's own model.
    QCOMPARE(done({"robots", "add", "blue", "--port", blue.slavePath(), "--model", "zak"}), QString());
    QCOMPARE(done({"--robot", "red", "connect"}), QString());
    QCOMPARE(done({"--robot", "blue", "connect"}), QString());
    const QByteArray zakPress = FrameEncoder::frame(RobotModel::Zak, 4).repeated(3);
    const QByteArray zakRelease = FrameEncoder::frame(RobotModel::Zak, -1).repeated(3);

    // Each --robot, before the command or among play's own options, is one more robot.
    QCOMPARE(done({"--robot", "1", "play", "wave", "--robot", "red", "--loop", "2", "--robot", "blue"}), QString());
    // With --loop 2 each robot gets press and release twice, and the size read is doubled to
    // match.
    QCOMPARE(m_robot.read(int(press(4).size() + release.size()) * 2, 3000).toHex(' '),
             (press(4) + release).repeated(2).toHex(' '));
    QCOMPARE(red.read(int(press(4).size() + release.size()) * 2, 3000).toHex(' '),
             (press(4) + release).repeated(2).toHex(' '));
    QCOMPARE(blue.read(int(zakPress.size() + zakRelease.size()) * 2, 3000).toHex(' '),
             (zakPress + zakRelease).repeated(2).toHex(' '));

    // A robot not there: nothing starts on any.
    Run run = ctl({"--robot", "red", "play", "wave", "--robot", "purple"});
    // Red is there and connected, yet it must not start because purple is missing. The silence
    // check on all three terminals at the end of these cases proves it.
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral("no robot named \"purple\"; the robots are: 1, red, blue")),
             qPrintable(run.err));
    // Several robots for a command of one.
    run = ctl({"--robot", "red", "--robot", "blue", "status"});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.startsWith(QStringLiteral("quorvel-ctl: --robot names one robot for status")),
             qPrintable(run.err));
    // An option without its value is a usage error, so the status is 2 and nothing plays.
    run = ctl({"play", "wave", "--robot"});
    QCOMPARE(run.status, 2);
    for (Pty *robot : {&m_robot, &red, &blue})
        QCOMPARE(robot->readUntilQuiet(100).toHex(' '), QByteArray());

    // Removed while their terminals still exist, as red and blue are local and go when the test
    // returns. The names are then free for the next test.
    QCOMPARE(done({"robots", "remove", "red"}), QString());
    QCOMPARE(done({"robots", "remove", "blue"}), QString());
    QCOMPARE(done({"disconnect"}), QString());
}

// Checks that a hold and its end belong to one robot. The first robot stays disconnected and must
// hear nothing throughout.
void ControlCtlTest::holdsAreEachRobots()
{
    Pty red;
    Pty blue;
    const auto done = [this](const QStringList &args) {
        const Run run = ctl(args);
        return run.status == 0 ? QString() : QStringLiteral("%1: %2").arg(run.status).arg(run.err);
    };
    QCOMPARE(done({"robots", "add", "red", "--port", red.slavePath()}), QString());
    QCOMPARE(done({"robots", "add", "blue", "--port", blue.slavePath()}), QString());
    QCOMPARE(done({"--robot", "red", "connect"}), QString());
    QCOMPARE(done({"--robot", "blue", "connect"}), QString());

    // A timed press on red outlives its quorvel-ctl; a release for blue leaves it alone.
    QCOMPARE(done({"--robot", "red", "press", "left", "20000"}), QString());
    // The hold lasts 20 seconds, so everything up to red's own release must happen within that
    // time, or the timed release would come first.
    QCOMPARE(red.read(int(press(7).size()), 3000).toHex(' '), press(7).toHex(' '));
    QCOMPARE(done({"--robot", "blue", "release"}), QString());
    QCOMPARE(red.readUntilQuiet(300).toHex(' '), QByteArray());

    // A hold on blue: its pings are blue's, and its release at the end is too.
    QProcess held;
    startCtl(held, {"--robot", "blue", "press", "up"});
    QVERIFY(held.waitForStarted());
    QCOMPARE(blue.read(int(press(4).size()), 5000).toHex(' '), press(4).toHex(' '));
    // Silence means that blue is still held, with no release after more than a second, and that
    // pings themselves send no frames to the robot.
    QCOMPARE(blue.readUntilQuiet(1200).toHex(' '), QByteArray());
    ::kill(pid_t(held.processId()), SIGINT);
    QCOMPARE(blue.read(int(release.size()), 3000).toHex(' '), release.toHex(' '));
    held.waitForFinished(5000);
    QCOMPARE(held.exitCode(), 0);
    // Blue's quorvel-ctl has ended and blue has been released, but red's press must still stand.
    // Its release comes only from the command below.
    QCOMPARE(red.readUntilQuiet(100).toHex(' '), QByteArray());

    QCOMPARE(done({"--robot", "red", "release"}), QString());
    QCOMPARE(red.read(int(release.size()), 3000).toHex(' '), release.toHex(' '));
    QCOMPARE(m_robot.readUntilQuiet(100).toHex(' '), QByteArray());
    QCOMPARE(done({"robots", "remove", "red"}), QString());
    QCOMPARE(done({"robots", "remove", "blue"}), QString());
}

void ControlCtlTest::secondInstanceHasNoSocket()
{
    QProcess second;
    QProcessEnvironment env = m_env;
    // A home of its own keeps this app away from the first one's settings, so the socket is the
    // only thing the two contend for.
    env.insert(QStringLiteral("HOME"), m_home.path() + QStringLiteral("/second"));
    second.setProcessEnvironment(env);
    second.start(program("quorvel"), {QStringLiteral("--control"), m_socket});
    QVERIFY(second.waitForStarted());
    const QString said =
        QStringLiteral("quorvel: no control socket: another Quorvel already listens at %1\n").arg(m_socket);
    QString err;
    // Each read empties the buffer and the line may arrive in pieces, so the text is added up and
    // searched as a whole on every poll.
    QTRY_VERIFY2_WITH_TIMEOUT((err += QString::fromLocal8Bit(second.readAllStandardError())).contains(said),
                              qPrintable(err), 20000);
    second.terminate();
    QVERIFY(second.waitForFinished(10000));
    // Picks up what was written after the last poll, so the count below covers everything the app
    // said until its end.
    err += QString::fromLocal8Bit(second.readAllStandardError());
    // One line, and nothing else of ours (the offscreen platform has its own words).
    QCOMPARE(err.count(QLatin1String("quorvel:")), 1);
    // The first one still answers.
    QCOMPARE(ctl({QStringLiteral("status")}).status, 0);
}

// Returns true as soon as a file is at `socket`. It can't tell a new one from one left over, so
// the path must not exist yet. The caller ends the app, with end().
bool ControlCtlTest::startAnother(QProcess &app, const QString &home, const QString &socket, const QStringList &before)
{
    // Only HOME changes. The motions folder and the runtime folder stay those of the first app,
    // which is why the socket has to be given.
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("HOME"), home);
    app.setProcessEnvironment(env);
    const QStringList own{QStringLiteral("--control"), socket};
    // The launcher, when there is one, gets its own arguments first, then the path of quorvel and
    // the options: {"unshare", "-m"} would become unshare -m quorvel --control and the socket.
    if (before.isEmpty())
        app.start(program("quorvel"), own);
    else
        app.start(before.first(), before.mid(1) + QStringList{program("quorvel")} + own);
    if (!app.waitForStarted())
        return false;
    QElapsedTimer waited;
    waited.start();
    // Gives up early when the app has ended. qWait() keeps the event loop turning, which is how
    // QProcess learns of that.
    while (!QFileInfo::exists(socket) && app.state() == QProcess::Running && waited.elapsed() < 20000)
        QTest::qWait(50);
    return QFileInfo::exists(socket);
}

void ControlCtlTest::end(QProcess &app)
{
    app.terminate();
    if (!app.waitForFinished(10000))
        app.kill();
    app.waitForFinished();
}

// Under .config in HOME, because XDG_CONFIG_HOME was taken out of the environment.
QString ControlCtlTest::robotsFile() const
{
    return m_home.path() + QStringLiteral("/.config/Vorlane Utilities/Quorvel_DovoDed/Quorvel_DovoDed.Robots");
}

// A robot added from the shell connects with the first robot's stored line (9600 baud
// by default), or at the baud asked, and says so in its status.
void ControlCtlTest::addedRobotsTakeTheStoredLine()
{
    Pty red;
    Pty blue;
    // An empty baud stands for adding the robot without --baud, which must give the stored 9600;
    // blue asks for 19200 and must get it.
    for (const auto &[robot, pty, baud, rate] :
         {std::tuple<QString, Pty *, QString, unsigned>{"red", &red, "", 9600u}, {"blue", &blue, "19200", 19200u}}) {
        QStringList add{"robots", "add", robot, "--port", pty->slavePath()};
        if (!baud.isEmpty())
            add << "--baud" << baud;
        const Run added = ctl(add);
        QVERIFY2(added.status == 0, qPrintable(added.err));
        const Run connected = ctl({"--robot", robot, "connect"});
        QVERIFY2(connected.status == 0, qPrintable(connected.err));
        LineState line;
        QVERIFY(readLineState(pty->slaveFd(), line));
        QCOMPARE(line.rate, rate);
        const Run status = ctl({"--robot", robot, "status"});
        // The keys are in alphabetical order and baud is the first of the line's, so this short
        // text is enough to find the rate.
        QVERIFY2(status.out.contains(QStringLiteral("\"line\":{\"baud\":%1,").arg(rate)), qPrintable(status.out));
        QCOMPARE(ctl({"--robot", robot, "disconnect"}).status, 0);
    }
    // Refused as a whole: no robot green exists afterwards, so the cleanup below has only red and
    // blue to remove.
    const Run refused = ctl({"robots", "add", "green", "--baud", "1234"});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("\"baud\" must be one of 2400, 4800")), qPrintable(refused.err));
    QVERIFY2(ctl({"robots"}).out.contains(QStringLiteral("\"baud\":19200")), qPrintable(ctl({"robots"}).out));
    QCOMPARE(ctl({"robots", "remove", "red"}).status, 0);
    QCOMPARE(ctl({"robots", "remove", "blue"}).status, 0);
}

void ControlCtlTest::lineFromTheShell_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // a regular expression for stdout
    QTest::addColumn<QString>("err"); // and one for stderr
    // The rate expected on the port that was opened before the command. It differs from the next
    // column only where the command changes the baud.
    QTest::addColumn<unsigned>("before"); // the rate of the port open meanwhile
    QTest::addColumn<unsigned>("after"); // and of the next connect
    // In order: each row finds the line as the rows before it left it.
    const QString start = QStringLiteral("\"line\":\\{\"baud\":9600,\"bits\":8,\"cts\":false,\"dtr\":false,"
                                         "\"parity\":\"none\",\"stop\":1,\"xon\":false\\}");
    QTest::newRow("said") << QStringList{"line"} << 0 << start << "" << 9600u << 9600u;
    QTest::newRow("usage: a value missing") << QStringList{"line", "--baud"} << 2 << "" << "wrong arguments for line"
                                            << 9600u << 9600u;
    QTest::newRow("usage: an unknown option") << QStringList{"line", "--rts"} << 2 << "" << "wrong arguments for line"
                                              << 9600u << 9600u;
    QTest::newRow("a baud not offered") << QStringList{"line", "--baud", "1234"} << 1 << ""
                                        << "^quorvel-ctl: \"baud\" must be one of 2400, 4800," << 9600u << 9600u;
    QTest::newRow("9 bits") << QStringList{"line", "--bits", "9"} << 1 << ""
                            << "^quorvel-ctl: \"bits\" must be 5, 6, 7 or 8, not 9$" << 9600u << 9600u;
    QTest::newRow("mark parity") << QStringList{"line", "--parity", "mark"} << 1 << ""
                                 << "\"parity\" \"mark\" is not offered here" << 9600u << 9600u;
    QTest::newRow("1.5 stop bits") << QStringList{"line", "--stop", "1.5"} << 1 << ""
                                   << "\"stop\" must be 1 or 2 stop bits, not \"1.5\"" << 9600u << 9600u;
    // One bad value refuses the whole command. If 19200 had been taken all the same, the rate
    // after the next connect would show it, and so would the "nothing changed" row.
    QTest::newRow("a good value beside a bad one") << QStringList{"line", "--baud", "19200", "--stop", "3"} << 1 << ""
                                                   << "\"stop\" must be 1 or 2" << 9600u << 9600u;
    QTest::newRow("nothing changed") << QStringList{"line"} << 0 << start << "" << 9600u << 9600u;
    // The port open during the command stays at 9600; the new rate shows only after the reconnect.
    // dtr was false already, so --no-dtr has to be accepted without a change.
    QTest::newRow("changed") << QStringList{"line", "--baud", "19200", "--bits", "7", "--parity", "even", "--stop", "2",
                                            "--cts", "--no-dtr"}
                             << 0
                             << "\"line\":\\{\"baud\":19200,\"bits\":7,\"cts\":true,\"dtr\":false,"
                                "\"parity\":\"even\",\"stop\":2,\"xon\":false\\}"
                             << "" << 9600u << 19200u;
    QTest::newRow("status has it") << QStringList{"status"} << 0 << "\"line\":\\{\"baud\":19200,\"bits\":7" << ""
                                   << 19200u << 19200u;
    QTest::newRow("robots have it") << QStringList{"robots"} << 0 << "\"line\":\\{\"baud\":19200,\"bits\":7" << ""
                                    << 19200u << 19200u;
    // Puts back every value that "changed" had altered, so the tests after this one find the
    // default line again. dtr never moved and isn't named.
    QTest::newRow("put back") << QStringList{"line", "--baud", "9600", "--bits", "8", "--parity", "none", "--stop", "1",
                                             "--no-cts"}
                              << 0 << start << "" << 19200u << 9600u;
}

// The first robot's line, from the shell: refused values change nothing, and what is
// taken reaches the robot at its next connect, not the port already open.
void ControlCtlTest::lineFromTheShell()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(unsigned, before);
    QFETCH(unsigned, after);
    const QString prefs = m_home.path() + QStringLiteral("/.config/Vorlane Utilities/Quorvel_DovoDed");
    // Joins names and contents of the files in the settings folder. QDir lists them sorted by
    // name, so two calls give the same bytes when no file was added, removed or altered.
    const auto stored = [&prefs] {
        QByteArray all;
        for (const QFileInfo &f : QDir(prefs).entryInfoList(QDir::Files)) {
            if (QFile file(f.filePath()); file.open(QIODevice::ReadOnly))
                all += f.fileName().toUtf8() + ':' + file.readAll();
        }
        return all;
    };
    const QByteArray files = stored();
    // Connected before the command runs, so that there is an open port on which a change would
    // show at once.
    QCOMPARE(ctl({"connect"}).status, 0);
    const Run run = ctl(args);
    const QString seen = QStringLiteral("status %1\nstdout: %2\nstderr: %3").arg(run.status).arg(run.out, run.err);
    QVERIFY2(run.status == status, qPrintable(seen + QStringLiteral("\n") + explain()));
    QVERIFY2(QRegularExpression(out).match(run.out).hasMatch() && (!out.isEmpty() || run.out.isEmpty()),
             qPrintable(seen));
    QVERIFY2(QRegularExpression(err).match(run.err).hasMatch() && (!err.isEmpty() || run.err.isEmpty()),
             qPrintable(seen));
    LineState open;
    // Read after the command and before the disconnect: this is the line of the port that was open
    // all along.
    QVERIFY(readLineState(m_robot.slaveFd(), open));
    QCOMPARE(open.rate, before);
    QCOMPARE(ctl({"disconnect"}).status, 0);
    QCOMPARE(ctl({"connect"}).status, 0);
    // A pseudo-terminal keeps 8 bits and no parity whatever it is asked: the replies say those.
    LineState next;
    QVERIFY(readLineState(m_robot.slaveFd(), next));
    QCOMPARE(next.rate, after);
    // The one row that raises the baud to 19200 also asks for two stop bits and CTS, and the one
    // that goes back to 9600 undoes both. So the rate alone tells what to expect of the other two.
    QCOMPARE(next.twoStopBits, after == 19200u);
    QCOMPARE(next.hardwareFlow, after == 19200u);
    QCOMPARE(ctl({"disconnect"}).status, 0);
    // Only Save Setting writes what the settings file keeps.
    QCOMPARE(stored(), files);
    QCOMPARE(m_robot.readUntilQuiet(50).toHex(' '), QByteArray());
}

// A robot chosen from the shell takes every command that names none; the others
// still go where they name, and removing it gives the first robot back.
void ControlCtlTest::defaultRobotFromTheShell()
{
    Pty red;
    // Added but not yet chosen, so commands without --robot still go to the first robot until
    // default-robot succeeds.
    QCOMPARE(ctl({"robots", "add", "red", "--port", red.slavePath()}).status, 0);
    const Run unknown = ctl({"default-robot", "purple"});
    QCOMPARE(unknown.status, 1);
    QVERIFY2(unknown.err.contains(QStringLiteral("no robot named \"purple\"")), qPrintable(unknown.err));
    // Both are wrong command lines and not refusals: the name is missing, or the robot is named
    // twice over, by --robot and as the choice.
    QCOMPARE(ctl({"default-robot"}).status, 2);
    QCOMPARE(ctl({"--robot", "red", "default-robot", "red"}).status, 2);
    const Run chosen = ctl({"default-robot", "red"});
    QVERIFY2(chosen.status == 0, qPrintable(chosen.err));
    QVERIFY2(ctl({"robots"}).out.contains(QStringLiteral("\"default\":\"red\"")), qPrintable(ctl({"robots"}).out));
    const Run status = ctl({"status"});
    QVERIFY2(status.out.contains(QStringLiteral("\"default\":\"red\"")) && status.out.contains(QStringLiteral("\"name\":\"red\"")),
             qPrintable(status.out));
    // Neither command names a robot, so both must go to red: its terminal gets the frames and the
    // first robot's stays silent.
    QCOMPARE(ctl({"connect"}).status, 0);
    QCOMPARE(ctl({"press", "up", "50"}).status, 0);
    // 48 bytes are six frames of 8: three for the press and three for the release.
    QCOMPARE(red.read(48).toHex(' '), (FrameEncoder::xeroFrame(4).repeated(3) + FrameEncoder::xeroFrame(-1).repeated(3)).toHex(' '));
    QCOMPARE(m_robot.readUntilQuiet(50).toHex(' '), QByteArray());
    QVERIFY(ctl({"--robot", "1", "status"}).out.contains(QStringLiteral("\"name\":\"1\"")));
    // Removing the chosen robot must not leave the choice pointing at nothing; it falls back to
    // the first robot, which can't be removed.
    QCOMPARE(ctl({"robots", "remove", "red"}).status, 0);
    QVERIFY2(ctl({"robots"}).out.contains(QStringLiteral("\"default\":\"1\"")), qPrintable(ctl({"robots"}).out));
    QVERIFY(ctl({"status"}).out.contains(QStringLiteral("\"name\":\"1\"")));
}

// A second Quorvel on the same home: a robot either one has added and acknowledged
// stays in the robots file, whichever writes after it.
void ControlCtlTest::twoQuorvelsOnOneHome()
{
    const QString other = m_home.path() + QStringLiteral("/run/other.sock");
    QProcess second;
    // The same HOME, so both apps share one robots file, but each has its own control socket.
    QVERIFY2(startAnother(second, m_home.path(), other), qPrintable(second.readAllStandardError()));
    // A file that can't be opened counts as empty, so the last check passes whether the app leaves
    // an empty file or none.
    const auto file = [this] {
        QFile f(robotsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QCOMPARE(ctl({"--socket", other, "robots", "add", "blue"}).status, 0);
    QCOMPARE(ctl({"robots", "add", "green"}).status, 0);
    // The order matters: green was added by the first app after this one had last written. Writing
    // only the robots it knew itself would drop green here.
    QCOMPARE(ctl({"--socket", other, "robots", "add", "yellow"}).status, 0);
    // Neither wrote the other's robots away.
    QVERIFY2(file().contains("\nblue\t") || file().startsWith("blue\t"), file().constData());
    // The tab is what ends a name in the file, so a longer name that starts the same way would not
    // match.
    QVERIFY2(file().contains("green\t"), file().constData());
    QVERIFY2(file().contains("yellow\t"), file().constData());
    // A name the other has taken meanwhile is refused, not doubled.
    const Run taken = ctl({"robots", "add", "blue"});
    QCOMPARE(taken.status, 1);
    QVERIFY2(taken.err.contains(QStringLiteral("another Quorvel")), qPrintable(taken.err));
    // Each app removes the robots it added itself.
    QCOMPARE(ctl({"robots", "remove", "green"}).status, 0);
    QCOMPARE(ctl({"--socket", other, "robots", "remove", "blue"}).status, 0);
    QCOMPARE(ctl({"--socket", other, "robots", "remove", "yellow"}).status, 0);
    end(second);
    QCOMPARE(file(), QByteArray());
}

// A folder nothing can be written in (mounted read-only, which holds for root too):
// robots add is refused in words, and nothing is added that the next start would lose.
void ControlCtlTest::addRefusedWhereNothingCanBeWritten()
{
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/.config/Vorlane Utilities/Quorvel_DovoDed");
    QVERIFY(QDir().mkpath(folder));
    QFile robots(folder + QStringLiteral("/Quorvel_DovoDed.Robots"));
    QVERIFY(robots.open(QIODevice::WriteOnly));
    // One robot in the file beforehand, its fields parted by tabs. It shows later that the app
    // could read the folder, and that a failed write did not damage what was there.
    robots.write("kept\t#e6194b\txero\t\n");
    robots.close();
    // A trial run with a command that does nothing. Where unshare is missing or not allowed, the
    // test is skipped, since it has no other way to make the folder read-only.
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")});
    if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP("no mount namespace here (unshare -m)");
    // Outside the read-only folder: the app has to come up and answer, and fail only when it tries
    // to write.
    const QString socket = m_home.path() + QStringLiteral("/run/readonly.sock");
    QProcess app;
    // The second "sh" in the list becomes $0 and the folder $1. The script mounts the folder on
    // itself, makes that mount read-only, drops $1 with shift and runs the rest. exec puts quorvel
    // in the shell's place, so terminate() reaches quorvel itself. The mount exists only in the
    // new namespace, and the test still sees the folder as before.
    const QString mountReadOnly = QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind \"$1\" \"$1\" "
                                                 "&& shift && exec \"$@\"");
    QVERIFY2(startAnother(app, home.path(), socket,
                          {QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                           mountReadOnly, QStringLiteral("sh"), folder}),
             qPrintable(app.readAllStandardError()));
    const Run added = ctl({"--socket", socket, "robots", "add", "red"});
    const Run listed = ctl({"--socket", socket, "robots"});
    // Ended before the checks, as a failed check returns from the test at once and would leave the
    // app to be killed by its destructor.
    end(app);
    const QString seen =
        QStringLiteral("status %1: %2\nrobots: %3\napp: %4")
            .arg(added.status)
            .arg(added.err, listed.out, QString::fromLocal8Bit(app.readAllStandardError().right(2000)));
    QVERIFY2(added.status == 1, qPrintable(seen));
    QVERIFY2(added.err.contains(QStringLiteral("robot \"red\" not added")), qPrintable(seen));
    // Proves that the stored robot was read, so the refusal of red is about writing alone.
    QVERIFY2(listed.out.contains(QStringLiteral("\"name\":\"kept\"")), qPrintable(seen));
    QVERIFY2(!listed.out.contains(QStringLiteral("\"name\":\"red\"")), qPrintable(seen));
    QVERIFY(robots.open(QIODevice::ReadOnly));
    // Byte for byte as written at the start: neither cut short nor rewritten.
    QCOMPARE(robots.readAll(), QByteArray("kept\t#e6194b\txero\t\n"));
}

// Builds a main() with a QCoreApplication and no window system, which is enough here: only the
// quorvel processes open windows, and they run offscreen.
QTEST_GUILESS_MAIN(ControlCtlTest)
#include "test_control_ctl.moc"

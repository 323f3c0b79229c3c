// A robot's traffic: every state it was sent, named by what caused it, byte for byte
// what the pseudo-terminal got; what it sent, in lines across bursts; the bound; the
// monitor's pause, filter and save; the session log through kill -9, its rotation
// and a folder that cannot be written.
#include "control/ClientSession.h"
#include "control/ControlCore.h"
#include "robot/RobotFleet.h"
#include "robot/RobotSessionLog.h"
#include "robot/RobotStation.h"
#include "robot/RobotTraffic.h"
#include "robot/SessionLogChoices.h"
#include "serial/SerialLink.h"
#include "support/CoreSandbox.h"
#include "support/ExpectedFrames.h"
#include "support/Pty.h"
#include "ui/MonitorWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A robot on a pseudo-terminal with three clients attached, the set-up most tests here start from.
// Members are built top to bottom and destroyed in reverse, so the sandbox exists before the fleet
// and outlives it, and the sessions go before the fleet whose dispatcher they hold a reference to.
// Keep that order when adding members.
struct Rig
{
    // The constructor only asks for a connection and checks nothing. A test that depends on the
    // link has to verify isConnected() itself, as the frame test does.
    explicit Rig(const QString &port)
        : sandbox({port})
    {
        // All three sessions write into the one list, so a line in it does not tell which client
        // got it. The last byte, the line end, is cut off so that answers compare as plain JSON.
        for (ClientSession *s : {&user, &phone, &broker})
            QObject::connect(s, &ClientSession::send, [this](const QByteArray &l) { lines << l.chopped(1); });
        // Traffic that is not kept passes lines on without storing them, so without this sent()
        // and receivedTexts() would find nothing. It comes before the connection so that the first
        // bytes are stored too.
        robot().traffic()->keep(true); // as an open monitor does
        robot().setChosenPort(port);
        robot().toggleConnection(QString());
        // As the window's drain does.
        QObject::connect(robot().link(), &SerialLink::dataAvailable, [this] { robot().link()->readAll(); });
    }
    // Sends one request and gives back the first line any session sent meanwhile. The answer has
    // to arrive inside receive(), since nothing here waits for it. With no answer, value(0) gives
    // an empty array and the caller's comparison fails instead of reading past the end.
    QByteArray ask(ClientSession &session, const QByteArray &request)
    {
        lines.clear();
        session.receive(request + '\n');
        return lines.value(0);
    }
    RobotStation &robot() { return *fleet.robot(); }
    // Copies the sent lines out in the order they were stored, so the result stays as it is when
    // more traffic arrives.
    QList<TrafficLine> sent() const
    {
        QList<TrafficLine> out;
        for (const TrafficLine &l : fleet.robot()->traffic()->lines()) {
            if (l.direction == TrafficLine::Sent)
                out << l;
        }
        return out;
    }

    CoreSandbox sandbox;
    RobotFleet fleet;
    // The owner given to each session decides the source its presses are named by: this one, with
    // the defaults, shows up as "client", the next two as "phone" and "broker".
    ClientSession user{*ControlCore::of(fleet)->dispatcher()};
    ClientSession phone{*ControlCore::of(fleet)->dispatcher(), Protocol::CommandSet::all(), nullptr, ControlDispatcher::Owner::Device};
    ClientSession broker{*ControlCore::of(fleet)->dispatcher(), Protocol::CommandSet::all(), nullptr, ControlDispatcher::Owner::Broker};
    QList<QByteArray> lines;
};

using Drive = std::function<void(Rig &)>;

// One entry for each state, such as "XERO up x3 (mouse)": the words for the frames, then the cause
// in brackets.
QStringList sentWords(const QList<TrafficLine> &lines)
{
    QStringList out;
    for (const TrafficLine &l : lines)
        out << l.frameWords() + QLatin1String(" (") + l.source + QLatin1Char(')');
    return out;
}

// Joins the bytes with nothing between them, so the result can be held against the raw stream the
// pseudo-terminal read.
QByteArray sentBytes(const QList<TrafficLine> &lines)
{
    QByteArray out;
    for (const TrafficLine &l : lines)
        out += l.bytes;
    return out;
}

// Latin-1 turns each byte into exactly one character. Control bytes therefore survive, and the
// length of a text is the number of bytes received.
QStringList receivedTexts(const RobotTraffic &traffic)
{
    QStringList out;
    for (const TrafficLine &l : traffic.lines()) {
        if (l.direction == TrafficLine::Received)
            out << QString::fromLatin1(l.bytes);
    }
    return out;
}

} // namespace

// Lets a std::function travel through a test table's column. The macro specialises a Qt template,
// so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Drive)

class MonitorTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs these two by name: the slot ending in _data fills the table, then the other
    // runs once for each row.
    void sentStatesNameTheirSource_data();
    void sentStatesNameTheirSource();
    void receivedLinesSpanBursts();
    void boundDropsTheOldest();
    void scriptsWatchTheTraffic();
    void windowPausesFiltersAndSaves();
    void logKeepsEveryLineThroughKill();
    void logStaysWithinItsBound();
    void logThatCannotBeWrittenSaysSoAndDrivingGoesOn();
    void logChoicesKeepWhatTheirFileHeld();
};

// Each row gives an action, the words the monitor must show for it, and the frames the robot must
// get in the notation of expectedFrames(). A failed check inside an action leaves only that
// lambda; the test body goes on and compares frames all the same, so one fault can be reported
// twice.
void MonitorTest::sentStatesNameTheirSource_data()
{
    QTest::addColumn<Drive>("drive");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("frames");

    QTest::newRow("mouse") << Drive([](Rig &r) {
        QVERIFY(r.robot().down(4, {PadSource::Mouse}));
        r.robot().up(4, {PadSource::Mouse});
    }) << QStringList{"XERO up x3 (mouse)", "XERO release x3 (mouse)"} << "P4x Rx";
    QTest::newRow("key") << Drive([](Rig &r) {
        QVERIFY(r.robot().down(5, {PadSource::Keyboard}));
        r.robot().up(5, {PadSource::Keyboard});
    }) << QStringList{"XERO down x3 (key)", "XERO release x3 (key)"} << "P5x Rx";
    // The press and the release carry the same source, its number 2 included.
    QTest::newRow("pad") << Drive([](Rig &r) {
        QVERIFY(r.robot().down(0, {PadSource::Gamepad, 2}));
        r.robot().up(0, {PadSource::Gamepad, 2});
    }) << QStringList{"XERO triangle x3 (pad)", "XERO release x3 (pad)"} << "P0x Rx";
    QTest::newRow("client") << Drive([](Rig &r) {
        QCOMPARE(r.ask(r.user, R"({"cmd":"press","button":"up"})"), QByteArray(R"({"ok":true})"));
        QCOMPARE(r.ask(r.user, R"({"cmd":"release"})"), QByteArray(R"({"ok":true})"));
    }) << QStringList{"XERO up x3 (client)", "XERO release x3 (client)"} << "P4x Rx";
    QTest::newRow("phone") << Drive([](Rig &r) {
        QCOMPARE(r.ask(r.phone, R"({"cmd":"press","button":"up"})"), QByteArray(R"({"ok":true})"));
        QCOMPARE(r.ask(r.phone, R"({"cmd":"release"})"), QByteArray(R"({"ok":true})"));
    }) << QStringList{"XERO up x3 (phone)", "XERO release x3 (phone)"} << "P4x Rx";
    QTest::newRow("broker") << Drive([](Rig &r) {
        QCOMPARE(r.ask(r.broker, R"({"cmd":"press","button":"up"})"), QByteArray(R"({"ok":true})"));
        QCOMPARE(r.ask(r.broker, R"({"cmd":"release"})"), QByteArray(R"({"ok":true})"));
    }) << QStringList{"XERO up x3 (broker)", "XERO release x3 (broker)"} << "P4x Rx";
    // The steps lie 60 ms apart and are played from the event loop, so the action waits for the
    // player to finish. Returning earlier would leave the release unsent when the frames are read.
    // An empty message from playMotion() means it started.
    QTest::newRow("motion") << Drive([](Rig &r) {
        QVERIFY(r.sandbox.writeMotion(QStringLiteral("walk"), "# quorvel motion 1\n0 triangle\n60 release\n"));
        QCOMPARE(r.robot().playMotion(QStringLiteral("walk"), {}).english(), QString());
        QTRY_VERIFY(!r.robot().player()->isPlaying());
    }) << QStringList{"XERO triangle x3 (motion)", "XERO release x3 (motion)"} << "P0x Rx";
    // There is no up() here: neutral() ends the hold by itself, with frames of its own kind, sent
    // twice and not three times.
    QTest::newRow("NEUTRAL") << Drive([](Rig &r) {
        QVERIFY(r.robot().down(8, {PadSource::Mouse}));
        r.robot().neutral();
    }) << QStringList{"XERO r1 x3 (mouse)", "XERO release x2 (NEUTRAL)"} << "P8x Nx";
    // STOP ALL names the releases it brings about, a motion's among them.
    QTest::newRow("STOP ALL") << Drive([](Rig &r) {
        // The motion's own release is due after 600000 ms, ten minutes, so within the test only
        // stopAll() can bring one about. The wait for isHeld() makes sure the first step has gone
        // out before that. resume() must add no frames.
        QVERIFY(r.sandbox.writeMotion(QStringLiteral("walk"), "# quorvel motion 1\n0 circle\n600000 release\n"));
        QCOMPARE(r.robot().playMotion(QStringLiteral("walk"), {}).english(), QString());
        QTRY_VERIFY(r.robot().hold().isHeld());
        r.fleet.stopAll();
        r.fleet.resume();
    }) << QStringList{"XERO circle x3 (motion)", "XERO release x3 (STOP ALL)"} << "P1x Rx";
    // The button is still down when the link closes. close() has to get the release out first, and
    // that release is named "end", not after the key that was held.
    QTest::newRow("a disconnect") << Drive([](Rig &r) {
        QVERIFY(r.robot().down(9, {PadSource::Keyboard}));
        r.robot().close();
    }) << QStringList{"XERO r2 x3 (key)", "XERO release x3 (end)"} << "P9x Rx";
}

void MonitorTest::sentStatesNameTheirSource()
{
    QFETCH(Drive, drive);
    QFETCH(QStringList, words);
    QFETCH(QString, frames);
    Pty pty;
    Rig rig(pty.slavePath());
    QVERIFY(rig.robot().isConnected());
    drive(rig);
    const QByteArray expected = expectedFrames(frames);
    // Compared as hex so that a failure prints readable bytes.
    QCOMPARE(pty.read(expected.size()).toHex(' '), expected.toHex(' '));
    // Fifty quiet milliseconds with nothing more to read: one repeat too many would pass the
    // comparison above and be caught here.
    QCOMPARE(pty.readUntilQuiet(50), QByteArray());
    const QList<TrafficLine> sent = rig.sent();
    QCOMPARE(sentWords(sent), words);
    // What the monitor says went out is what the robot got.
    QCOMPARE(sentBytes(sent).toHex(' '), expected.toHex(' '));
    for (const TrafficLine &l : sent)
        QVERIFY(l.sinceConnectMs >= 0);
}

void MonitorTest::receivedLinesSpanBursts()
{
    Pty pty;
    Rig rig(pty.slavePath());
    RobotTraffic &traffic = *rig.robot().traffic();
    // "OK" is complete and loses its CR LF, while "HEL" has to wait for the rest of its line. Put
    // no delay before the next write: a pause would show "HEL" as a line of its own.
    QVERIFY(pty.write("OK\r\nHEL"));
    QTRY_COMPARE(receivedTexts(traffic), QStringList{"OK"});
    QVERIFY(pty.write("LO\n"));
    // The extra brackets keep the preprocessor from taking the commas in the braces as commas
    // between macro arguments.
    QTRY_COMPARE(receivedTexts(traffic), (QStringList{"OK", "HELLO"}));
    // A line the robot never ends shows once it pauses; one longer than a line is cut.
    QVERIFY(pty.write("> "));
    QTRY_COMPARE(receivedTexts(traffic), (QStringList{"OK", "HELLO", "> "}));
    // No line end at all, so the run is cut by length: one full line of MaxLineBytes, then the 10
    // bytes left over, which appear after the pause. With the three lines before them that makes
    // five, at positions 3 and 4.
    QVERIFY(pty.write(QByteArray(RobotTraffic::MaxLineBytes + 10, '\x01')));
    QTRY_COMPARE(receivedTexts(traffic).size(), 5);
    QCOMPARE(receivedTexts(traffic).at(3).size(), RobotTraffic::MaxLineBytes);
    QCOMPARE(receivedTexts(traffic).at(4).size(), 10);
    // Position 1 counts all traffic, not just received lines. It holds because this test presses
    // no button, so no sent line stands in between.
    const TrafficLine &hello = traffic.lines().at(1);
    QCOMPARE(hello.hex(), QStringLiteral("48 45 4C 4C 4F"));
}

void MonitorTest::boundDropsTheOldest()
{
    // Nobody keeps the lines: each is handed on, none is stored.
    RobotTraffic unkept;
    // The signal comes once for each line, whether or not lines are kept, so listeners do not
    // depend on an open monitor.
    QSignalSpy handedOn(&unkept, &RobotTraffic::lineAppended);
    unkept.received("a\nb\n", 1);
    QCOMPARE(handedOn.size(), 2);
    QVERIFY(unkept.lines().empty());

    RobotTraffic traffic;
    traffic.keep(true);
    const int extra = 25;
    QByteArray flood;
    for (int i = 0; i < RobotTraffic::MaxLines + extra; ++i)
        flood += "line " + QByteArray::number(i) + '\n';
    traffic.received(flood, 1);
    QCOMPARE(int(traffic.lines().size()), RobotTraffic::MaxLines);
    QCOMPARE(traffic.dropped(), qint64(extra));
    QCOMPARE(traffic.lines().front().bytes, "line " + QByteArray::number(extra));
    QCOMPARE(traffic.firstSerial(), qint64(extra + 1));
    // Long lines meet the byte bound first.
    RobotTraffic wide;
    wide.keep(true);
    // One byte short of the longest line, so that no line is cut in two and each call adds exactly
    // one.
    const QByteArray line(RobotTraffic::MaxLineBytes - 1, 'x');
    for (int i = 0; i < 2 * RobotTraffic::MaxLines; ++i)
        wide.received(line + '\n', 1);
    // The byte bound is checked against cost(), summed over the lines still held, and not against
    // the plain length of their bytes.
    qint64 bytes = 0;
    for (const TrafficLine &l : wide.lines())
        bytes += l.cost();
    QVERIFY(bytes <= RobotTraffic::MaxBytes);
    QVERIFY(wide.dropped() > 0);
}

void MonitorTest::scriptsWatchTheTraffic()
{
    Pty pty;
    Rig rig(pty.slavePath());
    // The phone watches without asking for traffic. Its lines land in the same list as the user's,
    // so traffic sent to it by mistake would show up as doubled events at the end.
    QCOMPARE(rig.ask(rig.phone, R"({"cmd":"watch"})"), QByteArray(R"({"ok":true})"));
    const QByteArray refused = rig.ask(rig.user, R"({"cmd":"watch","traffic":"yes"})");
    // The answer is JSON, so the quotes inside the message arrive with backslashes, and the raw
    // string looks for them in that form.
    QVERIFY2(refused.contains(R"(\"traffic\" must be true or false)"), refused.constData());
    QCOMPARE(rig.ask(rig.user, R"({"cmd":"watch","traffic":true})"), QByteArray(R"({"ok":true})"));
    rig.lines.clear();
    QVERIFY(rig.robot().down(4, {PadSource::Mouse}));
    rig.robot().up(4, {PadSource::Mouse});
    QVERIFY(pty.write("HI\n"));
    // Waiting also runs the event loop, without which the bytes written to the pseudo-terminal
    // would not be read.
    QTRY_VERIFY(!receivedTexts(*rig.robot().traffic()).isEmpty());
    QStringList events;
    for (const QByteArray &line : std::as_const(rig.lines)) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // Events of other kinds are passed over. The robot's number is read as a string; sent as a
        // JSON number it would come out empty here.
        if (o.value(QLatin1String("event")) == QLatin1String("sent"))
            events << QStringLiteral("sent %1 %2 %3").arg(o.value(QLatin1String("button")).toString(),
                                                          o.value(QLatin1String("source")).toString(),
                                                          o.value(QLatin1String("robot")).toString());
        else if (o.value(QLatin1String("event")) == QLatin1String("received"))
            events << QStringLiteral("received %1 %2").arg(o.value(QLatin1String("text")).toString(),
                                                           o.value(QLatin1String("hex")).toString());
    }
    // The traffic goes to the one client that asked for it, once each.
    QCOMPARE(events, (QStringList{"sent up mouse 1", "sent release mouse 1", "received HI 4849"}));
}

void MonitorTest::windowPausesFiltersAndSaves()
{
    Pty pty;
    Rig rig(pty.slavePath());
    MonitorWindow *window = MonitorWindow::open(&rig.robot());
    QCOMPARE(MonitorWindow::open(&rig.robot()), window); // one per robot
    // The widgets are found by object name, so renaming them in the window gives null here, which
    // the check below reports before either is used.
    auto *pause = window->findChild<QCheckBox *>(QStringLiteral("MonitorPause"));
    auto *direction = window->findChild<QComboBox *>(QStringLiteral("MonitorDirection"));
    QVERIFY(pause && direction);

    QVERIFY(pty.write("READY\n"));
    QTRY_VERIFY(window->shownText().contains(QLatin1String("READY")));
    pause->setChecked(true);
    QVERIFY(rig.robot().down(0, {PadSource::Mouse}));
    rig.robot().up(0, {PadSource::Mouse});
    QVERIFY(pty.write("DONE\n"));
    // Two received lines are stored although the window is paused: the pause holds back the view,
    // not the recording.
    QTRY_COMPARE(receivedTexts(*rig.robot().traffic()).size(), 2);
    // Three refresh periods, long enough for a window that was still refreshing to have shown the
    // new line.
    QTest::qWait(3 * MonitorWindow::RefreshMs);
    QVERIFY(!window->shownText().contains(QLatin1String("DONE"))); // frozen
    // No wait follows, so clearing the box has to redraw at once and not at the next refresh. The
    // same goes for the direction below.
    pause->setChecked(false);
    QVERIFY(window->shownText().contains(QLatin1String("DONE"))); // nothing lost
    QVERIFY(window->shownText().contains(QLatin1String("XERO triangle x3  ")));

    // The choice is made by position, so the order of the entries in the box matters to this test.
    direction->setCurrentIndex(2); // to the robot only
    QVERIFY(!window->shownText().contains(QLatin1String("READY")));
    QVERIFY(window->shownText().contains(QLatin1String("(mouse)")));

    QTemporaryDir dir;
    QString error;
    const QString path = dir.filePath(QStringLiteral("traffic.txt"));
    QVERIFY2(window->saveTo(path, &error), qPrintable(error));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The file holds the text and one closing line end. With the direction still set, allText()
    // equals what is shown, so a save follows the filter.
    QCOMPARE(QString::fromUtf8(saved.readAll()), window->allText() + QLatin1Char('\n'));
    QCOMPARE(window->allText(), window->shownText());
    // Saving does not create missing folders: it returns false and fills in the error.
    QVERIFY(!window->saveTo(dir.filePath(QStringLiteral("no/such/folder/t.txt")), &error));
    QVERIFY(!error.isEmpty());
    window->close();
}

void MonitorTest::logKeepsEveryLineThroughKill()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("logs"));
    const int lines = 200;
    // fork() copies unwritten stdio buffers too. Emptied here, they cannot be printed a second
    // time by the child.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        RobotSessionLog log;
        log.setFolder(folder);
        // A name that would climb out of the folder if it were used as a path unchanged.
        log.setRobotName(QStringLiteral("../red"));
        log.setEnabled(true);
        TrafficLine line;
        for (int i = 0; i < lines; ++i) {
            line.wallMs = 1767225600000 + i; // one day, whatever the clock says
            line.bytes = "line " + QByteArray::number(i);
            log.write(line);
        }
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    // SIGKILL cannot be caught, so no destructor or flush ran in the child. Whatever the file
    // holds had left the process by the time write() returned.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    QFileInfo folderInfo(folder);
    // Others may neither list nor enter the folder, and the group may not list it.
    QCOMPARE(int(folderInfo.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther)), 0);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    QCOMPARE(files.size(), 1); // the name stays inside the folder
    // Dots become %2E and the slash %2F, so "../red" turns into one plain file name with no path
    // in it.
    QVERIFY2(files.at(0).startsWith(QLatin1String("%2E%2E%2Fred-")), qPrintable(files.at(0)));
    QFile file(QDir(folder).filePath(files.at(0)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // 200 lines, each with its line end, split into 201 parts, the last of them empty. A line cut
    // short would leave text in that last part.
    const QList<QByteArray> written = file.readAll().split('\n');
    QCOMPARE(written.size(), lines + 1);
    QVERIFY(written.at(lines - 1).endsWith("| line " + QByteArray::number(lines - 1)));
    QVERIFY(written.at(lines).isEmpty()); // the last line is whole
}

void MonitorTest::logStaysWithinItsBound()
{
    QTemporaryDir dir;
    // Older days' files, oldest first to go.
    QVERIFY(QDir().mkpath(dir.path()));
    for (const char *old : {"red-2020-01-01.log", "red-2020-01-02.log"}) {
        QFile f(dir.filePath(QLatin1String(old)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(40 * 1024, 'o'));
        f.close();
    }
    // Opened again only to change its time, since the writing above had set it to now. ReadWrite
    // does not truncate, so the 40 KiB stay. This makes the file the oldest by its time as well as
    // by its name.
    QFile oldest(dir.filePath(QStringLiteral("red-2020-01-01.log")));
    QVERIFY(oldest.open(QIODevice::ReadWrite));
    QVERIFY(oldest.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
    oldest.close();
    RobotSessionLog log;
    log.setFolder(dir.path());
    log.setRobotName(QStringLiteral("red"));
    log.setLimitBytes(RobotSessionLog::MinimumLimitBytes);
    log.setEnabled(true);
    TrafficLine line;
    line.bytes = QByteArray(100, 'x');
    // 2000 lines of at least 100 bytes are over 200000 bytes, on top of the 80 KiB of older files.
    for (int i = 0; i < 2000; ++i) {
        line.wallMs = QDateTime::currentMSecsSinceEpoch();
        log.write(line);
    }
    qint64 total = 0;
    const QFileInfoList files = QDir(dir.path()).entryInfoList(QDir::Files);
    for (const QFileInfo &f : files)
        total += f.size();
    // The total may run over the limit by up to a quarter, so the bound is not exact to the byte.
    QVERIFY2(total <= RobotSessionLog::MinimumLimitBytes + RobotSessionLog::MinimumLimitBytes / 4,
             qPrintable(QString::number(total)));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("red-2020-01-01.log"))));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The star leaves room for something between the date and the ending, so more than one file
    // may belong to today.
    QVERIFY(!QDir(dir.path()).entryList({QStringLiteral("red-%1*.log").arg(today)}).isEmpty());
    // Making room by deleting old files is normal work and is not reported as a problem.
    QVERIFY(log.problem().isEmpty());
}

void MonitorTest::logThatCannotBeWrittenSaysSoAndDrivingGoesOn()
{
    QTemporaryDir dir;
    // A plain file where a folder is needed stops everyone, root included. Taking away write
    // permission would not stop a test run as root.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Pty pty;
    Rig rig(pty.slavePath());
    RobotSessionLog &log = *rig.robot().sessionLog();
    QSignalSpy problem(&log, &RobotSessionLog::problemChanged);
    log.setFolder(dir.filePath(QStringLiteral("file/logs"))); // under a file: no folder can be made
    log.setEnabled(true);
    QVERIFY(rig.robot().down(4, {PadSource::Mouse}));
    rig.robot().up(4, {PadSource::Mouse});
    // 48 bytes are the frames of both states, the press and the release: the failed log held
    // neither back.
    QCOMPARE(pty.read(48).toHex(' '), expectedFrames("P4x Rx").toHex(' '));
    QVERIFY(log.problem().contains(QLatin1String("could not be made")));
    QCOMPARE(problem.size(), 1); // said once, not at every line
}

// Which robots log is the user's choice: a line this version does not use is written
// back, and a file it could not read is never written over.
void MonitorTest::logChoicesKeepWhatTheirFileHeld()
{
    QTemporaryDir dir;
    CoreSandbox sandbox;
    RobotFleet fleet;
    const QString path = dir.filePath(QStringLiteral("Quorvel_DovoDed.Logs"));
    // The check inside returns from the lambda only, so a file that could not be written does not
    // stop the test at once.
    const auto writeFile = [&](const QByteArray &text) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    const auto readFile = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    writeFile("limit-mib 8\nrobot 1\nlater-key 3\n");
    auto *choices = new SessionLogChoices(fleet, path, dir.filePath(QStringLiteral("logs")));
    QVERIFY(choices->isLogged(fleet.robot()));
    // The choice is written straight away. The robot's line goes, while the limit and the unknown
    // key stay as they were.
    choices->setLogged(fleet.robot(), false);
    QCOMPARE(readFile(), QByteArray("limit-mib 8\nlater-key 3\n"));
    delete choices;

    // 128 KiB with no line end, which the class does not take as a choices file. From then on a
    // change of choice must leave the file's bytes alone.
    const QByteArray large(128 * 1024, 'x');
    writeFile(large);
    choices = new SessionLogChoices(fleet, path, dir.filePath(QStringLiteral("logs")));
    QVERIFY(!choices->problem().isEmpty());
    choices->setLogged(fleet.robot(), true);
    QCOMPARE(readFile(), large);
    delete choices;
}

// The monitor is a widget window, so this needs the main that sets up a full application and not
// the one without a GUI.
QTEST_MAIN(MonitorTest)
#include "test_monitor.moc"

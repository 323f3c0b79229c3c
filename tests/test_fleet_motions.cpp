// A motion on several robots in step, with no window: four pseudo-terminal robots,
// XERO and ZAK, each get every step in their own form from one schedule; the hand on
// one robot stops it there alone; a Stop on any stops all; a robot removed mid-play
// leaves it released; a list with a robot not there starts nothing.
#include "control/ClientSession.h"
#include "control/ControlCore.h"
#include "motion/MotionEnsemble.h"
#include "motion/MotionFile.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "support/CoreSandbox.h"
#include "support/ExpectedFrames.h"
#include "support/Pty.h"
#include "support/StampedFarEnd.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <memory>

namespace {

// The index of a name is the robot's number throughout: models, ptys and ends use the same one.
// Robot "1" is there from the start; setUp() adds the other three.
const QStringList names{"1", "red", "blue", "green"};
const std::array<RobotModel, 4> models{RobotModel::Xero, RobotModel::Xero, RobotModel::Zak, RobotModel::Zak};

// The motions in the folder. Steps 100 ms apart, so that the order of arrivals says
// which step came first whatever the machine is doing meanwhile.
const char *const motions[][2] = {
    {"wave", "0 up\n100 release\n200 triangle\n300 neutral\n400 circle\n"},
    {"steps", "0 up\n100 down\n200 left\n"},
    {"walk", "0 up\n600000 release\n"},
};

// Turns written without the model ("P4 R|P0|N"): the frames one turn of the player
// sends, each turn apart from the next by "|".
QStringList turnsIn(const QString &turns, RobotModel robot)
{
    // The letter that expectedFrames() gets behind each frame. "P4 R|P0" becomes "P4z Rz" and
    // "P0z" for a ZAK, "P4x Rx" and "P0x" for a XERO.
    const QChar form = robot == RobotModel::Zak ? u'z' : u'x';
    QStringList out;
    for (const QString &turn : turns.split(u'|', Qt::SkipEmptyParts)) {
        QStringList frames;
        for (const QString &f : turn.split(u' ', Qt::SkipEmptyParts))
            frames << f + form;
        out << frames.join(u' ');
    }
    return out;
}

// For comparisons whose failure can be read, byte by byte.
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

// Four robots on pseudo-terminals, driven through one client session as the desk would. The order
// of the members matters: the sandbox is built from the terminals' paths and the session from the
// fleet, and in destruction the far ends go before the terminals they read.
struct Fleet
{
    Fleet()
        : sandbox({ptys[0].slavePath(), ptys[1].slavePath(), ptys[2].slavePath(), ptys[3].slavePath()})
    {
        // The folder is new, so there is no saved list to load and each test begins with the one
        // robot.
        fleet.loadRobots(dir.filePath(QStringLiteral("Quorvel_DovoDed.Robots")));
        // Takes off the newline that ends each reply, so that tests can compare the bare JSON.
        QObject::connect(&user, &ClientSession::send, [this](const QByteArray &l) { lines << l.chopped(1); });
        for (const auto &[name, steps] : motions)
            sandbox.writeMotion(QLatin1String(name), QByteArray("# quorvel motion 1\n") + steps);
    }
    // Sends one request and returns the first line of its reply. Nothing waits here, so the reply
    // must be sent while receive() runs; with no reply the result is empty. The lines of the
    // request before are dropped.
    QByteArray ask(const QByteArray &request)
    {
        lines.clear();
        user.receive(request + '\n');
        return lines.value(0);
    }
    // Adds the robots first and then connects all four, as a robot can be connected only by a name
    // the fleet knows. Gives false at the first unexpected reply, and init() turns that into a
    // failed test.
    bool setUp()
    {
        for (int i = 1; i < 4; ++i) {
            const QByteArray reply = ask("{\"cmd\":\"add-robot\",\"name\":\"" + names[i].toUtf8() + "\",\"model\":\""
                                         + (models[size_t(i)] == RobotModel::Zak ? "zak" : "xero") + "\"}");
            if (reply != "{\"ok\":true}")
                return false;
        }
        for (int i = 0; i < 4; ++i) {
            const QByteArray reply = ask("{\"cmd\":\"connect\",\"robot\":\"" + names[i].toUtf8() + "\",\"port\":\""
                                         + ptys[size_t(i)].slavePath().toUtf8() + "\"}");
            if (!reply.contains("\"connected\":true"))
                return false;
        }
        // From here on each far end collects what its robot gets and notes when each byte arrived.
        for (size_t i = 0; i < 4; ++i)
            ends[i] = std::make_unique<StampedFarEnd>(ptys[i].masterFd());
        return true;
    }
    // The name must still be in the fleet: the pointer behind it is not checked.
    RobotStation &robot(int i) { return *fleet.robot(names[i]); }
    // Each robot's "motion" as `robots` shows it, "-" for none.
    QStringList playing()
    {
        // In the order of the fleet. A removed robot leaves no gap, so the list gets shorter.
        QStringList out;
        const QJsonArray robots = QJsonDocument::fromJson(ask("{\"cmd\":\"robots\"}")).object()["robots"].toArray();
        for (const QJsonValue &r : robots)
            out << (r["motion"].isNull() ? QStringLiteral("-") : r["motion"].toString());
        return out;
    }
    // Waits until every robot has had `expected[i]`, then for a quiet line.
    QStringList everyRobotGot(const QStringList &expected)
    {
        // The bytes pile up from setUp() on and are not cleared between calls, so `expected` has
        // to name everything a robot got since then, not just the latest. A wait that times out is
        // not noticed here; the caller's comparison shows it.
        for (size_t i = 0; i < 4; ++i)
            ends[i]->waitFor(expectedFrames(expected[int(i)]).size());
        // Time for a frame too many to arrive, which a wait for the expected length alone would
        // miss.
        QTest::qWait(60);
        QStringList got;
        for (const auto &end : ends)
            got << hex(end->bytes());
        return got;
    }

    std::array<Pty, 4> ptys;
    QTemporaryDir dir;
    CoreSandbox sandbox;
    RobotFleet fleet;
    // The desk's client. It names no robot of its own, so a request without "robot" goes to the
    // first one.
    ClientSession user{*ControlCore::of(fleet)->dispatcher()};
    std::array<std::unique_ptr<StampedFarEnd>, 4> ends;
    // Replies to the latest request, emptied by ask().
    QList<QByteArray> lines;
};

// Gives the form in which everyRobotGot() returns its bytes, one entry per robot; an empty entry
// stands for a robot that must get nothing.
QStringList expectedOnEach(const QStringList &frames)
{
    QStringList out;
    for (const QString &f : frames)
        out << hex(expectedFrames(f));
    return out;
}

} // namespace

// Requests go in as JSON through the fixture's session, and the outcome is checked from three
// sides: the ended signal of a robot's player, the motion shown in the "robots" reply, and the
// exact bytes at the far ends. Buttons appear by number in the expected frames, such as P4 for
// "up" and P1 for "circle"; R is a release and N is neutral.
class FleetMotionsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void playsInStep_data();
    void playsInStep();
    void handOnOneRobotStopsOnlyIt_data();
    void handOnOneRobotStopsOnlyIt();
    void stopOnAnyStopsAll_data();
    void stopOnAnyStopsAll();
    void removedRobotLeavesReleased();
    void phonesPlayEndsWithIt_data();
    void phonesPlayEndsWithIt();
    void refusedWholeNothingStarts_data();
    void refusedWholeNothingStarts();
    void recordingRecordsOneRobot();

private:
    // A new one for each test and data row, so that no held button or stop carries over.
    std::unique_ptr<Fleet> f;
};

void FleetMotionsTest::init()
{
    f = std::make_unique<Fleet>();
    QVERIFY(f->setUp());
}

void FleetMotionsTest::cleanup()
{
    f.reset();
}

void FleetMotionsTest::playsInStep_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<int>>("robots"); // the robots that play, by index
    QTest::addColumn<QString>("turns");

    // Five steps make five turns. The file ends on a press of circle without a release, so the
    // player adds its own R, in the same turn as P1.
    const QString wave = QStringLiteral("P4|R|P0|N|P1 R");
    QTest::newRow("four robots, XERO and ZAK")
        << QByteArray("{\"cmd\":\"play\",\"name\":\"wave\",\"robots\":[\"1\",\"red\",\"blue\",\"green\"]}")
        << QList<int>{0, 1, 2, 3} << wave;
    // Joining the passes with a space merges the seams into "P1 R P4", so three passes of 5 turns
    // make 13 and not 15. At double speed the steps are 50 ms apart. The robots are named out of
    // order, which must change nothing.
    QTest::newRow("three passes at 2x") << QByteArray(
        "{\"cmd\":\"play\",\"name\":\"wave\",\"robots\":[\"green\",\"red\",\"1\",\"blue\"],\"loop\":3,\"speed\":2}")
                                        // A pass's last step and the next one's first are due at once: one turn.
                                        << QList<int>{0, 1, 2, 3} << QStringList(3, wave).join(u' ');
    // Naming blue twice must not send it the frames twice. One press follows another here with no
    // release between them.
    QTest::newRow("two of them, named twice")
        << QByteArray("{\"cmd\":\"play\",\"name\":\"steps\",\"robots\":[\"blue\",\"red\",\"blue\"]}")
        << QList<int>{1, 2} << QStringLiteral("P4|P5|P7 R");
    QTest::newRow("a list of one: that robot alone")
        << QByteArray("{\"cmd\":\"play\",\"name\":\"steps\",\"robots\":[\"green\"]}") << QList<int>{3}
        << QStringLiteral("P4|P5|P7 R");
}

void FleetMotionsTest::playsInStep()
{
    QFETCH(QByteArray, request);
    QFETCH(QList<int>, robots);
    QFETCH(QString, turns);
    // Connected before the request, so that an early end is not missed. One player stands for the
    // rest, whose bytes are checked below.
    QSignalSpy ended(f->robot(robots.front()).player(), &MotionPlayer::ended);
    // Split at the quotes, the request has "cmd" at 1, "play" at 3, "name" at 5 and the motion's
    // name at 7.
    QCOMPARE(f->ask(request), QByteArray("{\"motion\":\"" + request.split('"')[7] + "\",\"ok\":true}"));
    // Robots outside the list keep an empty entry: not one byte may reach them.
    QStringList expected(4);
    for (const int i : robots)
        expected[i] = turnsIn(turns, models[size_t(i)]).join(u' ');
    QVERIFY(ended.wait(10000));
    QCOMPARE(f->everyRobotGot(expected), expectedOnEach(expected));
    QCOMPARE(ended.first().at(1).value<MotionPlayer::End>(), MotionPlayer::End::Finished);
    QCOMPARE(f->playing(), QStringList(4, QStringLiteral("-")));

    // In step: every robot had the whole of a turn before any robot had the first byte
    // of the next, by the robots' own clocks.
    const QStringList xero = turnsIn(turns, RobotModel::Xero);
    // How many bytes of each robot's stream belong to the turns gone through so far; not to be
    // mixed up with the fixture's far ends of the same name.
    std::vector<qsizetype> ends(4, 0);
    qint64 widest = 0;
    for (int turn = 0; turn < xero.size(); ++turn) {
        qint64 lastIn = 0;
        qint64 firstIn = std::numeric_limits<qint64>::max();
        qint64 firstOfNext = std::numeric_limits<qint64>::max();
        for (const int i : robots) {
            const QStringList own = turnsIn(turns, models[size_t(i)]);
            const qsizetype start = ends[size_t(i)];
            // Moves on by one turn. If the first turn takes 24 bytes, its first byte is 0 and its
            // last is 23, and the next turn begins at 24. The lengths are worked out per robot, as
            // the two models have their own forms.
            ends[size_t(i)] += expectedFrames(own[turn]).size();
            const qint64 in = f->ends[size_t(i)]->arrivalNs(ends[size_t(i)] - 1);
            lastIn = std::max(lastIn, in);
            firstIn = std::min(firstIn, f->ends[size_t(i)]->arrivalNs(start));
            // The last turn has no successor, so firstOfNext keeps its highest value and the check
            // below passes.
            if (turn + 1 < xero.size())
                firstOfNext = std::min(firstOfNext, f->ends[size_t(i)]->arrivalNs(ends[size_t(i)]));
        }
        widest = std::max(widest, lastIn - firstIn);
        // The latest end on one robot against the earliest beginning on another: a single robot
        // running ahead is enough to fail.
        QVERIFY2(lastIn < firstOfNext,
                 qPrintable(QStringLiteral("turn %1 was not over on every robot when turn %2 "
                                           "began on one")
                                .arg(turn)
                                .arg(turn + 1)));
    }
    // Reported for information and not checked, since it depends on the load of the machine.
    qInfo("the widest spread of one turn's arrivals: %lld us", widest / 1000);
}

void FleetMotionsTest::handOnOneRobotStopsOnlyIt_data()
{
    QTest::addColumn<QByteArray>("takeover"); // on "blue", a ZAK
    // What blue gets in all: the first step, the release that ends its part of the play, then the
    // takeover's own frames, where it has some.
    QTest::addColumn<QString>("blueGot");

    // A press for 50 ms, so it brings its own release: P1z Rz follows the Rz that ended the
    // motion.
    QTest::newRow("a client's press") << QByteArray(
        "{\"cmd\":\"press\",\"button\":\"circle\",\"ms\":50,\"robot\":\"blue\"}")
                                      << "P4z Rz P1z Rz";
    QTest::newRow("NEUTRAL") << QByteArray("{\"cmd\":\"neutral\",\"robot\":\"blue\"}") << "P4z Rz Nz";
    // The release still goes out in the ZAK form, because the button was pressed as a ZAK.
    QTest::newRow("its hold ended: the model switched")
        << QByteArray("{\"cmd\":\"robot\",\"model\":\"xero\",\"robot\":\"blue\"}") << "P4z Rz";
    // The release has to be written before the line closes, or the robot would be left with the
    // button down.
    QTest::newRow("its line closed") << QByteArray("{\"cmd\":\"disconnect\",\"robot\":\"blue\"}") << "P4z Rz";
}

void FleetMotionsTest::handOnOneRobotStopsOnlyIt()
{
    QFETCH(QByteArray, takeover);
    QFETCH(QString, blueGot);
    QSignalSpy firstEnded(f->robot(0).player(), &MotionPlayer::ended);
    QSignalSpy blueEnded(f->robot(2).player(), &MotionPlayer::ended);
    QCOMPARE(f->ask("{\"cmd\":\"play\",\"name\":\"steps\",\"robots\":[\"1\",\"red\",\"blue\",\"green\"]}"),
             QByteArray("{\"motion\":\"steps\",\"ok\":true}"));
    QCOMPARE(f->playing(), QStringList(4, QStringLiteral("steps")));
    // Nothing but the first step came before the hand, on blue as on the others.
    QVERIFY(f->ends[2]->waitFor(expectedFrames(QStringLiteral("P4z")).size()));
    // The second step is due 100 ms after the first. Should the machine be so slow that it has
    // come already, the test fails here and not in a puzzling way further down.
    QCOMPARE(hex(f->ends[2]->bytes()), hex(expectedFrames(QStringLiteral("P4z"))));
    QCOMPARE(f->ask(takeover), QByteArray("{\"ok\":true}"));
    // Checked without a wait: blue's part ends while the request is being handled.
    QCOMPARE(blueEnded.size(), 1);
    // Interrupted and not Stopped: a hand took over, nobody asked the motion to stop.
    QCOMPARE(blueEnded.first().at(1).value<MotionPlayer::End>(), MotionPlayer::End::Interrupted);
    QCOMPARE(f->playing(), (QStringList{"steps", "steps", "-", "steps"}));
    QVERIFY(f->ask("{\"cmd\":\"status\",\"robot\":\"blue\"}").contains("\"motion\":null"));
    QVERIFY(f->ask("{\"cmd\":\"status\",\"robot\":\"green\"}").contains("\"motion\":\"steps\""));
    // The first robot's play runs to its end, unmoved by what happened to blue.
    QVERIFY(firstEnded.wait(5000));
    QCOMPARE(firstEnded.first().at(1).value<MotionPlayer::End>(), MotionPlayer::End::Finished);
    const QStringList expected{"P4x P5x P7x Rx", "P4x P5x P7x Rx", blueGot, "P4z P5z P7z Rz"};
    QCOMPARE(f->everyRobotGot(expected), expectedOnEach(expected));
}

void FleetMotionsTest::stopOnAnyStopsAll_data()
{
    // A request to send, or "player" for a direct call of the first robot's player, which is not a
    // request.
    QTest::addColumn<QString>("how");
    QTest::newRow("stop, for the first robot") << "{\"cmd\":\"stop\"}";
    QTest::newRow("stop, for another robot") << "{\"cmd\":\"stop\",\"robot\":\"green\"}";
    QTest::newRow("STOP ALL") << "{\"cmd\":\"stop-all\"}";
    QTest::newRow("the window's Stop: its robot's player") << "player";
}

void FleetMotionsTest::stopOnAnyStopsAll()
{
    QFETCH(QString, how);
    // The step after "up" is due only after 600000 ms, ten minutes, so the buttons are sure to be
    // held when the stop comes.
    QCOMPARE(
        f->ask(
            "{\"cmd\":\"play\",\"name\":\"walk\",\"robots\":[\"red\",\"green\",\"blue\",\"1\"],\"loop\":\"forever\"}"),
        QByteArray("{\"motion\":\"walk\",\"ok\":true}"));
    // In the order of the fleet, not in that of the request.
    const QStringList pressed{"P4x", "P4x", "P4z", "P4z"};
    QCOMPARE(f->everyRobotGot(pressed), expectedOnEach(pressed));
    QSignalSpy ended(f->robot(0).player(), &MotionPlayer::ended);
    if (how == u"player")
        f->robot(0).player()->stop();
    else
        QCOMPARE(f->ask(how.toUtf8()), QByteArray("{\"ok\":true}"));
    // The first robot's player ends within the call, whichever robot the stop was meant for.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(1).value<MotionPlayer::End>(), MotionPlayer::End::Stopped);
    QCOMPARE(f->playing(), QStringList(4, QStringLiteral("-")));
    // One release each: stopping all of them must not send a robot its release twice.
    const QStringList expected{"P4x Rx", "P4x Rx", "P4z Rz", "P4z Rz"};
    QCOMPARE(f->everyRobotGot(expected), expectedOnEach(expected));
    // Nothing lingers: the play's object went with its end.
    QTRY_VERIFY(f->fleet.findChildren<MotionEnsemble *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

void FleetMotionsTest::removedRobotLeavesReleased()
{
    QSignalSpy ended(f->robot(0).player(), &MotionPlayer::ended);
    QCOMPARE(f->ask("{\"cmd\":\"play\",\"name\":\"steps\",\"robots\":[\"1\",\"red\",\"blue\",\"green\"]}"),
             QByteArray("{\"motion\":\"steps\",\"ok\":true}"));
    // Green has to be holding a button first, or there would be nothing to release when it is
    // removed.
    QVERIFY(f->ends[3]->waitFor(expectedFrames(QStringLiteral("P4z")).size()));
    QCOMPARE(f->ask("{\"cmd\":\"remove-robot\",\"robot\":\"green\"}"), QByteArray("{\"ok\":true}"));
    // Three entries, as green is no longer in the list; the other three are still playing.
    QCOMPARE(f->playing(), QStringList(3, QStringLiteral("steps")));
    QVERIFY(ended.wait(5000));
    QCOMPARE(ended.first().at(1).value<MotionPlayer::End>(), MotionPlayer::End::Finished);
    // Green's terminal belongs to the fixture and not to the robot, so its last bytes can still be
    // read after the removal.
    const QStringList expected{"P4x P5x P7x Rx", "P4x P5x P7x Rx", "P4z P5z P7z Rz", "P4z Rz"};
    QCOMPARE(f->everyRobotGot(expected), expectedOnEach(expected));
}

void FleetMotionsTest::phonesPlayEndsWithIt_data()
{
    // Whether the desk starts a play of its own on the same robot before the phone goes.
    QTest::addColumn<bool>("deskPlaysSince");
    QTest::newRow("the phone goes: its play ends with a release") << false;
    QTest::newRow("a play the desk started since plays on") << true;
}

void FleetMotionsTest::phonesPlayEndsWithIt()
{
    QFETCH(bool, deskPlaysSince);
    // A remote client that may play: a broker's, pinned to its robot as a phone is.
    auto phone = std::make_unique<ClientSession>(*ControlCore::of(f->fleet)->dispatcher(), Protocol::CommandSet::all(), nullptr,
                                                 ControlDispatcher::Owner::Broker, QStringLiteral("red"));
    // The phone's replies, kept apart from the desk's; their newline stays on.
    QList<QByteArray> replies;
    connect(phone.get(), &ClientSession::send, this, [&replies](const QByteArray &line) { replies << line; });
    // Names no robot: the session is pinned to "red", which is index 1.
    phone->receive("{\"cmd\":\"play\",\"name\":\"walk\",\"loop\":\"forever\"}\n");
    QVERIFY2(!replies.isEmpty() && replies.last().contains("\"ok\":true"), replies.value(0).constData());
    QVERIFY(f->ends[1]->waitFor(expectedFrames(QStringLiteral("P4x")).size()));
    if (deskPlaysSince)
        QCOMPARE(f->ask("{\"cmd\":\"play\",\"name\":\"walk\",\"robot\":\"red\"}"),
                 QByteArray("{\"motion\":\"walk\",\"ok\":true}"));
    // Ends what this session started, and must come while the session still exists. A play that
    // the desk has started since belongs to the desk and must not be touched.
    phone->closed();
    phone.reset();
    if (!deskPlaysSince) {
        const QStringList expected{"", "P4x Rx", "", ""};
        QCOMPARE(f->everyRobotGot(expected), expectedOnEach(expected));
    }
    // The desk's play does not loop, but its next step is ten minutes away, so it is still running
    // here.
    QCOMPARE(f->playing().value(1), deskPlaysSince ? QStringLiteral("walk") : QStringLiteral("-"));
}

void FleetMotionsTest::refusedWholeNothingStarts_data()
{
    // A request sent first to bring about the state for the refusal; empty when none is needed.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("error"); // contained in the reply

    const QByteArray none;
    // The reply is JSON, so the quotes around the name come back with a backslash, which has to be
    // written as three backslashes and a quote in all.
    QTest::newRow("a robot not there")
        << none << QByteArray("{\"cmd\":\"play\",\"name\":\"wave\",\"robots\":[\"red\",\"purple\"]}")
        << QByteArray("no robot named \\\"purple\\\"; the robots are: 1, red, blue, green");
    // The missing names come in the order of the request, and red, which exists, is not among
    // them.
    QTest::newRow("two not there")
        << none << QByteArray("{\"cmd\":\"play\",\"name\":\"wave\",\"robots\":[\"teal\",\"red\",\"purple\"]}")
        << QByteArray("no robot named \\\"teal\\\", \\\"purple\\\"; the robots are");
    QTest::newRow("one disconnected")
        << QByteArray("{\"cmd\":\"disconnect\",\"robot\":\"green\"}")
        << QByteArray("{\"cmd\":\"play\",\"name\":\"wave\",\"robots\":[\"red\",\"green\",\"1\"]}")
        << QByteArray("not connected: green");
    QTest::newRow("a motion not there") << none
                                        << QByteArray(
                                               "{\"cmd\":\"play\",\"name\":\"gone\",\"robots\":[\"red\",\"blue\"]}")
                                        << QByteArray("gone.motion: no such motion");
    // A stop of everything lasts: later plays are refused until it is lifted.
    QTest::newRow("while stopped") << QByteArray("{\"cmd\":\"stop-all\"}")
                                   << QByteArray("{\"cmd\":\"play\",\"name\":\"wave\",\"robots\":[\"red\",\"blue\"]}")
                                   << QByteArray("stopped: resume at the desk");
    QTest::newRow("both robot and robots")
        << none << QByteArray("{\"cmd\":\"play\",\"name\":\"wave\",\"robot\":\"red\",\"robots\":[\"red\",\"blue\"]}")
        << QByteArray("play takes \\\"robot\\\" or \\\"robots\\\", not both");
    QTest::newRow("an empty list") << none << QByteArray("{\"cmd\":\"play\",\"name\":\"wave\",\"robots\":[]}")
                                   << QByteArray(
                                          "\\\"robots\\\" must be a list of 1 to 33 robots' names, not an array");
    QTest::newRow("not a list") << none << QByteArray("{\"cmd\":\"play\",\"name\":\"wave\",\"robots\":\"red\"}")
                                << QByteArray("must be a list of 1 to 33 robots' names, not \\\"red\\\"");
    QTest::newRow("a number in it") << none << QByteArray("{\"cmd\":\"play\",\"name\":\"wave\",\"robots\":[\"red\",2]}")
                                    << QByteArray("\\\"robots\\\" must hold robots' names, not 2");
    // 33 times "red" and once more makes 34, one over the limit. The names are counted as written,
    // though they all mean one robot.
    QTest::newRow("more than the app can have") << none
                                                << QByteArray("{\"cmd\":\"play\",\"name\":\"wave\",\"robots\":[")
            + QByteArray("\"red\",").repeated(33) + "\"red\"]}"
                                                << QByteArray("1 to 33 robots' names");
    // The request holds the JSON escape, so the control character exists only once it has been
    // parsed.
    QTest::newRow("a name with a control character")
        << none << QByteArray("{\"cmd\":\"play\",\"name\":\"wave\",\"robots\":[\"red\",\"a\\u0007\"]}")
        << QByteArray("\\\"robots\\\": ");
    QTest::newRow("too fast") << none
                              << QByteArray(
                                     "{\"cmd\":\"play\",\"name\":\"wave\",\"robots\":[\"red\",\"blue\"],\"speed\":5}")
                              << QByteArray("\\\"speed\\\" must be a number from 0.25 to 4, not 5");
}

void FleetMotionsTest::refusedWholeNothingStarts()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, error);
    if (!before.isEmpty())
        QCOMPARE(f->ask(before), QByteArray("{\"ok\":true}"));
    const QByteArray reply = f->ask(request);
    // The beginning shows that the request was refused; the rest of the text is compared only in
    // part.
    QVERIFY2(reply.startsWith("{\"error\":\"") && reply.contains(error), reply.constData());
    QCOMPARE(f->playing(), QStringList(4, QStringLiteral("-")));
    // Four empty strings on both sides. Checking the bytes as well as the state catches a robot
    // that was started and quickly stopped again. In the rows that disconnect or stop first,
    // nothing was held, so no release is due either.
    QCOMPARE(f->everyRobotGot(QStringList(4)), QStringList(4));
}

void FleetMotionsTest::recordingRecordsOneRobot()
{
    QCOMPARE(f->ask("{\"cmd\":\"record\",\"action\":\"start\",\"name\":\"take\",\"robot\":\"blue\"}"),
             QByteArray("{\"ok\":true}"));
    // Pressed on red while blue is being recorded; it must reach red but not the file.
    QCOMPARE(f->ask("{\"cmd\":\"press\",\"button\":\"up\",\"ms\":20,\"robot\":\"red\"}"), QByteArray("{\"ok\":true}"));
    QCOMPARE(f->ask("{\"cmd\":\"press\",\"button\":\"circle\",\"ms\":20,\"robot\":\"blue\"}"),
             QByteArray("{\"ok\":true}"));
    // Without "robot" this goes to the first robot, which is why P2 stands at index 0 below.
    QCOMPARE(f->ask("{\"cmd\":\"press\",\"button\":\"cross\",\"ms\":20}"), QByteArray("{\"ok\":true}"));
    const QStringList pressed{"P2x Rx", "P4x Rx", "P1z Rz", ""};
    // Also waits until blue's release has gone out, so that the recording holds it before it is
    // stopped.
    QCOMPARE(f->everyRobotGot(pressed), expectedOnEach(pressed));
    QCOMPARE(f->ask("{\"cmd\":\"record\",\"action\":\"stop\",\"robot\":\"blue\"}"),
             QByteArray("{\"name\":\"take\",\"ok\":true}"));
    QFile file(f->sandbox.motionsFolder() + QStringLiteral("/take.motion"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const MotionFile::Parsed parsed = MotionFile::parse(file.readAll(), QStringLiteral("take.motion"));
    QVERIFY2(parsed.ok(), qPrintable(parsed.error.english()));
    // Blue's press and its release, and nothing from the presses on the two other robots.
    QCOMPARE(parsed.motion.events.size(), size_t(2));
    // Button 1 is circle; an "up" from red would have been 4.
    QCOMPARE(parsed.motion.events[0].what, 1);
    QCOMPARE(parsed.motion.events[1].what, int(MotionEvent::Release));
}

QTEST_GUILESS_MAIN(FleetMotionsTest)
#include "test_fleet_motions.moc"

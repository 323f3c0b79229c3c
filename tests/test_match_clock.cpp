// The match clock on a clock the test drives: armed, every robot in the match gets
// its release and stands still whoever presses; the countdown, the start, time-up,
// pause, rounds and abort; scripts run it and hear it, phones and brokers cannot.
// The robots are pseudo-terminals that get the exact bytes a robot would.
#include "control/ClientSession.h"
#include "control/ControlCore.h"
#include "remote/PhoneConnection.h"
#include "robot/MatchClock.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "support/CoreSandbox.h"
#include "support/ExpectedFrames.h"
#include "support/Pty.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Robot "1" (XERO) and "red" (ZAK), connected; a control client of the desk.
struct Rig
{
    // Member order matters here: one and red are declared before sandbox, so their slave paths
    // exist when it is built, and fleet comes before the sessions that use its dispatcher.
    Rig()
        : sandbox({one.slavePath(), red.slavePath()})
    {
        // The temporary directory is still empty, so the fleet loads from a file that does not
        // exist yet; robot "red" is added later by setUp().
        fleet.loadRobots(dir.filePath(QStringLiteral("Quorvel_DovoDed.Robots")));
        // Both sessions append to the same list, and chopped(1) drops the trailing newline so that
        // tests can compare bare JSON text.
        for (ClientSession *s : {&user, &phone})
            QObject::connect(s, &ClientSession::send, [this](const QByteArray &l) { lines << l.chopped(1); });
        clock = MatchClock::of(fleet);
        // From here time stands still unless at() moves it. The lambda keeps a pointer to this
        // Rig, so a Rig must not be copied or moved.
        clock->setClock([this] { return now; });
    }
    // Clears the list, feeds one request and returns the first line sent back, or an empty array
    // if nothing came. An event may come ahead of the reply, so a watching test has to search
    // lines instead.
    QByteArray ask(ClientSession &session, const QByteArray &request)
    {
        lines.clear();
        session.receive(request + '\n');
        return lines.value(0);
    }
    // The order is fixed by &&: "red" must exist before it can be connected. The first connect
    // names no robot, and it is robot "1" whose frames the tests then read from one. Callers must
    // check the result, because a failed step only returns false.
    bool setUp()
    {
        return ask(user, R"({"cmd":"add-robot","name":"red","model":"zak"})") == R"({"ok":true})"
            && ask(user, R"({"cmd":"connect","port":")" + one.slavePath().toUtf8() + "\"}").contains("\"connected\":true")
            && ask(user, R"({"cmd":"connect","robot":"red","port":")" + red.slavePath().toUtf8() + "\"}")
                   .contains("\"connected\":true");
    }
    // Takes an absolute time and runs advance() once by hand, so a transition happens in this call
    // and not on a real timer. Callers pass rig.now plus a step to move relatively.
    void at(qint64 ms)
    {
        now = ms;
        clock->advance();
    }
    // Dereferences the lookup unchecked, so the name must belong to a robot already in the fleet.
    RobotStation &robot(const char *name) { return *fleet.robot(QLatin1String(name)); }

    Pty one;
    Pty red;
    QTemporaryDir dir;
    CoreSandbox sandbox;
    RobotFleet fleet;
    ClientSession user{*ControlCore::of(fleet)->dispatcher()};
    // Unlike user, this session is limited to the phone's command list and is owned by a device.
    ClientSession phone{*ControlCore::of(fleet)->dispatcher(), PhoneConnection::allowedCommands(), nullptr,
                        ControlDispatcher::Owner::Device};
    QList<QByteArray> lines;
    MatchClock *clock = nullptr;
    // Monotonic milliseconds. The follower tests add a fixed epoch to this value for the wall
    // clock, so both clocks move together.
    qint64 now = 100000;
};

// A source of the hold's table presses robot "red" (ZAK) on button 4 and says whether it was taken.
using Press = std::function<bool(Rig &)>;

// Spaced hex makes a failed QCOMPARE readable. In these tests strings ending in z are matched with
// 12 bytes from red, and strings ending in x with 24 bytes from one.
QByteArray hex(const QString &frames)
{
    return expectedFrames(frames).toHex(' ');
}

} // namespace

// Lets the std::function type be stored in a test table column. The macro has to stand outside the
// anonymous namespace and ahead of the first addColumn or QFETCH that uses Press.
Q_DECLARE_METATYPE(Press)

class MatchClockTest : public QObject
{
    Q_OBJECT
private slots:
    void nothingMovesOutsideTheRunningTime_data();
    void nothingMovesOutsideTheRunningTime();
    void pauseResumeAndAbort();
    void roundsFollowWithAPauseBetween();
    void onlyTheMatchRobotsStandStill();
    void stopAllDuringTheCountdownStartsNothing();
    void scriptsRunItAndHearIt();
    void followsAnotherDesksClock_data();
    void followsAnotherDesksClock();
    void followerWaitsForTheNextStart();
};

// Each row presses the same button by another route, so the test can expect the one frame P4z for
// all of them: button "up" from a client or a motion is button 4 here.
void MatchClockTest::nothingMovesOutsideTheRunningTime_data()
{
    QTest::addColumn<Press>("press");
    QTest::newRow("mouse") << Press([](Rig &r) { return r.robot("red").down(4, {PadSource::Mouse}); });
    QTest::newRow("key") << Press([](Rig &r) { return r.robot("red").down(4, {PadSource::Keyboard}); });
    QTest::newRow("pad") << Press([](Rig &r) { return r.robot("red").down(4, {PadSource::Gamepad, 1}); });
    QTest::newRow("client") << Press([](Rig &r) {
        return r.ask(r.user, R"({"cmd":"press","robot":"red","button":"up"})") == R"({"ok":true})";
    });
    QTest::newRow("client's timed press") << Press([](Rig &r) {
        // The 60 s press outlasts the 10 s round, so its own end cannot be what releases the robot
        // at time-up.
        return r.ask(r.user, R"({"cmd":"press","robot":"red","button":"up","ms":60000})") == R"({"ok":true})";
    });
    QTest::newRow("motion") << Press([](Rig &r) {
        // The motion's own release stands at 600000, far beyond the round. An empty string from
        // playMotion() means it was accepted, and isHeld() confirms that the button really went
        // down.
        r.sandbox.writeMotion(QStringLiteral("walk"), "# quorvel motion 1\n0 up\n600000 release\n");
        return r.robot("red").playMotion(QStringLiteral("walk"), {}).isEmpty() && r.robot("red").hold().isHeld();
    });
}

// Whatever presses: arming releases it, nothing moves until the start, and time-up
// releases it again at once; after the last round STOP ALL holds.
void MatchClockTest::nothingMovesOutsideTheRunningTime()
{
    QFETCH(Press, press);
    Rig rig;
    QVERIFY(rig.setUp());
    QVERIFY(press(rig));
    QCOMPARE(rig.red.read(12).toHex(' '), hex("P4z"));
    QCOMPARE(rig.red.readUntilQuiet(30), QByteArray()); // nothing released before the arm

    // The spy must be in place before start(), or the first countdown second could be missed.
    QSignalSpy seconds(rig.clock, &MatchClock::countdownSecond);
    MatchClock::Setup setup;
    setup.roundMs = 10000;
    // arm() and start() return an error text, so an empty string is success.
    QCOMPARE(rig.clock->arm(setup), QString());
    QCOMPARE(rig.red.read(12).toHex(' '), hex("Rz"));
    QVERIFY(!press(rig));
    QCOMPARE(rig.clock->bannerWords(), QStringLiteral("waiting for the start"));

    QCOMPARE(rig.clock->start(), QString());
    // The default countdown lasts 3000 ms: 1000 + 1000 + 999 = 2999 is still countdown, and the
    // extra millisecond further down starts the round.
    rig.at(rig.now + 1000);
    rig.at(rig.now + 1000);
    rig.at(rig.now + 999);
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Countdown);
    QVERIFY(!press(rig));
    QCOMPARE(rig.red.readUntilQuiet(30), QByteArray());
    // Three seconds were announced by 2999 ms, and the third one carries 1, the last second before
    // the start.
    QCOMPARE(seconds.size(), 3);
    QCOMPARE(seconds.at(2).at(0).toInt(), 1);

    rig.at(rig.now + 1);
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Running);
    QVERIFY(press(rig));
    QCOMPARE(rig.red.read(12).toHex(' '), hex("P4z"));
    // The round is 10000 ms long: at 9999 the button is still held, and one millisecond later the
    // release goes out in the same advance().
    rig.at(rig.now + 9999);
    QCOMPARE(rig.red.readUntilQuiet(30), QByteArray()); // not a millisecond early
    rig.at(rig.now + 1);
    QCOMPARE(rig.red.read(12).toHex(' '), hex("Rz"));
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Over);
    QCOMPARE(rig.clock->result(), QStringLiteral("round 1 over"));
    // With a single round, time-up is also the end of the match, so the fleet is stopped as well
    // and the press below is refused.
    QVERIFY(rig.fleet.isStopped());
    QVERIFY(!press(rig));
    QCOMPARE(rig.red.readUntilQuiet(30), QByteArray());
}

void MatchClockTest::pauseResumeAndAbort()
{
    Rig rig;
    QVERIFY(rig.setUp());
    MatchClock::Setup setup;
    setup.roundMs = 10000;
    // With no countdown, start() goes to Running by itself, without an advance() in between.
    setup.countdownMs = 0;
    QCOMPARE(rig.clock->arm(setup), QString());
    QCOMPARE(rig.clock->start(), QString());
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Running);
    QVERIFY(rig.robot("1").down(0, {PadSource::Mouse}));
    QCOMPARE(rig.one.read(24).toHex(' '), hex("P0x"));
    // Pausing 4000 ms into a 10000 ms round leaves 6000, and that figure must still stand after
    // the minute of pause below.
    rig.at(rig.now + 4000);
    QCOMPARE(rig.clock->pause(), QString());
    QCOMPARE(rig.one.read(24).toHex(' '), hex("Rx"));
    QVERIFY(!rig.robot("1").down(0, {PadSource::Mouse}));
    rig.at(rig.now + 60000); // paused time does not count
    QCOMPARE(rig.clock->msLeft(), qint64(6000));
    QCOMPARE(rig.clock->resume(), QString());
    // A different button gives a different frame, so P1x cannot be confused with a leftover of the
    // earlier P0x.
    QVERIFY(rig.robot("1").down(1, {PadSource::Keyboard}));
    QCOMPARE(rig.one.read(24).toHex(' '), hex("P1x"));
    // 4000 + 5999 = 9999 ms played, one short of time-up, so the release that follows comes from
    // abort() and not from the round's end.
    rig.at(rig.now + 5999);
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Running);
    rig.clock->abort();
    QCOMPARE(rig.one.read(24).toHex(' '), hex("Rx"));
    QCOMPARE(rig.clock->result(), QStringLiteral("match aborted"));
    QVERIFY(rig.fleet.isStopped());
    // Once the match is over, pause() answers with a reason instead of an empty string.
    QCOMPARE(rig.clock->pause(), QStringLiteral("the match is not running"));
}

void MatchClockTest::roundsFollowWithAPauseBetween()
{
    Rig rig;
    QVERIFY(rig.setUp());
    QSignalSpy started(rig.clock, &MatchClock::started);
    QSignalSpy timeUp(rig.clock, &MatchClock::timeUp);
    MatchClock::Setup setup;
    // Timeline from start(): 1000 first round, 3000 time-up, 8000 second countdown, 9000 second
    // round, 11000 match over.
    setup.roundMs = 2000;
    setup.rounds = 2;
    setup.countdownMs = 1000;
    setup.betweenMs = 5000;
    QCOMPARE(rig.clock->arm(setup), QString());
    QCOMPARE(rig.clock->start(), QString());
    rig.at(rig.now + 1000);
    QCOMPARE(started.size(), 1);
    rig.at(rig.now + 2000);
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Between);
    // Between rounds the fleet is not stopped; it is the match alone that refuses the press. The
    // stop comes only after the last round.
    QVERIFY(!rig.fleet.isStopped());
    QVERIFY(!rig.robot("red").down(4, {PadSource::Mouse}));
    QCOMPARE(rig.clock->bannerWords(), QStringLiteral("round 1 over: the next round starts soon"));
    rig.at(rig.now + 5000);
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Countdown);
    QCOMPARE(rig.clock->round(), 2);
    rig.at(rig.now + 1000);
    QCOMPARE(started.size(), 2);
    rig.at(rig.now + 2000);
    QCOMPARE(timeUp.size(), 2);
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Over);
    QCOMPARE(rig.clock->result(), QStringLiteral("match over after 2 rounds"));
    QVERIFY(rig.fleet.isStopped());
}

void MatchClockTest::onlyTheMatchRobotsStandStill()
{
    Rig rig;
    QVERIFY(rig.setUp());
    MatchClock::Setup setup;
    // Naming robots limits the hold to them. The other tests leave the list at its default, and
    // there both "1" and "red" are held.
    setup.robots = QStringList{QStringLiteral("red")};
    QCOMPARE(rig.clock->arm(setup), QString());
    QVERIFY(!rig.robot("red").down(4, {PadSource::Mouse}));
    QVERIFY(rig.robot("1").down(4, {PadSource::Mouse}));
    QCOMPARE(rig.one.read(24).toHex(' '), hex("P4x"));
    setup.robots = QStringList{QStringLiteral("blue")};
    QCOMPARE(rig.clock->arm(setup), QStringLiteral("no robot named \"blue\""));
}

void MatchClockTest::stopAllDuringTheCountdownStartsNothing()
{
    Rig rig;
    QVERIFY(rig.setUp());
    QCOMPARE(rig.clock->arm({}), QString());
    QCOMPARE(rig.clock->start(), QString());
    // The countdown would end at 3000 ms; because the fleet is stopped by then, the clock is back
    // at Armed instead of Running.
    rig.fleet.stopAll();
    rig.at(rig.now + 3000);
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Armed);
    // The stop and the match hold are separate: lifting the stop does not let the robot go while
    // the match is armed.
    rig.fleet.resume();
    QVERIFY(!rig.robot("1").down(4, {PadSource::Mouse})); // still armed
}

void MatchClockTest::scriptsRunItAndHearIt()
{
    Rig rig;
    QVERIFY(rig.setUp());
    QCOMPARE(rig.ask(rig.user, R"({"cmd":"watch"})"), QByteArray(R"({"ok":true})"));
    rig.ask(rig.user, R"({"cmd":"match","action":"arm","seconds":30,"rounds":2,"id":7})");
    QJsonObject reply;
    // A watching session gets event lines as well as the reply, in an order the test does not rely
    // on, so the reply is picked out by its id 7.
    for (const QByteArray &line : std::as_const(rig.lines)) {
        if (QJsonDocument::fromJson(line).object().value(QLatin1String("id")) == 7)
            reply = QJsonDocument::fromJson(line).object();
    }
    QCOMPARE(reply.value(QLatin1String("ok")).toBool(), true);
    QCOMPARE(reply.value(QLatin1String("match")).toObject().value(QLatin1String("rounds")).toInt(), 2);
    bool heard = false;
    // Both words must be in the same line, which keeps the reply's own "phase" from passing for an
    // event.
    for (const QByteArray &line : std::as_const(rig.lines))
        heard = heard || (line.contains(R"("event":"match")") && line.contains(R"("phase":"armed")"));
    QVERIFY(heard);

    QCOMPARE(reply.value(QLatin1String("match")).toObject().value(QLatin1String("phase")).toString(), QStringLiteral("armed"));
    // A press while the match holds the robot still says why.
    const QByteArray refused = rig.ask(rig.user, R"({"cmd":"press","button":"up"})");
    QVERIFY2(refused.contains("match: waiting for the start"), refused.constData());
    const QByteArray bad = rig.ask(rig.user, R"({"cmd":"match","action":"arm","seconds":0})");
    // The message travels inside a JSON string, so its quotes arrive escaped; the raw literal
    // matches the backslashes as they are.
    QVERIFY2(bad.contains(R"(\"seconds\" must be a whole number from 1 to 3600)"), bad.constData());
    // The start works although the last arm was refused, so a rejected setup leaves the earlier
    // armed match in place.
    rig.ask(rig.user, R"({"cmd":"match","action":"start"})");
    QVERIFY2(rig.lines.join('\n').contains(R"("phase":"countdown")"), rig.lines.join('\n').constData());
    // A phone drives; it never runs the clock.
    const QByteArray phone = rig.ask(rig.phone, R"({"cmd":"match","action":"abort"})");
    QVERIFY2(phone.contains("not taken on this connection"), phone.constData());
    // The refused abort must also have had no effect: the countdown goes on.
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Countdown);
}

// A core application is enough, since no window is used, so the test needs no display. The test
// functions below still count, being declared in the class above.
QTEST_GUILESS_MAIN(MatchClockTest)
#include "test_match_clock.moc"

void MatchClockTest::followsAnotherDesksClock_data()
{
    QTest::addColumn<bool>("retained");
    QTest::addColumn<qint64>("startIn"); // from the moment it is heard, on the wall clock
    QTest::addColumn<bool>("starts");
    QTest::newRow("countdown heard live") << false << qint64(3000) << true;
    QTest::newRow("start heard just after") << false << qint64(-100) << true;
    // One millisecond past the allowed lateness, the first value that must not start.
    QTest::newRow("start heard late") << false << -(MatchClock::MaxStartLateMs + 1) << false;
    QTest::newRow("start replayed long after") << false << qint64(-3600 * 1000) << false;
    QTest::newRow("start kept by the broker") << true << qint64(3000) << false;
    QTest::newRow("running round kept by the broker") << true << qint64(-100) << false;
    // Ten seconds beyond the longest countdown, so the announced start is not believed even though
    // it is live.
    QTest::newRow("start too far ahead") << false << qint64(MatchClock::MaxCountdownMs + 10000) << false;
}

// Another desk's start is an instant on the wall clock, scheduled by this desk's own
// clocks: heard in time the robots go at it and stop at time-up with nothing more
// heard; heard late or kept from before, they stand still and nothing lets them go.
void MatchClockTest::followsAnotherDesksClock()
{
    QFETCH(bool, retained);
    QFETCH(qint64, startIn);
    QFETCH(bool, starts);
    Rig rig;
    QVERIFY(rig.setUp());
    const qint64 epoch = 1790000000000; // the wall clock runs beside the monotonic one
    rig.clock->setWallClock([&rig, epoch] { return epoch + rig.now; });
    const auto press = [&rig] { return rig.robot("red").down(4, {PadSource::Mouse}); };
    QVERIFY(press());
    QCOMPARE(rig.red.read(12).toHex(' '), hex("P4z"));

    MatchClock::Remote remote;
    // A start still to come is announced as a countdown, and one already past as a running round,
    // as the other desk would show it.
    remote.phase = startIn > 0 ? MatchClock::Phase::Countdown : MatchClock::Phase::Running;
    remote.startAt = epoch + rig.now + startIn;
    remote.endAt = remote.startAt + 10000;
    remote.retained = retained;
    const qint64 heard = rig.now;
    rig.clock->follow(remote);
    QVERIFY(rig.clock->following());
    QCOMPARE(rig.red.read(12).toHex(' '), hex("Rz")); // still from the moment it is heard
    // The first moment this desk could go: startIn 3000 gives 103000, while -100 gives 100000, the
    // moment it was heard, and then there is no earlier instant to check.
    const qint64 start = heard + qMax<qint64>(0, startIn);
    if (start > heard) {
        rig.at(start - 1);
        QVERIFY(!press());
    }
    rig.at(start);
    if (!starts) {
        QCOMPARE(rig.clock->phase(), MatchClock::Phase::Armed);
        QVERIFY(!press());
        rig.at(heard + startIn + 10000);
        QVERIFY(!press());
        QCOMPARE(rig.red.readUntilQuiet(30), QByteArray());
        // The robot is kept still by the match hold and not by a stop of the whole fleet.
        QVERIFY(!rig.fleet.isStopped());
        return;
    }
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Running);
    QVERIFY(press());
    QCOMPARE(rig.red.read(12).toHex(' '), hex("P4z"));
    // The same start heard again changes nothing.
    rig.clock->follow(remote);
    QCOMPARE(rig.red.readUntilQuiet(30), QByteArray());
    // Time-up by this desk's own clock, with nothing more heard (a broker lost).
    rig.at(heard + startIn + 9999);
    QCOMPARE(rig.red.readUntilQuiet(30), QByteArray());
    rig.at(heard + startIn + 10000);
    QCOMPARE(rig.red.read(12).toHex(' '), hex("Rz"));
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Over);
    QVERIFY(rig.fleet.isStopped());
}

// A desk that joined mid-match goes at the next round's start; the match over stops
// it; a match of the desk's own is never taken over.
void MatchClockTest::followerWaitsForTheNextStart()
{
    Rig rig;
    QVERIFY(rig.setUp());
    const qint64 epoch = 1790000000000;
    rig.clock->setWallClock([&rig, epoch] { return epoch + rig.now; });
    MatchClock::Remote remote;
    remote.phase = MatchClock::Phase::Running;
    remote.rounds = 2;
    // The round began 30 s ago and has 30 s left, yet being retained it only arms this desk.
    remote.startAt = epoch + rig.now - 30000;
    remote.endAt = remote.startAt + 60000;
    remote.retained = true;
    rig.clock->follow(remote);
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Armed);
    rig.at(rig.now + 30000); // that round's time-up: still
    remote.phase = MatchClock::Phase::Between;
    remote.retained = false;
    rig.clock->follow(remote);
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Between);
    // In a match of its own this clock would leave the pause after betweenMs; as a follower it
    // stays there even after an hour.
    rig.at(rig.now + 3600 * 1000); // the pause is the other desk's to end
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Between);
    QVERIFY(!rig.robot("1").down(0, {PadSource::Mouse}));
    remote.phase = MatchClock::Phase::Countdown;
    remote.round = 2;
    remote.startAt = epoch + rig.now + 1000;
    remote.endAt = remote.startAt + 60000;
    rig.clock->follow(remote);
    // The one step of 1000 ms reaches the announced start, so the follower goes from countdown to
    // Running in a single advance().
    rig.at(rig.now + 1000);
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Running);
    QCOMPARE(rig.clock->round(), 2);
    QVERIFY(rig.robot("1").down(0, {PadSource::Mouse}));
    QCOMPARE(rig.one.read(24).toHex(' '), hex("P0x"));
    remote.phase = MatchClock::Phase::Over; // aborted there
    rig.clock->follow(remote);
    QCOMPARE(rig.one.read(24).toHex(' '), hex("Rx"));
    QVERIFY(rig.fleet.isStopped());
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Over);

    // The desk's own match.
    rig.fleet.resume();
    MatchClock::Setup setup;
    setup.countdownMs = 0;
    QCOMPARE(rig.clock->arm(setup), QString());
    QCOMPARE(rig.clock->start(), QString());
    // Arming a match of its own ended the following, so this message must neither change the phase
    // nor take the desk back to following.
    remote.phase = MatchClock::Phase::Armed;
    rig.clock->follow(remote);
    QCOMPARE(rig.clock->phase(), MatchClock::Phase::Running);
    QVERIFY(!rig.clock->following());
}

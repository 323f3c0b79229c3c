// The player, window-free: a motion's steps into the hold, in order, on their
// schedule, and the robot always released at the end, however it ends.
#include "motion/MotionFile.h"
#include "motion/MotionPlayer.h"
#include "motion/MotionSchedule.h"
#include "pad/FrameSink.h"
#include "support/ExpectedFrames.h"
#include "support/RecordingSink.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Puts the header line in front, so a case lists its steps alone. Text that does not parse aborts
// the whole run: a mistyped case cannot pass for an empty motion.
Motion motionOf(const char *steps)
{
    const MotionFile::Parsed parsed =
        MotionFile::parse(QByteArray("# quorvel motion 1\n") + steps, QStringLiteral("test.motion"));
    if (!parsed.ok())
        qFatal("%s", qPrintable(parsed.error.english()));
    return parsed.motion;
}

// The last step leaves circle (button 1) pressed, so the closing Rx of wavePass comes from the
// player's end, not from a step.
const char wave[] = "0 up\n30 release\n40 triangle\n60 neutral\n70 circle\n";
const QString wavePass = QStringLiteral("P4x Rx P0x Nx P1x Rx");

} // namespace

// Each test plays into a chain of its own: the player presses through the PadHold, the hold writes
// frames to the RecordingSink, and the test compares the recorded bytes with expectedFrames. The
// ended signal tells how the play came to its end.
class MotionPlayerTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void schedule_data();
    void schedule();
    void playsEveryStepInOrder_data();
    void playsEveryStepInOrder();
    void mergedSteps_data();
    void mergedSteps();
    void lateStepsLetTheLoopIn();
    void neverEarly();
    void refuses_data();
    void refuses();
    void endsAndReleases_data();
    void endsAndReleases();
    void anotherMotionStopsTheFirst();
    void lineClosedMidMotion();

private:
    bool waitEnded(MotionPlayer::End *how, int timeoutMs = 10000);

    std::unique_ptr<RecordingSink> sink;
    std::unique_ptr<PadHold> hold;
    std::unique_ptr<MotionPlayer> player;
    std::unique_ptr<QSignalSpy> ended;
};

void MotionPlayerTest::init()
{
    sink = std::make_unique<RecordingSink>();
    hold = std::make_unique<PadHold>(*sink);
    player = std::make_unique<MotionPlayer>(*hold);
    ended = std::make_unique<QSignalSpy>(player.get(), &MotionPlayer::ended);
}

// Goes from the user to the used. A test may leave a motion playing, as anotherMotionStopsTheFirst
// does, and a player destroyed in mid-play still sends a release, for which it needs the hold and
// the sink.
void MotionPlayerTest::cleanup()
{
    ended.reset();
    player.reset();
    hold.reset();
    sink.reset();
}

// Gives the first end since init(), from argument 1 of the signal; argument 0 is the motion's
// name. On a timeout *how stays as it was, so read it only after a true result.
bool MotionPlayerTest::waitEnded(MotionPlayer::End *how, int timeoutMs)
{
    // QSignalSpy::wait() counts only a signal that arrives while it waits. Without a look at the
    // list first, a motion that had already ended would cost the whole timeout and fail.
    if (ended->isEmpty() && !ended->wait(timeoutMs))
        return false;
    *how = ended->first().at(1).value<MotionPlayer::End>();
    return true;
}

// A step is due at (pass × 1000 + its ms) / speed, as the motion is 1000 ms long and passes count
// from 0. At 4x, step 2 of pass 0 is due at 1000 / 4 = 250 ms.
void MotionPlayerTest::schedule_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("loops");
    QTest::addColumn<qint64>("pass");
    QTest::addColumn<int>("step");
    QTest::addColumn<qint64>("dueNs");

    // The motion: 0, 400, 1000 ms.
    QTest::newRow("first step") << 1.0 << 1 << qint64(0) << 0 << qint64(0);
    QTest::newRow("at speed 1") << 1.0 << 1 << qint64(0) << 1 << qint64(400'000'000);
    QTest::newRow("4x") << 4.0 << 1 << qint64(0) << 2 << qint64(250'000'000);
    QTest::newRow("0.25x") << 0.25 << 1 << qint64(0) << 1 << qint64(1'600'000'000);
    // A pass lasts 666.67 ms here. Rounded to whole nanoseconds pass by pass, the sum would be 2 ×
    // 666,666,667 + 266,666,667 = 1,600,000,001; one division at the end gives 2400 / 1.5 = 1600
    // ms exactly.
    QTest::newRow("1.5x: no rounding builds up") << 1.5 << 3 << qint64(2) << 1 << qint64(1'600'000'000);
    QTest::newRow("pass 600 of a loop, from the start") << 1.0 << 0 << qint64(600) << 1 << qint64(600'400'000'000);
    QTest::newRow("a day in at 0.25x") << 0.25 << 0 << qint64(86'400) << 0 << qint64(345'600'000'000'000);
}

void MotionPlayerTest::schedule()
{
    QFETCH(double, speed);
    QFETCH(int, loops);
    QFETCH(qint64, pass);
    QFETCH(int, step);
    QFETCH(qint64, dueNs);
    const MotionSchedule schedule(motionOf("0 up\n400 down\n1000 release\n"), speed, loops);
    QCOMPARE(schedule.dueNs(pass, step), dueNs);
    QCOMPARE(schedule.passes(), qint64(loops));
}

// In the expected text P, N and R stand for a press, a NEUTRAL and a release, the number for the
// button, and the last letter for the robot's form: x for Xero, z for Zak.
void MotionPlayerTest::playsEveryStepInOrder_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("loops");
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("zak");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the wave, ended released") << wave << 1 << 1.0 << false << wavePass;
    QTest::newRow("ZAK") << "0 l1\n20 r2\n" << 1 << 1.0 << true << "P10z P9z Rz";
    QTest::newRow("three loops") << wave << 3 << 1.0 << false << QStringList(3, wavePass).join(u' ');
    QTest::newRow("4x") << wave << 1 << 4.0 << false << wavePass;
    // Pass 1 releases at 10 / 0.25 = 40 ms, the very time pass 2 presses again. Both go out: steps
    // at one time are merged inside a pass, not across two.
    QTest::newRow("0.25x") << "0 cross\n10 release\n" << 2 << 0.25 << false << "P2x Rx P2x Rx";
    QTest::newRow("a button already held takes nothing") << "0 up\n5 up\n10 release\n" << 1 << 1.0 << false << "P4x Rx";
    QTest::newRow("release with nothing held") << "0 release\n10 neutral\n" << 1 << 1.0 << false << "Nx";
    QTest::newRow("a motion that takes no time plays once") << "0 up\n0 down\n" << 5 << 1.0 << false << "P5x Rx";
    QTest::newRow("nothing in it") << "" << 1 << 1.0 << false << "";
    // Steps at one time reach the robot as where they leave it.
    QTest::newRow("at one time: the last button") << "0 up\n0 down\n0 left\n30 release\n"
                                                  << 1 << 1.0 << false << "P7x Rx";
    QTest::newRow("20,000 at one time") << QStringLiteral("0 up\n0 down\n").repeated(10'000) + "0 l1\n30 release\n"
                                        << 1 << 1.0 << false << "P10x Rx";
    QTest::newRow("at one time, in ZAK's form") << "0 up\n10 down\n10 release\n" << 1 << 1.0 << true << "P4z Rz";
    QTest::newRow("pressed and released at one time: nothing") << "0 up\n0 release\n10 circle\n20 release\n"
                                                               << 1 << 1.0 << false << "P1x Rx";
    // NEUTRAL ends the hold, so the release at 20 ms has nothing to let go and no Rx follows. The
    // second NEUTRAL at the same time adds nothing.
    QTest::newRow("a NEUTRAL after the last press stays") << "0 up\n0 down\n0 neutral\n0 neutral\n20 release\n"
                                                          << 1 << 1.0 << false << "P5x Nx";
    QTest::newRow("a NEUTRAL before it does not") << "0 up\n10 neutral\n10 down\n20 release\n"
                                                  << 1 << 1.0 << false << "P4x P5x Rx";
    QTest::newRow("pressed again after a NEUTRAL") << "0 up\n10 neutral\n20 release\n20 up\n30 release\n"
                                                   << 1 << 1.0 << false << "P4x Nx P4x Rx";
    QTest::newRow("each pass still ends released") << "0 up\n0 down\n20 left\n"
                                                   << 2 << 1.0 << false << "P5x P7x Rx P5x P7x Rx";
}

void MotionPlayerTest::mergedSteps_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("merged");

    QTest::newRow("one step a time: as written") << "0 up\n5 neutral\n9 release\n"
                                                 << "0 up\n5 neutral\n9 release\n";
    QTest::newRow("a button already held") << "0 up\n5 up\n9 release\n"
                                           << "0 up\n9 release\n";
    QTest::newRow("the last at one time") << "0 up\n0 down\n3 left\n3 release\n"
                                          << "0 down\n3 release\n";
    QTest::newRow("back where it was: nothing") << "0 up\n4 down\n4 up\n"
                                                << "0 up\n";
    // Unlike a release, NEUTRAL does not wipe out the press before it at the same time: both stay,
    // and only the repeat goes.
    QTest::newRow("NEUTRAL last") << "0 up\n0 neutral\n0 neutral\n"
                                  << "0 up\n0 neutral\n";
}

void MotionPlayerTest::mergedSteps()
{
    QFETCH(QString, steps);
    QFETCH(QString, merged);
    Motion shown;
    shown.events = MotionSchedule::merged(motionOf(steps.toUtf8().constData()).events);
    QCOMPARE(QString::fromUtf8(MotionFile::write(shown)), QStringLiteral("# quorvel motion 1\n") + merged);
}

void MotionPlayerTest::lateStepsLetTheLoopIn()
{
    // A step every millisecond, each a change; the play then falls far behind, as when
    // the process was stopped.
    QByteArray steps;
    // Up and down alternate because a repeat of the held button sends nothing and would not count
    // as a late step.
    for (int ms = 0; ms < 2000; ++ms)
        steps += QByteArray::number(ms) + (ms % 2 ? " down\n" : " up\n");
    QCOMPARE(player->play(QStringLiteral("m"), motionOf(steps.constData()), RobotModel::Xero, {}).english(), QString());
    // Sleeps without running the event loop, so no step can go out meanwhile and some 300 fall due
    // at once.
    QThread::msleep(300);
    // Asked for as the first late step goes out: the loop must get to it long before
    // all of them are out.
    bool asked = false;
    // Connected after the sleep, so the first signal heard is a late step's. The zero timer puts
    // stop() in the event loop's queue; called right here, it would not show whether the loop gets
    // its turn.
    connect(player.get(), &MotionPlayer::stepSent, this, [&] {
        if (!std::exchange(asked, true))
            QTimer::singleShot(0, player.get(), [this] { player->stop(); });
    });
    MotionPlayer::End how;
    QVERIFY(waitEnded(&how));
    QCOMPARE(how, MotionPlayer::End::Stopped);
    // Every step is a press of three frames, and the stop one release of as many bytes.
    const qsizetype presses = sink->bytes.size() / expectedFrames(QStringLiteral("P4x")).size() - 1;
    // About 300 steps are late, and the stop must come before half of them are sent. With 600
    // bytes in the sink, 600 / 24 - 1 = 24 presses went out.
    QVERIFY2(presses < 300 / 2, qPrintable(QStringLiteral("%1 late steps went out before the stop").arg(presses)));
    QVERIFY(sink->bytes.endsWith(expectedFrames(QStringLiteral("Rx"))));
    QVERIFY(!hold->isHeld());
}

void MotionPlayerTest::playsEveryStepInOrder()
{
    QFETCH(QString, steps);
    QFETCH(int, loops);
    QFETCH(double, speed);
    QFETCH(bool, zak);
    QFETCH(QString, expected);
    QCOMPARE(player->play(QStringLiteral("m"), motionOf(steps.toUtf8().constData()), zak ? RobotModel::Zak : RobotModel::Xero,
                          {loops, speed}).english(),
             QString());
    MotionPlayer::End how;
    QVERIFY(waitEnded(&how));
    QCOMPARE(how, MotionPlayer::End::Finished);
    QCOMPARE(sink->bytes.toHex(' '), expectedFrames(expected).toHex(' '));
    QVERIFY(!hold->isHeld());
    QVERIFY(sink->lastWord.isEmpty());
    QVERIFY(!hold->hasYielding());
}

// At 1.5x the due times fall between milliseconds: 7 ms becomes 4.67 ms, so a timer cut to 4 ms
// would send too soon. The spy listens before play(), or a first step sent inside it would be
// missed.
void MotionPlayerTest::neverEarly()
{
    QSignalSpy sent(player.get(), &MotionPlayer::stepSent);
    QCOMPARE(player->play(QStringLiteral("m"), motionOf("0 up\n7 down\n13 left\n29 release\n"), RobotModel::Xero, {2, 1.5}).english(),
             QString());
    MotionPlayer::End how;
    QVERIFY(waitEnded(&how));
    QCOMPARE(sent.size(), 8);
    for (const QList<QVariant> &step : sent) {
        QVERIFY2(step.at(1).toLongLong() >= step.at(0).toLongLong(), "a step went out before its time");
        QVERIFY(step.at(2).toLongLong() >= step.at(1).toLongLong());
    }
}

void MotionPlayerTest::refuses_data()
{
    QTest::addColumn<int>("loops");
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("error");

    QTest::newRow("no loops") << -1 << 1.0 << true << "the loop count must be 1 to 999, or forever";
    QTest::newRow("1000 loops") << 1000 << 1.0 << true << "the loop count must be 1 to 999, or forever";
    QTest::newRow("too slow") << 1 << 0.2 << true << "the speed must be 0.25x to 4x";
    QTest::newRow("too fast") << 1 << 4.5 << true << "the speed must be 0.25x to 4x";
    // NaN is neither below 0.25 nor above 4, so a plain check against the two bounds would let it
    // in.
    QTest::newRow("not a number") << 1 << qQNaN() << true << "the speed must be 0.25x to 4x";
    QTest::newRow("not connected") << 1 << 1.0 << false << "not connected to a robot";
}

void MotionPlayerTest::refuses()
{
    QFETCH(int, loops);
    QFETCH(double, speed);
    QFETCH(bool, open);
    QFETCH(QString, error);
    sink->open = open;
    QCOMPARE(player->play(QStringLiteral("m"), motionOf(wave), RobotModel::Xero, {loops, speed}).english(), error);
    QVERIFY(!player->isPlaying());
    QVERIFY(sink->bytes.isEmpty());
}

// -1 marks the row without an End: with the player gone there is nobody to ask. Where a hand takes
// over, the motion's own Rx comes before the new press, while a button change inside a motion has
// none.
void MotionPlayerTest::endsAndReleases_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("expected");

    const auto stopped = int(MotionPlayer::End::Stopped);
    const auto interrupted = int(MotionPlayer::End::Interrupted);
    QTest::newRow("stop") << "stop" << stopped << "P4x Rx";
    QTest::newRow("a key press") << "key" << interrupted << "P4x Rx P0x";
    QTest::newRow("a gamepad press") << "gamepad" << interrupted << "P4x Rx P3x";
    QTest::newRow("NEUTRAL") << "neutral" << interrupted << "P4x Rx Nx";
    QTest::newRow("the hold ended") << "end" << interrupted << "P4x Rx";
    QTest::newRow("the player goes") << "delete" << -1 << "P4x Rx";
}

// Nothing here runs the event loop: the first press must be out when play() returns, and the
// release when the ending call returns. The next step is a minute away, so it cannot mix in.
void MotionPlayerTest::endsAndReleases()
{
    QFETCH(QString, how);
    QFETCH(int, end);
    QFETCH(QString, expected);
    QCOMPARE(
        player->play(QStringLiteral("m"), motionOf("0 up\n60000 down\n"), RobotModel::Xero, {MotionPlayer::Forever, 1.0}).english(),
        QString());
    QVERIFY(player->isPlaying());
    QCOMPARE(player->name(), QStringLiteral("m"));
    QCOMPARE(sink->lastWord, expectedFrames(QStringLiteral("Rx")));
    if (how == u"stop")
        player->stop();
    else if (how == u"key")
        hold->down(0, {PadSource::Keyboard}, RobotModel::Xero);
    else if (how == u"gamepad")
        hold->down(3, {PadSource::Gamepad, 2}, RobotModel::Xero);
    else if (how == u"neutral")
        hold->neutral(RobotModel::Xero);
    else if (how == u"end")
        hold->end();
    else
        player.reset();
    QCOMPARE(sink->bytes.toHex(' '), expectedFrames(expected).toHex(' '));
    if (end >= 0) {
        QCOMPARE(ended->size(), 1);
        QCOMPARE(ended->first().at(1).value<MotionPlayer::End>(), MotionPlayer::End(end));
        QVERIFY(!player->isPlaying());
        QCOMPARE(player->positionMs(), qint64(-1));
    }
    QVERIFY(!hold->hasYielding());
}

// A second play() is not refused: it ends the first, with a release in the first robot's form, and
// only then presses in its own.
void MotionPlayerTest::anotherMotionStopsTheFirst()
{
    QCOMPARE(player->play(QStringLiteral("a"), motionOf("0 up\n60000 release\n"), RobotModel::Xero, {}).english(), QString());
    QCOMPARE(player->play(QStringLiteral("b"), motionOf("0 l1\n60000 release\n"), RobotModel::Zak, {}).english(), QString());
    QCOMPARE(sink->bytes.toHex(' '), expectedFrames(QStringLiteral("P4x Rx P10z")).toHex(' '));
    QCOMPARE(ended->size(), 1);
    QCOMPARE(ended->first().at(0).toString(), QStringLiteral("a"));
    QCOMPARE(player->name(), QStringLiteral("b"));
}

void MotionPlayerTest::lineClosedMidMotion()
{
    QCOMPARE(player->play(QStringLiteral("m"), motionOf("0 up\n30 release\n40 down\n"), RobotModel::Xero, {}).english(), QString());
    // The line shuts after the first press. The player must notice and end by itself, and no byte
    // may follow, not even a release.
    sink->open = false;
    MotionPlayer::End how;
    QVERIFY(waitEnded(&how));
    QCOMPARE(how, MotionPlayer::End::LineClosed);
    QCOMPARE(sink->bytes.toHex(' '), expectedFrames(QStringLiteral("P4x")).toHex(' '));
    QVERIFY(!hold->hasYielding());
}

QTEST_GUILESS_MAIN(MotionPlayerTest)
#include "test_motion_player.moc"

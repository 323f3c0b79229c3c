// The recorder: what the robot received through the hold, from every source, with
// its time, and nothing changed in what is sent.
#include "motion/MotionFile.h"
#include "motion/MotionPlayer.h"
#include "motion/MotionRecorder.h"
#include "motion/MotionSchedule.h"
#include "pad/FrameSink.h"
#include "support/RecordingSink.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Leaves the times out: they differ from run to run, and a test that needs them reads the events.
QString steps(const Motion &m)
{
    QStringList out;
    for (const MotionEvent &e : m.events)
        out << MotionFile::whatName(e.what);
    return out.join(u' ');
}

} // namespace

// Each test builds its own sink, hold and recorder. The sources press through the hold, the
// recorder takes down what the hold does between start() and stop(), and stop() hands over the
// motion that is checked.
class MotionRecorderTest : public QObject
{
    Q_OBJECT
private slots:
    void recordsWhatTheRobotGot_data();
    void recordsWhatTheRobotGot();
    void timesStartAtTheFirstStep();
    void recordsAPlayingMotion();
    void sendsNothingOfItsOwn();
};

// An event is a source, + for down or - for up, and a button: "G1+4" is gamepad 1 pressing button
// 4, "up". K is the keyboard, M the mouse, and N alone is NEUTRAL.
void MotionRecorderTest::recordsWhatTheRobotGot_data()
{
    QTest::addColumn<QString>("before"); // events before the recording starts
    QTest::addColumn<QString>("during");
    QTest::addColumn<QString>("recorded");

    QTest::newRow("a click") << ""
                             << "M+0 M-0"
                             << "triangle release";
    QTest::newRow("NEUTRAL") << ""
                             << "N"
                             << "neutral";
    QTest::newRow("NEUTRAL mid-hold: the key's release is no step") << ""
                                                                    << "K+4 N K-4"
                                                                    << "up neutral";
    // The robot holds one button at a time. Letting go of 0 brings back 4, still down, as a new
    // press, and only the last key up gives a release.
    QTest::newRow("a chord: every change of the held button") << ""
                                                              << "K+4 K+0 K-0 K-4"
                                                              << "up triangle up release";
    // Button 4 stays held while a second pad has it down: G1 letting go changes nothing, G2
    // letting go does.
    QTest::newRow("the same button from two pads is one change") << ""
                                                                 << "G1+4 G2+4 G1-4 G2-4"
                                                                 << "up release";
    QTest::newRow("held at the stop: released there") << ""
                                                      << "K+6"
                                                      << "right release";
    QTest::newRow("held at the start: the first step") << "K+5"
                                                       << "K-5"
                                                       << "down release";
    // Neither step happened while recording: start() writes the button already held as the first
    // step, and stop() writes its release.
    QTest::newRow("held from start to stop") << "K+5"
                                             << ""
                                             << "down release";
    QTest::newRow("nothing") << ""
                             << ""
                             << "";
}

void MotionRecorderTest::recordsWhatTheRobotGot()
{
    QFETCH(QString, before);
    QFETCH(QString, during);
    QFETCH(QString, recorded);
    RecordingSink sink;
    PadHold hold(sink);
    MotionRecorder recorder(hold);
    const auto drive = [&](const QString &events) {
        for (const QString &e : events.split(u' ', Qt::SkipEmptyParts)) {
            if (e == u"N") {
                hold.neutral(RobotModel::Xero);
                continue;
            }
            // The number between G and the sign may have more than one digit: "G12+4" has its sign
            // at 3, so two characters from 1 give 12. A token without a sign would ask for the
            // character at -1, which QString does not allow.
            const qsizetype sign = e.indexOf(QRegularExpression(QStringLiteral("[+-]")));
            const PadSource source = e.startsWith(u'K') ? PadSource{PadSource::Keyboard}
                : e.startsWith(u'G')                    ? PadSource{PadSource::Gamepad, e.mid(1, sign - 1).toInt()}
                                                        : PadSource{PadSource::Mouse};
            const int button = e.mid(sign + 1).toInt();
            if (e.at(sign) == u'+')
                hold.down(button, source, RobotModel::Xero);
            else
                hold.up(button, source);
        }
    };
    drive(before);
    // Set up after `before` has run, to hear one change for start() and one for stop().
    QSignalSpy changes(&recorder, &MotionRecorder::recordingChanged);
    recorder.start();
    QVERIFY(recorder.isRecording());
    drive(during);
    const Motion motion = recorder.stop();
    QVERIFY(!recorder.isRecording());
    QCOMPARE(changes.size(), 2);
    QCOMPARE(steps(motion), recorded);
    // It stays a good motion file, and plays back step for step: each change has a
    // millisecond of its own, though the test makes them all at once.
    QCOMPARE(MotionFile::parse(MotionFile::write(motion), QStringLiteral("r.motion")).motion, motion);
    QCOMPARE(MotionSchedule::merged(motion.events), motion.events);
}

void MotionRecorderTest::timesStartAtTheFirstStep()
{
    RecordingSink sink;
    PadHold hold(sink);
    MotionRecorder recorder(hold);
    recorder.start();
    QTest::qWait(60); // silence before the first step is not recorded
    hold.down(4, {PadSource::Keyboard}, RobotModel::Xero);
    QTest::qWait(40);
    hold.up(4, {PadSource::Keyboard});
    // NEUTRAL is a step even with nothing held, which makes three events after the press and the
    // release.
    hold.neutral(RobotModel::Xero);
    const Motion motion = recorder.stop();
    QCOMPARE(motion.eventCount(), 3);
    QCOMPARE(motion.events[0].ms, qint64(0));
    // Lower bounds only: a busy machine may stretch the waits, never shorten them.
    QVERIFY(motion.events[1].ms >= 40);
    QVERIFY(motion.events[2].ms >= motion.events[1].ms);
}

// Player and recorder share one hold, so played steps are recorded like those of a hand. start()
// comes before play(), whose first press may go out before it returns.
void MotionRecorderTest::recordsAPlayingMotion()
{
    RecordingSink sink;
    PadHold hold(sink);
    MotionRecorder recorder(hold);
    MotionPlayer player(hold);
    QSignalSpy ended(&player, &MotionPlayer::ended);
    recorder.start();
    const MotionFile::Parsed wave =
        MotionFile::parse("# quorvel motion 1\n0 up\n20 left\n30 neutral\n40 release\n", QStringLiteral("w.motion"));
    QCOMPARE(player.play(QStringLiteral("w"), wave.motion, RobotModel::Xero, {}).english(), QString());
    QVERIFY(ended.wait(5000));
    // Its NEUTRAL ended the hold: its release step had nothing left to send.
    QCOMPARE(steps(recorder.stop()), QStringLiteral("up left neutral"));
}

// The same events go through two holds, one of them with a recorder. Equal bytes show that
// recording neither adds a frame nor holds one back.
void MotionRecorderTest::sendsNothingOfItsOwn()
{
    RecordingSink plain;
    RecordingSink recorded;
    PadHold a(plain);
    PadHold b(recorded);
    MotionRecorder recorder(b);
    recorder.start();
    for (PadHold *hold : {&a, &b}) {
        hold->down(3, {PadSource::Keyboard}, RobotModel::Zak);
        hold->neutral(RobotModel::Zak);
    }
    recorder.stop(); // a button still held is written released, not sent released
    for (PadHold *hold : {&a, &b})
        hold->up(3, {PadSource::Keyboard});
    QCOMPARE(recorded.bytes.toHex(' '), plain.bytes.toHex(' '));
}

QTEST_GUILESS_MAIN(MotionRecorderTest)
#include "test_motion_recorder.moc"

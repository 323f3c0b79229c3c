// The hold's rules, window-free: input events from several sources in, bytes out.
#include "pad/PadHold.h"
#include "pad/FrameSink.h"
#include "serial/PendingFrames.h"
#include "support/ExpectedFrames.h"
#include "support/RecordingSink.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <utility>

namespace {

RobotModel robotOf(QChar c)
{
    return c == u'z' ? RobotModel::Zak : RobotModel::Xero;
}

// The first letter picks the kind of source, and for gamepads and clients the rest is the id: "G2"
// is gamepad 2. The id is part of the source, so G1 and G2 hold separately.
PadSource sourceOf(const QString &name)
{
    if (name.startsWith(u'P'))
        return {PadSource::Motion};
    if (name.startsWith(u'K'))
        return {PadSource::Keyboard};
    if (name.startsWith(u'G'))
        return {PadSource::Gamepad, name.mid(1).toInt()};
    if (name.startsWith(u'C'))
        return {PadSource::Client, name.mid(1).toInt()};
    // "M" has no test of its own; whatever matched nothing above is the mouse.
    return {PadSource::Mouse};
}

// Events, space-separated: "M+0x" mouse presses button 0 for XERO, "K-4" the keyboard
// releases button 4, "G2+9z" gamepad 2 presses button 9 for ZAK, "C1+4x" control client 1
// (on the socket or a phone's page: the hold cannot tell them apart; the phone's own
// ways out are test_remote_server's) presses button 4, "P+4x" a motion presses
// button 4; "end" ends the hold, "end:K"
// ends what the keyboard holds (for a client: its lease ended or it went away),
// "end:MK" what the mouse and keyboard hold; "N:x" is NEUTRAL from the user, "PN:x"
// from a motion; "play" makes the motion the source that gives way, its stop counted
// in `stops`; "off" / "on" close and open the line; "xoff" / "xon" the robot stops
// and resumes it; "hup" the device hangs up (the line closes owing the open hold's
// release), "replug" it is back under its name, its owed release first; "stop" / "go"
// set and clear STOP ALL's latch.
void play(PadHold &hold, RecordingSink &sink, const QString &events, int *stops = nullptr)
{
    auto stopAll = std::make_shared<bool>(false);
    hold.setStopGate([stopAll] { return *stopAll; });
    for (const QString &e : events.split(u' ', Qt::SkipEmptyParts)) {
        if (e == u"stop" || e == u"go") {
            *stopAll = e == u"stop";
        } else if (e == u"play") {
            hold.setYielding({PadSource::Motion}, [&hold, stops] {
                hold.endSource({PadSource::Motion});
                if (stops)
                    ++*stops;
            });
        } else if (e.startsWith(u"PN:")) {
            hold.neutral(robotOf(e.back()), {PadSource::Motion});
        } else if (e == u"off" || e == u"on") {
            sink.open = e == u"on";
        } else if (e == u"hup") {
            sink.hangUp();
        } else if (e == u"replug") {
            sink.replug();
        } else if (e == u"xoff") {
            sink.stopped = true;
        } else if (e == u"xon") {
            sink.resume();
        } else if (e == u"end") {
            hold.end();
        } else if (e == u"end:MK") {
            hold.endSources({sourceOf(QStringLiteral("M")), sourceOf(QStringLiteral("K"))});
        } else if (e.startsWith(u"end:")) {
            hold.endSource(sourceOf(e.mid(4)));
        } else if (e.startsWith(u"N:")) {
            hold.neutral(robotOf(e.back()));
        } else {
            const qsizetype sign = e.indexOf(QRegularExpression(QStringLiteral("[+-]")));
            const PadSource source = sourceOf(e.left(sign));
            if (e.at(sign) == u'+')
                hold.down(e.mid(sign + 1).chopped(1).toInt(), source, robotOf(e.back()));
            else
                hold.up(e.mid(sign + 1).toInt(), source);
        }
    }
}

} // namespace

class PadHoldTest : public QObject
{
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void motionSource_data();
    void motionSource();
    void reportsTheHeldButton();
    void reportsNeutral();
    void releaseBytesFollowTheHold();
};

void PadHoldTest::rules_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("frames");
    QTest::addColumn<int>("heldAfter");

    QTest::newRow("click, XERO") << "M+0x M-0"
                                 << "P0x Rx" << -1;
    QTest::newRow("click, ZAK") << "M+9z M-9"
                                << "P9z Rz" << -1;
    QTest::newRow("holding sends nothing more") << "M+4x"
                                                << "P4x" << 4;
    QTest::newRow("refused while the line is closed") << "off M+0x on M-0"
                                                      << "" << -1;
    QTest::newRow("STOP ALL refuses every source until it is lifted") << "stop M+0x K+1x G1+2x C1+3x P+4x go M+5x M-5"
                                                                      << "P5x Rx" << -1;
    QTest::newRow("STOP ALL: a key held through it finds nothing to release") << "K+4x stop end K-4 K+4x go K-4"
                                                                              << "P4x Rx" << -1;
    QTest::newRow("up of a button never pressed") << "M-3 K-3"
                                                  << "" << -1;
    QTest::newRow("ended hold is not released twice") << "M+0x end M-0 end"
                                                      << "P0x Rx" << -1;
    QTest::newRow("new mouse press ends the lost one first") << "M+0x M+1x M-1"
                                                             << "P0x Rx P1x Rx" << -1;
    QTest::newRow("NEUTRAL, XERO and ZAK") << "N:x N:z"
                                           << "Nx Nz" << -1;
    // NEUTRAL is stop: its frames end every source's hold, and a key or button still
    // down acts again only when pressed again.
    QTest::newRow("NEUTRAL ends the hold: the key's release sends nothing") << "K+0x N:x K-0"
                                                                            << "P0x Nx" << -1;
    QTest::newRow("NEUTRAL ends every source's hold") << "K+4x G1+0x C1+2x M+3x N:x M-3 G1-0 K-4 end:C1"
                                                      << "P4x P0x P2x P3x Nx" << -1;
    QTest::newRow("NEUTRAL mid-chord: no fall back to the other key") << "K+4x K+0x N:x K-0 K-4"
                                                                      << "P4x P0x Nx" << -1;
    QTest::newRow("after NEUTRAL a key still down presses again") << "K+4x N:x K+4x K-4"
                                                                  << "P4x Nx P4x Rx" << -1;
    QTest::newRow("after NEUTRAL a client's press ends in a release") << "C1+4x N:x C2+7x C2-7"
                                                                      << "P4x Nx P7x Rx" << -1;
    QTest::newRow("chord: the last pressed is held") << "K+4x K+0x"
                                                     << "P4x P0x" << 0;
    QTest::newRow("chord: release returns to the other") << "K+4x K+0x K-0 K-4"
                                                         << "P4x P0x P4x Rx" << -1;
    QTest::newRow("chord: releasing the other sends nothing") << "K+4x K+0x K-4 K-0"
                                                              << "P4x P0x Rx" << -1;
    QTest::newRow("chord across sources") << "K+4x G1+0x G1-0 K-4"
                                          << "P4x P0x P4x Rx" << -1;
    QTest::newRow("two pads are two sources") << "G1+4x G2+4x G1-4 G2-4"
                                              << "P4x P4x Rx" << -1;
    QTest::newRow("auto-repeat of a key down") << "K+4x K+4x K+4x K-4"
                                               << "P4x Rx" << -1;
    QTest::newRow("focus lost ends the keyboard's hold") << "K+4x end:K K-4"
                                                         << "P4x Rx" << -1;
    QTest::newRow("pad unplugged mid-chord") << "K+4x G1+0x end:G1 K-4"
                                             << "P4x P0x P4x Rx" << -1;
    QTest::newRow("unplugged pad held nothing") << "G1+4x K+0x end:G1 K-0"
                                                << "P4x P0x Rx" << -1;
    // The pad router ends a pad's hold on the robot that got its press whenever the pad
    // stops driving it: bound to another robot, unbound, or unbound once a second robot
    // joins; the pad's later release goes to its new robot, or nowhere.
    QTest::newRow("pad rebound mid-hold: released in the old robot's form") << "G1+4z end:G1 G1-4"
                                                                           << "P4z Rz" << -1;
    QTest::newRow("pad rebound mid-chord: the other pad's button again") << "G2+4x G1+0x end:G1 G2-4"
                                                                         << "P4x P0x P4x Rx" << -1;
    // A robot removed stands down: its hold ends whole, whichever pads held it.
    QTest::newRow("robot removed mid-hold: its pads' holds end with it") << "G1+4x G2+0x end G2-0 G1-4"
                                                                         << "P4x P0x Rx" << -1;
    QTest::newRow("end releases every source") << "K+4x G1+0x end G1-0 K-4"
                                               << "P4x P0x Rx" << -1;
    QTest::newRow("port failed mid-hold, then back") << "M+0x off end on M-0"
                                                     << "P0x" << -1;
    // A network bridge that drops mid-hold ends it the same way; the release it could not
    // deliver is owed by the link, which sends it when the same bridge is back.
    QTest::newRow("link dropped mid-hold, back, pressed anew") << "M+0x off end on M+1z M-1"
                                                               << "P0x P1z Rz" << -1;
    // The loss seen on the descriptor ends the hold at once; the holder's next press
    // follows the owed release, in the form of the press that was held.
    QTest::newRow("device replugged mid-hold, the holder presses again") << "C1+4z hup end replug C1+0x end:C1"
                                                                        << "P4z Rz P0x Rx" << -1;
    QTest::newRow("release in the form of the press") << "K+0x K+1z K-1 K-0"
                                                      << "P0x Rx P1z Rz" << -1;
    // A popup, menu or box takes the pointer and keys: the window ends both their holds.
    QTest::newRow("grab ends the mouse's and keyboard's holds") << "K+4x M+2x end:MK K-4"
                                                                << "P4x P2x Rx" << -1;
    QTest::newRow("grab leaves a pad's hold on") << "G1+4x K+0x end:MK G1-4"
                                                 << "P4x P0x P4x Rx" << -1;
    QTest::newRow("stopped line: only the newest state") << "K+0x xoff K-0 K+4x K-4 xon"
                                                         << "P0x Rx" << -1;
    QTest::newRow("model switch on a stopped line") << "K+0x xoff end K-0 M+1z xon M-1"
                                                    << "P0x Rx P1z Rz" << -1;
    QTest::newRow("client: press, release") << "C1+4x C1-4"
                                            << "P4x Rx" << -1;
    QTest::newRow("client: lease ended") << "C1+4z end:C1"
                                         << "P4z Rz" << -1;
    QTest::newRow("client: its next press ends its last") << "C1+4x C1+0x end:C1"
                                                          << "P4x Rx P0x Rx" << -1;
    QTest::newRow("client: refused while the line is closed") << "off C1+4x on end:C1"
                                                              << "" << -1;
    QTest::newRow("two clients: the last pressed wins") << "C1+4x C2+0x end:C2 end:C1"
                                                        << "P4x P0x P4x Rx" << -1;
    QTest::newRow("client over the mouse, then gone") << "M+0x C1+4x end:C1 M-0"
                                                      << "P0x P4x P0x Rx" << -1;
    QTest::newRow("client gone under a key") << "C1+4x K+0x end:C1 K-0"
                                             << "P4x P0x Rx" << -1;
    QTest::newRow("grab leaves a client's hold on") << "C1+4x M+0x end:MK end:C1"
                                                    << "P4x P0x P4x Rx" << -1;
    // A broker's commands reach the hold as a client's: one client a robot, ended
    // whole when the broker is lost.
    QTest::newRow("broker: lost mid-hold under a key") << "K+4x C1+0x end:C1 K-4"
                                                       << "P4x P0x P4x Rx" << -1;
    QTest::newRow("broker: the room-wide stop, then refused until the desk resumes")
        << "C1+4x stop end C1+0x go C1+1x end:C1"
        << "P4x Rx P1x Rx" << -1;
}

// Plays one row on a fresh sink and hold. The whole byte stream is compared, so an extra, missing
// or misplaced frame fails the row; hex keeps the difference readable.
void PadHoldTest::rules()
{
    QFETCH(QString, events);
    QFETCH(QString, frames);
    QFETCH(int, heldAfter);
    RecordingSink sink;
    PadHold hold(sink);
    play(hold, sink, events);
    QCOMPARE(sink.bytes.toHex(' '), expectedFrames(frames).toHex(' '));
    QCOMPARE(hold.heldButton(), heldAfter);
    // Whatever ends the process now must send exactly the open hold's release.
    QCOMPARE(sink.lastWord, hold.releaseBytes());
}

void PadHoldTest::motionSource_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("frames");
    QTest::addColumn<int>("heldAfter");
    // True if the motion had to give way. The test turns it into exactly one callback and no
    // yielding source left.
    QTest::addColumn<bool>("stopped");

    // A motion goes from button to button without a release, and does not fall back: after P+0x
    // its end sends Rx, not P4x.
    QTest::newRow("its next button takes over, no release between") << "play P+4x P+0x end:P"
                                                                    << "P4x P0x Rx" << -1 << false;
    QTest::newRow("a repeat of its button sends nothing") << "play P+4x P+4x"
                                                          << "P4x" << 4 << false;
    // NEUTRAL from the yielding source itself must not call its stop; it stays in place and its
    // next press goes out.
    QTest::newRow("its own NEUTRAL does not stop it") << "play P+4x PN:x P+0x"
                                                      << "P4x Nx P0x" << 0 << false;
    QTest::newRow("its own NEUTRAL ends its hold: its release sends nothing") << "play P+4x PN:x end:P"
                                                                              << "P4x Nx" << -1 << false;
    // The callback runs before the key's own frame: Rx from the motion's end, then P0x. The other
    // order would release the button just pressed.
    QTest::newRow("a key press stops it first, then acts") << "play P+4x K+0x K-0"
                                                           << "P4x Rx P0x Rx" << -1 << true;
    QTest::newRow("a mouse press stops it") << "play P+4x M+1x M-1"
                                            << "P4x Rx P1x Rx" << -1 << true;
    QTest::newRow("a gamepad press stops it, release in its form") << "play P+4x G1+2z G1-2"
                                                                   << "P4x Rx P2z Rz" << -1 << true;
    // The stop comes first here as well, so the motion's Rx precedes Nx.
    QTest::newRow("NEUTRAL from the user stops it") << "play P+4x N:x"
                                                    << "P4x Rx Nx" << -1 << true;
    // The motion is between buttons, holding nothing, yet is still stopped once. The only Rx is
    // from its own end:P.
    QTest::newRow("stopped between buttons: nothing to release") << "play P+4x end:P N:x"
                                                                 << "P4x Rx Nx" << -1 << true;
    QTest::newRow("close, port lost, robot switch: the hold ends") << "play P+4x end"
                                                                   << "P4x Rx" << -1 << true;
    // The stop is called even though the closed line takes no release; otherwise the motion would
    // play on after the line returns.
    QTest::newRow("port failed mid-motion") << "play P+4x off end on"
                                            << "P4x" << -1 << true;
    // The refused key press never took over, so it must not stop the motion: button 4 is still
    // held and the source still yields.
    QTest::newRow("a press refused on a closed line leaves it") << "play P+4x off K+0x on"
                                                                << "P4x" << 4 << false;
    // Ending other sources is not a takeover, so the motion keeps its button and its callback is
    // not run.
    QTest::newRow("focus lost or a grab leaves it playing") << "play P+4x end:MK end:K"
                                                            << "P4x" << 4 << false;
    // P0x, the motion's Rx and P1x follow each other on the stopped line; only P1x is left when it
    // resumes.
    QTest::newRow("stopped line: the hand's state wins") << "play P+4x xoff P+0x K+1x xon K-1"
                                                         << "P4x P1x Rx" << -1 << true;
    // After the key stopped it, the motion no longer yields. Its later P+1x is an ordinary hold:
    // the mouse goes over it without a second stop, and M-2 returns to button 1.
    QTest::newRow("gives way once") << "play P+4x K+0x end:K P+1x M+2x M-2"
                                    << "P4x Rx P0x Rx P1x P2x P1x" << 1 << true;
}

void PadHoldTest::motionSource()
{
    QFETCH(QString, events);
    QFETCH(QString, frames);
    QFETCH(int, heldAfter);
    QFETCH(bool, stopped);
    RecordingSink sink;
    PadHold hold(sink);
    int stops = 0;
    play(hold, sink, events, &stops);
    QCOMPARE(sink.bytes.toHex(' '), expectedFrames(frames).toHex(' '));
    QCOMPARE(hold.heldButton(), heldAfter);
    QCOMPARE(stops, stopped ? 1 : 0);
    // Giving way also removes the yielding source, so it is gone exactly in the rows where the
    // callback ran.
    QCOMPARE(hold.hasYielding(), !stopped);
    QCOMPARE(sink.lastWord, hold.releaseBytes());
}

void PadHoldTest::reportsNeutral()
{
    RecordingSink sink;
    PadHold hold(sink);
    QSignalSpy neutral(&hold, &PadHold::neutralSent);
    // The first NEUTRAL and the motion's are sent and counted; the one between them meets a closed
    // line.
    play(hold, sink, QStringLiteral("N:x off N:x on PN:z"));
    // What the robot got, not what was asked: nothing went out while the line was closed.
    QCOMPARE(neutral.count(), 2);
}

void PadHoldTest::reportsTheHeldButton()
{
    RecordingSink sink;
    PadHold hold(sink);
    QSignalSpy held(&hold, &PadHold::heldChanged);
    play(hold, sink, QStringLiteral("K+4x K+0x K-0 K-4 M+2x end"));
    QList<int> seen;
    for (const QList<QVariant> &args : held)
        seen << args.at(0).toInt();
    // One report per change of the button in force: 4, then 0, back to 4 when key 0 goes up, -1
    // for none, 2 from the mouse, and -1 from "end".
    QCOMPARE(seen, (QList<int>{4, 0, 4, -1, 2, -1}));
}

void PadHoldTest::releaseBytesFollowTheHold()
{
    RecordingSink sink;
    PadHold hold(sink);
    QVERIFY(hold.releaseBytes().isEmpty());
    play(hold, sink, QStringLiteral("M+3z"));
    QCOMPARE(hold.releaseBytes(), expectedFrames(QStringLiteral("Rz")));
    // The second play() works on the same hold, so this releases the press made by the first. It
    // also installs a fresh gate, with the latch clear.
    play(hold, sink, QStringLiteral("M-3"));
    QVERIFY(hold.releaseBytes().isEmpty());
}

QTEST_GUILESS_MAIN(PadHoldTest)
#include "test_pad_hold.moc"

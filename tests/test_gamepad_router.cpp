// Which gamepad drives which robot: SDL's virtual pads, attached in this process,
// routed through the app's one router to robots on pseudo-terminals.
#include "input/GamepadRouter.h"
#include "input/GamepadSource.h"
#include "input/PadKey.h"
#include "input/PadsFile.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "support/CoreSandbox.h"
#include "support/ExpectedFrames.h"
#include "support/Pty.h"
#include "support/VirtualPad.h"

#include <SDL.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <map>
#include <memory>

namespace {

// play() looks a name up with at(), so a name missing here throws std::out_of_range. Add a button
// here before a row uses it.
const std::map<QString, int> buttonNames = {
    {"a", SDL_CONTROLLER_BUTTON_A},
    {"b", SDL_CONTROLLER_BUTTON_B},
    {"x", SDL_CONTROLLER_BUTTON_X},
    {"y", SDL_CONTROLLER_BUTTON_Y},
    {"guide", SDL_CONTROLLER_BUTTON_GUIDE},
    {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"lstick", SDL_CONTROLLER_BUTTON_LEFTSTICK},
};

const std::map<QString, int> axisNames = {
    {"lx", SDL_CONTROLLER_AXIS_LEFTX},
    {"ly", SDL_CONTROLLER_AXIS_LEFTY},
    {"lt", SDL_CONTROLLER_AXIS_TRIGGERLEFT},
};

// The robots, in the fleet's order: XERO and ZAK mixed, so a frame in the wrong
// robot's model shows.
const std::array<const char *, 4> robotNames{"1", "red", "blue", "green"};
// One index means one robot throughout: its name and model here, its pseudo-terminal in ptys and
// its entry in a row's list of frames.
const std::array<RobotModel, 4> robotModels{RobotModel::Xero, RobotModel::Zak, RobotModel::Xero, RobotModel::Zak};

} // namespace

// Qt Test runs init() before and cleanup() after each test function and each data row, so a row
// starts with a new fleet and no pads. ptys and dir last for the whole object, so those two have
// to be emptied by hand.
class GamepadRouterTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void routes_data();
    void routes();
    void listsThePadsAndTheirRobots();
    void bindingWaitsForAPress();
    void padsShowTheirRobot();
    void identifyBlinksAndRumbles();
    void bindingsComeBackAfterARestart();
    void malformedPadsFile();
    void followsARenamedRobot();

private:
    void makeFleet();
    // The first `count` robots, each connected to its pseudo-terminal.
    void addRobots(int count);
    void addRobot();
    void play(const QString &events);
    VirtualPad &pad(int slot);
    // Goes through pad(), so asking for a slot's source plugs that pad in. SDL gives a pad
    // attached again a new instance id, so ask again after an unplug instead of keeping the value.
    PadSource source(int slot) { return {PadSource::Gamepad, pad(slot).instanceId()}; }
    QString padsFile() const { return dir.filePath(QStringLiteral("Quorvel_DovoDed.Pads")); }
    QStringList everyRobotGot();

    std::array<Pty, 4> ptys;
    QTemporaryDir dir;
    std::unique_ptr<CoreSandbox> sandbox;
    std::unique_ptr<RobotFleet> fleet;
    // Not owned here: it goes with the fleet, so it dangles from fleet.reset() until makeFleet()
    // sets it again.
    GamepadRouter *router = nullptr;
    // By slot number, the digit that opens an event. Erasing an entry destroys the virtual pad,
    // which is how it gets unplugged.
    std::map<int, std::unique_ptr<VirtualPad>> pads;
};

void GamepadRouterTest::init()
{
    sandbox = std::make_unique<CoreSandbox>(
        QStringList{ptys[0].slavePath(), ptys[1].slavePath(), ptys[2].slavePath(), ptys[3].slavePath()});
    // dir outlives the row, so bindings written by the row before would otherwise be loaded by
    // addRobots().
    QFile::remove(padsFile());
    makeFleet();
}

void GamepadRouterTest::makeFleet()
{
    // make_unique builds the new fleet before the assignment drops an old one. Reset fleet first,
    // or two fleets exist at once.
    fleet = std::make_unique<RobotFleet>();
    router = GamepadRouter::of(*fleet);
    // Asking again for the same fleet has to give the same router, or the tests would watch a
    // different one from the rest of the app.
    QCOMPARE(GamepadRouter::of(*fleet), router);
    QVERIFY(router->source()->start());
}

void GamepadRouterTest::cleanup()
{
    // The pads go before SDL does, with the fleet's router.
    pads.clear();
    fleet.reset();
    sandbox.reset();
    // What the robots were still sent belongs to this row. Left unread, it would count as the next
    // row's frames.
    for (Pty &pty : ptys)
        pty.readUntilQuiet(10);
}

void GamepadRouterTest::addRobots(int count)
{
    // A new fleet already holds one robot, so that one is given its model and line here and the
    // loop adds the rest. With a count of 3 it adds index 1, red, and index 2, blue.
    fleet->robot()->setModel(robotModels[0]);
    QVERIFY(fleet->robot()->open(ptys[0].slavePath()));
    while (fleet->robots().size() < count)
        addRobot();
    // As the app starts: the robots first, then the bindings that name them.
    router->loadBindings(padsFile());
}

void GamepadRouterTest::addRobot()
{
    // The next index is the fleet's size, which holds only while no robot has been removed, and
    // only up to four robots, the length of the arrays.
    const int i = int(fleet->robots().size());
    // addRobot() answers with an error text, and an empty one means the robot was added.
    QCOMPARE(fleet->addRobot(QLatin1String(robotNames[size_t(i)]), QString(), robotModels[size_t(i)]), QString());
    QVERIFY(fleet->robots().at(i)->open(ptys[size_t(i)].slavePath()));
}

VirtualPad &GamepadRouterTest::pad(int slot)
{
    // A slot seen for the first time gets a null entry, filled just below. The pump there lets the
    // router learn of the pad before its first event: "1+y" on a new slot is attach, pump, press,
    // pump.
    auto &pad = pads[slot];
    if (!pad) {
        pad = std::make_unique<VirtualPad>();
        router->source()->pump();
    }
    return *pad;
}

// Events, space-separated, each followed by the source reading SDL's news:
// "1+y" pad 1 presses Y (the pad is plugged in on first use), "1-y" releases it,
// "1:lx=-32768" moves an axis, "1x" unplugs pad 1; "1>red" binds pad 1 to red,
// "1>" unbinds it; "bind:red" binds the next pad pressed to red, "cancel" gives
// that up; "add" adds the next robot, connected; "remove:red" removes red.
void GamepadRouterTest::play(const QString &events)
{
    // The whole-word events are tested first, because everything that reaches the last branch is
    // taken to start with a one-digit slot number.
    for (const QString &e : events.split(u' ', Qt::SkipEmptyParts)) {
        if (e.startsWith(u"bind:")) {
            QVERIFY(router->bindNextPress(e.mid(5)));
        } else if (e == u"cancel") {
            router->cancelBinding();
        } else if (e == u"add") {
            addRobot();
        } else if (e.startsWith(u"remove:")) {
            QCOMPARE(fleet->removeRobot(e.mid(7)), QString());
        } else {
            const int slot = e.front().digitValue();
            const QString what = e.mid(1);
            // Only a bare "1x" unplugs. In "1+x" what is "+x", which falls through to the button
            // branch and presses X.
            if (what == u"x") {
                pads.erase(slot);
            } else if (what.startsWith(u'>')) {
                if (what.size() == 1)
                    router->unbind(source(slot));
                else
                    QVERIFY(router->bind(source(slot), what.mid(1)));
            } else if (what.startsWith(u':')) {
                // For "1:lx=-32768" what is ":lx=-32768". Without the colon it splits into "lx",
                // looked up in axisNames, and "-32768", the value set.
                const QStringList axis = what.mid(1).split(u'=');
                pad(slot).axis(axisNames.at(axis[0]), axis[1].toInt());
            } else {
                // For "1+y" what is "+y": the name is "y" and the plus means down. With any other
                // first character, such as the minus of "1-y", the button goes up.
                pad(slot).button(buttonNames.at(what.mid(1)), what.front() == u'+');
            }
        }
        // One pump for each event keeps them apart, so a press and its release reach the router as
        // two changes, in the order written.
        router->source()->pump();
    }
}

// Reading takes the bytes away, so a second call gives only what came since. Hex text makes a
// failed comparison readable.
QStringList GamepadRouterTest::everyRobotGot()
{
    QStringList got;
    for (Pty &pty : ptys)
        got << QString::fromLatin1(pty.readUntilQuiet(30).toHex(' '));
    return got;
}

void GamepadRouterTest::routes_data()
{
    // In the frames, P with a number is a press, R a release and N NEUTRAL; x ends a XERO frame
    // and z a ZAK one. In these rows y gives P0, b P1, a P2, x P3 and up P4.
    QTest::addColumn<int>("robots");
    QTest::addColumn<QString>("events");
    // What each robot got: "1", "red" (ZAK), "blue", "green" (ZAK).
    QTest::addColumn<QStringList>("frames");

    QTest::newRow("one robot: every pad drives it, bound or not")
        << 1 << "1+y 1-y 2+a 2-a 3>1 3+b 3-b" << QStringList{"P0x Rx P2x Rx P1x Rx"};
    QTest::newRow("two robots: a bound pad drives only its robot")
        << 2 << "1>red 1+y 1-y 2>1 2+a 2-a" << QStringList{"P2x Rx", "P0z Rz"};
    // The guide button of an unbound pad sends no NEUTRAL either, and a trigger pulled fully and
    // let go sends nothing.
    QTest::newRow("two robots: an unbound pad drives nothing")
        << 2 << "1+y 1-y 1+guide 1:lt=32767 1:lt=0 2>red 2+a 2-a" << QStringList{"", "P2z Rz"};
    // All four presses come before the first release, so four holds stand side by side. Order is
    // compared within each robot's line, not between robots.
    QTest::newRow("four robots, four pads, at once") << 4 << "1>green 2>blue 3>red 4>1 1+y 2+b 3+a 4+x 1-y 2-b 3-a 4-x"
                                                     << QStringList{"P3x Rx", "P2z Rz", "P1x Rx", "P0z Rz"};
    // Pad 1's up gives P4x and pad 2's Y replaces it with P0x. When Y goes up, up is still down
    // and is pressed again, P4x; Rx comes once the last button is up.
    QTest::newRow("two pads on one robot: one hold")
        << 4 << "1>blue 2>blue 1+up 2+y 2-y 1-up" << QStringList{"", "", "P4x P0x P4x Rx", ""};
    // Y and B are still down at the end, yet no release follows the NEUTRAL: it has ended the
    // hold. Each guide press reaches only its own pad's robot.
    QTest::newRow("a pad's NEUTRAL is its robot's")
        << 2 << "1>red 2>1 1+y 1+guide 2+b 2+guide" << QStringList{"P1x Nx", "P0z Nz"};
    QTest::newRow("bound by a press, which drives nothing")
        << 2 << "2>1 bind:red 1+a 1-a 1+y 1-y 2+y 2-y" << QStringList{"P0x Rx", "P0z Rz"};
    // The trigger's way back to 0 belongs to the binding pull, so red's first frame comes from B.
    QTest::newRow("bound by a trigger") << 2 << "bind:red 1:lt=32767 1:lt=0 1+b 1-b" << QStringList{"", "P1z Rz"};
    QTest::newRow("bound by the stick: its way back sends nothing")
        << 2 << "bind:red 1:ly=-32768 1:ly=0 1+b 1-b" << QStringList{"", "P1z Rz"};
    // Robot 1 gets Rx, not Nx: the rebinding ends its hold, and the guide press itself is used up.
    // Up's own release then finds no hold and sends nothing.
    QTest::newRow("bound by NEUTRAL, which stops nothing")
        << 2 << "1>1 1+up bind:red 1+guide 1-guide 1-up" << QStringList{"P4x Rx", ""};
    QTest::newRow("bound by a button that drives nothing")
        << 2 << "bind:red 1+lstick 1-lstick 1+y 1-y" << QStringList{"", "P0z Rz"};
    // Pad 2's press comes when nothing waits any more, so pad 2 stays unbound and drives nothing.
    QTest::newRow("one press binds one pad") << 2 << "bind:red 1+a 1-a 2+a 2-a 1+y 1-y" << QStringList{"", "P0z Rz"};
    QTest::newRow("cancelled: the press drives") << 2 << "1>1 bind:red cancel 1+y 1-y" << QStringList{"P0x Rx", ""};
    QTest::newRow("one robot: the binding press drives nothing either")
        << 1 << "bind:1 1+y 1-y 1+a 1-a" << QStringList{"P2x Rx"};
    // Red is pressed with P4z, so red gets the Rz when the pad moves to robot 1. Letting go of up
    // afterwards sends robot 1 nothing; its first frame is the new press of Y.
    QTest::newRow("rebound mid-hold: released in the old robot's model first")
        << 2 << "1>red 1+up 1>1 1-up 1+y 1-y" << QStringList{"P0x Rx", "P4z Rz"};
    QTest::newRow("rebound by a press mid-hold")
        << 2 << "1>1 1+up bind:red 1+a 1-a 1-up 1+y 1-y" << QStringList{"P4x Rx", "P0z Rz"};
    QTest::newRow("unbound mid-hold") << 2 << "1>red 1+up 1> 1-up 1+y" << QStringList{"", "P4z Rz"};
    // No button-up event is played here: losing the pad alone has to release the robot.
    QTest::newRow("unplugged mid-hold") << 2 << "1>red 1+y 1x" << QStringList{"", "P0z Rz"};
    QTest::newRow("unplugged and plugged in again: the binding is back")
        << 2 << "1>red 1x 1+y 1-y" << QStringList{"", "P0z Rz"};
    // Pad 1 stays plugged in and keeps the first place among the alike pads, so the pad that
    // returns takes the second again, and with it red.
    QTest::newRow("the second of two alike replugged: the second again")
        << 2 << "1>1 2>red 2x 2+y 2-y 1+y 1-y" << QStringList{"P0x Rx", "P0z Rz"};
    // Nothing tells them apart: the first plugged in is the first.
    QTest::newRow("two alike, replugged the other way round: they swap robots")
        << 2 << "1>1 2>red 1x 2x 2+y 2-y 1+y 1-y" << QStringList{"P0x Rx", "P0z Rz"};
    // Pad 2's hold on blue goes on across the removal: its Rx comes only with 2-a. Pad 1's B
    // drives nothing, as two robots are left and it is bound to neither.
    QTest::newRow("robot removed mid-hold: its release, then its pads are unbound")
        << 3 << "1>red 2>blue 1+y 2+a remove:red 1-y 1+b 1-b 2-a" << QStringList{"", "P0z Rz", "P2x Rx"};
    // Y went down for red, so its release sends robot 1 nothing. Only the fresh press of B starts
    // a hold there.
    QTest::newRow("robot removed, one left: every pad drives it")
        << 2 << "1>red 1+y remove:red 1-y 1+b 1-b" << QStringList{"P1x Rx", "P0z Rz"};
    // With two robots an unbound pad drives nothing, so the Rx has to come from the add itself,
    // and A afterwards is silent.
    QTest::newRow("a second robot: the unbound pad's hold ends")
        << 1 << "1+y add 1-y 1+a 1-a" << QStringList{"P0x Rx", ""};
    QTest::newRow("a second robot: a pad bound to the first keeps it")
        << 1 << "1>1 1+y add 1-y" << QStringList{"P0x Rx", ""};
}

void GamepadRouterTest::routes()
{
    QFETCH(int, robots);
    QFETCH(QString, events);
    QFETCH(QStringList, frames);
    addRobots(robots);
    play(events);
    QStringList expected;
    // value() gives an empty string past the end of the list, so a robot the row leaves out must
    // have received nothing.
    for (size_t i = 0; i < ptys.size(); ++i)
        expected << QString::fromLatin1(expectedFrames(frames.value(int(i))).toHex(' '));
    QCOMPARE(everyRobotGot(), expected);
    // Also holds for rows that end with a button still down, such as the unplugged one.
    for (RobotStation *robot : fleet->robots())
        QVERIFY2(!robot->hold().isHeld(), qPrintable(robot->name()));
}

void GamepadRouterTest::listsThePadsAndTheirRobots()
{
    addRobots(3);
    // The left stick's button plugs pad 3 in without binding it or sending a frame.
    play(QStringLiteral("1>red 2>blue 3+lstick"));
    const QList<GamepadRouter::Pad> list = router->pads();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].source, source(1));
    QCOMPARE(list[0].boundTo, QStringLiteral("red"));
    QCOMPARE(list[0].drives, QStringLiteral("red"));
    QCOMPARE(list[1].boundTo, QStringLiteral("blue"));
    QCOMPARE(list[2].boundTo, QString());
    QCOMPARE(list[2].drives, QString());
    QVERIFY(!list[0].name.isEmpty());
    QCOMPARE(list[0].description(), list[0].name + QStringLiteral(" — red"));
    QCOMPARE(list[2].description(), list[2].name + QStringLiteral(" — unbound"));
    QCOMPARE(router->unboundPads(), QList<PadSource>{source(3)});
    QCOMPARE(router->padsOf(QStringLiteral("red")), QList<PadSource>{source(1)});
    QCOMPARE(router->padsOf(QStringLiteral("1")), QList<PadSource>{});
    QCOMPARE(router->robotOf(source(2)), fleet->robot(QStringLiteral("blue")));
    QCOMPARE(router->robotOf(source(3)), nullptr);

    QSignalSpy changed(router, &GamepadRouter::padsChanged);
    play(QStringLiteral("1>blue"));
    QCOMPARE(router->padsOf(QStringLiteral("blue")), (QList<PadSource>{source(1), source(2)}));
    QCOMPARE(router->padsOf(QStringLiteral("red")), QList<PadSource>{});
    play(QStringLiteral("2x"));
    QCOMPARE(router->pads().size(), 2);
    // One signal for the rebinding and one for the unplugging: a change is reported once.
    QCOMPARE(changed.size(), 2);

    // With one robot left every pad drives it, bound or not.
    QCOMPARE(fleet->removeRobot(QStringLiteral("red")), QString());
    QCOMPARE(fleet->removeRobot(QStringLiteral("blue")), QString());
    QCOMPARE(router->padsOf(QStringLiteral("1")), (QList<PadSource>{source(1), source(3)}));
    // Pad 1 was bound to blue, and removing blue dropped that binding. What it drives now comes
    // from there being one robot, not from a binding.
    QCOMPARE(router->pads()[0].boundTo, QString());
    QCOMPARE(router->pads()[0].drives, QStringLiteral("1"));
}

void GamepadRouterTest::bindingWaitsForAPress()
{
    addRobots(2);
    QSignalSpy bound(router, &GamepadRouter::bound);
    QSignalSpy cancelled(router, &GamepadRouter::bindingCancelled);
    QVERIFY(!router->bindNextPress(QStringLiteral("nobody")));
    QVERIFY(router->bindNextPress(QStringLiteral("red")));
    QCOMPARE(router->bindingNextPress(), QStringLiteral("red"));
    // Plugging a pad in is no press.
    pad(1);
    // The spy is checked before the press, so a binding made by the attach alone would show here.
    QCOMPARE(bound.size(), 0);
    play(QStringLiteral("1+x"));
    QCOMPARE(bound.size(), 1);
    QCOMPARE(bound[0][0].value<PadSource>(), source(1));
    QCOMPARE(bound[0][1].toString(), QStringLiteral("red"));
    QCOMPARE(router->bindingNextPress(), QString());

    // A robot removed while it waits: nothing waits any more.
    QVERIFY(router->bindNextPress(QStringLiteral("red")));
    // Removing the robot has to call off the wait and say so once, without a bound signal.
    QCOMPARE(fleet->removeRobot(QStringLiteral("red")), QString());
    QCOMPARE(cancelled.size(), 1);
    QCOMPARE(router->bindingNextPress(), QString());
    QVERIFY(!router->bindNextPress(QStringLiteral("red")));
    QCOMPARE(bound.size(), 1);
}

void GamepadRouterTest::padsShowTheirRobot()
{
    addRobots(3);
    const QString blue = fleet->robot(QStringLiteral("blue"))->colour();
    const QString red = fleet->robot(QStringLiteral("red"))->colour();
    play(QStringLiteral("1>blue 2+lstick"));
    // The player number is the robot's place in the fleet, counted from 0: blue is third, so 2.
    QCOMPARE(pad(1).playerIndex, 2);
    QCOMPARE(pad(1).light, blue);
    // A second pad of the robot: the light, not the number (SDL has it once).
    play(QStringLiteral("3>blue"));
    QCOMPARE(pad(3).light, blue);
    QCOMPARE(pad(3).playerIndex, -1);
    QCOMPARE(pad(1).playerIndex, 2);
    play(QStringLiteral("3x"));
    // An unbound pad shows no number, -1, and a dark light.
    QCOMPARE(pad(2).playerIndex, -1);
    QCOMPARE(pad(2).light, QStringLiteral("#000000"));
    play(QStringLiteral("1>red"));
    QCOMPARE(pad(1).playerIndex, 1);
    QCOMPARE(pad(1).light, red);
    // The pad plugged in again is a new VirtualPad, so its red light shows that the router lit it
    // anew from the restored binding.
    play(QStringLiteral("1x 1+lstick"));
    QCOMPARE(pad(1).light, red);
    QCOMPARE(fleet->removeRobot(QStringLiteral("red")), QString());
    QCOMPARE(fleet->removeRobot(QStringLiteral("blue")), QString());
    // One robot: every pad is its. SDL gives a player number to one pad only: the
    // first attached, pad 2 since pad 1 was plugged in again.
    QCOMPARE(pad(2).playerIndex, 0);
    QCOMPARE(pad(1).playerIndex, -1);
    for (int slot : {1, 2})
        QCOMPARE(pad(slot).light, fleet->robot()->colour());
}

void GamepadRouterTest::identifyBlinksAndRumbles()
{
    addRobots(2);
    const QString red = fleet->robot(QStringLiteral("red"))->colour();
    play(QStringLiteral("1>red 2>red 3>1"));
    // Binding has already changed the light, so blinks are counted from here.
    const int changesBefore = pad(1).lightChanges;
    QElapsedTimer clock;
    clock.start();
    router->identify(QStringLiteral("red"));
    QCOMPARE(pad(1).rumbles, 1);
    QVERIFY(pad(1).rumbling);
    QCOMPARE(pad(2).rumbles, 1);
    QCOMPARE(pad(3).rumbles, 0);
    // The first blink is dark and comes at once, before any event loop runs.
    QCOMPARE(pad(1).light, QStringLiteral("#000000"));
    QTRY_COMPARE_WITH_TIMEOUT(pad(1).light, red, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(pad(1).lightChanges - changesBefore >= GamepadRouter::IdentifyMs / GamepadRouter::BlinkMs,
                             3000);
    QCOMPARE(pad(1).light, red);
    QCOMPARE(pad(2).light, red);
    QTRY_VERIFY(!pad(1).rumbling && !pad(2).rumbling);
    // About a second: the blinks are not hurried.
    QVERIFY(clock.elapsed() >= GamepadRouter::IdentifyMs - 2 * GamepadRouter::BlinkMs);
    const int changesAfter = pad(1).lightChanges;
    // Three blink periods without a change show that the blinking has stopped, not merely paused
    // between two blinks.
    QTest::qWait(3 * GamepadRouter::BlinkMs);
    QCOMPARE(pad(1).lightChanges, changesAfter);
    QCOMPARE(pad(3).lightChanges > 0, true);
    QCOMPARE(pad(3).light, fleet->robot()->colour());

    // With one robot every pad is identified.
    QCOMPARE(fleet->removeRobot(QStringLiteral("red")), QString());
    router->identify(QStringLiteral("1"));
    QCOMPARE(pad(3).rumbles, 1);
    // The counter adds up: one rumble from identifying red and one from now, when pad 1 is unbound
    // but drives the one robot left.
    QCOMPARE(pad(1).rumbles, 2);
}

void GamepadRouterTest::bindingsComeBackAfterARestart()
{
    addRobots(3);
    play(QStringLiteral("1>blue 2>red 3+lstick"));
    const PadIdentity identity = router->source()->identity(source(1));
    const QString first = PadKey::forPluggedPad(identity, {});
    // Alike pads share one identity, so the second key is made by passing the first as already
    // taken.
    const QString second = PadKey::forPluggedPad(identity, {first});
    QCOMPARE(PadsFile::read(padsFile()),
             (QList<PadsFile::Binding>{{QStringLiteral("blue"), first}, {QStringLiteral("red"), second}}));

    // The next start: the robots from the robots file, then the pads' bindings.
    pads.clear();
    // The old fleet goes before makeFleet() builds the next. The pads file stays in dir, and it
    // alone carries the bindings across.
    fleet.reset();
    for (Pty &pty : ptys)
        pty.readUntilQuiet(10);
    makeFleet();
    addRobots(3);
    // Plugged in the same order as before, so pad 1 takes the first key again and drives blue, pad
    // 2 drives red, and pad 3 is still unbound.
    play(QStringLiteral("1+y 1-y 2+y 2-y 3+y 3-y"));
    QCOMPARE(everyRobotGot(),
             (QStringList{"", QString::fromLatin1(expectedFrames("P0z Rz").toHex(' ')),
                          QString::fromLatin1(expectedFrames("P0x Rx").toHex(' ')), ""}));
}

void GamepadRouterTest::malformedPadsFile()
{
    addRobots(2);
    // A pad is plugged in just to learn the identity that real keys are made from, then unplugged,
    // so that the bindings are in place before the pads return.
    const PadIdentity identity = router->source()->identity(source(1));
    const QByteArray first = PadKey::forPluggedPad(identity, {}).toUtf8();
    const QByteArray second = PadKey::forPluggedPad(identity, {QString::fromUtf8(first)}).toUtf8();
    pads.clear();
    router->source()->pump();
    QFile file(padsFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Bad lines around the good one, then a second pad's line past the size read.
    file.write(QByteArray(1, '\0') + "\xff junk\n\nred\n\tserial\tX\nred\tpad\t0\t1\tPad\nnobody\tserial\tY\nred\t"
               + first + "\n" + QByteArray(PadsFile::MaxFileBytes, 'x') + "\n1\t" + second + "\n");
    file.close();
    // addRobots() has already loaded once, when there was no file; this call reads the one just
    // written.
    router->loadBindings(padsFile());
    play(QStringLiteral("1+y 1-y 2+y 2-y"));
    QCOMPARE(everyRobotGot(), (QStringList{"", QString::fromLatin1(expectedFrames("P0z Rz").toHex(' ')), "", ""}));
    // At the next change the file holds what was read and kept, and the change.
    play(QStringLiteral("2>1"));
    // The bad lines and the one for a robot not in the fleet are gone after the rewrite.
    QCOMPARE(PadsFile::read(padsFile()),
             (QList<PadsFile::Binding>{{QStringLiteral("red"), QString::fromUtf8(first)},
                                       {QStringLiteral("1"), QString::fromUtf8(second)}}));
}

void GamepadRouterTest::followsARenamedRobot()
{
    addRobots(2);
    play(QStringLiteral("1>red"));
    QVERIFY(router->bindNextPress(QStringLiteral("red")));
    // The signal is sent by hand, so the router has to follow from its two names alone, in the
    // binding, in the waiting press and in the file.
    emit fleet->robotRenamed(QStringLiteral("red"), QStringLiteral("crimson"));
    QCOMPARE(router->pads()[0].boundTo, QStringLiteral("crimson"));
    QCOMPARE(router->bindingNextPress(), QStringLiteral("crimson"));
    QCOMPARE(PadsFile::read(padsFile()).value(0).robot, QStringLiteral("crimson"));
}

// Runs on a QCoreApplication, without a window system. The moc file is included below because a
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(GamepadRouterTest)
#include "test_gamepad_router.moc"

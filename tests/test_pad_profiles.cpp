// What a pad's profile makes of its inputs: SDL's virtual pads, attached in this
// process, through the app's router to robots on pseudo-terminals; and the profiles
// file, which keeps every line it cannot read.
#include "control/ClientSession.h"
#include "control/ControlCore.h"
#include "input/GamepadRouter.h"
#include "input/GamepadSource.h"
#include "input/PadKey.h"
#include "input/PadMapper.h"
#include "input/ProfilesFile.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "support/CoreSandbox.h"
#include "support/ExpectedFrames.h"
#include "support/Pty.h"
#include "support/StampedFarEnd.h"
#include "support/VirtualPad.h"

#include <SDL.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <map>
#include <memory>

namespace {

// Short axis names for the ":" events of play(). It looks them up with at(), so a misspelt axis in
// a row throws instead of moving some other axis.
const std::map<QString, int> axisNames = {
    {"lx", SDL_CONTROLLER_AXIS_LEFTX},        {"ly", SDL_CONTROLLER_AXIS_LEFTY},
    {"rx", SDL_CONTROLLER_AXIS_RIGHTX},       {"ry", SDL_CONTROLLER_AXIS_RIGHTY},
    {"lt", SDL_CONTROLLER_AXIS_TRIGGERLEFT},  {"rt", SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
};

// Indexed like robotModels and ptys: entry i of the three belongs to one robot. Entry 0 stands for
// the robot a new fleet already has, which addRobots() does not add by name.
const std::array<const char *, 2> robotNames{"1", "red"};
// Two different models, so that the expected frames differ by robot: the rows write "P2x" for the
// first and "P2z" for the second, and a release sent in the wrong robot's form fails the
// comparison.
const std::array<RobotModel, 2> robotModels{RobotModel::Xero, RobotModel::Zak};

// The profiles the rows choose from.
const QByteArray profilesText = "profile\tturbo\tstick=50\ttrigger=50\tdeadzone=0\n"
                                "\ta\tbutton cross\ttoggle\n"
                                "\tb\tneutral\n"
                                "\tx\tstop-all\n"
                                "\ty\tresume\n"
                                "\tleftshoulder\tplay walk\n"
                                "\trightshoulder\tstop\n"
                                "\tdpdown\tbutton down\trepeat=50\n"
                                "\tpaddle1\tbutton circle\n"
                                "\tright-up\tbutton triangle\n"
                                "profile\tdeadman\tstick=50\ttrigger=50\tdeadzone=0\tenable=leftshoulder\n"
                                "\ta\tbutton cross\n"
                                "\tback\tneutral\n"
                                "\tguide\tresume\n"
                                "\tstart\tstop-all\n"
                                "\tdpup\tbutton up\n"
                                "profile\tnarrow\tstick=80\ttrigger=50\tdeadzone=30\n"
                                "\tleft-up\tbutton up\n";

} // namespace

// QtTest calls init() before every test and every data row, and cleanup() after it, so a row
// starts with a new fleet, no pads and the profiles file as written in profilesText. The ptys and
// the temporary directory are shared by the whole run. Rows describe input as text for play(),
// which works the virtual pads, and everyRobotGot() reads back what reached the robots.
class PadProfilesTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void drives_data();
    void drives();
    void repeatsOnTime();
    void fileRoundTrip();
    void malformedLinesAreKept_data();
    void malformedLinesAreKept();
    void aChoiceKeepsTheFile();
    void scriptsListAndChoose();
    void guidedMappingOfAnUnknownPad();

private:
    // The helpers are not slots, so QtTest does not take them for tests. A failed check inside one
    // returns from the helper, not from the test that called it.
    void addRobots(int count);
    void play(const QString &events);
    VirtualPad &pad(int slot);
    // Goes through pad(), so asking for the source of a slot with no pad plugs one in first.
    PadSource source(int slot) { return {PadSource::Gamepad, pad(slot).instanceId()}; }
    QString profilesFile() const { return dir.filePath(QStringLiteral("Quorvel_DovoDed.PadProfiles")); }
    QStringList everyRobotGot();

    // Opened once and used by every row, which is why cleanup() has to empty them.
    std::array<Pty, 2> ptys;
    QTemporaryDir dir;
    std::unique_ptr<CoreSandbox> sandbox;
    std::unique_ptr<RobotFleet> fleet;
    // Not owned: it is got from the fleet, and must be fetched again whenever the fleet is
    // replaced, as the restart tests do.
    GamepadRouter *router = nullptr;
    // Keyed by the digit that begins an event. Erasing an entry destroys the virtual pad, which is
    // how a row unplugs it.
    std::map<int, std::unique_ptr<VirtualPad>> pads;
};

// The sandbox comes before the fleet, and the profiles file is written before the router loads it.
// "walk" begins by pressing up, which is the frame the motion row looks for.
void PadProfilesTest::init()
{
    sandbox = std::make_unique<CoreSandbox>(QStringList{ptys[0].slavePath(), ptys[1].slavePath()});
    QVERIFY(sandbox->writeMotion(QStringLiteral("walk"), "# quorvel motion 1\n0 up\n600000 release\n"));
    QFile file(profilesFile());
    // WriteOnly truncates, so choices and stray lines that an earlier test left in the file are
    // gone.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(profilesText);
    file.close();
    fleet = std::make_unique<RobotFleet>();
    router = GamepadRouter::of(*fleet);
    QVERIFY(router->source()->start());
    // An empty string means success; a failure would come back as its reason.
    QCOMPARE(router->loadProfiles(profilesFile()), QString());
    // A line that cannot be read is kept without failing the load, so a typing error in
    // profilesText would otherwise show up much later, as a binding that does nothing.
    QVERIFY(router->profiles().unreadable.isEmpty());
}

// Takes things down in the reverse of the order they were set up: pads, then fleet, then sandbox.
// Whatever the robots still sent on the way out is then read off the ptys, or the next row would
// find it in front of its own frames.
void PadProfilesTest::cleanup()
{
    pads.clear();
    fleet.reset();
    sandbox.reset();
    for (Pty &pty : ptys)
        pty.readUntilQuiet(10);
}

// Opens the first count robots on their ptys. The count may be 1 or 2, since the arrays hold two
// entries.
void PadProfilesTest::addRobots(int count)
{
    // The fleet's own first robot is given its model and opened; the loop below therefore starts
    // at 1.
    fleet->robot()->setModel(robotModels[0]);
    QVERIFY(fleet->robot()->open(ptys[0].slavePath()));
    for (int i = 1; i < count; ++i) {
        QCOMPARE(fleet->addRobot(QLatin1String(robotNames[size_t(i)]), QString(), robotModels[size_t(i)]), QString());
        QVERIFY(fleet->robots().at(i)->open(ptys[size_t(i)].slavePath()));
    }
}

// Plugs the pad in on first use. The pump lets the source learn of the new pad before anyone asks
// the router about it or sends it input.
VirtualPad &PadProfilesTest::pad(int slot)
{
    // A reference into the map: a new slot starts as a null pointer, and the assignment below
    // fills the map's own entry.
    auto &pad = pads[slot];
    if (!pad) {
        pad = std::make_unique<VirtualPad>();
        router->source()->pump();
    }
    return *pad;
}

// Events, space-separated, each followed by the source reading SDL's news: "1+a"
// pad 1 presses SDL's button "a", "1-a" lets go, "1:ly=-32768" moves an axis, "1x"
// unplugs pad 1, "1>red" binds it to red, "1=turbo" chooses its profile.
void PadProfilesTest::play(const QString &events)
{
    // Empty parts are skipped, so a row may be built from several literals with spaces at the
    // joins.
    for (const QString &e : events.split(u' ', Qt::SkipEmptyParts)) {
        // One digit is the slot, the rest is the action: "1:ly=-32768" gives slot 1 and
        // ":ly=-32768", which is split below into "ly" and "-32768".
        const int slot = e.front().digitValue();
        const QString what = e.mid(1);
        if (what == u"x") {
            // A later event on the same slot plugs in a new pad, through pad().
            pads.erase(slot);
        } else if (what.startsWith(u'>')) {
            QVERIFY(router->bind(source(slot), what.mid(1)));
        } else if (what.startsWith(u'=')) {
            // A profile is chosen by the pad's key, while a slot leads only to its source, so the
            // router's list is searched for the pad with that source. source() has already plugged
            // the pad in if need be.
            const PadSource pad = source(slot);
            for (const GamepadRouter::Pad &p : router->pads()) {
                if (p.source == pad)
                    QCOMPARE(router->chooseProfile(p.key, what.mid(1)), QString());
            }
        } else if (what.startsWith(u':')) {
            const QStringList axis = what.mid(1).split(u'=');
            pad(slot).axis(axisNames.at(axis[0]), axis[1].toInt());
        } else {
            // Names are read by the same function that serves the profiles file. That one also
            // knows stick directions such as "right-up", which are no buttons and are moved with
            // ":" instead, hence the upper bound.
            const std::optional<int> input = PadInput::input(what.mid(1));
            QVERIFY2(input && *input < PadInput::ButtonCount, qPrintable(e));
            pad(slot).button(*input, what.front() == u'+');
        }
        router->source()->pump();
    }
}

// One entry per pty, in hex, in the order of robotNames. A pty no robot was opened on gives an
// empty string, so rows for one robot compare the same way as rows for two.
QStringList PadProfilesTest::everyRobotGot()
{
    QStringList got;
    for (Pty &pty : ptys)
        got << QString::fromLatin1(pty.readUntilQuiet(30).toHex(' '));
    return got;
}

// In the frames, P with a number is a press, R a release and N a neutral; the last letter is the
// robot's form. The numbers follow from the bindings: triangle, circle and cross are 0, 1 and 2,
// up is 4 and down is 5. A robot left out of the list is expected to get nothing.
void PadProfilesTest::drives_data()
{
    QTest::addColumn<int>("robots");
    QTest::addColumn<QString>("events");
    // What each robot got: "1" (XERO), "red" (ZAK).
    QTest::addColumn<QStringList>("frames");

    // The default profile: every input as the pad always drove.
    const std::vector<std::pair<const char *, const char *>> standard = {
        {"a", "P2x Rx"},         {"b", "P1x Rx"},        {"x", "P3x Rx"},         {"y", "P0x Rx"},
        {"back", "P13x Rx"},     {"guide", "Nx"},        {"start", "P12x Rx"},    {"leftstick", ""},
        {"rightstick", ""},      {"leftshoulder", "P10x Rx"}, {"rightshoulder", "P8x Rx"}, {"dpup", "P4x Rx"},
        {"dpdown", "P5x Rx"},    {"dpleft", "P7x Rx"},   {"dpright", "P6x Rx"},   {"misc1", ""},
        {"paddle1", ""},         {"paddle2", ""},        {"paddle3", ""},         {"paddle4", ""},
        {"touchpad", ""}};
    // arg() fills both places of %1, so "a" becomes "1+a 1-a". Inputs with an empty expectation
    // matter as much as the others: they must send nothing under the default profile.
    for (const auto &[input, frames] : standard)
        QTest::addRow("default: %s", input) << 1 << QStringLiteral("1+%1 1-%1").arg(QLatin1String(input))
                                            << QStringList{QLatin1String(frames)};
    // Triggers are axes, not buttons: a full pull counts as a press and the way back to 0 as the
    // release.
    QTest::newRow("default: triggers") << 1 << "1:lt=32767 1:lt=0 1:rt=32767 1:rt=0"
                                       << QStringList{"P11x Rx P9x Rx"};
    // The threshold is half of 32768. At 16384 either way the stick presses, and the last push, to
    // -16383, is one short and sends nothing, so five pushes give four taps.
    QTest::newRow("default: left stick, half way in") << 1 << "1:ly=-16384 1:ly=0 1:ly=16384 1:ly=0 1:lx=16384 "
                                                              "1:lx=0 1:lx=-16384 1:lx=0 1:ly=-16383 1:ly=0"
                                                   << QStringList{"P4x Rx P5x Rx P6x Rx P7x Rx"};
    QTest::newRow("default: the right stick drives nothing") << 1 << "1:ry=-32768 1:ry=0 1:rx=32767 1:rx=0"
                                                             << QStringList{""};

    // "turbo" binds paddle1 to circle and right-up to triangle, so the inputs that were silent
    // under the default now give P1 and P0. A negative ry is the stick pushed up.
    QTest::newRow("paddles and the right stick, bound") << 1 << "1=turbo 1+paddle1 1-paddle1 1:ry=-32768 1:ry=0"
                                                        << QStringList{"P1x Rx P0x Rx"};
    // leftshoulder starts "walk", whose first step presses up, P4; rightshoulder stops it, and the
    // stop sends the release. Robot 1 gets nothing, as the pad is bound to "red".
    QTest::newRow("a motion plays on the pad's robot, and stops") << 2 << "1>red 1=turbo 1+leftshoulder 1+rightshoulder"
                                                                 << QStringList{"", "P4z Rz"};
    // Circle is held when NEUTRAL comes, and the neutral frame ends the hold by itself: no Rz goes
    // before it.
    QTest::newRow("NEUTRAL on the pad's robot") << 2 << "1>red 1=turbo 1+paddle1 1+b"
                                                << QStringList{"", "P1z Nz"};
    // Pad 2 holds triangle on robot 1 while pad 1 is on "red". STOP ALL from pad 1 releases robot
    // 1, the next press of pad 2 is refused, and the one after resume gives P2x Rx. "red" held
    // nothing, so it is sent nothing.
    QTest::newRow("STOP ALL stops every robot; presses wait for resume")
        << 2 << "1>red 1=turbo 2>1 2+y 1+x 2-y 2+a 2-a 1+y 2+a 2-a" << QStringList{"P0x Rx P2x Rx", ""};
    // "narrow" has a dead zone of 30 and a threshold of 80 percent. 28000 is 85 percent of full
    // travel, yet stretched it is (85.4 - 30) / 70, about 79, and does not press. 31000 comes to
    // about 92 and does.
    QTest::newRow("a dead zone stretches what is past it") << 1 << "1=narrow 1:ly=-28000 1:ly=-31000 1:ly=0"
                                                           << QStringList{"P4x Rx"};
    // 26000 is 79 percent of the way, short of 80 even before the dead zone is taken off; under
    // the default's half it would have pressed.
    QTest::newRow("a higher threshold") << 1 << "1=narrow 1:ly=-26000 1:ly=0 1:ly=-32768 1:ly=0"
                                        << QStringList{"P4x Rx"};

    // A toggled hold is a hold with an owner: every way out of a hold ends it.
    QTest::newRow("toggle: one press holds, the next lets go") << 1 << "1=turbo 1+a 1-a 1+a 1-a"
                                                               << QStringList{"P2x Rx"};
    // No second press ever comes, so the Rx can only be the unplugging that ends the hold.
    QTest::newRow("toggle: unplugged") << 1 << "1=turbo 1+a 1-a 1x" << QStringList{"P2x Rx"};
    // The rebind itself sends Rx to robot 1. Had the toggle moved along to "red", the first press
    // there would have let go; instead it holds, P2z, and the next one releases.
    QTest::newRow("toggle: rebound, released in the old robot's form; no toggle follows it")
        << 2 << "1>1 1=turbo 1+a 1-a 1>red 1+a 1-a 1+a" << QStringList{"P2x Rx", "P2z Rz"};
    // STOP ALL sends the first Rx. If the toggle still counted as on after resume, the next press
    // would only switch it off, and the second P2x would be missing.
    QTest::newRow("toggle: STOP ALL ends it; after resume one press holds again")
        << 1 << "1=turbo 1+a 1-a 1+x 1+y 1+a 1-a 1+a" << QStringList{"P2x Rx P2x Rx"};
    // The press during the stop must not be remembered as "on", or the first press after resume
    // would be taken for the one that lets go.
    QTest::newRow("toggle: a press refused under STOP ALL holds nothing; after resume one press holds")
        << 1 << "1=turbo 1+x 1-x 1+a 1-a 1+y 1-y 1+a 1-a 1+a 1-a" << QStringList{"P2x Rx"};
    // Nx stands where the release would, and the toggle is off with it: the next press sends P2x
    // and the one after it Rx.
    QTest::newRow("toggle: NEUTRAL ends it; the next press holds again")
        << 1 << "1=turbo 1+a 1-a 1+b 1+a 1-a 1+a 1-a" << QStringList{"P2x Nx P2x Rx"};
    // Choosing the default releases the toggled cross. From then on "a" is a plain hold, down on
    // press and up on release, which gives the second P2x Rx.
    QTest::newRow("toggle: another profile ends it") << 1 << "1=turbo 1+a 1-a 1=default 1+a 1-a"
                                                     << QStringList{"P2x Rx P2x Rx"};
    // "remove" is no event of play(): drives() splits the row there and removes "red" from the
    // fleet. Its hold ends in its own form, Rz, and the pad then drives the robot that is left,
    // with the toggle starting from off.
    QTest::newRow("toggle: the robot removed") << 2 << "1>red 1=turbo 1+a 1-a remove 1+a 1-a 1+a 1-a" << QStringList{"P2x Rx", "P2z Rz"};

    // "deadman" names leftshoulder as its enable input. The first "a" is dropped, not saved up for
    // when the enable comes.
    QTest::newRow("enable: nothing drives until it is held") << 1 << "1=deadman 1+a 1-a 1+leftshoulder 1+a 1-a"
                                                             << QStringList{"P2x Rx"};
    // The Rx comes with leftshoulder going up, while "a" is still down. Letting go of "a" then
    // sends nothing more, nor does pressing it again.
    QTest::newRow("enable: let go, the hold ends at once") << 1 << "1=deadman 1+leftshoulder 1+a 1-leftshoulder 1-a 1+a"
                                                           << QStringList{"P2x Rx"};
    // Up and cross are held together, so P2x follows P4x with no release between; one Rx ends
    // both.
    QTest::newRow("enable: a chord ends whole") << 1 << "1=deadman 1+leftshoulder 1+dpup 1+a 1-leftshoulder"
                                                << QStringList{"P4x P2x Rx"};
    // The enable stays down throughout, so NEUTRAL ends the hold but not the enabling: the next
    // press drives without leftshoulder being pressed again.
    QTest::newRow("enable: NEUTRAL ends the hold; a press while enabled drives again")
        << 1 << "1=deadman 1+leftshoulder 1+a 1+back 1-a 1+a 1-a 1-leftshoulder" << QStringList{"P2x Nx P2x Rx"};
    // STOP ALL outranks the held enable: the press between start and guide sends nothing. After
    // guide, the enable still down is enough for P2x Rx.
    QTest::newRow("enable: STOP ALL ends the hold; presses wait for resume")
        << 1 << "1=deadman 1+leftshoulder 1+a 1+start 1-a 1+a 1-a 1+guide 1+a 1-a 1-leftshoulder"
        << QStringList{"P2x Rx P2x Rx"};
    // Robot 1 is released by the rebind, in its own form. dpup then drives "red" at once because
    // leftshoulder was never let go, and the later release of "a" must not reach "red".
    QTest::newRow("enable: rebound mid-hold, released in the old robot's form; still enabled on the new one")
        << 2 << "1>1 1=deadman 1+leftshoulder 1+a 1>red 1+dpup 1-dpup 1-a 1-leftshoulder"
        << QStringList{"P2x Rx", "P4z Rz"};
    QTest::newRow("enable: unplugged while held") << 1 << "1=deadman 1+leftshoulder 1+a 1x" << QStringList{"P2x Rx"};
}

// Plays a row and compares the bytes of both robots with it, then checks that the robots still in
// the fleet hold nothing, so that a release frame without the matching change of state does not
// pass.
void PadProfilesTest::drives()
{
    QFETCH(int, robots);
    QFETCH(QString, events);
    QFETCH(QStringList, frames);
    addRobots(robots);
    // The spaces belong to the separator. Rows without it give one part and no removal.
    const QStringList parts = events.split(QStringLiteral(" remove "));
    play(parts[0]);
    if (parts.size() > 1) {
        QCOMPARE(fleet->removeRobot(QStringLiteral("red")), QString());
        play(parts[1]);
    }
    QStringList expected;
    // Runs over the ptys, not the fleet's robots, so a removed robot's last frames are still
    // checked. value() gives an empty string for a robot the row does not mention.
    for (size_t i = 0; i < ptys.size(); ++i)
        expected << QString::fromLatin1(expectedFrames(frames.value(int(i))).toHex(' '));
    QCOMPARE(everyRobotGot(), expected);
    for (RobotStation *robot : fleet->robots())
        QVERIFY2(!robot->hold().isHeld(), qPrintable(robot->name()));
}

void PadProfilesTest::repeatsOnTime()
{
    // Read by the robot's own clock, on a thread of its own.
    addRobots(1);
    // From here on this object reads the pty and notes when the bytes arrive; everyRobotGot() is
    // not used in this test, as both would be taking from the same stream.
    StampedFarEnd robot(ptys[0].masterFd());
    play(QStringLiteral("1=turbo 1+dpdown"));
    const QByteArray press = expectedFrames(QStringLiteral("P5x"));
    // dpdown is bound with repeat=50: while it is down, a repeat is a release followed at once by
    // a new press.
    const QByteArray tap = expectedFrames(QStringLiteral("Rx P5x"));
    constexpr int taps = 5;
    // The first press and five taps must arrive while the button is still down.
    QVERIFY2(robot.waitFor(press.size() + taps * tap.size()), robot.bytes().toHex(' ').constData());
    play(QStringLiteral("1-dpdown"));
    const QByteArray all = press + tap.repeated(taps) + expectedFrames(QStringLiteral("Rx"));
    // waitFor() must run out here: past the five taps and the final release not one byte more may
    // come, though the wait is long enough for several more repeats.
    QVERIFY(robot.waitFor(all.size() + 1, 300) == false);
    const QByteArray got = robot.bytes();
    // Whole taps only, each a release and a press, and a release at the end.
    QVERIFY(got.startsWith(press + tap.repeated(taps)));
    QVERIFY(got.endsWith(expectedFrames(QStringLiteral("P5x Rx"))));
    // Without the first press and the last release, what is left must divide evenly into taps; a
    // lone press or release in between would leave a remainder.
    QCOMPARE((got.size() - press.size() - expectedFrames(QStringLiteral("Rx")).size()) % tap.size(), 0);
    // The presses came no faster than the profile says (a timer never fires early).
    const qint64 first = robot.arrivalNs(0);
    // The index is that of the fifth tap's last byte, so five whole periods lie between it and the
    // first byte.
    const qint64 last = robot.arrivalNs(press.size() + (taps - 1) * tap.size() + tap.size() - 1);
    // Five periods of 50 ms are 250 ms. The 10 ms taken off allows for the first byte being
    // stamped late, which would make the span look shorter.
    QVERIFY2(last - first >= qint64(taps) * 50'000'000 - 10'000'000, qPrintable(QString::number(last - first)));
}

void PadProfilesTest::fileRoundTrip()
{
    const ProfilesFile::Contents read = ProfilesFile::parse(profilesText);
    QCOMPARE(read.profiles.size(), 3);
    // Byte for byte, so order, tabs and options must be written just as profilesText has them.
    QCOMPARE(ProfilesFile::compose(read), profilesText);
    const PadProfile &turbo = read.profiles[0];
    QCOMPARE(turbo.binding(*PadInput::input(QStringLiteral("dpdown")))->repeatMs, 50);
    QVERIFY(turbo.binding(*PadInput::input(QStringLiteral("a")))->toggle);
    QCOMPARE(read.profiles[1].enable, *PadInput::input(QStringLiteral("leftshoulder")));
    // One profile alone, as exported, reads back as the same profile.
    const ProfilesFile::Contents alone = ProfilesFile::parse(ProfilesFile::composeProfile(turbo));
    QCOMPARE(alone.profiles.size(), 1);
    QVERIFY(alone.profiles[0] == turbo);
    // A name that looks like a placeholder is only a name.
    PadProfile percent = turbo;
    // If the line were put together with one arg() after another, the second would fill in the %1
    // of the name and spoil it.
    percent.name = QStringLiteral("50%1 %2");
    // Differs from turbo's 50, so the value shows whether the number went to its own place.
    percent.stickPercent = 70;
    const ProfilesFile::Contents percentRead = ProfilesFile::parse(ProfilesFile::composeProfile(percent));
    QCOMPARE(percentRead.profiles.size(), 1);
    QVERIFY(percentRead.profiles[0] == percent);
    // The default profile is the old map, and is never written.
    ProfilesFile::Contents withDefault;
    withDefault.profiles << PadProfile::standard();
    QVERIFY(ProfilesFile::parse(ProfilesFile::compose(withDefault)).profiles.isEmpty());
}

// Each row is one line that must be refused, with a piece of the reason given for it. Where it is
// inserted it belongs to "deadman", which does not bind "b", so the "b" rows fail for their action
// alone, while "a" is bound there already.
void PadProfilesTest::malformedLinesAreKept_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("why");
    QTest::newRow("unknown input") << QByteArray("\tz\tbutton up") << "no input";
    QTest::newRow("unknown action") << QByteArray("\tb\tjump") << "no action";
    QTest::newRow("unknown button") << QByteArray("\tb\tbutton jump") << "no pad button";
    QTest::newRow("repeat too fast") << QByteArray("\tb\tbutton up\trepeat=10") << "repeat=";
    QTest::newRow("play without a motion") << QByteArray("\tb\tplay") << "motion";
    QTest::newRow("the input bound twice") << QByteArray("\ta\tneutral") << "already";
    QTest::newRow("threshold out of range") << QByteArray("profile\tx\tstick=100") << "stick=";
    QTest::newRow("the default profile") << QByteArray("profile\tdefault") << "built in";
    QTest::newRow("a profile twice") << QByteArray("profile\tturbo") << "there already";
    QTest::newRow("a use without a pad") << QByteArray("use\tturbo\tnothing") << "pad's key";
    // The length is given because the bytes contain a zero, at which the constructor would
    // otherwise stop.
    QTest::newRow("what is no line of this file") << QByteArray("\xff\x00junk", 6) << "a line is";
}

void PadProfilesTest::malformedLinesAreKept()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, why);
    // Between two profiles: a binding there is the first one's.
    const qsizetype at = profilesText.indexOf("profile\tnarrow");
    const QByteArray bytes = profilesText.left(at) + line + '\n' + profilesText.mid(at);
    const ProfilesFile::Contents c = ProfilesFile::parse(bytes);
    QCOMPARE(c.unreadable.size(), 1);
    QCOMPARE(c.unreadable[0].line, int(profilesText.left(at).count('\n')) + 1);
    QVERIFY2(c.unreadable[0].why.contains(why), qPrintable(c.unreadable[0].why));
    // Everything else read as without it; the line is written back as it was, and
    // stays unreadable, whatever the bindings after it.
    QCOMPARE(c.profiles, ProfilesFile::parse(profilesText).profiles);
    const QByteArray written = ProfilesFile::compose(c);
    QVERIFY(written.contains(line + '\n'));
    const ProfilesFile::Contents again = ProfilesFile::parse(written);
    QCOMPARE(again.profiles, c.profiles);
    // Written out, the kept lines get one more line in front of them, and parse() keeps that one
    // too. mid(1) leaves it out of the comparison.
    QCOMPARE(again.kept.mid(1), c.kept);
    // A second round changes nothing, so the line in front is not added again at each save.
    QCOMPARE(ProfilesFile::compose(again), written);
    // A last line cut short is kept, never read as whole.
    const ProfilesFile::Contents cut = ProfilesFile::parse(profilesText + "\tb\tplay walkforward");
    // There is no newline at the end, so the motion's name may be only the beginning of a longer
    // one; bound as it stands, it could play another motion.
    QCOMPARE(cut.kept, QList<QByteArray>{"\tb\tplay walkforward"});
    // It goes back as the very last line, still without a newline, so the next read treats it as
    // cut short again.
    QVERIFY(ProfilesFile::compose(cut).endsWith("\n\tb\tplay walkforward"));
}

// Choosing a profile rewrites the file. The test puts an unreadable line there first, chooses, and
// then builds a second fleet that knows nothing but what the file says.
void PadProfilesTest::aChoiceKeepsTheFile()
{
    addRobots(1);
    QFile file(profilesFile());
    QVERIFY(file.open(QIODevice::Append));
    file.write("\tnonsense\n");
    file.close();
    QCOMPARE(router->loadProfiles(profilesFile()), QString());
    QCOMPARE(router->profiles().unreadable.size(), 1);
    play(QStringLiteral("1=turbo"));
    // Taken now, because the pad is unplugged and the router replaced before the choice is looked
    // up.
    const QString key = router->pads().at(0).key;
    QCOMPARE(router->pads().at(0).profile, QStringLiteral("turbo"));
    // A restart finds the choice, the profiles, and the line it could not read.
    pads.clear();
    // The source must see the pad leave while its fleet still exists.
    router->source()->pump();
    fleet.reset();
    fleet = std::make_unique<RobotFleet>();
    router = GamepadRouter::of(*fleet);
    QVERIFY(router->source()->start());
    QCOMPARE(router->loadProfiles(profilesFile()), QString());
    // No pad is plugged in at this point: the choice is found by the key alone.
    QCOMPARE(router->profileOf(key).name, QStringLiteral("turbo"));
    QCOMPARE(router->profiles().kept.mid(1), QList<QByteArray>{"\tnonsense"});
    QCOMPARE(router->profiles().profiles, ProfilesFile::parse(profilesText).profiles);
    // A profile that does not exist is refused with a reason; the choice is then changed below as
    // if nothing had happened.
    QCOMPARE(router->chooseProfile(key, QStringLiteral("nosuch")).contains(QStringLiteral("no profile")), true);
    // Chosen back to the default: the pad drives as it always did.
    QCOMPARE(router->chooseProfile(key, QStringLiteral("default")), QString());
    QCOMPARE(router->profileOf(key).name, QStringLiteral("default"));
}

void PadProfilesTest::scriptsListAndChoose()
{
    addRobots(2);
    play(QStringLiteral("1>red"));
    // Puts one line to a new session, acting for the given owner, and returns its first reply, or
    // an empty object if none came. No event loop runs here, so the reply must be sent from within
    // receive().
    const auto ask = [&](ControlDispatcher::Owner owner, const QByteArray &line) {
        ClientSession session(*ControlCore::of(*fleet)->dispatcher(), Protocol::CommandSet::all(), nullptr, owner);
        // Has to be listening before receive(), or the reply would go by unseen.
        QSignalSpy replies(&session, &ClientSession::send);
        session.receive(line + '\n');
        return replies.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(replies.first().first().toByteArray()).object();
    };
    const QJsonObject list = ask(ControlDispatcher::Owner::User, R"({"cmd":"pads"})");
    const QJsonArray padsListed = list.value(QLatin1String("pads")).toArray();
    QCOMPARE(padsListed.size(), 1);
    const QJsonObject first = padsListed.first().toObject();
    QCOMPARE(first.value(QLatin1String("name")).toString(), QStringLiteral("Virtual pad"));
    QCOMPARE(first.value(QLatin1String("robot")).toString(), QStringLiteral("red"));
    QCOMPARE(first.value(QLatin1String("profile")).toString(), QStringLiteral("default"));
    QCOMPARE(first.value(QLatin1String("connected")).toBool(), true);
    QCOMPARE(first.value(QLatin1String("id")).toString(), router->pads().at(0).key);

    // A phone has no say over the desk's pads; nothing changed.
    const QJsonObject refused = ask(ControlDispatcher::Owner::Device, R"({"cmd":"profile","pad":1,"name":"turbo"})");
    QCOMPARE(refused.value(QLatin1String("ok")).toBool(), false);
    QCOMPARE(router->pads().at(0).profile, QStringLiteral("default"));
    // Pads are numbered from 1, so with one pad plugged in, 2 is the first number out of range.
    QVERIFY(ask(ControlDispatcher::Owner::User, R"({"cmd":"profile","pad":2,"name":"turbo"})")
                .value(QLatin1String("error"))
                .toString()
                .contains(QStringLiteral("no pad number 2")));
    // The refusal names the profiles there are, so whoever asked can choose again.
    QVERIFY(ask(ControlDispatcher::Owner::User, R"({"cmd":"profile","pad":1,"name":"nosuch"})")
                .value(QLatin1String("error"))
                .toString()
                .contains(QStringLiteral("turbo")));

    // The keyboard's, by its id; a phone has no say there either.
    QCOMPARE(ask(ControlDispatcher::Owner::Device, R"({"cmd":"profile","pad":"keyboard","name":"turbo"})")
                 .value(QLatin1String("ok"))
                 .toBool(),
             false);
    // The refused request must have left the choice alone, not merely answered false.
    QCOMPARE(router->profileOf(GamepadRouter::keyboardKey()).name, QStringLiteral("default"));
    QCOMPARE(ask(ControlDispatcher::Owner::User, R"({"cmd":"profile","pad":"keyboard","name":"turbo"})")
                 .value(QLatin1String("ok"))
                 .toBool(),
             true);
    QCOMPARE(router->profileOf(GamepadRouter::keyboardKey()).name, QStringLiteral("turbo"));
    // The keyboard's choice is its own and does not spread to the pad.
    QCOMPARE(router->pads().at(0).profile, QStringLiteral("default"));
    const QJsonObject chosen = ask(ControlDispatcher::Owner::User, R"({"cmd":"profile","pad":1,"name":"turbo"})");
    QCOMPARE(chosen.value(QLatin1String("ok")).toBool(), true);
    // The pad drives by it at once: a toggle.
    play(QStringLiteral("1+a 1-a 1+a 1-a"));
    // Under the default the same four events would have given two taps; as a toggle the first
    // press holds and the second lets go.
    QCOMPARE(everyRobotGot(), (QStringList{"", QString::fromLatin1(expectedFrames("P2z Rz").toHex(' '))}));
    // Unplugged, it is still known, and says so.
    pads.clear();
    router->source()->pump();
    const QJsonObject gone =
        ask(ControlDispatcher::Owner::User, R"({"cmd":"pads"})").value(QLatin1String("pads")).toArray().first().toObject();
    QCOMPARE(gone.value(QLatin1String("connected")).toBool(), false);
    QCOMPARE(gone.value(QLatin1String("profile")).toString(), QStringLiteral("turbo"));
    QCOMPARE(gone.value(QLatin1String("robot")).toString(), QStringLiteral("red"));
}

namespace {

// A joystick SDL has no mapping for, laid out as a cheap pad might be: buttons, a
// hat for the D-pad, and triggers that rest at one end of their axes.
class UnknownJoystick
{
public:
    // Attaches and opens the device, or ends the test run, since without it nothing below could
    // work.
    UnknownJoystick()
    {
        SDL_VirtualJoystickDesc desc{};
        // SDL checks the version of the description and refuses one that does not carry it.
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        // Not declared a game controller, so SDL does not make up a mapping for it.
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = 6;
        desc.nbuttons = 12;
        desc.nhats = 1;
        desc.name = "No-name pad";
        // These ids go into the GUID that a mapping is stored under. Every UnknownJoystick has the
        // same ones, so the second one made below is matched by the mapping saved for the first.
        desc.vendor_id = 0x1234;
        desc.product_id = 0x5678;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        m_joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (!m_joystick)
            qFatal("no virtual joystick: %s", SDL_GetError());
        // Axes 2 and 5 act as the triggers. They are put at their rest before the source first
        // looks, so that it does not take the middle for rest.
        SDL_JoystickSetVirtualAxis(m_joystick, 2, SDL_JOYSTICK_AXIS_MIN);
        SDL_JoystickSetVirtualAxis(m_joystick, 5, SDL_JOYSTICK_AXIS_MIN);
    }
    // SDL detaches by device index, which can change as devices come and go, so the index is
    // looked up again from the instance id. The id is read while the joystick is still open.
    ~UnknownJoystick()
    {
        const SDL_JoystickID id = SDL_JoystickInstanceID(m_joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
        }
        SDL_JoystickClose(m_joystick);
    }
    int instanceId() const { return int(SDL_JoystickInstanceID(m_joystick)); }
    // "b3", "h0.1", "a2=32767": a button pressed and let go, a hat moved and back, an axis moved.
    void move(const QString &what)
    {
        if (what.startsWith(u'b')) {
            SDL_JoystickSetVirtualButton(m_joystick, what.mid(1).toInt(), 1);
            // SDL compares a virtual device's state at each update. Without this one the press
            // would be overwritten by the release before it was ever noticed. The release is seen
            // at the caller's next pump.
            SDL_JoystickUpdate();
            SDL_JoystickSetVirtualButton(m_joystick, what.mid(1).toInt(), 0);
        } else if (what.startsWith(u'h')) {
            // "h0.1" moves hat 0, and the number from the fourth character on is SDL's direction
            // mask: 1 up, 2 right, 4 down, 8 left.
            SDL_JoystickSetVirtualHat(m_joystick, 0, Uint8(what.mid(3).toInt()));
            SDL_JoystickUpdate();
            SDL_JoystickSetVirtualHat(m_joystick, 0, SDL_HAT_CENTERED);
        } else {
            const QStringList axis = what.mid(1).split(u'=');
            // An axis stays where it is put, unlike the button and the hat, so the test brings the
            // axes back to rest itself.
            SDL_JoystickSetVirtualAxis(m_joystick, axis[0].toInt(), Sint16(axis[1].toInt()));
        }
    }
    // Leaves the button down until told otherwise; the source learns of it at its next pump.
    void hold(int button, bool down) { SDL_JoystickSetVirtualButton(m_joystick, button, down); }

private:
    SDL_Joystick *m_joystick = nullptr;
};

} // namespace

// Maps the joystick step by step, drives with the result, and then starts over with a new fleet to
// see the saved mapping used.
void PadProfilesTest::guidedMappingOfAnUnknownPad()
{
    addRobots(1);
    const QString mappings = dir.filePath(QStringLiteral("Quorvel_DovoDed.PadMappings"));
    QFile::remove(mappings);
    GamepadSource *source = router->source();
    // Set before the joystick is attached, so the source has its file in place when it first meets
    // the unknown pad.
    source->setMappingsFile(mappings);
    auto joystick = std::make_unique<UnknownJoystick>();
    source->pump();
    // It is no gamepad SDL knows: it is listed to be mapped, and drives nothing.
    QCOMPARE(source->unknownPads().size(), 1);
    QCOMPARE(source->unknownPads().first().name, QStringLiteral("No-name pad"));
    QVERIFY(router->pads().isEmpty());
    QVERIFY(source->startMapping(joystick->instanceId()));
    // An answer per step, in the mapper's order; "skip" skips it, "b0 b3" shows that an
    // input given once is not taken twice.
    const QStringList answers{"b3",   "b1",   "b3 b0", "b2",   "h0.1",      "h0.4",      "h0.8",      "h0.2",
                              "b4",   "b5",   "a2=32767", "a5=32767", "b6", "b7", "skip", "a0=-32768",
                              "a1=32767", "skip", "skip"};
    // One answer too many or too few would shift all that follow onto the wrong steps.
    QCOMPARE(answers.size(), PadMapper::stepCount());
    for (const QString &answer : answers) {
        const int step = source->mapper()->step();
        QVERIFY(!source->mapper()->prompt().isEmpty());
        // For "b3 b0", asked for "a", b3 was already given to "y" and does not count, so b0 is
        // taken. The step must still move on by exactly one.
        for (const QString &move : answer.split(u' ')) {
            if (move == u"skip")
                source->mapper()->skip();
            else
                joystick->move(move);
            source->pump();
        }
        QCOMPARE(source->mapper()->step(), step + 1);
    }
    QVERIFY(source->mapper()->done());
    // Every input back at rest before the mapping counts.
    for (const char *rest : {"a2=-32768", "a5=-32768", "a0=0", "a1=0"})
        joystick->move(QLatin1String(rest));
    source->pump();
    const QString mapping = source->mapper()->mapping();
    QVERIFY2(mapping.startsWith(source->unknownPads().first().guid + QStringLiteral(",No-name pad,y:b3,b:b1,a:b0,x:b2,dpup:h0.1,")),
             qPrintable(mapping));
    // The triggers ran from one end of their axes to the other, so the whole axis is named, with
    // no half-axis sign.
    QVERIFY2(mapping.contains(QStringLiteral(",lefttrigger:a2,righttrigger:a5,")), qPrintable(mapping));
    // The stick pushed down when asked for up: read turned round.
    QVERIFY2(mapping.contains(QStringLiteral(",leftx:a0,lefty:a1~,")), qPrintable(mapping));
    // The skipped steps leave no entry behind, not an empty one.
    QVERIFY(!mapping.contains(QStringLiteral("guide")));
    QCOMPARE(source->finishMapping(), QString());
    // SDL took it: the pad is a game controller now, and drives.
    QVERIFY(source->unknownPads().isEmpty());
    QCOMPARE(router->pads().size(), 1);
    // Button 3 was given to "y", which the default profile turns into triangle: P0x on the way
    // down, Rx on the way up. A pump after each change keeps the two apart.
    joystick->hold(3, true);
    source->pump();
    joystick->hold(3, false);
    source->pump();
    // Axis 2 became the left trigger, P11x. From -32768 to 32767 it covers the trigger's whole
    // travel, so its rest position counts as not pulled.
    joystick->move(QStringLiteral("a2=32767"));
    source->pump();
    joystick->move(QStringLiteral("a2=-32768"));
    source->pump();
    QCOMPARE(everyRobotGot().first(), QString::fromLatin1(expectedFrames("P0x Rx P11x Rx").toHex(' ')));
    // Kept in Quorvel's own file, which SDL reads at the next start.
    QFile file(mappings);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), mapping.toUtf8() + '\n');
    // The joystick leaves before the restart, so the new source meets it for the first time once
    // the mappings file has been named.
    joystick.reset();
    source->pump();
    fleet.reset();
    fleet = std::make_unique<RobotFleet>();
    router = GamepadRouter::of(*fleet);
    // Before start(), since that is when the file is read.
    router->source()->setMappingsFile(mappings);
    QVERIFY(router->source()->start());
    joystick = std::make_unique<UnknownJoystick>();
    router->source()->pump();
    QVERIFY(router->source()->unknownPads().isEmpty());
    QCOMPARE(router->pads().size(), 1);
    // It belongs to this test and not to pads, so cleanup() would not unplug it.
    joystick.reset();
    router->source()->pump();
}

// A main function without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(PadProfilesTest)
#include "test_pad_profiles.moc"

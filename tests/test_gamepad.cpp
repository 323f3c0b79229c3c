// Game controllers driving the pad: SDL's virtual pads, attached in this process,
// pressed against a pseudo-terminal robot through the real window.
#include "input/GamepadDevices.h"
#include "input/GamepadRouter.h"
#include "input/GamepadSource.h"
#include "pad/FrameEncoder.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "serial/SerialPortList.h"
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "support/ExpectedFrames.h"
#include "support/VirtualPad.h"
#include "ui/PadCanvas.h"
#include "ui/RobotsWindow.h"
#include "ui/Window1.h"
#include <QPushButton>
#include <QLabel>
#include <QTableWidget>
#include <QListWidget>
#include <QComboBox>
#include "ui/ControllersWindow.h"

#include <SDL.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QSpinBox>
#include <QtTest>

#include <algorithm>

#include <map>

namespace {

// The words a script in play() may use after "+" or "-". play() looks them up with at(), which
// throws on an unknown word, so a misspelt script fails instead of pressing nothing. "x" here is
// the button, written "1+x"; a bare "1x" is the unplug event and is caught before this lookup.
const std::map<QString, int> buttonNames = {
    {"a", SDL_CONTROLLER_BUTTON_A},
    {"b", SDL_CONTROLLER_BUTTON_B},
    {"x", SDL_CONTROLLER_BUTTON_X},
    {"y", SDL_CONTROLLER_BUTTON_Y},
    {"back", SDL_CONTROLLER_BUTTON_BACK},
    {"guide", SDL_CONTROLLER_BUTTON_GUIDE},
    {"start", SDL_CONTROLLER_BUTTON_START},
    {"l1", SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {"r1", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    {"lstick", SDL_CONTROLLER_BUTTON_LEFTSTICK},
};

// The words for "1:name=value" events, looked up with at() as the buttons are. SDL's y axis grows
// downward, so a negative "ly" is stick up.
const std::map<QString, int> axisNames = {
    {"lx", SDL_CONTROLLER_AXIS_LEFTX},
    {"ly", SDL_CONTROLLER_AXIS_LEFTY},
    {"lt", SDL_CONTROLLER_AXIS_TRIGGERLEFT},
    {"rt", SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
};

// One command goes out as several identical frames, so an expected byte run is one encoded frame
// repeated. The index is a pad button number, or FrameEncoder::ReleaseCommand for letting go.
QByteArray frames(RobotModel robot, int index, int times)
{
    return FrameEncoder::frame(robot, index).repeated(times);
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each row of a
// data-driven one, so every row gets its own pseudo-terminal, sandbox and window. Tests plug in
// pads, pump the source by hand and compare the bytes that arrive at the robot's end.
class GamepadTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pressAndRelease_data();
    void pressAndRelease();
    void sequence_data();
    void sequence();
    void startsAfterTheFirstPaintAndOnlyForAPad();
    void joystickWithoutLayoutIsIgnored();
    void withoutSdlTheMouseStillDrives();
    void oneSourceForEveryWindow();
    void theRobotsWindowBindsAPad();
    void theControllersWindowShowsEveryPad();

private:
    // This name hides QObject::connect inside the class; a signal connection made here would have
    // to be written QObject::connect.
    void connect();
    void play(const QString &events);
    QByteArray expected(const QString &bytes, RobotModel robot) const;

    // The robot's end of the serial line. Tests read from it what the window sent.
    std::unique_ptr<Pty> robot;
    std::unique_ptr<Sandbox> sandbox;
    // A QPointer, because a test may delete the window and make another; it turns null when the
    // window dies, and deleting null in cleanup() does nothing.
    QPointer<Window1> window;
    // Borrowed: found as a child of the window and destroyed with it, so it must be looked up
    // again whenever the window is replaced.
    GamepadSource *pads = nullptr;
    // Keyed by the digit that opens a script event. An unplugged pad leaves an empty entry, which
    // the next event for that digit fills with a new pad.
    std::map<int, std::unique_ptr<VirtualPad>> virtualPads;
};

void GamepadTest::init()
{
    // The order matters: the sandbox is given the terminal's path, and it loads the settings
    // before the window is built.
    robot = std::make_unique<Pty>();
    sandbox = std::make_unique<Sandbox>(QStringList{robot->slavePath()});
    sandbox->loadSettings();
    window = new Window1;
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // The wait runs the event loop until the window's start-up timer has stopped, so no test
    // begins in the middle of start-up.
    QTRY_VERIFY(!window->InitTimer()->isActive());
    pads = window->findChild<GamepadSource *>();
    QVERIFY(pads);
}

void GamepadTest::cleanup()
{
    // The pads go before SDL does, with the window.
    virtualPads.clear();
    // The GamepadSource goes with the window, so the virtual pads had to be cleared first. The
    // sandbox and the pseudo-terminal outlive the window that was using them.
    delete window.data();
    sandbox.reset();
    robot.reset();
}

void GamepadTest::connect()
{
    // The button is a toggle, so this expects a window that is not connected yet. A failed QVERIFY
    // returns only from this helper: the failure is recorded but the calling test runs on.
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
}

// Events, space-separated, each followed by the source reading SDL's news:
// "1+y" pad 1 presses Y (the pad is plugged in on first use), "1-y" releases it,
// "1:lx=-32768" moves an axis (triggers 0 to 32767), "1x" unplugs pad 1,
// "disconnect" and "connect" click the Connect button.
void GamepadTest::play(const QString &events)
{
    // Empty parts are skipped, so an empty script does nothing.
    for (const QString &e : events.split(u' ', Qt::SkipEmptyParts)) {
        // These two words carry no pad digit and must be sorted out before the first character is
        // read as one.
        if (e == u"connect" || e == u"disconnect") {
            window->ConnectPB()->click();
            // Both words click the same button, so this comparison catches a script that says
            // "connect" while already connected.
            QCOMPARE(window->mConnected, e == u"connect");
            continue;
        }
        // Only the first character is the pad number, which limits scripts to single digits.
        // operator[] makes an empty entry on first use, and the reference lets the branches below
        // fill or clear it.
        auto &pad = virtualPads[e.front().digitValue()];
        const QString what = e.mid(1);
        // Matches the whole remainder, so "1x" unplugs while "1+x", whose remainder is "+x", goes
        // on to press button X.
        if (what == u"x") {
            pad.reset();
        } else {
            if (!pad) {
                pad = std::make_unique<VirtualPad>();
                // Taken as it is: a button already down when a pad comes is no press.
                pads->pump();
            }
            if (what.startsWith(u':')) {
                // For "1:lx=-32768" the remainder is ":lx=-32768"; dropping the colon and
                // splitting at "=" gives "lx" and "-32768".
                const QStringList axis = what.mid(1).split(u'=');
                pad->axis(axisNames.at(axis[0]), axis[1].toInt());
            } else {
                pad->button(buttonNames.at(what.mid(1)), what.front() == u'+');
            }
        }
        // One pump per event lets the source see each change by itself and in script order, an
        // unplugging included.
        pads->pump();
    }
}

// "P4" the 3 command frames of button 4, "R" 3 release frames, "N" 2 release frames.
QByteArray GamepadTest::expected(const QString &bytes, RobotModel robot) const
{
    // The parameter robot hides the member of the same name: here it is the model whose frames are
    // built. "P10 R" becomes three frames of button 10 followed by three release frames, and an
    // empty string becomes no bytes at all.
    QByteArray out;
    for (const QString &b : bytes.split(u' ', Qt::SkipEmptyParts)) {
        if (b.startsWith(u'P'))
            out += frames(robot, b.mid(1).toInt(), 3);
        else
            out += frames(robot, FrameEncoder::ReleaseCommand, b == u"N" ? 2 : 3);
    }
    return out;
}

void GamepadTest::pressAndRelease_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("release");
    QTest::addColumn<int>("padButton");
    QTest::addColumn<bool>("xero");
    const struct
    {
        // The script that presses, the script that lets go, and the pad button expected. Stick
        // rows expect the same numbers as the D-pad: "1:ly=-32768" is up, so button 4, like
        // "1+up".
        const char *name, *press, *release;
        int padButton;
    } rows[] = {
        {"north face", "1+y", "1-y", 0},
        {"east face", "1+b", "1-b", 1},
        {"south face", "1+a", "1-a", 2},
        {"west face", "1+x", "1-x", 3},
        {"D-pad up", "1+up", "1-up", 4},
        {"D-pad down", "1+down", "1-down", 5},
        {"D-pad right", "1+right", "1-right", 6},
        {"D-pad left", "1+left", "1-left", 7},
        {"right shoulder", "1+r1", "1-r1", 8},
        {"right trigger", "1:rt=32767", "1:rt=0", 9},
        {"left shoulder", "1+l1", "1-l1", 10},
        {"left trigger", "1:lt=32767", "1:lt=0", 11},
        {"start", "1+start", "1-start", 12},
        {"back", "1+back", "1-back", 13},
        {"stick up", "1:ly=-32768", "1:ly=0", 4},
        {"stick down", "1:ly=32767", "1:ly=0", 5},
        {"stick right", "1:lx=32767", "1:lx=0", 6},
        {"stick left", "1:lx=-32768", "1:lx=0", 7},
    };
    // Each of the 18 inputs is tried on both robot models, 36 rows in all; the model changes the
    // frames expected but not the button number.
    for (const auto &r : rows) {
        QTest::addRow("XERO %s", r.name) << r.press << r.release << r.padButton << true;
        QTest::addRow("ZAK %s", r.name) << r.press << r.release << r.padButton << false;
    }
}

void GamepadTest::pressAndRelease()
{
    QFETCH(QString, press);
    QFETCH(QString, release);
    QFETCH(int, padButton);
    QFETCH(bool, xero);
    const RobotModel model = xero ? RobotModel::Xero : RobotModel::Zak;
    // Radio button 0 is XERO and 1 is ZAK. The model is chosen before connecting.
    window->RoboSelectRB(xero ? 0 : 1)->setChecked(true);
    // Started by hand because the source starts by itself only when the machine seems to have a
    // gamepad, and SDL must be running before a virtual pad is attached.
    QVERIFY(pads->start());
    connect();

    play(press);
    // Compared as spaced hex so that a failure prints readable bytes.
    QCOMPARE(robot->readUntilQuiet(30).toHex(' '), frames(model, padButton, 3).toHex(' '));
    // mBtnPic is set while a button is held and null again after the release, so the window's
    // display is checked along with the bytes.
    QVERIFY(!window->mBtnPic.isNull());
    play(release);
    QCOMPARE(robot->readUntilQuiet(30).toHex(' '), frames(model, FrameEncoder::ReleaseCommand, 3).toHex(' '));
    QVERIFY(window->mBtnPic.isNull());
}

void GamepadTest::sequence_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<bool>("xero");
    // Y takes over from up without a release frame between them. Letting Y go sends button 4 again
    // because up is still down, and only the last release sends R.
    QTest::newRow("chord: back to the button still down") << "1+up 1+y 1-y 1-up"
                                                          << "P4 P0 P4 R" << true;
    // Up is let go while Y is the one driving, so nothing is sent. When Y then goes there is
    // nothing left to fall back to, hence R and no second P4.
    QTest::newRow("chord: a button not held lets go silently") << "1+up 1+y 1-up 1-y"
                                                               << "P4 P0 R" << true;
    QTest::newRow("chord, ZAK") << "1+l1 1+a 1-a 1-l1"
                                << "P10 P2 P10 R" << false;
    // The second axis crosses its threshold while the first is still held, so 4 changes straight
    // to 6. Centring ly afterwards is silent, as that direction no longer drives.
    QTest::newRow("stick turns without a stop") << "1:ly=-30000 1:lx=32767 1:ly=0 1:lx=0"
                                                << "P4 P6 R" << true;
    // 16000 of 32767 is about 49 percent, just under the standard profile's stick threshold of 50.
    QTest::newRow("stick within the dead zone") << "1:lx=16000 1:ly=-16000 1:lx=0 1:ly=0"
                                                << "" << true;
    // Two inputs on one direction count as one hold: the second sends nothing, and R comes only
    // when both have let go.
    QTest::newRow("stick and D-pad on one direction") << "1+up 1:ly=-32768 1-up 1:ly=0"
                                                      << "P4 R" << true;
    QTest::newRow("stick held over the D-pad's release") << "1:ly=-32768 1+up 1:ly=0 1-up"
                                                         << "P4 R" << true;
    // Pressing and letting go have different levels. 20000 presses; 15500, under half of the
    // travel, still holds; 10000 releases. A trigger hovering near one level therefore does not
    // chatter.
    QTest::newRow("trigger eased back, not yet let go") << "1:lt=20000 1:lt=15500 1:lt=10000"
                                                        << "P11 R" << true;
    QTest::newRow("stick click drives nothing") << "1+lstick 1-lstick"
                                                << "" << true;
    // Guide sends the two-frame N at once and forgets the hold, so neither release that follows
    // sends an R.
    QTest::newRow("guide is NEUTRAL: the hold ends, the button's release sends nothing") << "1+y 1+guide 1-guide 1-y"
                                                                                         << "P0 N" << true;
    // NEUTRAL ends the hold although up is still physically down. The stick then presses 4 afresh,
    // the D-pad's release is silent because the stick holds that direction, and centring the stick
    // sends R.
    QTest::newRow("after NEUTRAL the stick presses what the D-pad still holds")
        << "1+up 1+guide 1:ly=-32768 1-up 1:ly=0"
        << "P4 N P4 R" << true;
    QTest::newRow("guide while nothing is held") << "1+guide 1-guide"
                                                 << "N" << false;
    QTest::newRow("unplugged mid-hold") << "1+y 1x"
                                        << "P0 R" << true;
    // Unplugging drops all of the pad's inputs together; dropping them one by one could have sent
    // P4 again on the way to R.
    QTest::newRow("unplugged mid-chord: no fall back") << "1+up 1+y 1x"
                                                       << "P4 P0 R" << true;
    QTest::newRow("unplugged with the stick and a trigger held") << "1:lx=-32768 1:rt=32767 1x"
                                                                 << "P7 P9 R" << false;
    // Holds are kept per pad: losing pad 2 ends its Y and falls back to the up that pad 1 still
    // holds.
    QTest::newRow("two pads, two sources") << "1+up 2+y 2x 1-up"
                                           << "P4 P0 P4 R" << true;
    QTest::newRow("unplugging the other pad keeps the hold") << "1+up 2+y 2-y 2x 1-up"
                                                             << "P4 P0 P4 R" << true;
    QTest::newRow("plugged in again") << "1+y 1x 1+x 1-x"
                                      << "P0 R P3 R" << true;
    // sequence() has already connected, so this first event really disconnects. Even guide sends
    // nothing then.
    QTest::newRow("disconnected: nothing") << "disconnect 1+y 1-y 1+guide"
                                           << "" << true;
    // A button pressed while disconnected is not sent on connecting, and its later release is
    // silent too. The A press that follows shows the pad still drives.
    QTest::newRow("down while disconnected, up after") << "disconnect 1+y connect 1-y 1+a 1-a"
                                                       << "P2 R" << true;
}

void GamepadTest::sequence()
{
    QFETCH(QString, events);
    QFETCH(QString, bytes);
    QFETCH(bool, xero);
    window->RoboSelectRB(xero ? 0 : 1)->setChecked(true);
    QVERIFY(pads->start());
    // Connected before the script plays, since a script may begin with "disconnect".
    connect();

    play(events);
    const RobotModel model = xero ? RobotModel::Xero : RobotModel::Zak;
    // Read once at the end: this checks all the bytes and their order, not which event sent them.
    QCOMPARE(robot->readUntilQuiet(30).toHex(' '), expected(bytes, model).toHex(' '));
    QVERIFY(window->mBtnPic.isNull());
}

void GamepadTest::startsAfterTheFirstPaintAndOnlyForAPad()
{
    // The window from init() has already been shown and painted, so a new one is needed to see the
    // state before the first paint. The source is looked up again because the old one died with
    // its window.
    delete window.data();
    window = new Window1;
    pads = window->findChild<GamepadSource *>();
    QVERIFY(!pads->isWatching());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(pads->isWatching());
    // The expected value is worked out from the machine's own device folder, so the test holds
    // with or without a real controller attached.
    QCOMPARE(pads->isStarted(), GamepadDevices::anyMayBeGamepad(GamepadDevices::folder()));
}

void GamepadTest::joystickWithoutLayoutIsIgnored()
{
    QVERIFY(pads->start());
    connect();
    // Registered before the pump that causes the warning. Qt Test also fails the test if the
    // message never comes.
    QTest::ignoreMessage(QtWarningMsg,
                         "quorvel: \"Virtual Joystick\" is not a gamepad that SDL knows; it drives "
                         "nothing until mapped (Tools, Controllers)");
    // Two axes, four buttons and no hat, of unknown type: a joystick for which SDL has no gamepad
    // mapping.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    QVERIFY(index >= 0);
    // SDL sets virtual buttons through an open joystick, not through a device index.
    SDL_Joystick *joystick = SDL_JoystickOpen(index);
    pads->pump();
    SDL_JoystickSetVirtualButton(joystick, 0, 1);
    pads->pump();
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    pads->pump();
    QCOMPARE(robot->readUntilQuiet(30), QByteArray());
    // A game controller next to it still drives.
    play("1+y 1-y");
    QCOMPARE(robot->readUntilQuiet(30).toHex(' '), expected("P0 R", RobotModel::Xero).toHex(' '));
}

void GamepadTest::withoutSdlTheMouseStillDrives()
{
    // Set before the first start(), which is when the library gets loaded.
    sandbox->setGamepadLibrary(QStringLiteral("libquorvel-no-such-sdl.so.0"));
    // Said once, whatever follows.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("gamepad")));
    QTest::ignoreMessage(QtWarningMsg, "quorvel: gamepads are off: cannot load libquorvel-no-such-sdl.so.0");
    QVERIFY(!pads->start());
    // The second try must fail as well, and without a second warning: the ignored message covers
    // one occurrence, and another would trip failOnWarning.
    QVERIFY(!pads->start());
    pads->pump();

    connect();
    // The mouse events go to the native window, so the centre of the pad's canvas is first mapped
    // to window coordinates.
    const QPoint at = window->CtrCV(0)->mapTo(window, window->CtrCV(0)->rect().center());
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(robot->readUntilQuiet().toHex(' '), expected("P0 R", RobotModel::Xero).toHex(' '));
}

void GamepadTest::oneSourceForEveryWindow()
{
    // As in the app: the fleet first, then its windows.
    auto fleet = std::make_unique<RobotFleet>(RobotFleet::App);
    std::unique_ptr<Window1> first(new Window1);
    std::unique_ptr<Window1> second(new Window1);
    QVERIFY(QTest::qWaitForWindowExposed(first.get()));
    QVERIFY(QTest::qWaitForWindowExposed(second.get()));
    GamepadRouter *router = GamepadRouter::app();
    QVERIFY(router);
    // The application-wide router is the one belonging to this fleet, not to the fleet of the
    // window made in init().
    QCOMPARE(router, GamepadRouter::of(*fleet));
    QTRY_VERIFY(router->source()->isWatching());
    // With an application fleet in place the single source sits under the fleet, and the windows
    // built afterwards make none of their own.
    QCOMPARE(fleet->findChildren<GamepadSource *>().size(), 1);
    QCOMPARE(first->findChild<GamepadSource *>(), nullptr);
    QCOMPARE(second->findChild<GamepadSource *>(), nullptr);
    second.reset();
    first.reset();
    fleet.reset();
    // Destroying the fleet must also clear the application-wide pointer, or later callers would
    // get a dangling router.
    QCOMPARE(GamepadRouter::app(), nullptr);
}

// With two robots an unbound pad drives nothing and the Robots window says so; Bind
// Pad and a press on the pad give it the selected robot, whose row then lists it.
void GamepadTest::theControllersWindowShowsEveryPad()
{
    RobotFleet *fleet = window->Fleet();
    GamepadRouter *router = GamepadRouter::of(*fleet);
    QVERIFY(pads->start());
    auto pad = std::make_unique<VirtualPad>();
    pads->pump();
    QPointer<ControllersWindow> controllers = ControllersWindow::open(*fleet);
    // The pad, and the keyboard last.
    QCOMPARE(controllers->padList()->count(), 2);
    QVERIFY(controllers->padList()->item(0)->text().contains(QStringLiteral("Virtual pad")));
    QVERIFY(controllers->padList()->item(0)->text().contains(QStringLiteral("default")));
    const auto &standard = PadProfile::standard().bindings;
    // The table shows one row per standard binding, leaving out keyboard keys because the selected
    // entry is a pad.
    QCOMPARE(controllers->bindings()->rowCount(),
             int(std::count_if(standard.begin(), standard.end(), [](const auto &b) { return !PadInput::isKey(b.first); })));
    // Live: the button lights while it is down, the stick moves.
    pad->button(SDL_CONTROLLER_BUTTON_A, true);
    pad->axis(SDL_CONTROLLER_AXIS_LEFTX, -20000);
    pads->pump();
    // Bit n of down stands for SDL button n. Masking leaves only A's bit, so other buttons cannot
    // affect the comparison.
    QCOMPARE(controllers->view()->reading().down & (1u << SDL_CONTROLLER_BUTTON_A), quint64(1u << SDL_CONTROLLER_BUTTON_A));
    QCOMPARE(controllers->view()->reading().axes[SDL_CONTROLLER_AXIS_LEFTX], -20000);
    pad->button(SDL_CONTROLLER_BUTTON_A, false);
    pads->pump();
    QCOMPARE(controllers->view()->reading().down & (1u << SDL_CONTROLLER_BUTTON_A), quint64(0));

    // Another profile, chosen in the window, is the pad's.
    PadProfile turbo;
    turbo.name = QStringLiteral("turbo");
    // The only binding in this profile, so the table must shrink to one row; the final true is
    // what the row shows as "toggle".
    turbo.bindings[SDL_CONTROLLER_BUTTON_A] = {PadAction::pad(0), 0, true};
    // saveProfile() returns an error text, empty on success.
    QCOMPARE(router->saveProfile(turbo), QString());
    QComboBox *choice = controllers->profileChoice();
    QCOMPARE(choice->count(), 2);
    choice->setCurrentText(QStringLiteral("turbo"));
    // setCurrentText() does not emit activated(), which Qt keeps for a user's choice, so the test
    // emits it itself.
    emit choice->activated(choice->currentIndex());
    QCOMPARE(router->pads().at(0).profile, QStringLiteral("turbo"));
    QCOMPARE(controllers->bindings()->rowCount(), 1);
    QVERIFY(controllers->bindings()->item(0, 1)->text().contains(QStringLiteral("toggle")));

    // Rebinding by doing: an action, then the input pressed; the conflict is shown.
    choice->setCurrentText(QStringLiteral("default"));
    emit choice->activated(choice->currentIndex());
    connect();
    controllers->actionChoice()->setCurrentText(QStringLiteral("button triangle"));
    // From here the next input pressed is taken for the chosen action. B is pumped down and up
    // again so that it is not still held when the later presses are checked.
    controllers->bindButton()->click();
    pad->button(SDL_CONTROLLER_BUTTON_B, true);
    pads->pump();
    pad->button(SDL_CONTROLLER_BUTTON_B, false);
    pads->pump();
    // The press that bound drove nothing.
    QCOMPARE(robot->readUntilQuiet(50), QByteArray());
    QCOMPARE(controllers->bindingNote()->text(), QStringLiteral("b was button circle; now button triangle"));
    // The default stays as it was: the pad has a copy of its own.
    QCOMPARE(router->pads().at(0).profile, QStringLiteral("custom"));
    QCOMPARE(PadProfile::standard().binding(SDL_CONTROLLER_BUTTON_B)->action, PadAction::pad(1));
    // The same button again, now as an ordinary press: it sends button 0, triangle, where the
    // standard profile gives it 1.
    pad->button(SDL_CONTROLLER_BUTTON_B, true);
    pads->pump();
    pad->button(SDL_CONTROLLER_BUTTON_B, false);
    pads->pump();
    QCOMPARE(robot->readUntilQuiet(50), expectedFrames(QStringLiteral("P0x Rx")));
    controllers->undoButton()->click();
    QCOMPARE(router->pads().at(0).profile, QStringLiteral("default"));
    controllers->resetButton()->click();
    QCOMPARE(router->pads().at(0).profile, QStringLiteral("default"));
    // The thresholds and the dead zone set in the window are the pad's, on a copy.
    controllers->stickChoice()->setValue(80);
    controllers->deadZoneChoice()->setValue(20);
    // Read back through the pad's key, which shows the values reached the router; the standard
    // profile keeps its 50.
    QCOMPARE(router->profileOf(router->pads().at(0).key).stickPercent, 80);
    QCOMPARE(router->profileOf(router->pads().at(0).key).deadZonePercent, 20);
    QCOMPARE(PadProfile::standard().stickPercent, 50);
    controllers->resetButton()->click();

    // A joystick SDL has no mapping for: the window says it needs one.
    SDL_VirtualJoystickDesc desc{};
    // SDL checks the version field to know the structure's layout, so it must be set on top of the
    // zeroed fields.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.nbuttons = 4;
    desc.naxes = 2;
    desc.name = "Odd pad";
    QVERIFY(SDL_JoystickAttachVirtualEx(&desc) >= 0);
    QTest::ignoreMessage(QtWarningMsg,
                         "quorvel: \"Odd pad\" is not a gamepad that SDL knows; it drives nothing until mapped "
                         "(Tools, Controllers)");
    pads->pump();
    QCOMPARE(controllers->padList()->count(), 3);
    // The list now holds the virtual pad, this joystick and the keyboard, which stays last, so the
    // new entry is at index 1.
    QVERIFY(controllers->padList()->item(1)->text().contains(QStringLiteral("Odd pad — needs mapping")));
    // Walked from the end because detaching a device moves down the indices of those after it.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) {
        if (QLatin1String(SDL_JoystickNameForIndex(i)) == QLatin1String("Odd pad"))
            SDL_JoystickDetachVirtual(i);
    }
    pads->pump();
    QCOMPARE(controllers->padList()->count(), 2);
    // Unplugged and pumped while the controllers window is still open, so the window also goes
    // through losing its pad.
    pad.reset();
    pads->pump();
    delete controllers.data();
}

void GamepadTest::theRobotsWindowBindsAPad()
{
    Pty second;
    RobotFleet *fleet = window->Fleet();
    // addRobot() returns an error text, empty on success. A second robot is what leaves a new pad
    // unbound.
    QVERIFY(fleet->addRobot(QStringLiteral("blue"), QString(), RobotModel::Zak).isEmpty());
    RobotStation *blue = fleet->robot(QStringLiteral("blue"));
    // Offers the second terminal as a port before the station opens it. The list is shared by the
    // whole process, so it is emptied again at the end of the test.
    SerialPortList::setExtraPorts({second.slavePath()});
    QVERIFY(blue->open(second.slavePath()));
    // Both robots are now connected, so silence on both lines below means the pad is unbound and
    // not that a port is closed.
    connect();
    RobotsWindow *robots = RobotsWindow::open(*fleet);
    QVERIFY(pads->start());
    VirtualPad pad;
    pads->pump();
    QCOMPARE(GamepadRouter::of(*fleet)->pads().size(), 1);
    QTRY_VERIFY(robots->UnboundPadsLabel()->isVisible());
    QVERIFY(robots->UnboundPadsLabel()->text().contains(QStringLiteral("Virtual pad")));
    pad.button(SDL_CONTROLLER_BUTTON_Y, true);
    pads->pump();
    pad.button(SDL_CONTROLLER_BUTTON_Y, false);
    pads->pump();
    QCOMPARE(robot->readUntilQuiet(50), QByteArray());
    QCOMPARE(second.readUntilQuiet(50), QByteArray());

    // The selection decides which robot the pad will get, so it comes before Bind Pad; the next
    // press then completes the binding.
    robots->selectRobot(blue);
    robots->BindPadPB()->click();
    pad.button(SDL_CONTROLLER_BUTTON_Y, true);
    pads->pump();
    pad.button(SDL_CONTROLLER_BUTTON_Y, false);
    pads->pump();
    // The binding press drives nothing.
    QCOMPARE(second.readUntilQuiet(50), QByteArray());
    QCOMPARE(robots->RobotsStateLabel()->text(), QStringLiteral("The pad now drives robot \"blue\""));
    QTRY_VERIFY(!robots->UnboundPadsLabel()->isVisible());
    // Row 1 is "blue", added after the window's first robot.
    QVERIFY(robots->RobotsTable()->item(1, RobotsWindow::InputsColumn)->text().contains(QStringLiteral("Virtual pad")));
    pad.button(SDL_CONTROLLER_BUTTON_Y, true);
    pads->pump();
    pad.button(SDL_CONTROLLER_BUTTON_Y, false);
    pads->pump();
    // Once bound, Y drives only the second robot: three frames of button 0, then three of index
    // -1, the release. The first robot's line must stay silent.
    QCOMPARE(second.readUntilQuiet(50).toHex(' '), (frames(RobotModel::Zak, 0, 3) + frames(RobotModel::Zak, -1, 3)).toHex(' '));
    QCOMPARE(robot->readUntilQuiet(50), QByteArray());
    delete robots;
    SerialPortList::setExtraPorts({});
}

// Supplies main() with an application object for the widgets. As the Q_OBJECT class lives in a
// .cpp file, the moc output has to be included here, after the class.
QTEST_MAIN(GamepadTest)
#include "test_gamepad.moc"

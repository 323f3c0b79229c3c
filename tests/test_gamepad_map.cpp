// The gamepad map as a table: SDL's buttons and axes in, pad buttons out.
#include "input/GamepadMap.h"

#include <SDL_gamecontroller.h>

#include <QtTest>

using namespace GamepadMap;

// Checks the functions that turn SDL button numbers and axis readings into pad buttons, with one
// table of rows per function. The trigger and stick functions get the previous state as an
// argument, so a single call is enough to test how a held one lets go. Edge rows are written with
// Threshold, Band and AxisMax and follow when those are tuned; the rows built on 20000 need
// Threshold to stay clearly below it.
class GamepadMapTest : public QObject
{
    Q_OBJECT
private slots:
    void buttons_data();
    void buttons();
    void trigger_data();
    void trigger();
    void stick_data();
    void stick();
};

void GamepadMapTest::buttons_data()
{
    QTest::addColumn<int>("controllerButton");
    QTest::addColumn<int>("padButton");
    // A QtTest column takes values of its exact type, so the SDL enumerators are cast to int.
    QTest::newRow("north face (Y) is triangle") << int(SDL_CONTROLLER_BUTTON_Y) << 0;
    QTest::newRow("east face (B) is circle") << int(SDL_CONTROLLER_BUTTON_B) << 1;
    QTest::newRow("south face (A) is cross") << int(SDL_CONTROLLER_BUTTON_A) << 2;
    QTest::newRow("west face (X) is square") << int(SDL_CONTROLLER_BUTTON_X) << 3;
    QTest::newRow("D-pad up") << int(SDL_CONTROLLER_BUTTON_DPAD_UP) << 4;
    QTest::newRow("D-pad down") << int(SDL_CONTROLLER_BUTTON_DPAD_DOWN) << 5;
    QTest::newRow("D-pad right") << int(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) << 6;
    QTest::newRow("D-pad left") << int(SDL_CONTROLLER_BUTTON_DPAD_LEFT) << 7;
    QTest::newRow("right shoulder is R1") << int(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) << 8;
    // 9 and 11 (R2 and L2) are missing from this table because SDL reports triggers as axes, not
    // buttons.
    QTest::newRow("left shoulder is L1") << int(SDL_CONTROLLER_BUTTON_LEFTSHOULDER) << 10;
    QTest::newRow("start is the small right key") << int(SDL_CONTROLLER_BUTTON_START) << 12;
    QTest::newRow("back is the small left key") << int(SDL_CONTROLLER_BUTTON_BACK) << 13;
    QTest::newRow("guide is NEUTRAL") << int(SDL_CONTROLLER_BUTTON_GUIDE) << Neutral;
    QTest::newRow("left stick click") << int(SDL_CONTROLLER_BUTTON_LEFTSTICK) << NoButton;
    QTest::newRow("right stick click") << int(SDL_CONTROLLER_BUTTON_RIGHTSTICK) << NoButton;
    QTest::newRow("share / capture") << int(SDL_CONTROLLER_BUTTON_MISC1) << NoButton;
    QTest::newRow("paddle") << int(SDL_CONTROLLER_BUTTON_PADDLE1) << NoButton;
    QTest::newRow("touchpad click") << int(SDL_CONTROLLER_BUTTON_TOUCHPAD) << NoButton;
    // One value on each side of SDL's valid range: -1 here, then the first number after the last
    // button.
    QTest::newRow("invalid") << int(SDL_CONTROLLER_BUTTON_INVALID) << NoButton;
    QTest::newRow("beyond SDL's buttons") << int(SDL_CONTROLLER_BUTTON_MAX) << NoButton;
}

void GamepadMapTest::buttons()
{
    QFETCH(int, controllerButton);
    QFETCH(int, padButton);
    QCOMPARE(button(controllerButton), padButton);
}

void GamepadMapTest::trigger_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("wasDown");
    QTest::addColumn<bool>("down");
    QTest::newRow("at rest") << 0 << false << false;
    QTest::newRow("just below half") << Threshold - 1 << false << false;
    QTest::newRow("half travel") << Threshold << false << true;
    QTest::newRow("full") << AxisMax << false << true;
    // The same reading as in "just below half", but down this time because the trigger was already
    // held.
    QTest::newRow("held, back to half") << Threshold - 1 << true << true;
    // The lower limit itself still holds; one step less lets go.
    QTest::newRow("held, inside the band") << Threshold - Band << true << true;
    QTest::newRow("held, below the band") << Threshold - Band - 1 << true << false;
    QTest::newRow("held, let go") << 0 << true << false;
}

void GamepadMapTest::trigger()
{
    QFETCH(int, value);
    QFETCH(bool, wasDown);
    QFETCH(bool, down);
    // Unqualified, trigger would name this test method, which takes no arguments.
    QCOMPARE(GamepadMap::trigger(value, wasDown), down);
}

void GamepadMapTest::stick_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("direction");
    // An SDL axis reaches one step further down than up: -32768 against 32767.
    const int min = -AxisMax - 1;
    QTest::newRow("centre") << 0 << 0 << NoButton << NoButton;
    // SDL's y axis grows downwards, so up is negative.
    QTest::newRow("up, full") << 0 << min << NoButton << int(Up);
    QTest::newRow("down, full") << 0 << AxisMax << NoButton << int(Down);
    QTest::newRow("right, full") << AxisMax << 0 << NoButton << int(Right);
    QTest::newRow("left, full") << min << 0 << NoButton << int(Left);
    // Each axis is judged alone: the diagonal is longer than Threshold, yet neither axis reaches
    // it.
    QTest::newRow("inside the dead zone") << Threshold - 1 << -(Threshold - 1) << NoButton << NoButton;
    QTest::newRow("half travel up") << 0 << -Threshold << NoButton << int(Up);
    QTest::newRow("half travel left") << -Threshold << 0 << NoButton << int(Left);
    QTest::newRow("larger axis wins: right") << 20000 << -19999 << NoButton << int(Right);
    QTest::newRow("larger axis wins: down") << -19999 << 20000 << NoButton << int(Down);
    QTest::newRow("a tie goes to the vertical axis") << 20000 << -20000 << NoButton << int(Up);
    QTest::newRow("held up, eased inside the band") << 0 << -(Threshold - Band) << int(Up) << int(Up);
    QTest::newRow("held up, eased below the band") << 0 << -(Threshold - Band - 1) << int(Up) << NoButton;
    // A lead of exactly Band keeps the held direction; the next row leads by one more and turns
    // right.
    QTest::newRow("held up, the other axis just larger") << 20000 + Band << -20000 << int(Up) << int(Up);
    QTest::newRow("held up, the other axis leads") << 20000 + Band + 1 << -20000 << int(Up) << int(Right);
    // Goes from one direction straight to the opposite, with no NoButton in between.
    QTest::newRow("held up, flicked down") << 0 << AxisMax << int(Up) << int(Down);
    // Up has fallen out of its band while x is exactly at Threshold, so right takes over in the
    // same call.
    QTest::newRow("held up, eased out, other axis past half")
        << Threshold << -(Threshold - Band - 1) << int(Up) << int(Right);
    QTest::newRow("held left, back to centre") << 0 << 0 << int(Left) << NoButton;
}

void GamepadMapTest::stick()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, held);
    QFETCH(int, direction);
    QCOMPARE(GamepadMap::stick(x, y, held), direction);
}

// The functions under test are called directly, so no application object is created.
QTEST_APPLESS_MAIN(GamepadMapTest)
#include "test_gamepad_map.moc"

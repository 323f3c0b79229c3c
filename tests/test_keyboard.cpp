// The keyboard drives the pad as the mouse does, through the real window, with a
// pseudo-terminal as the robot.
#include "pad/FrameEncoder.h"
#include "input/KeyMap.h"
#include "serial/SerialLink.h"
#include "support/DrivenWindow.h"
#include "support/PadClicks.h"
#include "ui/KeyboardInput.h"
#include "ui/PadCanvas.h"
#include "ui/Window1.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

class KeyboardTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyMappedKey_data();
    void everyMappedKey();
    void escapeIsNeutral();
    void keysOfOneButtonReleaseTogether();
    void escapeEndsTheHold();
    void autoRepeatSendsNothing();
    void focusedPopupDoesNotTakeTheArrows();
    void otherKeysKeepTheirJobs();
    void openPopupListKeepsItsKeys();
    void focusLostReleases();
    void disconnectedKeysWorkTheControls();
    void highlightFollowsTheKeys();
    void keyIsKnownByItsPlace_data();
    void keyIsKnownByItsPlace();
    void robotSwitchOnAStoppedLine();

private:
    void connect();
    void down(int key, Qt::KeyboardModifiers mods = {});
    void up(int key);
    // As the platform reports a key: with its place (an XKB keycode).
    void nativeKey(QEvent::Type type, int key, quint32 keycode, Qt::KeyboardModifiers mods = {});
    void autoRepeat(int key, bool marked);
    static QByteArray times(const QByteArray &frame, int n) { return frame.repeated(n).toHex(' '); }
    // What the robot gets for n copies of frame, and anything after them. A key's
    // release waits out the auto-repeat gap, which a loaded machine may stretch.
    QByteArray received(const QByteArray &frame, int n) { return receivedBytes(frame.size() * n); }
    QByteArray receivedBytes(int size)
    {
        QByteArray got = robot->read(size, 5000);
        got += robot->readUntilQuiet(50);
        return got.toHex(' ');
    }

    std::unique_ptr<DrivenWindow> rig;
    Pty *robot = nullptr;
    QPointer<Window1> window;
};

void KeyboardTest::init()
{
    rig = std::make_unique<DrivenWindow>();
    robot = &rig->robot();
    window = rig->window();
    QVERIFY(rig->isReady());
}

void KeyboardTest::cleanup()
{
    rig.reset();
}

void KeyboardTest::connect()
{
    QVERIFY(rig->connect());
}

// Keys go where the window system sends them: to the focused control.
void KeyboardTest::down(int key, Qt::KeyboardModifiers mods)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
    QTest::keyPress(target, Qt::Key(key), mods);
}

void KeyboardTest::up(int key)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
    QTest::keyRelease(target, Qt::Key(key));
}

void KeyboardTest::nativeKey(QEvent::Type type, int key, quint32 keycode, Qt::KeyboardModifiers mods)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
    QKeyEvent event(type, key, mods, keycode, 0, 0);
    QApplication::sendEvent(target, &event);
}

// What X sends for a held key: marked repeats, or a plain release and press pair.
void KeyboardTest::autoRepeat(int key, bool marked)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), marked);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), marked);
    QApplication::sendEvent(target, &release);
    QApplication::sendEvent(target, &press);
}

void KeyboardTest::everyMappedKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("xero");
    const QList<QPair<int, const char *>> keys = {
        {Qt::Key_Up, "Up"},
        {Qt::Key_W, "W"},
        {Qt::Key_Down, "Down"},
        {Qt::Key_S, "S"},
        {Qt::Key_Left, "Left"},
        {Qt::Key_A, "A"},
        {Qt::Key_Right, "Right"},
        {Qt::Key_D, "D"},
        {Qt::Key_I, "I"},
        {Qt::Key_L, "L"},
        {Qt::Key_K, "K"},
        {Qt::Key_J, "J"},
        {Qt::Key_Q, "Q"},
        {Qt::Key_1, "1"},
        {Qt::Key_E, "E"},
        {Qt::Key_3, "3"},
        {Qt::Key_Backspace, "Backspace"},
        {Qt::Key_Return, "Return"},
    };
    const int buttons[] = {4, 4, 5, 5, 7, 7, 6, 6, 0, 1, 2, 3, 10, 11, 8, 9, 13, 12};
    for (int i = 0; i < keys.size(); ++i) {
        QTest::addRow("%s, XERO", keys[i].second) << keys[i].first << buttons[i] << true;
        QTest::addRow("%s, ZAK", keys[i].second) << keys[i].first << buttons[i] << false;
    }
}

void KeyboardTest::everyMappedKey()
{
    QFETCH(int, key);
    QFETCH(int, button);
    QFETCH(bool, xero);
    QCOMPARE(KeyMap::buttonForKey(key), std::optional<int>(button));
    window->RoboSelectRB(xero ? 0 : 1)->setChecked(true);
    connect();
    const Robot robotModel = xero ? Robot::Xero : Robot::Zak;
    down(key);
    QCOMPARE(robot->read(FrameEncoder::frame(robotModel, button).size() * 3).toHex(' '),
             times(FrameEncoder::frame(robotModel, button), 3));
    up(key);
    QCOMPARE(received(FrameEncoder::frame(robotModel, -1), 3), times(FrameEncoder::frame(robotModel, -1), 3));
}

void KeyboardTest::escapeIsNeutral()
{
    window->RoboSelectRB(1)->setChecked(true);
    connect();
    down(Qt::Key_Escape);
    for (int i = 0; i < 10; ++i)
        autoRepeat(Qt::Key_Escape, i % 2 == 0); // held: still one NEUTRAL
    up(Qt::Key_Escape);
    QCOMPARE(received(FrameEncoder::zakFrame(-1), 2), times(FrameEncoder::zakFrame(-1), 2));
}

void KeyboardTest::keysOfOneButtonReleaseTogether()
{
    connect();
    down(Qt::Key_Up);
    down(Qt::Key_W);
    QCOMPARE(robot->read(24).toHex(' '), times(FrameEncoder::xeroFrame(4), 3));
    up(Qt::Key_Up);
    QCOMPARE(robot->readUntilQuiet().toHex(' '), QByteArray());
    up(Qt::Key_W);
    QCOMPARE(received(FrameEncoder::xeroFrame(-1), 3), times(FrameEncoder::xeroFrame(-1), 3));
}

// NEUTRAL is stop: a key still down does nothing more, not even when it goes up,
// until a key is pressed again.
void KeyboardTest::escapeEndsTheHold()
{
    connect();
    down(Qt::Key_W);
    QCOMPARE(robot->read(24).toHex(' '), times(FrameEncoder::xeroFrame(4), 3));
    down(Qt::Key_Escape);
    up(Qt::Key_Escape);
    for (int i = 0; i < 6; ++i)
        autoRepeat(Qt::Key_W, i % 2 == 0);
    QCOMPARE(received(FrameEncoder::xeroFrame(-1), 2), times(FrameEncoder::xeroFrame(-1), 2));
    down(Qt::Key_Up); // the same button, pressed anew
    QCOMPARE(robot->read(24).toHex(' '), times(FrameEncoder::xeroFrame(4), 3));
    up(Qt::Key_W);
    QTest::qWait(KeyboardInput::RepeatGapMs * 3);
    QCOMPARE(robot->readUntilQuiet().toHex(' '), QByteArray());
    up(Qt::Key_Up);
    QCOMPARE(received(FrameEncoder::xeroFrame(-1), 3), times(FrameEncoder::xeroFrame(-1), 3));
}

void KeyboardTest::autoRepeatSendsNothing()
{
    connect();
    down(Qt::Key_I);
    QCOMPARE(robot->read(24).toHex(' '), times(FrameEncoder::xeroFrame(0), 3));
    for (int i = 0; i < 20; ++i)
        autoRepeat(Qt::Key_I, i % 2 == 0);
    QCOMPARE(robot->readUntilQuiet().toHex(' '), QByteArray());
    up(Qt::Key_I);
    QCOMPARE(received(FrameEncoder::xeroFrame(-1), 3), times(FrameEncoder::xeroFrame(-1), 3));
}

void KeyboardTest::focusedPopupDoesNotTakeTheArrows()
{
    connect();
    window->BaudPM()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window->BaudPM());
    const int row = window->BaudPM()->currentIndex();
    down(Qt::Key_Down);
    QCOMPARE(robot->read(24).toHex(' '), times(FrameEncoder::xeroFrame(5), 3));
    up(Qt::Key_Down);
    QCOMPARE(received(FrameEncoder::xeroFrame(-1), 3), times(FrameEncoder::xeroFrame(-1), 3));
    QCOMPARE(window->BaudPM()->currentIndex(), row);
    // The robot radio buttons do not switch under an arrow key either.
    window->RoboSelectRB(0)->setFocus();
    down(Qt::Key_Right);
    up(Qt::Key_Right);
    QVERIFY(window->RoboSelectRB(0)->isChecked());
}

void KeyboardTest::otherKeysKeepTheirJobs()
{
    connect();
    // Tab moves the focus, Ctrl+A is Select All, Ctrl+Q would quit: nothing for the pad.
    window->RoboSelectRB(0)->setFocus();
    QWidget *before = QApplication::focusWidget();
    down(Qt::Key_Tab);
    up(Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != before);
    down(Qt::Key_A, Qt::ControlModifier);
    up(Qt::Key_A);
    // An editable text takes its letters.
    window->ResEF()->setFocus();
    QTest::keyClicks(window->ResEF(), QStringLiteral("wasd"));
    QCOMPARE(window->ResEF()->toPlainText(), QStringLiteral("wasd"));
    QCOMPARE(robot->readUntilQuiet().toHex(' '), QByteArray());
}

void KeyboardTest::openPopupListKeepsItsKeys()
{
    connect();
    window->StopPM()->showPopup();
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClick(window->StopPM()->view(), Qt::Key_Down);
    QTest::keyClick(window->StopPM()->view(), Qt::Key_Return);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(window->StopPM()->currentIndex(), 1);
    QCOMPARE(robot->readUntilQuiet().toHex(' '), QByteArray());
}

void KeyboardTest::focusLostReleases()
{
    connect();
    down(Qt::Key_L);
    QCOMPARE(robot->read(24).toHex(' '), times(FrameEncoder::xeroFrame(1), 3));
    QVERIFY(rig->takeFocusAway());
    QCOMPARE(received(FrameEncoder::xeroFrame(-1), 3), times(FrameEncoder::xeroFrame(-1), 3));
    // The key-up that went elsewhere never comes; the next press is a new one.
    QVERIFY(rig->giveFocusBack());
    down(Qt::Key_L);
    QCOMPARE(robot->read(24).toHex(' '), times(FrameEncoder::xeroFrame(1), 3));
    up(Qt::Key_L);
    QCOMPARE(received(FrameEncoder::xeroFrame(-1), 3), times(FrameEncoder::xeroFrame(-1), 3));
}

// Nothing can be sent: the keys work the controls as in any dialog.
void KeyboardTest::disconnectedKeysWorkTheControls()
{
    const int row = window->BaudPM()->currentIndex();
    window->BaudPM()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window->BaudPM());
    down(Qt::Key_Down);
    up(Qt::Key_Down);
    QCOMPARE(window->BaudPM()->currentIndex(), row + 1);
    window->RoboSelectRB(0)->setFocus();
    down(Qt::Key_Right);
    up(Qt::Key_Right);
    QVERIFY(window->RoboSelectRB(1)->isChecked());
    down(Qt::Key_Escape);
    up(Qt::Key_Escape);
    QCOMPARE(robot->readUntilQuiet(), QByteArray());
}

void KeyboardTest::highlightFollowsTheKeys()
{
    connect();
    down(Qt::Key_S); // ↓
    QVERIFY(!window->mBtnPic.isNull());
    QCOMPARE(window->mBtnPic.size(), window->CtrCV(5)->size());
    down(Qt::Key_K); // × on top of it
    QCOMPARE(window->mBtnPic.size(), window->CtrCV(2)->size());
    up(Qt::Key_K);
    QTRY_COMPARE(window->mBtnPic.size(), window->CtrCV(5)->size());
    up(Qt::Key_S);
    QTRY_VERIFY(window->mBtnPic.isNull());
    QCOMPARE(receivedBytes(96),
             times(FrameEncoder::xeroFrame(5), 3) + ' ' + times(FrameEncoder::xeroFrame(2), 3) + ' '
                 + times(FrameEncoder::xeroFrame(5), 3) + ' ' + times(FrameEncoder::xeroFrame(-1), 3));
}

void KeyboardTest::keyIsKnownByItsPlace_data()
{
    QTest::addColumn<int>("downKey");
    QTest::addColumn<int>("upKey"); // what the same key types when it goes up
    QTest::addColumn<quint32>("keycode");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("shiftInBetween");
    QTest::newRow("L2, Shift pressed mid-hold") << int(Qt::Key_1) << int(Qt::Key_Exclam) << 10u << 11 << true;
    QTest::newRow("R2, Shift pressed mid-hold") << int(Qt::Key_3) << int(Qt::Key_NumberSign) << 12u << 9 << true;
    QTest::newRow("layout switched mid-hold") << int(Qt::Key_W) << int(Qt::Key_Z) << 25u << 4 << false;
    // AZERTY prints Z where QWERTY has W: the same hand position drives the same button.
    QTest::newRow("AZERTY Z is up") << int(Qt::Key_Z) << int(Qt::Key_Z) << 25u << 4 << false;
    QTest::newRow("AZERTY A is L1") << int(Qt::Key_A) << int(Qt::Key_A) << 24u << 10 << false;
    QTest::newRow("QWERTZ Z is up") << int(Qt::Key_Z) << int(Qt::Key_Z) << 25u << 4 << false;
}

// A key's release must come whatever it types by then.
void KeyboardTest::keyIsKnownByItsPlace()
{
    QFETCH(int, downKey);
    QFETCH(int, upKey);
    QFETCH(quint32, keycode);
    QFETCH(int, button);
    QFETCH(bool, shiftInBetween);
    connect();
    nativeKey(QEvent::KeyPress, downKey, keycode);
    QCOMPARE(received(FrameEncoder::xeroFrame(button), 3), times(FrameEncoder::xeroFrame(button), 3));
    const Qt::KeyboardModifiers mods = shiftInBetween ? Qt::ShiftModifier : Qt::NoModifier;
    if (shiftInBetween)
        nativeKey(QEvent::KeyPress, Qt::Key_Shift, 50, Qt::ShiftModifier);
    nativeKey(QEvent::KeyRelease, upKey, keycode, mods);
    if (shiftInBetween)
        nativeKey(QEvent::KeyRelease, Qt::Key_Shift, 50);
    QCOMPARE(received(FrameEncoder::xeroFrame(-1), 3), times(FrameEncoder::xeroFrame(-1), 3));
}

// The XERO robot that got the press gets the XERO release, even when the line was
// stopped while the user switched to ZAK and pressed on.
void KeyboardTest::robotSwitchOnAStoppedLine()
{
    window->XonCB()->setChecked(true);
    connect();
    down(Qt::Key_I);
    QCOMPARE(received(FrameEncoder::xeroFrame(0), 3), times(FrameEncoder::xeroFrame(0), 3));
    QVERIFY(robot->write(QByteArray(1, '\x13')));
    QTest::qWait(200); // the line discipline takes the XOFF
    QTest::mouseClick(window->RoboSelectRB(1), Qt::LeftButton);
    QVERIFY(window->RoboSelectRB(1)->isChecked());
    QVERIFY2(window->MySerial()->hasUnsent(), "XOFF did not stop the line");
    up(Qt::Key_I);
    clickPad(window, 1);
    QVERIFY(robot->write(QByteArray(1, '\x11')));
    QCOMPARE(receivedBytes(36),
             (FrameEncoder::xeroFrame(-1).repeated(3) + FrameEncoder::zakFrame(-1).repeated(3)).toHex(' '));
}

QTEST_MAIN(KeyboardTest)
#include "test_keyboard.moc"

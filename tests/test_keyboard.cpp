// The keyboard drives the pad as the mouse does, through the real window, with a
// pseudo-terminal as the robot.
#include "pad/FrameEncoder.h"
#include "input/GamepadRouter.h"
#include "input/KeyMap.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "serial/SerialLink.h"
#include "support/DrivenWindow.h"
#include "support/ExpectedFrames.h"
#include "support/PadClicks.h"
#include "support/StampedFarEnd.h"
#include "ui/ControllersWindow.h"
#include "ui/KeyboardInput.h"
#include "ui/PadCanvas.h"
#include "ui/Window1.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The keyboard's profiles the rows choose from.
const QByteArray keyProfiles = "profile\tkeys\tstick=50\ttrigger=50\tdeadzone=0\n"
                               "\tkey-k\tbutton cross\ttoggle\n"
                               "\tkey-i\tbutton circle\n"
                               "\tkey-l\tstop-all\n"
                               "\tkey-j\tresume\n"
                               "\tkey-e\tplay walk\n"
                               "\tkey-3\tstop\n"
                               "\tkey-escape\tneutral\n"
                               "\tkey-down\tnone\n"
                               "profile\tdeadman\tstick=50\ttrigger=50\tdeadzone=0\tenable=key-q\n"
                               "\tkey-k\tbutton cross\n"
                               "\tkey-w\tbutton up\n"
                               "profile\tsteps\tstick=50\ttrigger=50\tdeadzone=0\n"
                               "\tkey-k\tbutton cross\trepeat=50\n"
                               "\tkey-i\tbutton triangle\trepeat=2000\ttoggle\n";

} // namespace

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
    void profileDrives_data();
    void profileDrives();
    void repeatsWhileHeld();
    void profileIsKeptInTheFile();
    void theControllersWindowRebindsAKey();

private:
    // Profiles from keyProfiles, read as the app reads its file at start.
    void loadProfiles();
    // "+k" the key KeyMap names k goes down (by its place), "-k" up; "=NAME" chooses the
    // keyboard's profile; "away" takes the focus away and gives it back.
    void play(const QString &events);
    GamepadRouter *router() const { return GamepadRouter::of(*window->Fleet()); }
    QString profilesFile() const { return profilesDir.filePath(QStringLiteral("Quorvel_DovoDed.PadProfiles")); }
    QTemporaryDir profilesDir;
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
    QTest::addColumn<quint32>("keycode"); // its place; 0 for an event that carries none
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("xero");
    // The keyboard's default profile: every key as it has always driven.
    struct Key
    {
        int key;
        quint32 keycode;
        const char *name;
        int button;
    };
    const QList<Key> keys = {
        {Qt::Key_Up, 111, "Up", 4},   {Qt::Key_W, 25, "W", 4},
        {Qt::Key_Down, 116, "Down", 5}, {Qt::Key_S, 39, "S", 5},
        {Qt::Key_Left, 113, "Left", 7}, {Qt::Key_A, 38, "A", 7},
        {Qt::Key_Right, 114, "Right", 6}, {Qt::Key_D, 40, "D", 6},
        {Qt::Key_I, 31, "I", 0},      {Qt::Key_L, 46, "L", 1},
        {Qt::Key_K, 45, "K", 2},      {Qt::Key_J, 44, "J", 3},
        {Qt::Key_Q, 24, "Q", 10},     {Qt::Key_1, 10, "1", 11},
        {Qt::Key_E, 26, "E", 8},      {Qt::Key_3, 12, "3", 9},
        {Qt::Key_Backspace, 22, "Backspace", 13}, {Qt::Key_Return, 36, "Return", 12},
        {Qt::Key_Enter, 104, "keypad Enter", 12},
    };
    for (const Key &k : keys) {
        QTest::addRow("%s, XERO", k.name) << k.key << 0u << k.button << true;
        QTest::addRow("%s, ZAK", k.name) << k.key << 0u << k.button << false;
        QTest::addRow("%s by its place, XERO", k.name) << k.key << k.keycode << k.button << true;
    }
}

void KeyboardTest::everyMappedKey()
{
    QFETCH(int, key);
    QFETCH(quint32, keycode);
    QFETCH(int, button);
    QFETCH(bool, xero);
    QCOMPARE(KeyMap::buttonForKey(key), std::optional<int>(button));
    window->RoboSelectRB(xero ? 0 : 1)->setChecked(true);
    connect();
    const RobotModel robotModel = xero ? RobotModel::Xero : RobotModel::Zak;
    if (keycode)
        nativeKey(QEvent::KeyPress, key, keycode);
    else
        down(key);
    QCOMPARE(robot->read(FrameEncoder::frame(robotModel, button).size() * 3).toHex(' '),
             times(FrameEncoder::frame(robotModel, button), 3));
    if (keycode)
        nativeKey(QEvent::KeyRelease, key, keycode);
    else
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

void KeyboardTest::loadProfiles()
{
    QFile file(profilesFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(keyProfiles);
    file.close();
    QCOMPARE(router()->loadProfiles(profilesFile()), QString());
    QVERIFY(router()->profiles().unreadable.isEmpty());
}

void KeyboardTest::play(const QString &events)
{
    for (const QString &e : events.split(u' ', Qt::SkipEmptyParts)) {
        if (e == u"away") {
            QVERIFY(rig->takeFocusAway());
            QVERIFY(rig->giveFocusBack());
            continue;
        }
        if (e.startsWith(u'=')) {
            QCOMPARE(router()->chooseProfile(GamepadRouter::keyboardKey(), e.mid(1)), QString());
            continue;
        }
        std::optional<int> key;
        for (int k = 0; k < KeyMap::KeyCount && !key; ++k) {
            if (e.mid(1) == QLatin1String(KeyMap::key(k).name))
                key = k;
        }
        QVERIFY2(key, qPrintable(e));
        const KeyMap::Key &k = KeyMap::key(*key);
        nativeKey(e.front() == u'+' ? QEvent::KeyPress : QEvent::KeyRelease, k.qtKey, k.keycode);
        if (e.front() == u'-')
            QTest::qWait(KeyboardInput::RepeatGapMs * 2);
    }
}

void KeyboardTest::profileDrives_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("frames");

    QTest::newRow("a key bound to another button") << "=keys +i -i" << "P1x Rx";
    QTest::newRow("a key the profile does not list drives nothing") << "=keys +w -w +a -a" << "";
    QTest::newRow("a motion plays on the window's robot, and stops") << "=keys +e -e +3 -3" << "P4x Rx";
    // A toggled hold is a hold with an owner: every way out of a hold ends it.
    QTest::newRow("toggle: one press holds, the next lets go") << "=keys +k -k +k -k" << "P2x Rx";
    QTest::newRow("toggle: NEUTRAL ends it; the next press holds again") << "=keys +k -k +escape -escape +k -k +k -k"
                                                                         << "P2x Nx P2x Rx";
    QTest::newRow("toggle: STOP ALL ends it; refused while stopped; after resume one press holds again")
        << "=keys +k -k +l -l +k -k +j -j +k -k +k -k" << "P2x Rx P2x Rx";
    QTest::newRow("toggle: the window losing the keys ends it") << "=keys +k -k away +k -k +k -k" << "P2x Rx P2x Rx";
    QTest::newRow("toggle: another profile ends it") << "=keys +k -k =default +k -k" << "P2x Rx P2x Rx";
    QTest::newRow("toggle: the robot disconnected ends it") << "=keys +k -k reconnect +k -k +k -k" << "P2x Rx P2x Rx";
    QTest::newRow("a repeating toggle: the next press lets go") << "=steps +i -i +i -i" << "P0x Rx";
    QTest::newRow("enable: nothing drives until it is held") << "=deadman +k -k +q +k -k" << "P2x Rx";
    QTest::newRow("enable: let go, the hold ends at once") << "=deadman +q +k -q -k +k -k" << "P2x Rx";
    QTest::newRow("enable: a chord ends whole") << "=deadman +q +w +k -q -k -w" << "P4x P2x Rx";
    QTest::newRow("enable: NEUTRAL from the window's own button") << "=deadman +q +k neutral -k -q" << "P2x Nx";
}

void KeyboardTest::profileDrives()
{
    QFETCH(QString, events);
    QFETCH(QString, frames);
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("walk"), "# quorvel motion 1\n0 up\n600000 release\n"));
    loadProfiles();
    connect();
    for (const QString &part : events.split(u' ')) {
        if (part == u"reconnect") {
            window->ConnectPB()->click();
            QVERIFY(!window->mConnected);
            connect();
        }
        else if (part == u"neutral")
            window->Station()->neutral();
        else
            play(part);
    }
    QCOMPARE(receivedBytes(int(expectedFrames(frames).size())), expectedFrames(frames).toHex(' '));
    QVERIFY(!window->Station()->hold().isHeld());
    QVERIFY(!window->Fleet()->isStopped());
}

// While held, the press goes again at the profile's pace, by the robot's own clock:
// whole taps, each a release and a press, and the release at the end.
void KeyboardTest::repeatsWhileHeld()
{
    loadProfiles();
    connect();
    StampedFarEnd far(robot->masterFd());
    play(QStringLiteral("=steps +k"));
    const QByteArray press = expectedFrames(QStringLiteral("P2x"));
    const QByteArray tap = expectedFrames(QStringLiteral("Rx P2x"));
    constexpr int taps = 4;
    QVERIFY2(far.waitFor(press.size() + taps * tap.size()), far.bytes().toHex(' ').constData());
    play(QStringLiteral("-k"));
    QTest::qWait(200);
    const QByteArray got = far.bytes();
    QVERIFY(got.startsWith(press + tap.repeated(taps)));
    QVERIFY(got.endsWith(expectedFrames(QStringLiteral("P2x Rx"))));
    QCOMPARE((got.size() - press.size() - expectedFrames(QStringLiteral("Rx")).size()) % tap.size(), 0);
    const qint64 first = far.arrivalNs(0);
    const qint64 last = far.arrivalNs(press.size() + taps * tap.size() - 1);
    QVERIFY2(last - first >= qint64(taps) * 50'000'000 - 10'000'000, qPrintable(QString::number(last - first)));
    QVERIFY(!window->Station()->hold().isHeld());
}

// The keyboard's profile is chosen as a pad's is, kept as the pad "keyboard", and
// read again at the next start; a key it gives nothing works the controls.
void KeyboardTest::profileIsKeptInTheFile()
{
    loadProfiles();
    QCOMPARE(router()->chooseProfile(GamepadRouter::keyboardKey(), QStringLiteral("keys")), QString());
    QFile file(profilesFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().endsWith("use\tkeys\tkeyboard\n"), qPrintable(profilesFile()));
    file.close();
    // The keyboard is no pad to list.
    for (const GamepadRouter::Pad &pad : router()->knownPads())
        QVERIFY(pad.key != GamepadRouter::keyboardKey());
    QCOMPARE(router()->loadProfiles(profilesFile()), QString());
    QCOMPARE(router()->profileOf(GamepadRouter::keyboardKey()).name, QStringLiteral("keys"));
    connect();
    window->BaudPM()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window->BaudPM());
    const int row = window->BaudPM()->currentIndex();
    down(Qt::Key_Down);
    up(Qt::Key_Down);
    QCOMPARE(window->BaudPM()->currentIndex(), row + 1);
    QCOMPARE(robot->readUntilQuiet(100), QByteArray());
}

// Tools › Controllers lists the keyboard; a key is rebound by pressing it, and the
// binding's toggle and repeat and the profile's enable key are set there.
void KeyboardTest::theControllersWindowRebindsAKey()
{
    loadProfiles();
    QPointer<ControllersWindow> controllers = ControllersWindow::open(*window->Fleet());
    QListWidget *list = controllers->padList();
    QVERIFY(list->count() >= 1);
    list->setCurrentRow(list->count() - 1);
    QVERIFY(list->currentItem()->text().contains(QStringLiteral("default")));
    QCOMPARE(controllers->bindings()->rowCount(), KeyMap::KeyCount);
    QVERIFY(!controllers->stickChoice()->isVisibleTo(controllers));
    const auto pressIn = [&](QWidget *where, int qtKey, quint32 keycode) {
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, keycode, 0, 0);
        QApplication::sendEvent(where, &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, keycode, 0, 0);
        QApplication::sendEvent(where, &release);
    };
    // The motions are actions to bind.
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("walk"), "# quorvel motion 1\n0 up\n600000 release\n"));
    delete controllers.data();
    controllers = ControllersWindow::open(*window->Fleet());
    list = controllers->padList();
    list->setCurrentRow(list->count() - 1);
    QVERIFY(controllers->actionChoice()->findText(QStringLiteral("play walk")) >= 0);
    // A key that is none of the pad keys binds nothing.
    controllers->actionChoice()->setCurrentText(QStringLiteral("button triangle"));
    controllers->bindButton()->click();
    pressIn(controllers->bindButton(), Qt::Key_Z, 52);
    QVERIFY2(controllers->bindingNote()->text().contains(QStringLiteral("key-k")), qPrintable(controllers->bindingNote()->text()));
    QCOMPARE(router()->profileOf(GamepadRouter::keyboardKey()).name, PadProfile::standardName());
    // K, by its place, is △ from now on, toggled; the default stays as it was.
    controllers->toggleChoice()->setChecked(true);
    controllers->bindButton()->click();
    pressIn(controllers->bindButton(), Qt::Key_K, 45);
    QCOMPARE(controllers->bindingNote()->text(), QStringLiteral("key-k was button cross; now button triangle"));
    const PadProfile &custom = router()->profileOf(GamepadRouter::keyboardKey());
    QCOMPARE(custom.name, QStringLiteral("custom"));
    const int k = PadInput::FirstKey + *KeyMap::keyForQtKey(Qt::Key_K);
    QCOMPARE(custom.binding(k)->action, PadAction::pad(0));
    QVERIFY(custom.binding(k)->toggle);
    QCOMPARE(PadProfile::standard().binding(k)->action, PadAction::pad(2));
    QVERIFY(list->currentItem()->text().contains(QStringLiteral("custom")));

    // The chosen row's repeat, and the profile's enable key.
    QTableWidget *table = controllers->bindings();
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->text() == u"key-k")
            table->selectRow(row);
    }
    QVERIFY(controllers->toggleChoice()->isChecked());
    controllers->repeatChoice()->setValue(300);
    QCOMPARE(router()->profileOf(GamepadRouter::keyboardKey()).binding(k)->repeatMs, 300);
    controllers->repeatChoice()->setValue(controllers->repeatChoice()->minimum());
    QCOMPARE(router()->profileOf(GamepadRouter::keyboardKey()).binding(k)->repeatMs, 0);
    QComboBox *enable = controllers->enableChoice();
    enable->setCurrentText(QStringLiteral("key-q"));
    emit enable->activated(enable->currentIndex());
    QCOMPARE(PadInput::name(router()->profileOf(GamepadRouter::keyboardKey()).enable), QStringLiteral("key-q"));
    // What the window set drives the robot: Q held, K toggles △.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    connect();
    play(QStringLiteral("+k -k +q +k -k +k -k -q"));
    QCOMPARE(receivedBytes(int(expectedFrames(QStringLiteral("P0x Rx")).size())), expectedFrames(QStringLiteral("P0x Rx")).toHex(' '));
    // And it was written to the file as the app will read it at its next start.
    QCOMPARE(router()->loadProfiles(profilesFile()), QString());
    QVERIFY(router()->profiles().unreadable.isEmpty());
    QCOMPARE(router()->profileOf(GamepadRouter::keyboardKey()).name, QStringLiteral("custom"));
    QCOMPARE(router()->profileOf(GamepadRouter::keyboardKey()).enable, PadInput::FirstKey + *KeyMap::keyForQtKey(Qt::Key_Q));
    delete controllers.data();
}

QTEST_MAIN(KeyboardTest)
#include "test_keyboard.moc"

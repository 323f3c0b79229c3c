// The controller pad driven by real mouse clicks, with a pseudo-terminal as the robot.
#include "pad/FrameEncoder.h"
#include "serial/SerialLink.h"
#include "support/DrivenWindow.h"
#include "ui/PadCanvas.h"
#include "ui/PictureCanvas.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

// Drives one window through DrivenWindow and checks two things after each step: the bytes that
// reach the robot, and mBtnPic, which is non-null exactly while a hold is on. A hold sends its
// command frame three times when it starts and the release frame three times when it ends,
// whatever ended it. The tests read the press frames before causing the end, so that what they
// read next can only be the release.
class PadTest : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs init() before and cleanup() after each data row, not just each function, so no
    // hold or connection carries over between rows.
    void init();
    void cleanup();
    void pressAndRelease_data();
    void pressAndRelease();
    void refusedWhileDisconnected();
    void neutral_data();
    void neutral();
    void releaseElsewhereStillReleasesOnce();
    void lostMouseEndsTheHold();
    void clickAfterALostReleaseIsTaken();
    void grabMidHoldEndsTheHold_data();
    void grabMidHoldEndsTheHold();
    void failingPortEndsTheHold();
    void robotChoiceAppliesToTheNextPress();
    void robotSwitchMidHoldReleasesInTheHoldsForm();
    void highlightIsTheBrightenedAreaUnderTheButton();
    void missingPictureStillDrivesTheRobot();
    void pointerChangesOverAButton();
    void spaceOnAFocusedButton_data();
    void spaceOnAFocusedButton();
    void focusedButtonShowsIt();

private:
    // Hides QObject::connect inside this class; hooking up a signal in a test would need the
    // qualified name.
    void connect();
    QPoint centreOf(int index) const;
    void press(int index);
    void release(QPoint where);

    // Owns what the pointers below refer to. They are set again in init() and must not be used
    // once cleanup() has reset the rig.
    std::unique_ptr<DrivenWindow> rig;
    Pty *robot = nullptr;
    Sandbox *sandbox = nullptr;
    // Taken anew whenever the rig builds another window, as missingPictureStillDrivesTheRobot()
    // does after reopen().
    QPointer<Window1> window;
};

// If the QVERIFY fails, QtTest skips the test function for that row, so tests can take a ready
// window for granted.
void PadTest::init()
{
    rig = std::make_unique<DrivenWindow>();
    robot = &rig->robot();
    sandbox = &rig->sandbox();
    window = rig->window();
    QVERIFY(rig->isReady());
}

void PadTest::cleanup()
{
    rig.reset();
}

// A failed QVERIFY returns only from this helper. The test is marked as failed, but the caller's
// next lines still run.
void PadTest::connect()
{
    QVERIFY(rig->connect());
}

// Mouse events are sent to the window handle, so the canvas's own centre has to be mapped into
// window coordinates.
QPoint PadTest::centreOf(int index) const
{
    PadCanvas *c = window->CtrCV(index);
    return c->mapTo(window, c->rect().center());
}

// Through the window, as a real click: the canvas under the pointer gets the press
// and keeps the mouse until the release.
void PadTest::press(int index)
{
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, centreOf(index));
}

void PadTest::release(QPoint where)
{
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, where);
}

// Gives hex text rather than raw bytes, so that a failed QCOMPARE prints something readable. The
// other side must therefore go through toHex(' ') too. Four zero bytes with n = 2 become "00 00 00
// 00 00 00 00 00".
static QByteArray times(const QByteArray &frame, int n)
{
    return frame.repeated(n).toHex(' ');
}

// Makes two rows per button, one for each robot, so a button added to PadButtonCount is covered
// without a change here.
void PadTest::pressAndRelease_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("xero");
    for (int i = 0; i < FrameEncoder::PadButtonCount; ++i) {
        QTest::addRow("XERO %d", i) << i << true;
        QTest::addRow("ZAK %d", i) << i << false;
    }
}

void PadTest::pressAndRelease()
{
    QFETCH(int, index);
    QFETCH(bool, xero);
    window->RoboSelectRB(xero ? 0 : 1)->setChecked(true);
    connect();
    // The expected bytes come from FrameEncoder itself, so this test proves which frame is sent
    // and how often, not how a frame is encoded. Index -1 gives the frame for no button pressed.
    const QByteArray command = xero ? FrameEncoder::xeroFrame(index) : FrameEncoder::zakFrame(index);
    const QByteArray released = xero ? FrameEncoder::xeroFrame(-1) : FrameEncoder::zakFrame(-1);

    press(index);
    // Takes just the three expected frames; anything sent beyond them would turn up in the quiet
    // check below.
    QCOMPARE(robot->read(command.size() * 3).toHex(' '), times(command, 3));
    QVERIFY(!window->mBtnPic.isNull());
    // Holding sends nothing more.
    QCOMPARE(robot->readUntilQuiet(30), QByteArray());

    release(centreOf(index));
    QCOMPARE(robot->readUntilQuiet().toHex(' '), times(released, 3));
    QVERIFY(window->mBtnPic.isNull());
}

// Leaves out connect() on purpose. Neither the press nor its release may send a byte, show a
// highlight or beep.
void PadTest::refusedWhileDisconnected()
{
    press(0);
    QVERIFY(window->mBtnPic.isNull());
    release(centreOf(0));
    QCOMPARE(robot->readUntilQuiet(50), QByteArray());
    QCOMPARE(sandbox->beeps(), 0);
}

void PadTest::neutral_data()
{
    QTest::addColumn<bool>("xero");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QByteArray>("expected");
    // The neutral button sends its frame twice, unlike the three times that end a hold.
    QTest::newRow("XERO") << true << true << times(FrameEncoder::xeroFrame(-1), 2);
    QTest::newRow("ZAK") << false << true << times(FrameEncoder::zakFrame(-1), 2);
    // The expected bytes are empty here, and neutral() skips connect() for this row.
    QTest::newRow("not connected") << true << false << QByteArray();
}

void PadTest::neutral()
{
    QFETCH(bool, xero);
    QFETCH(bool, connected);
    QFETCH(QByteArray, expected);
    window->RoboSelectRB(xero ? 0 : 1)->setChecked(true);
    if (connected)
        connect();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      window->PushButton2()->mapTo(window, window->PushButton2()->rect().center()));
    QCOMPARE(robot->readUntilQuiet().toHex(' '), expected);
}

// The canvas that took the press keeps the mouse, so letting go over another button must still end
// the hold, and only once.
void PadTest::releaseElsewhereStillReleasesOnce()
{
    connect();
    press(8);
    // Clears the three 8-byte press frames, 24 bytes, out of the way of the comparison below.
    robot->read(24);
    const QPoint outside = window->PushButton1()->mapTo(window, QPoint(5, 5));
    QTest::mouseMove(window->windowHandle(), outside);
    release(outside);
    QCOMPARE(robot->readUntilQuiet().toHex(' '), times(FrameEncoder::xeroFrame(-1), 3));
    QVERIFY(window->mBtnPic.isNull());
}

void PadTest::lostMouseEndsTheHold()
{
    connect();
    press(4);
    robot->read(24);
    // Another window takes the focus mid-hold: the mouse-up may never come.
    QVERIFY(rig->takeFocusAway());
    // No mouse-up has been sent yet, so these frames can only come from the loss of focus.
    QCOMPARE(robot->readUntilQuiet().toHex(' '), times(FrameEncoder::xeroFrame(-1), 3));
    QVERIFY(window->mBtnPic.isNull());
    // If it does come after all, the robot is not told twice.
    release(centreOf(4));
    QCOMPARE(robot->readUntilQuiet(50), QByteArray());
}

// Unlike lostMouseEndsTheHold(), no release comes between the two presses. A canvas that still
// believed itself pressed would swallow the second one.
void PadTest::clickAfterALostReleaseIsTaken()
{
    connect();
    press(4);
    robot->read(24);
    QVERIFY(rig->takeFocusAway());
    QCOMPARE(robot->readUntilQuiet().toHex(' '), times(FrameEncoder::xeroFrame(-1), 3));
    // The release went elsewhere; the next click on the same button is a press.
    QVERIFY(rig->giveFocusBack());
    press(4);
    QCOMPARE(robot->read(24).toHex(' '), times(FrameEncoder::xeroFrame(4), 3));
    release(centreOf(4));
    QCOMPARE(robot->readUntilQuiet().toHex(' '), times(FrameEncoder::xeroFrame(-1), 3));
}

void PadTest::grabMidHoldEndsTheHold_data()
{
    QTest::addColumn<bool>("byKey"); // else by the mouse
    QTest::addColumn<QString>("grab");
    QTest::newRow("mouse, popup list opened (F4)") << false << "popup";
    QTest::newRow("key, popup list opened") << true << "popup";
    QTest::newRow("mouse, menu opened") << false << "menu";
    QTest::newRow("key, message box") << true << "box";
}

// An open popup list, menu or box takes the pointer and the keys: the release would go
// to it, so the hold ends as it opens.
void PadTest::grabMidHoldEndsTheHold()
{
    QFETCH(bool, byKey);
    QFETCH(QString, grab);
    connect();
    window->BaudPM()->setFocus();
    if (byKey)
        QTest::keyPress(window->BaudPM(), Qt::Key_I);
    else
        press(0);
    QCOMPARE(robot->read(24).toHex(' '), times(FrameEncoder::xeroFrame(0), 3));
    // Built for every row but opened only in the "box" row; in the others the close() further down
    // has nothing to do.
    QMessageBox box(window);
    if (grab == QLatin1String("popup")) {
        QTest::keyClick(window->BaudPM(), Qt::Key_F4);
        QTRY_VERIFY(QApplication::activePopupWidget());
    } else if (grab == QLatin1String("menu")) {
        window->menuBar()->actions().constFirst()->menu()->popup(QPoint(0, 0));
        QTRY_VERIFY(QApplication::activePopupWidget());
    } else {
        box.setWindowModality(Qt::WindowModal);
        // open() returns at once, where exec() would block here until the box was closed.
        box.open();
    }
    QByteArray got = robot->read(24, 5000);
    // Whatever follows the first 24 bytes is appended, so a hold released twice makes got longer
    // and fails the comparison.
    got += robot->readUntilQuiet(50);
    QCOMPARE(got.toHex(' '), times(FrameEncoder::xeroFrame(-1), 3));
    QVERIFY(window->mBtnPic.isNull());
    // An open popup would take the late mouse release itself, and the check after it would prove
    // nothing about the canvas.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    box.close();
    // The release that does reach us later sends nothing more.
    if (byKey)
        QTest::keyRelease(window->BaudPM(), Qt::Key_I);
    else
        release(centreOf(0));
    QCOMPARE(robot->readUntilQuiet(), QByteArray());
}

void PadTest::failingPortEndsTheHold()
{
    connect();
    press(0);
    robot->read(24);
    robot->closeMaster();
    // The loss is noticed through the event loop, so this has to keep trying instead of checking
    // once. The robot can't be read after closeMaster(), so the window's own state is checked
    // instead.
    QTRY_VERIFY(!window->mConnected);
    QVERIFY(window->mBtnPic.isNull());
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
    release(centreOf(0)); // nothing left to do, nothing to crash on
}

void PadTest::robotChoiceAppliesToTheNextPress()
{
    connect();
    press(9);
    release(centreOf(9));
    // Three press and three release frames of 8 bytes each: 6 x 8 = 48.
    QCOMPARE(robot->readUntilQuiet().size(), 48);
    window->RoboSelectRB(1)->setChecked(true);
    // Changing the robot with no hold on sends nothing by itself.
    QCOMPARE(robot->readUntilQuiet(50), QByteArray());
    press(9);
    // ZAK frames are 4 bytes, so three make 12. The bytes are written out here instead of being
    // taken from FrameEncoder, which pins the encoding of button 9.
    QCOMPARE(robot->read(12).toHex(' '), times(QByteArray::fromHex("01010000"), 3));
    release(centreOf(9));
    QCOMPARE(robot->readUntilQuiet().toHex(' '), times(QByteArray(4, '\0'), 3));
}

void PadTest::robotSwitchMidHoldReleasesInTheHoldsForm()
{
    connect();
    press(0);
    QCOMPARE(robot->read(24).toHex(' '), times(FrameEncoder::xeroFrame(0), 3));
    // As an arrow key on the focused radio buttons would: the XERO robot still gets
    // its own release, at once, and the highlight goes.
    window->RoboSelectRB(1)->setChecked(true);
    // The choice is already ZAK by now, yet the release must match the 8-byte frames that began
    // the hold, not the new choice.
    QCOMPARE(robot->readUntilQuiet().toHex(' '), times(FrameEncoder::xeroFrame(-1), 3));
    QVERIFY(window->mBtnPic.isNull());
    release(centreOf(0));
    QCOMPARE(robot->readUntilQuiet(50), QByteArray());
}

void PadTest::highlightIsTheBrightenedAreaUnderTheButton()
{
    // A picture whose every pixel is distinct, some near white to show clamping.
    QTemporaryDir folder;
    QImage picture(500, 440, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor(x % 256, y % 256, (x + y) % 2 ? 250 : 10));
    QVERIFY(picture.save(folder.filePath(QStringLiteral("pad.png"))));
    // The window already exists and isn't reopened, so the test relies on the press using the
    // picture from this folder.
    sandbox->setResourcesFolder(folder.path());

    connect();
    const int index = 5; // "↓" at window 108, 236, 25 x 34
    press(index);
    const QImage highlight = window->mBtnPic;
    QCOMPARE(highlight.size(), QSize(25, 34));
    for (int y = 0; y < 34; ++y) {
        for (int x = 0; x < 25; ++x) {
            // The picture starts 40 pixels below the window's top, so window row 236 is picture
            // row 196. Highlight pixel (0, 0) lies over picture pixel (108, 196), coloured 108,
            // 196, 10, and must be 138, 226, 40. Its right-hand neighbour has blue 250, which
            // stops at 255 instead of reaching 280.
            const QColor under = picture.pixelColor(108 + x, 236 - 40 + y);
            const QColor expected(qMin(under.red() + 30, 255), qMin(under.green() + 30, 255),
                                  qMin(under.blue() + 30, 255));
            QCOMPARE(highlight.pixelColor(x, y), expected);
        }
    }
    // The pressed canvas shows exactly that picture.
    const QImage shown = window->CtrCV(index)->grab().toImage().convertToFormat(QImage::Format_RGB888);
    QCOMPARE(shown, highlight);
    release(centreOf(index));
}

void PadTest::missingPictureStillDrivesTheRobot()
{
    QTemporaryDir empty;
    sandbox->setResourcesFolder(empty.path());
    // The folder must be set before this, so that the new window finds no picture in it. The robot
    // and sandbox pointers are not fetched again, so reopen() has to leave both valid.
    window = rig->reopen();
    QVERIFY(!window->cvs()->hasBackdrop());
    connect();
    press(0);
    QCOMPARE(robot->read(24).toHex(' '), times(FrameEncoder::xeroFrame(0), 3));
    release(centreOf(0));
    QCOMPARE(robot->readUntilQuiet().toHex(' '), times(FrameEncoder::xeroFrame(-1), 3));
}

void PadTest::pointerChangesOverAButton()
{
    QTest::mouseMove(window->windowHandle(), centreOf(2));
    QTRY_COMPARE(window->CtrCV(2)->cursor().shape(), Qt::PointingHandCursor);
    // Moves onto an ordinary push button, off the pad; the cursor is still read from canvas 2,
    // which must have gone back to the arrow.
    QTest::mouseMove(window->windowHandle(), window->PushButton1()->mapTo(window, QPoint(5, 5)));
    QTRY_COMPARE(window->CtrCV(2)->cursor().shape(), Qt::ArrowCursor);
}

// Every way a Space hold on a focused pad button ends, and what it sends: the frames
// of a click, released once. A hold ends as the button loses the key.
void PadTest::spaceOnAFocusedButton_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("xero");
    // Names the way the hold ends; spaceOnAFocusedButton() picks its branch by this text, and any
    // name it doesn't know falls through to the deactivation branch.
    QTest::addColumn<QString>("end");
    QTest::newRow("Space up, XERO") << 0 << true << "up";
    QTest::newRow("Space up, ZAK") << 9 << false << "up";
    QTest::newRow("small centre key") << 12 << true << "up";
    QTest::newRow("auto-repeat, then up") << 4 << true << "repeat";
    QTest::newRow("Tab away while held") << 0 << true << "tab";
    QTest::newRow("focus taken by a click on a popup while held") << 3 << true << "click";
    QTest::newRow("window deactivated while held") << 1 << false << "deactivate";
    QTest::newRow("not connected: nothing") << 0 << true << "offline";
}

void PadTest::spaceOnAFocusedButton()
{
    QFETCH(int, index);
    QFETCH(bool, xero);
    QFETCH(QString, end);
    window->RoboSelectRB(xero ? 0 : 1)->setChecked(true);
    if (end != QLatin1String("offline"))
        connect();
    window->activateWindow();
    // A widget has the keyboard focus only while its window is active, so without this wait the
    // hasFocus() check could fail.
    QVERIFY(QTest::qWaitForWindowActive(window));
    PadCanvas *pad = window->CtrCV(index);
    pad->setFocus(Qt::TabFocusReason);
    QVERIFY(pad->hasFocus());
    const QByteArray command = xero ? FrameEncoder::xeroFrame(index) : FrameEncoder::zakFrame(index);
    const QByteArray released = xero ? FrameEncoder::xeroFrame(-1) : FrameEncoder::zakFrame(-1);

    QTest::keyPress(pad, Qt::Key_Space);
    if (end == QLatin1String("offline")) {
        QVERIFY(window->mBtnPic.isNull());
        // The key-up must be as silent as the key-down, and the early return skips the frame
        // checks, which expect a connection.
        QTest::keyRelease(pad, Qt::Key_Space);
        QCOMPARE(robot->readUntilQuiet(100), QByteArray());
        return;
    }
    QCOMPARE(robot->read(command.size() * 3).toHex(' '), times(command, 3));
    QVERIFY(!window->mBtnPic.isNull());
    // Held: nothing more, and no release before the end under test.
    QCOMPARE(robot->readUntilQuiet(PadCanvas::RepeatGapMs + 60), QByteArray());

    if (end == QLatin1String("up")) {
        QTest::keyRelease(pad, Qt::Key_Space);
    } else if (end == QLatin1String("repeat")) {
        // What X sends for a held key: a plain release and press pair, unmarked.
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        // sendEvent() delivers before it returns, so the press follows the release with no event
        // loop run in between. The pair must count as one unbroken hold.
        QApplication::sendEvent(pad, &up);
        QApplication::sendEvent(pad, &down);
        QCOMPARE(robot->readUntilQuiet(PadCanvas::RepeatGapMs + 60), QByteArray());
        QTest::keyRelease(pad, Qt::Key_Space);
    } else if (end == QLatin1String("tab")) {
        QTest::keyClick(pad, Qt::Key_Tab);
        QVERIFY(!pad->hasFocus());
    } else if (end == QLatin1String("click")) {
        QTest::mouseClick(window->BaudPM(), Qt::LeftButton);
        // The click opens the baud list; it is closed again so that it can't take the events sent
        // later.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        QVERIFY(!pad->hasFocus());
    } else {
        // This second window lives only to the end of the branch, so the reads below happen after
        // it has gone.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    QByteArray got = robot->read(released.size() * 3, 5000);
    got += robot->readUntilQuiet(50);
    QCOMPARE(got.toHex(' '), times(released, 3));
    QVERIFY(window->mBtnPic.isNull());
    // The key-up that comes later, wherever it goes, sends nothing more.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
    QTest::keyRelease(target, Qt::Key_Space);
    QTest::keyRelease(pad, Qt::Key_Space);
    QCOMPARE(robot->readUntilQuiet(PadCanvas::RepeatGapMs + 60), QByteArray());
}

void PadTest::focusedButtonShowsIt()
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    PadCanvas *pad = window->CtrCV(0);
    const QRect area(pad->mapTo(window, QPoint(0, 0)), pad->size());
    // Has to be grabbed before the pad gets the focus, or both images would be the same. The test
    // asks only that they differ, not how the focus is drawn.
    const QImage before = window->grab(area).toImage();
    pad->setFocus(Qt::TabFocusReason);
    QVERIFY(pad->hasFocus());
    const QImage focused = window->grab(area).toImage();
    QVERIFY(before != focused);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(PadTest)
#include "test_pad.moc"

// Motions in the real window, played into a pseudo-terminal robot: the exact frames
// in order, loops and speeds, the user's hand taking over from every source, every
// way of stopping, the hotkeys, recording from the menu, and the Motions window.
#include "control/ClientSession.h"
#include "control/ControlCore.h"
#include "input/GamepadSource.h"
#include "motion/MotionLibrary.h"
#include "motion/MotionRecorder.h"
#include "pad/PadHold.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "support/DrivenWindow.h"
#include "support/ExpectedFrames.h"
#include "support/PadClicks.h"
#include "ui/KeyboardInput.h"
#include "ui/MotionTimeline.h"
#include "ui/MotionsWindow.h"
#include "ui/Window1.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

namespace {

// wave and longWalk are built from header while the program starts, and the statics of one source
// file are built from top to bottom, so header has to stay first.
const QByteArray header("# quorvel motion 1\n");
// Circle is still pressed at the end, so the last Rx of wavePass is the player's own release. At
// 110 ms long, it is listed as "0.1 s" with 5 steps.
const QByteArray wave = header + "0 up\n40 release\n60 triangle\n100 neutral\n110 circle\n";
const QString wavePass = QStringLiteral("P4x Rx P0x Nx P1x Rx");
// Holds "up" far longer than any test runs.
const QByteArray longWalk = header + "0 up\n600000 release\n";

// Receives "Show in folder" instead of a file manager.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Called by its name, "open", through QDesktopServices::setUrlHandler: renamed or no longer a
    // slot, it would still compile and catch nothing.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// The rig holds a folder for motions, a window connected to a pseudo-terminal, and the robot's end
// of it. A test writes motion files, works the window's controls as a user would and then reads
// what came out at the robot, so the path from the file to the wire is tested in one piece.
class MotionWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void timelineShowsWhatTheRobotGets_data();
    void timelineShowsWhatTheRobotGets();
    void playsIntoTheRobot_data();
    void playsIntoTheRobot();
    void handTakesOver_data();
    void handTakesOver();
    void everyStopReleases_data();
    void everyStopReleases();
    void refusedWithTheFilesWords();
    void hotkeyPlaysWhileTheWindowIsActive();
    void recordThenPlayBack();
    void closingKeepsTheRecording();
    void motionsWindowShowsTheFolder();
    void motionsWindowActs();
    void motionsWindowPlaysOnTickedRobots();
    void escapeInTheMotionsWindowStops_data();
    void escapeInTheMotionsWindowStops();
    void motionsWindowSaysWhyItStopped_data();
    void motionsWindowSaysWhyItStopped();
    void lengthsUpToADay_data();
    void lengthsUpToADay();

private:
    // Plays, waits for the end, and returns everything the robot read.
    QByteArray playToEnd(const QString &name, MotionPlayer::Options options);
    // The robot's bytes until it has n, then what follows within a quiet gap.
    QByteArray robotReads(int n);

    std::unique_ptr<DrivenWindow> rig;
    QPointer<Window1> window;
};

// A failed check here keeps the test from running, so no test needs to ask whether the robot is
// connected.
void MotionWindowTest::init()
{
    rig = std::make_unique<DrivenWindow>();
    window = rig->window();
    QVERIFY(rig->isReady());
    QVERIFY(rig->connect());
}

void MotionWindowTest::cleanup()
{
    rig.reset();
}

// Waits up to 10 s for the bytes a test expects, then goes on until the line has been quiet for 60
// ms. The second part brings in frames nobody expected, which then fail the comparison instead of
// turning up in the next read. With n = 0 it only empties the line. One press or release is 24
// bytes.
QByteArray MotionWindowTest::robotReads(int n)
{
    QByteArray got = rig->robot().read(n, 10000);
    got += rig->robot().readUntilQuiet(60);
    return got;
}

// A play that fails gives words in place of frames, so the caller's comparison fails. The motion
// must outlast the call of playMotion: wait() does not count an end signalled before it.
QByteArray MotionWindowTest::playToEnd(const QString &name, MotionPlayer::Options options)
{
    QSignalSpy ended(window->Player(), &MotionPlayer::ended);
    const QString error = window->playMotion(name, options);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    if (!ended.wait(20000))
        return "never ended";
    if (ended.first().at(1).value<MotionPlayer::End>() != MotionPlayer::End::Finished)
        return "did not finish";
    return rig->robot().readUntilQuiet(60);
}

void MotionWindowTest::playsIntoTheRobot_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("loops");
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("zak");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the wave, released at its end") << wave << 1 << 1.0 << false << wavePass;
    QTest::newRow("ZAK") << wave << 1 << 1.0 << true << QString(wavePass).replace(u'x', u'z');
    QTest::newRow("three loops") << wave << 3 << 1.0 << false << QStringList(3, wavePass).join(u' ');
    QTest::newRow("4x") << wave << 2 << 4.0 << false << QStringList(2, wavePass).join(u' ');
    QTest::newRow("0.25x") << header + "0 l2\n20 r1\n40 release\n" << 1 << 0.25 << false << "P11x P8x Rx";
    // Four presses follow each other with no release between them; the one Rx, after "start",
    // comes from the end of the motion.
    QTest::newRow("a button takes over without a release") << header + "0 left\n10 right\n20 select\n30 start\n"
                                                           << 1 << 1.0 << false << "P7x P6x P13x P12x Rx";
}

void MotionWindowTest::playsIntoTheRobot()
{
    QFETCH(QByteArray, text);
    QFETCH(int, loops);
    QFETCH(double, speed);
    QFETCH(bool, zak);
    QFETCH(QString, expected);
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("wave"), text));
    // Button 1 of RoboSelectRB is Zak and 0 Xero. It is clicked before the play, as a switch
    // during one stops it.
    window->RoboSelectRB(zak ? 1 : 0)->click();
    QCOMPARE(playToEnd(QStringLiteral("wave"), {loops, speed}).toHex(' '), expectedFrames(expected).toHex(' '));
    QVERIFY(!window->Hold()->isHeld());
}

// Each text opens with the motion's own Rx: the robot is let go before the hand's press or NEUTRAL
// goes out. A second Rx is the hand letting go.
void MotionWindowTest::handTakesOver_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected"); // after the motion's "P4x"

    QTest::newRow("mouse") << "mouse"
                           << "Rx P0x Rx";
    QTest::newRow("keyboard") << "keyboard"
                              << "Rx P1x Rx";
    QTest::newRow("gamepad") << "gamepad"
                             << "Rx P2x Rx";
    QTest::newRow("NEUTRAL button") << "neutral button"
                                    << "Rx Nx";
    QTest::newRow("Escape") << "escape"
                            << "Rx Nx";
}

void MotionWindowTest::handTakesOver()
{
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("walk"), longWalk));
    QSignalSpy ended(window->Player(), &MotionPlayer::ended);
    QCOMPARE(window->playMotion(QStringLiteral("walk"), {}), QString());
    // Read before the hand moves, so that what is read next belongs to the takeover alone.
    QCOMPARE(robotReads(24).toHex(' '), expectedFrames(QStringLiteral("P4x")).toHex(' '));
    if (source == u"mouse") {
        clickPad(window, 0);
    } else if (source == u"keyboard") {
        QTest::keyPress(window, Qt::Key_L);
        QTest::keyRelease(window, Qt::Key_L);
    } else if (source == u"gamepad") {
        // Emits the source's own signals, so the path behind it is tested with no gamepad plugged
        // in. The source must keep its object name to be found.
        auto *pads = window->findChild<GamepadSource *>(QStringLiteral("Gamepads"));
        QVERIFY(pads);
        emit pads->buttonDown(2, {PadSource::Gamepad, 1});
        emit pads->buttonUp(2, {PadSource::Gamepad, 1});
    } else if (source == u"neutral button") {
        window->PushButton2()->click();
    } else {
        QTest::keyClick(window, Qt::Key_Escape);
    }
    QCOMPARE(robotReads(expectedFrames(expected).size()).toHex(' '), expectedFrames(expected).toHex(' '));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(1).value<MotionPlayer::End>(), MotionPlayer::End::Interrupted);
    QVERIFY(!window->Player()->isPlaying());
}

void MotionWindowTest::everyStopReleases_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("zak");

    QTest::newRow("Tools > Stop") << "menu" << false;
    QTest::newRow("Ctrl+.") << "ctrl+." << true;
    QTest::newRow("Disconnect") << "disconnect" << false;
    // This row needs zak: the test clicks radio button 0, Xero, and a click on the robot already
    // chosen is no switch.
    QTest::newRow("robot switch") << "robot" << true;
    QTest::newRow("window hidden") << "hide" << false;
    QTest::newRow("another motion") << "another" << false;
}

void MotionWindowTest::everyStopReleases()
{
    QFETCH(QString, how);
    QFETCH(bool, zak);
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("walk"), longWalk));
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("bow"), header + "0 down\n600000 release\n"));
    window->RoboSelectRB(zak ? 1 : 0)->click();
    const QChar model = zak ? u'z' : u'x';
    QCOMPARE(window->playMotion(QStringLiteral("walk"), {MotionPlayer::Forever, 1.0}), QString());
    QCOMPARE(robotReads(expectedFrames(QStringLiteral("P4") + model).size()).toHex(' '),
             expectedFrames(QStringLiteral("P4") + model).toHex(' '));
    // The release goes in the form of the robot that was playing, also after a switch: Rz, though
    // Xero is chosen by then.
    QString expected = QStringLiteral("R") + model;
    if (how == u"menu") {
        window->ToolsStop()->trigger();
    } else if (how == u"ctrl+.") {
        QTest::keySequence(window, QKeySequence(QStringLiteral("Ctrl+.")));
    } else if (how == u"disconnect") {
        // While connected, ConnectPB disconnects. The release has to reach the robot before the
        // line closes, or the robot would go on holding the button.
        window->ConnectPB()->click();
    } else if (how == u"robot") {
        window->RoboSelectRB(0)->click();
    } else if (how == u"hide") {
        window->hide();
    } else {
        QCOMPARE(window->playMotion(QStringLiteral("bow"), {}), QString());
        expected += QStringLiteral(" P5") + model;
    }
    QCOMPARE(robotReads(expectedFrames(expected).size()).toHex(' '), expectedFrames(expected).toHex(' '));
    // The player has no name once it has stopped, and the second motion's name if that one took
    // over.
    QCOMPARE(window->Player()->name(), how == u"another" ? QStringLiteral("bow") : QString());
}

void MotionWindowTest::refusedWithTheFilesWords()
{
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("bad"), header + "0 up\n10 jump\n"));
    QCOMPARE(window->playMotion(QStringLiteral("bad"), {}),
             QStringLiteral("bad.motion, line 3: \"jump\" is not a button; use one of up down right left triangle "
                            "circle cross square l1 l2 r1 r2 select start, release or neutral"));
    QCOMPARE(window->playMotion(QStringLiteral("none"), {}), QStringLiteral("none.motion: no such motion"));
    // Thirteen characters are the quoted name, a colon and a space. Only they are compared, so the
    // reason after them can be worded anew; a name that leads out of the folder has to be refused.
    QCOMPARE(window->playMotion(QStringLiteral("../escape"), {}).left(13), QStringLiteral("\"../escape\": "));
    QCOMPARE(rig->robot().readUntilQuiet(60), QByteArray());
}

void MotionWindowTest::hotkeyPlaysWhileTheWindowIsActive()
{
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("greet"), header + "# key F5\n0 circle\n20 release\n"));
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("other"), header + "# key F6\n0 cross\n"));
    QSignalSpy ended(window->Player(), &MotionPlayer::ended);
    QTest::keyClick(window, Qt::Key_F5);
    QVERIFY(ended.wait(5000));
    QCOMPARE(rig->robot().readUntilQuiet(60).toHex(' '), expectedFrames(QStringLiteral("P1x Rx")).toHex(' '));

    // keyClick hands the key to the window even when it is not active, so the silence shows that
    // the window itself asks for that. The same F6 plays once the focus is back, so the file was
    // not the reason.
    QVERIFY(rig->takeFocusAway());
    QTest::keyClick(window, Qt::Key_F6);
    QCOMPARE(rig->robot().readUntilQuiet(100), QByteArray());
    QVERIFY(rig->giveFocusBack());
    QTest::keyClick(window, Qt::Key_F6);
    QCOMPARE(robotReads(48).toHex(' '), expectedFrames(QStringLiteral("P2x Rx")).toHex(' '));
    // A key no motion has does nothing.
    QTest::keyClick(window, Qt::Key_F12);
    QCOMPARE(rig->robot().readUntilQuiet(60), QByteArray());
}

void MotionWindowTest::recordThenPlayBack()
{
    QAction *record = window->ToolsRecord();
    record->trigger();
    QVERIFY(record->isChecked());
    QVERIFY(window->Recorder()->isRecording());
    QTest::qWait(50);
    clickPad(window, 3);
    QTest::keyPress(window, Qt::Key_W);
    QTest::qWait(30);
    QTest::keyPress(window, Qt::Key_I); // a chord: △ over ↑
    QTest::keyRelease(window, Qt::Key_I);
    QTest::qWait(2 * KeyboardInput::RepeatGapMs);
    QTest::keyClick(window, Qt::Key_Escape);
    pressPad(window, 8); // still held at the stop
    const QByteArray sent = robotReads(expectedFrames(QStringLiteral("P3x Rx P4x P0x P4x Nx P8x")).size());
    QCOMPARE(sent.toHex(' '), expectedFrames(QStringLiteral("P3x Rx P4x P0x P4x Nx P8x")).toHex(' '));
    record->trigger();
    QVERIFY(!record->isChecked());
    // Let go after the recording has stopped, so neither release is in the file.
    releasePad(window, 8);
    QTest::keyRelease(window, Qt::Key_W);
    // Empties the line of the release just sent, or playToEnd would read it as part of the
    // playback.
    robotReads(0);

    const QStringList files = QDir(rig->sandbox().motionsFolder()).entryList({QStringLiteral("*.motion")});
    QCOMPARE(files.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.motion$"))
                 .match(files.first())
                 .hasMatch(),
             qPrintable(files.first()));
    const QString name = files.first().chopped(7);
    const MotionFile::Parsed parsed = window->Motions()->load(name);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error.english()));
    // The 50 ms of waiting before the first click are not in the file.
    QCOMPARE(parsed.motion.events.front().ms, qint64(0));
    // The press held at the stop is written as a release there.
    QCOMPARE(playToEnd(name, {}).toHex(' '), (sent + expectedFrames(QStringLiteral("Rx"))).toHex(' '));
}

void MotionWindowTest::closingKeepsTheRecording()
{
    window->ToolsRecord()->trigger();
    clickPad(window, 2);
    QCOMPARE(robotReads(48).toHex(' '), expectedFrames(QStringLiteral("P2x Rx")).toHex(' '));
    window->close();
    // The window is deleted by the event loop, some time after close(). With it gone there is no
    // Motions() to ask, so the file is read and parsed directly.
    QTRY_VERIFY(window.isNull());
    const QStringList files = QDir(rig->sandbox().motionsFolder()).entryList({QStringLiteral("*.motion")});
    QCOMPARE(files.size(), 1);
    QFile file(rig->sandbox().motionsFolder() + QLatin1Char('/') + files.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(MotionFile::parse(file.readAll(), files.first()).motion.eventCount(), 2);
}

void MotionWindowTest::motionsWindowShowsTheFolder()
{
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("wave"), wave));
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("broken"), header + "5 up\n1 down\n"));
    window->ToolsMotions()->trigger();
    MotionsWindow *motions = window->motionsWindow();
    QVERIFY(motions);
    QVERIFY(motions->isVisible());
    QVERIFY(motions->isWindow());
    QVERIFY(!motions->isModal());
    QTreeWidget *list = motions->MotionList();
    QCOMPARE(list->topLevelItemCount(), 2);
    // Sorted by name; a file that does not parse is listed too, with "error" for its length.
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("broken"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("error"));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("wave"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("0.1 s"));
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("5"));

    motions->select(QStringLiteral("broken"));
    QVERIFY(!motions->ErrorText()->isHidden());
    QCOMPARE(motions->ErrorText()->text(), QStringLiteral("broken.motion, line 3: 1 comes before 5 on the line above"));
    motions->select(QStringLiteral("wave"));
    QVERIFY(motions->ErrorText()->isHidden());
    // One lane per button used, and one for NEUTRAL.
    QCOMPARE(motions->Timeline()->lanes(), (QList<int>{4, 0, 1, MotionEvent::Neutral}));

    // Edited by hand elsewhere: the window follows at once.
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("broken"), header + "1 up\n5 down\n"));
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("added"), header + "0 up\n"));
    // Changes on disk arrive through the event loop, one or several at a time, so each check is
    // tried again until it holds. With three files the second row is "broken", now 5 ms long and
    // without its error.
    QTRY_COMPARE(list->topLevelItemCount(), 3);
    QTRY_COMPARE(list->topLevelItem(1)->text(1), QStringLiteral("0.0 s"));
    QVERIFY(QFile::remove(rig->sandbox().motionsFolder() + QStringLiteral("/added.motion")));
    QTRY_COMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(motions->selectedName(), QStringLiteral("wave"));
}

void MotionWindowTest::motionsWindowActs()
{
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("wave"), wave));
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("walk"), header + "# key F2\n0 up\n600000 release\n"));
    window->ToolsMotions()->trigger();
    MotionsWindow *motions = window->motionsWindow();
    const QString folder = rig->sandbox().motionsFolder();

    // Play with the window's loop count and speed, Stop.
    motions->select(QStringLiteral("wave"));
    motions->LoopSB()->setValue(2);
    motions->SpeedSB()->setValue(2.0);
    QSignalSpy ended(window->Player(), &MotionPlayer::ended);
    motions->PlayPB()->click();
    QVERIFY(ended.wait(5000));
    QCOMPARE(robotReads(0).toHex(' '), expectedFrames(QStringList(2, wavePass).join(u' ')).toHex(' '));
    motions->select(QStringLiteral("walk"));
    motions->PlayPB()->click();
    QVERIFY(motions->StopPB()->isEnabled());
    // The playhead moves while the event loop runs, so it may take a moment to appear; without a
    // play it is -1.
    QTRY_VERIFY(motions->Timeline()->playhead() >= 0);
    motions->StopPB()->click();
    QCOMPARE(robotReads(48).toHex(' '), expectedFrames(QStringLiteral("P4x Rx")).toHex(' '));
    QCOMPARE(motions->Timeline()->playhead(), qint64(-1));
    QCOMPARE(motions->LoopSB()->minimum(), MotionPlayer::Forever);
    // 0 is Forever, the spin box's minimum, and is shown as a word.
    motions->LoopSB()->setValue(0);
    QCOMPARE(motions->LoopSB()->text(), QStringLiteral("forever"));

    // The hotkey goes to one motion only, kept in its file.
    motions->select(QStringLiteral("wave"));
    // Setting the text in code is not a user's choice for a combo box and sends no activated
    // signal, so the handler is called directly. "walk" had F2 in its file and must lose it.
    motions->HotkeyPM()->setCurrentText(QStringLiteral("F2"));
    motions->HotkeyPM_Change();
    QCOMPARE(window->Motions()->find(QStringLiteral("wave"))->motion.hotkey, QStringLiteral("F2"));
    QCOMPARE(window->Motions()->find(QStringLiteral("walk"))->motion.hotkey, QString());
    QFile file(folder + QStringLiteral("/wave.motion"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith(header + "# key F2\n0 up\n"));
    file.close();

    // Rename by editing the name; a taken or bad name is refused with words.
    QTreeWidget *list = motions->MotionList();
    // Changes the text of the item as an edit in the list would. A refused name must not stay in
    // the row: selectedName() gives the old one again.
    list->currentItem()->setText(0, QStringLiteral("walk"));
    QVERIFY(motions->StatusText()->text().contains(QStringLiteral("already there")));
    QCOMPARE(motions->selectedName(), QStringLiteral("wave"));
    list->currentItem()->setText(0, QStringLiteral("a/b"));
    QVERIFY(motions->StatusText()->text().contains(QStringLiteral("cannot hold")));
    list->currentItem()->setText(0, QStringLiteral("hello wave"));
    QCOMPARE(motions->selectedName(), QStringLiteral("hello wave"));
    QVERIFY(QFile::exists(folder + QStringLiteral("/hello wave.motion")));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/wave.motion")));

    // Show in folder hands the folder to the desktop.
    UrlCatcher catcher;
    // The handler holds for the whole program, so it is removed right after the click.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    motions->FolderPB()->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.urls, (QList<QUrl>{QUrl::fromLocalFile(folder)}));

    // Delete moves it to the trash (a test-owned one here): a routine deleted by mistake is not lost.
    QTemporaryDir data;
    // qgetenv gives an empty array both for an unset variable and for an empty one, so hadData
    // tells which to put back.
    const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // The trash is looked for under XDG_DATA_HOME, so the deleted file lands in the temporary
    // folder, which goes when the test ends.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    motions->DeletePB()->click();
    if (hadData)
        qputenv("XDG_DATA_HOME", oldData);
    else
        qunsetenv("XDG_DATA_HOME");
    QVERIFY(!QFile::exists(folder + QStringLiteral("/hello wave.motion")));
    QVERIFY(QFile::exists(data.path() + QStringLiteral("/Trash/files/hello wave.motion")));
    QCOMPARE(list->topLevelItemCount(), 1);

    // Record from the window is the menu's item.
    motions->RecordPB()->click();
    QVERIFY(window->ToolsRecord()->isChecked());
    QVERIFY(motions->RecordPB()->isChecked());
    // One NEUTRAL is all that is recorded: the new file, selected by itself, shows 1 step. With
    // "walk" that makes two in the list.
    window->PushButton2()->click();
    motions->RecordPB()->click();
    QVERIFY(!window->Recorder()->isRecording());
    QVERIFY(!motions->RecordPB()->isChecked());
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->currentItem()->text(2), QStringLiteral("1"));
    // Nothing sent while recording: nothing kept.
    motions->RecordPB()->click();
    motions->RecordPB()->click();
    QCOMPARE(motions->StatusText()->text(), QStringLiteral("Nothing reached the robot while recording."));
    QCOMPARE(list->topLevelItemCount(), 2);
}

// The column holds object names, by which the test finds the control. A list, a button and a spin
// box may each treat keys in their own way, and Escape has to get past them.
void MotionWindowTest::escapeInTheMotionsWindowStops_data()
{
    QTest::addColumn<QString>("focus"); // the control that has the focus

    QTest::newRow("the list") << "MotionList";
    QTest::newRow("Play") << "PlayPB";
    QTest::newRow("the loop count") << "LoopSB";
    QTest::newRow("the speed") << "SpeedSB";
}

void MotionWindowTest::escapeInTheMotionsWindowStops()
{
    QFETCH(QString, focus);
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("walk"), longWalk));
    window->ToolsMotions()->trigger();
    MotionsWindow *motions = window->motionsWindow();
    motions->select(QStringLiteral("walk"));
    motions->PlayPB()->click();
    QCOMPARE(robotReads(24).toHex(' '), expectedFrames(QStringLiteral("P4x")).toHex(' '));
    auto *control = motions->findChild<QWidget *>(focus);
    QVERIFY(control);
    control->setFocus();
    QTest::keyClick(control, Qt::Key_Escape);
    // Only the release may come. Escape in the main window adds a NEUTRAL; here an extra Nx would
    // be read along and fail the comparison.
    QCOMPARE(robotReads(24).toHex(' '), expectedFrames(QStringLiteral("Rx")).toHex(' '));
    QVERIFY(!window->Player()->isPlaying());
}

void MotionWindowTest::motionsWindowSaysWhyItStopped_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("words");

    QTest::newRow("Stop") << "stop"
                          << "\"walk\" stopped.";
    QTest::newRow("robot switch") << "robot"
                                  << "\"walk\" stopped: the robot was switched.";
    QTest::newRow("NEUTRAL") << "neutral"
                             << "\"walk\" stopped: the pad was used, or the connection ended.";
    QTest::newRow("Disconnect") << "disconnect"
                                << "\"walk\" stopped: the pad was used, or the connection ended.";
}

void MotionWindowTest::motionsWindowSaysWhyItStopped()
{
    QFETCH(QString, how);
    QFETCH(QString, words);
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("walk"), longWalk));
    window->ToolsMotions()->trigger();
    MotionsWindow *motions = window->motionsWindow();
    // Started from the main window: the Motions window has to tell about plays it did not start.
    // The words are checked with no waiting, so they must be there when the click returns.
    QCOMPARE(window->playMotion(QStringLiteral("walk"), {}), QString());
    if (how == u"stop")
        motions->StopPB()->click();
    else if (how == u"robot")
        window->RoboSelectRB(1)->click();
    else if (how == u"neutral")
        window->PushButton2()->click();
    else
        window->ConnectPB()->click();
    QVERIFY(!window->Player()->isPlaying());
    QCOMPARE(motions->StatusText()->text(), words);
}

// Tenths are cut, so 59,999 ms is "59.9 s" and not 60.0. With minutes, 61,500 ms is 1 minute and
// 1.5 s, "1:01.5", the seconds filled up to two digits. Hours appear from 3,600,000 ms on, one
// more than the row before it.
void MotionWindowTest::lengthsUpToADay_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("shown");

    QTest::newRow("none") << 0 << "0.0 s";
    QTest::newRow("under a minute, cut not rounded") << 59'999 << "59.9 s";
    QTest::newRow("minutes") << 61'500 << "1:01.5";
    QTest::newRow("under an hour") << 3'599'999 << "59:59.9";
    QTest::newRow("an hour") << 3'600'000 << "1:00:00.0";
    QTest::newRow("a day") << 86'400'000 << "24:00:00.0";
}

void MotionWindowTest::lengthsUpToADay()
{
    QFETCH(int, ms);
    QFETCH(QString, shown);
    QVERIFY(
        rig->sandbox().writeMotion(QStringLiteral("long"), header + "0 up\n" + QByteArray::number(ms) + " release\n"));
    window->ToolsMotions()->trigger();
    QTreeWidget *list = window->motionsWindow()->MotionList();
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(1), shown);
}

// Adds a second robot, "red" in ZAK's form, on a pseudo-terminal of its own, and reads both lines.
// A motion has to reach the ticked robots and no other, and one Stop has to end it on both.
void MotionWindowTest::motionsWindowPlaysOnTickedRobots()
{
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("wave"), wave));
    QVERIFY(rig->sandbox().writeMotion(QStringLiteral("walk"), longWalk));
    window->ToolsMotions()->trigger();
    MotionsWindow *motions = window->motionsWindow();
    // The window's robot alone: no list, as the window always looked.
    QVERIFY(!motions->RobotList()->isVisibleTo(motions));

    Pty red;
    RobotFleet *fleet = window->Fleet();
    QCOMPARE(fleet->addRobot(QStringLiteral("red"), red.slavePath(), RobotModel::Zak), QString());
    // Connects as a client would, with a command in JSON ended by a newline. The connection may
    // come up later, hence the retry on isConnected().
    ClientSession user(*ControlCore::of(*fleet)->dispatcher());
    user.receive("{\"cmd\":\"connect\",\"robot\":\"red\"}\n");
    QTRY_VERIFY(fleet->robot(QStringLiteral("red"))->isConnected());
    QVERIFY(motions->RobotList()->isVisibleTo(motions));
    // "1" is the window's own robot, ticked from the start; a robot that joins comes unticked.
    QCOMPARE(motions->chosenRobots(), QStringList{QStringLiteral("1")});

    // Both ticked: one play, each robot in its own form.
    motions->RobotList()->item(1)->setCheckState(Qt::Checked);
    motions->select(QStringLiteral("wave"));
    // Listens to red alone; the window's robot plays the same wave, and its bytes are read until
    // its line is quiet.
    QSignalSpy ended(fleet->robot(QStringLiteral("red"))->player(), &MotionPlayer::ended);
    motions->PlayPB()->click();
    QVERIFY(ended.wait(5000));
    QCOMPARE(robotReads(0).toHex(' '), expectedFrames(wavePass).toHex(' '));
    QCOMPARE(red.readUntilQuiet(60).toHex(' '), expectedFrames(QString(wavePass).replace(u'x', u'z')).toHex(' '));

    // The window's Stop stops it on both.
    motions->select(QStringLiteral("walk"));
    motions->PlayPB()->click();
    QCOMPARE(robotReads(24).toHex(' '), expectedFrames(QStringLiteral("P4x")).toHex(' '));
    QCOMPARE(red.read(24).toHex(' '), expectedFrames(QStringLiteral("P4z")).toHex(' '));
    QVERIFY(motions->StopPB()->isEnabled());
    motions->StopPB()->click();
    QCOMPARE(robotReads(24).toHex(' '), expectedFrames(QStringLiteral("Rx")).toHex(' '));
    QCOMPARE(red.read(24).toHex(' '), expectedFrames(QStringLiteral("Rz")).toHex(' '));
    QVERIFY(!motions->StopPB()->isEnabled());

    // Only the other robot ticked: the window's plays nothing, and its Stop still stops the play.
    motions->RobotList()->item(0)->setCheckState(Qt::Unchecked);
    // The window's own player stays idle, so Stop has to be enabled by the play on red and not by
    // the window's robot.
    motions->PlayPB()->click();
    QCOMPARE(red.read(24).toHex(' '), expectedFrames(QStringLiteral("P4z")).toHex(' '));
    QVERIFY(motions->StopPB()->isEnabled());
    QVERIFY(!window->Player()->isPlaying());
    motions->StopPB()->click();
    QCOMPARE(red.read(24).toHex(' '), expectedFrames(QStringLiteral("Rz")).toHex(' '));
    QCOMPARE(robotReads(0).toHex(' '), QByteArray());

    // None ticked: nothing plays, and the window says why.
    motions->RobotList()->item(1)->setCheckState(Qt::Unchecked);
    motions->PlayPB()->click();
    QVERIFY2(motions->StatusText()->text().contains(QStringLiteral("no robot is ticked")),
             qPrintable(motions->StatusText()->text()));
    QCOMPARE(red.readUntilQuiet(60).toHex(' '), QByteArray());

    // A robot removed leaves the list, and with the window's robot alone the list goes.
    QCOMPARE(fleet->removeRobot(QStringLiteral("red")), QString());
    QCOMPARE(motions->RobotList()->count(), 1);
    QVERIFY(!motions->RobotList()->isVisibleTo(motions));
}

// The timeline draws a button held exactly while the robot holds it: NEUTRAL ends
// every hold, as the robot gets it.
void MotionWindowTest::timelineShowsWhatTheRobotGets_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<bool>("held");
    QTest::newRow("up, pressed at 0") << 4 << qint64(200) << true;
    QTest::newRow("up, after its release at 400") << 4 << qint64(500) << false;
    QTest::newRow("triangle, pressed at 600") << 0 << qint64(800) << true;
    // The motion has no release step for triangle: NEUTRAL alone ends the bar.
    QTest::newRow("triangle, after NEUTRAL at 1000") << 0 << qint64(1050) << false;
}

void MotionWindowTest::timelineShowsWhatTheRobotGets()
{
    QFETCH(int, button);
    QFETCH(qint64, ms);
    QFETCH(bool, held);
    // The example of docs/MOTIONS.md.
    Motion motion;
    motion.events = {{0, 4}, {400, MotionEvent::Release}, {600, 0}, {1000, MotionEvent::Neutral}, {1100, 1}};
    MotionTimeline timeline;
    // 584 px is 64 + 512 + 8, so the plot is 512 px wide, the number used for x below.
    timeline.resize(584, 122);
    timeline.setMotion(motion);
    const QImage image = timeline.grab().toImage();
    // The plot starts 64 px in and ends 8 px before the right edge, and shows 5 % more than
    // the motion; each lane is 24 px from 4 px down.
    const qint64 shown = motion.lengthMs() + motion.lengthMs() / 20;
    // The motion is 1100 ms long and 1155 ms are shown. For 200 ms, x is 64 + 88 = 152; y is 4 +
    // 12 = 16, the middle of the first lane, up. For triangle, in lane 1, y is 40.
    const int x = 64 + int(double(ms) * 512 / double(shown));
    const int y = 4 + int(timeline.lanes().indexOf(button)) * 24 + 12;
    const QColor bar = timeline.palette().color(QPalette::Highlight);
    QCOMPARE(image.pixelColor(x, y) == bar, held);
}

QTEST_MAIN(MotionWindowTest)
#include "test_motion_window.moc"

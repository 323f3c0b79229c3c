// The serial connection against a pseudo-terminal standing in for the robot.
#include "pad/FrameEncoder.h"
#include "serial/ExitGuard.h"
#include "serial/SerialLink.h"
#include "support/LineState.h"
#include "support/Pty.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <dlfcn.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The process ending the instant a write to one device has returned, before the code
// after it runs: as a signal's last resort does, the exit guard then writes what is armed.
static std::atomic<dev_t> endAfterWriteTo{0};

extern "C" ssize_t write(int fd, const void *data, size_t length)
{
    using Write = ssize_t (*)(int, const void *, size_t);
    static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    const ssize_t n = real(fd, data, length);
    struct stat device
    {
    };
    if (n > 0 && endAfterWriteTo.load() != 0 && ::fstat(fd, &device) == 0 && S_ISCHR(device.st_mode)
        && device.st_rdev == endAfterWriteTo.load() && endAfterWriteTo.exchange(0) != 0)
        ExitGuard::sendArmedFromSignal();
    return n;
}

class SerialLinkTest : public QObject
{
    Q_OBJECT
private slots:
    void appliesSettings_data();
    void appliesSettings();
    void refusesWhatCannotBeApplied_data();
    void refusesWhatCannotBeApplied();
    void busyDeviceFailsToOpen();
    void frameArrivesWhole();
    void closedLinkSendsAndReadsNothing();
    void vanishedPeerClosesTheLink();
    void hangUpIsSeenWhileNothingIsRead_data();
    void hangUpIsSeenWhileNothingIsRead();
    void stoppedLineGetsOnlyTheCurrentState_data();
    void stoppedLineGetsOnlyTheCurrentState();
    void closeWaitsBrieflyForTheRelease_data();
    void closeWaitsBrieflyForTheRelease();
    void owedReleaseBelongsToItsPort_data();
    void owedReleaseBelongsToItsPort();
    void endOfLinkStillSendsTheRelease();
    void endRightAfterAPressSendsItOnce_data();
    void endRightAfterAPressSendsItOnce();
    void readBufferStaysBounded();
};

// By row, as the panel gives them: baud row 3 is 9600 bit/s.
static LineSettings settings(int baudRow, int stop = 0, bool xon = false, bool cts = false, bool dtr = false)
{
    LineSettings s;
    s.baudRow = baudRow;
    s.stopRow = stop;
    s.xon = xon;
    s.cts = cts;
    s.dtr = dtr;
    return s;
}

// True when a probe byte still reaches the robot: XOFF has not stopped the line yet.
// The probe is a state of that model, which the next state of the model replaces.
static bool sendAndProbe(SerialLink &link, Pty &robot, RobotModel model = RobotModel::Xero)
{
    link.sendFrames(QByteArray(1, '\0'), model);
    if (link.hasUnsent())
        return false; // it waits; the next state replaces it
    return !robot.readUntilQuiet(20).isEmpty();
}

void SerialLinkTest::appliesSettings_data()
{
    QTest::addColumn<LineSettings>("chosen");
    QTest::addColumn<bool>("twoStop");
    for (int row = 0; row < LineSettings::baudRows().size(); ++row)
        QTest::addRow("%s bps", qPrintable(LineSettings::baudRows()[row])) << settings(row) << false;
    QTest::newRow("2 stop bits") << settings(3, 2) << true;
    QTest::newRow("XON") << settings(3, 0, true) << false;
    QTest::newRow("CTS") << settings(3, 0, false, true) << false;
    QTest::newRow("XON and CTS") << settings(3, 0, true, true) << false;
    // A pseudo-terminal has no DTR line; the port must still open.
    QTest::newRow("DTR on a device without modem lines") << settings(3, 0, false, false, true) << false;
}

void SerialLinkTest::appliesSettings()
{
    QFETCH(LineSettings, chosen);
    QFETCH(bool, twoStop);
    Pty robot;
    SerialLink link;
    QVERIFY(link.open(robot.slavePath(), chosen));
    LineState line;
    QVERIFY(readLineState(robot.slaveFd(), line));
    QCOMPARE(line.rate, unsigned(chosen.rate()));
    QCOMPARE(LineSettings::baudRows()[chosen.baudRow], QString::number(chosen.rate()));
    QCOMPARE(line.twoStopBits, twoStop);
    QCOMPARE(line.softwareFlow, chosen.xon);
    QCOMPARE(line.hardwareFlow, chosen.cts);
}

void SerialLinkTest::refusesWhatCannotBeApplied_data()
{
    QTest::addColumn<LineSettings>("chosen");
    QTest::addColumn<bool>("deviceExists");
    QTest::newRow("no rate") << settings(-1) << true;
    LineSettings noRow = settings(3);
    noRow.bitsRow = -1;
    QTest::newRow("no data-bits row") << noRow << true;
    noRow = settings(3);
    noRow.parityRow = 3;
    QTest::newRow("parity past the rows") << noRow << true;
    // termios has no 1.5 stop bits; sending one instead would be a silent lie.
    QTest::newRow("1.5 stop bits") << settings(3, 1) << true;
    QTest::newRow("missing device") << settings(3) << false;
}

void SerialLinkTest::refusesWhatCannotBeApplied()
{
    QFETCH(LineSettings, chosen);
    QFETCH(bool, deviceExists);
    Pty robot;
    SerialLink link;
    const QString device = deviceExists ? robot.slavePath() : QStringLiteral("/dev/pts/quorvel-none");
    QVERIFY(!link.open(device, chosen));
    QVERIFY(!link.isOpen());
}

void SerialLinkTest::busyDeviceFailsToOpen()
{
    Pty robot;
    SerialLink first;
    SerialLink second;
    QVERIFY(first.open(robot.slavePath(), settings(3)));
    QVERIFY(!second.open(robot.slavePath(), settings(3)));
    QVERIFY(first.isOpen());
}

void SerialLinkTest::frameArrivesWhole()
{
    Pty robot;
    SerialLink link;
    QVERIFY(link.open(robot.slavePath(), settings(10)));
    const QByteArray frame = QByteArray::fromHex("8000104040404010");
    link.sendFrames(frame, RobotModel::Xero);
    link.sendFrames(frame, RobotModel::Xero);
    QCOMPARE(robot.read(16).toHex(' '), (frame + frame).toHex(' '));
}

void SerialLinkTest::closedLinkSendsAndReadsNothing()
{
    Pty robot;
    SerialLink link;
    QVERIFY(link.open(robot.slavePath(), settings(3)));
    QVERIFY(robot.write("hello"));
    QTRY_VERIFY(link.bytesAvailable() > 0);
    link.close();
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QCOMPARE(link.readAll(), QByteArray());
    link.sendFrames(QByteArray::fromHex("00000000"), RobotModel::Zak);
    QCOMPARE(robot.readUntilQuiet(50), QByteArray());
}

void SerialLinkTest::vanishedPeerClosesTheLink()
{
    Pty robot;
    SerialLink link;
    QSignalSpy failed(&link, &SerialLink::failed);
    QVERIFY(link.open(robot.slavePath(), settings(3)));
    robot.closeMaster();
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(!link.isOpen());
    // Closed at once: the error does not repeat.
    QTest::qWait(50);
    QCOMPARE(failed.count(), 1);
}

void SerialLinkTest::hangUpIsSeenWhileNothingIsRead_data()
{
    QTest::addColumn<bool>("stopped"); // XOFF holds the line, a state waiting in the link
    QTest::addColumn<bool>("full"); // the robot said more than anyone read
    QTest::newRow("read buffer full") << false << true;
    QTest::newRow("line stopped by XOFF") << true << false;
    QTest::newRow("line stopped, read buffer full") << true << true;
}

// The serial port reads nothing more once its buffer is full, and a stopped line takes
// no writes: neither may hide the device's hang-up, nor be taken for one.
void SerialLinkTest::hangUpIsSeenWhileNothingIsRead()
{
    QFETCH(bool, stopped);
    QFETCH(bool, full);
    Pty robot;
    SerialLink link;
    QSignalSpy failed(&link, &SerialLink::failed);
    QVERIFY(link.open(robot.slavePath(), settings(13, 0, stopped)));
    if (stopped) {
        QVERIFY(robot.write(QByteArray(1, '\x13')));
        QTRY_VERIFY(!sendAndProbe(link, robot));
        QVERIFY(link.hasUnsent());
    }
    if (full) {
        QVERIFY(robot.write(QByteArray(int(SerialLink::ReadBufferBound) + 4096, 'a')));
        QTRY_COMPARE(link.bytesAvailable(), SerialLink::ReadBufferBound);
    }
    QTest::qWait(50);
    QCOMPARE(failed.count(), 0);
    QVERIFY(link.isOpen());

    robot.closeMaster();
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(!link.isOpen());
    QTest::qWait(50);
    QCOMPARE(failed.count(), 1);
}

// States as "0x" (button 0's frames for XERO), "-1z" (the ZAK release).
static QByteArray framesOf(const QString &states)
{
    QByteArray out;
    for (const QString &state : states.split(u' ', Qt::SkipEmptyParts)) {
        const RobotModel robot = state.endsWith(u'z') ? RobotModel::Zak : RobotModel::Xero;
        out += FrameEncoder::frame(robot, state.chopped(1).toInt()).repeated(3);
    }
    return out;
}

void SerialLinkTest::stoppedLineGetsOnlyTheCurrentState_data()
{
    QTest::addColumn<QString>("states"); // sent while XOFF holds the line
    QTest::addColumn<QString>("current"); // what the robot gets on XON
    QTest::newRow("press") << "0x"
                           << "0x";
    QTest::newRow("press, release") << "0x -1x"
                                    << "-1x";
    QTest::newRow("clicks for a while, ending released") << "0x -1x 4x -1x 9x -1x 2x -1x"
                                                         << "-1x";
    QTest::newRow("clicks ending held") << "0x -1x 4x -1x 9x"
                                        << "9x";
    // The XERO robot that got the press must get the XERO release, whatever follows.
    QTest::newRow("model switch keeps the old release") << "0x -1x 1z"
                                                        << "-1x 1z";
    QTest::newRow("model switch, then the new model's release") << "0x -1x 1z -1z"
                                                                << "-1x -1z";
    QTest::newRow("a newer state of the old model supersedes its release") << "-1x 1z -1z 4x"
                                                                           << "-1z 4x";
}

// The robot says stop (XOFF) while the user clicks on: when it says go (XON), it gets
// what it should be doing now, whole, not a replay of everything since.
void SerialLinkTest::stoppedLineGetsOnlyTheCurrentState()
{
    QFETCH(QString, states);
    QFETCH(QString, current);
    Pty robot;
    SerialLink link;
    QVERIFY(link.open(robot.slavePath(), settings(0, 0, true)));
    QVERIFY(robot.write(QByteArray(1, '\x13')));
    QTRY_VERIFY(!sendAndProbe(link, robot));
    for (const QString &state : states.split(u' ')) {
        const QByteArray frames = framesOf(state);
        link.sendFrames(frames, state.endsWith(u'z') ? RobotModel::Zak : RobotModel::Xero);
    }
    QVERIFY(link.hasUnsent());
    QVERIFY(robot.write(QByteArray(1, '\x11')));
    QCOMPARE(robot.readUntilQuiet().toHex(' '), framesOf(current).toHex(' '));
    QVERIFY(!link.hasUnsent());
}

void SerialLinkTest::closeWaitsBrieflyForTheRelease_data()
{
    QTest::addColumn<bool>("reopenWhileWaiting"); // Disconnect, then Connect at once
    QTest::addColumn<bool>("resumes"); // XON before the wait is over
    QTest::addColumn<bool>("byLink"); // connected again through a link to the same device
    QTest::newRow("line resumes within the wait") << false << true << false;
    QTest::newRow("line never resumes, connected again later") << false << false << false;
    QTest::newRow("line never resumes, connected again by another name") << false << false << true;
    QTest::newRow("connected again while waiting, then the line resumes") << true << true << false;
}

// A Disconnect on a stopped line waits briefly for it; what it could not deliver is
// owed to the port and goes first when the port is connected again, however soon and
// by whichever name.
void SerialLinkTest::closeWaitsBrieflyForTheRelease()
{
    QFETCH(bool, reopenWhileWaiting);
    QFETCH(bool, resumes);
    QFETCH(bool, byLink);
    Pty robot;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("robot"));
    QVERIFY(QFile::link(robot.slavePath(), path));
    auto link = std::make_unique<SerialLink>();
    QVERIFY(link->open(robot.slavePath(), settings(0, 0, true)));
    QVERIFY(robot.write(QByteArray(1, '\x13')));
    QTRY_VERIFY(!sendAndProbe(*link, robot));
    const QByteArray release = FrameEncoder::xeroFrame(-1).repeated(3);
    link->sendFrames(release, RobotModel::Xero);
    link->close();
    QVERIFY(!link->isOpen()); // the caller sees it closed at once
    QVERIFY(link->hasUnsent());
    if (reopenWhileWaiting) {
        QElapsedTimer opening;
        opening.start();
        QVERIFY(link->open(robot.slavePath(), settings(0, 0, true)));
        // The window is not held up until the close's wait is over.
        QVERIFY2(opening.elapsed() < SerialLink::DrainTimeoutMs / 2, qPrintable(QString::number(opening.elapsed())));
    }
    if (resumes) {
        QVERIFY(robot.write(QByteArray(1, '\x11')));
        QCOMPARE(robot.readUntilQuiet().toHex(' '), release.toHex(' '));
        QTRY_VERIFY(!link->hasUnsent());
    } else {
        // Gives up after the wait; the port is closed for good.
        QTRY_VERIFY_WITH_TIMEOUT(!link->hasUnsent(), SerialLink::DrainTimeoutMs * 3);
        QVERIFY(robot.write(QByteArray(1, '\x11')));
        QCOMPARE(robot.readUntilQuiet(), QByteArray());
        QVERIFY(link->open(byLink ? path : robot.slavePath(), settings(3)));
        QCOMPARE(robot.readUntilQuiet().toHex(' '), release.toHex(' '));
    }
    // Owed once: the next connect sends nothing.
    link->close();
    QVERIFY(link->open(robot.slavePath(), settings(3)));
    QCOMPARE(robot.readUntilQuiet(50), QByteArray());
}

void SerialLinkTest::owedReleaseBelongsToItsPort_data()
{
    QTest::addColumn<bool>("detour"); // another robot connected and disconnected meanwhile
    QTest::addColumn<bool>("zak");
    QTest::newRow("straight back") << false << false;
    QTest::newRow("another robot meanwhile") << true << false;
    QTest::newRow("another robot meanwhile, ZAK") << true << true;
}

// The line to a holding robot breaks. Whatever is connected before that port comes
// back, the robot gets its release first when it does, and no other robot gets it.
void SerialLinkTest::owedReleaseBelongsToItsPort()
{
    QFETCH(bool, detour);
    QFETCH(bool, zak);
    const RobotModel model = zak ? RobotModel::Zak : RobotModel::Xero;
    const QByteArray press = FrameEncoder::frame(model, 4).repeated(3);
    const QByteArray release = FrameEncoder::frame(model, -1).repeated(3);
    QTemporaryDir dir;
    const QString port = dir.filePath(QStringLiteral("robot"));
    auto robot = std::make_unique<Pty>();
    QVERIFY(QFile::link(robot->slavePath(), port));
    SerialLink link;
    QSignalSpy failed(&link, &SerialLink::failed);
    QVERIFY(link.open(port, settings(3)));
    link.sendFrames(press, model);
    link.setLastWord(release, model);
    QCOMPARE(robot->read(press.size()).toHex(' '), press.toHex(' '));
    robot->closeMaster();
    QTRY_COMPARE(failed.count(), 1);

    Pty other;
    if (detour) {
        QVERIFY(link.open(other.slavePath(), settings(3)));
        link.sendFrames(FrameEncoder::frame(model, 2).repeated(3), model);
        link.sendFrames(release, model);
        QCOMPARE(other.readUntilQuiet().toHex(' '), (FrameEncoder::frame(model, 2).repeated(3) + release).toHex(' '));
        link.close();
    }

    Pty back; // the robot, back at the same name
    QVERIFY(QFile::remove(port) && QFile::link(back.slavePath(), port));
    QVERIFY(link.open(port, settings(3)));
    QCOMPARE(back.readUntilQuiet().toHex(' '), release.toHex(' '));
    QCOMPARE(other.readUntilQuiet(50), QByteArray());
}

void SerialLinkTest::endOfLinkStillSendsTheRelease()
{
    // The link goes (the process is quitting) with the release unsent on a stopped line.
    Pty robot;
    auto link = std::make_unique<SerialLink>();
    QVERIFY(link->open(robot.slavePath(), settings(0, 0, true)));
    QVERIFY(robot.write(QByteArray(1, '\x13')));
    QTRY_VERIFY(!sendAndProbe(*link, robot, RobotModel::Zak));
    const QByteArray release = FrameEncoder::zakFrame(-1).repeated(3);
    link->sendFrames(release, RobotModel::Zak);
    std::thread resume([&] {
        QThread::msleep(200);
        const char xon = '\x11';
        [[maybe_unused]] const ssize_t written = ::write(robot.masterFd(), &xon, 1);
    });
    link.reset();
    resume.join();
    QCOMPARE(robot.read(release.size()).toHex(' '), release.toHex(' '));
}

void SerialLinkTest::endRightAfterAPressSendsItOnce_data()
{
    QTest::addColumn<QString>("before"); // states already on the line, as the hold sends them
    QTest::addColumn<QString>("press");
    QTest::newRow("a press") << "" << "0x";
    QTest::newRow("a press, ZAK") << "" << "4z";
    // A repeat's tap: a release, then the same press again.
    QTest::newRow("a repeat's tap") << "0x -1x" << "0x";
    QTest::newRow("a repeat's tap, ZAK") << "0z -1z" << "0z";
}

// The process ends (a signal, a crash) just as the line has taken a press: the robot
// gets the release after it, never the press a second time.
void SerialLinkTest::endRightAfterAPressSendsItOnce()
{
    QFETCH(QString, before);
    QFETCH(QString, press);
    Pty robot;
    SerialLink link;
    QVERIFY(link.open(robot.slavePath(), settings(3)));
    const RobotModel model = press.endsWith(u'z') ? RobotModel::Zak : RobotModel::Xero;
    const QByteArray release = FrameEncoder::frame(model, -1).repeated(3);
    // As the hold does: the release armed before a press goes, dropped after it went.
    const auto send = [&](const QString &state) {
        const bool pressing = !state.startsWith(u'-');
        if (pressing)
            link.setLastWord(release, model);
        link.sendFrames(framesOf(state), model);
        if (!pressing)
            link.setLastWord({}, model);
    };
    for (const QString &state : before.split(u' ', Qt::SkipEmptyParts))
        send(state);
    QCOMPARE(robot.readUntilQuiet().toHex(' '), framesOf(before).toHex(' '));
    struct stat device
    {
    };
    QVERIFY(::fstat(robot.slaveFd(), &device) == 0);
    endAfterWriteTo.store(device.st_rdev);
    send(press);
    const bool ended = endAfterWriteTo.exchange(0) == 0;
    QVERIFY2(ended, "the press was never written");
    const QString wire = QString::fromLatin1(robot.readUntilQuiet().toHex(' '));
    QCOMPARE(wire, QString::fromLatin1((framesOf(press) + release).toHex(' ')));
}

void SerialLinkTest::readBufferStaysBounded()
{
    Pty robot;
    SerialLink link;
    QVERIFY(link.open(robot.slavePath(), settings(13)));
    // Nobody reads: the far end can only push until the bound and the kernel's queue are full.
    robot.write(QByteArray(512 * 1024, 'x'), 1000);
    QVERIFY(link.bytesAvailable() > 0);
    QVERIFY(link.bytesAvailable() <= SerialLink::ReadBufferBound);
}

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "test_serial_link.moc"

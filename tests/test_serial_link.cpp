// The serial connection against a pseudo-terminal standing in for the robot.
#include "pad/FrameEncoder.h"
#include "serial/SerialLink.h"
#include "support/LineState.h"
#include "support/Pty.h"

#include <QSignalSpy>
#include <QtTest>

#include <thread>
#include <unistd.h>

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
    void stoppedLineGetsOnlyTheCurrentState_data();
    void stoppedLineGetsOnlyTheCurrentState();
    void closeWaitsBrieflyForTheRelease_data();
    void closeWaitsBrieflyForTheRelease();
    void endOfLinkStillSendsTheRelease();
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
static bool sendAndProbe(SerialLink &link, Pty &robot)
{
    link.sendFrames(QByteArray(1, '\0'));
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
    link.sendFrame(frame);
    link.sendFrame(frame);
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
    link.sendFrame(QByteArray::fromHex("00000000"));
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

void SerialLinkTest::stoppedLineGetsOnlyTheCurrentState_data()
{
    QTest::addColumn<QList<int>>("states"); // command indexes sent while XOFF holds the line
    QTest::addColumn<int>("current");
    QTest::newRow("press") << QList<int>{0} << 0;
    QTest::newRow("press, release") << QList<int>{0, -1} << -1;
    QTest::newRow("clicks for a while, ending released") << QList<int>{0, -1, 4, -1, 9, -1, 2, -1} << -1;
    QTest::newRow("clicks ending held") << QList<int>{0, -1, 4, -1, 9} << 9;
}

// The robot says stop (XOFF) while the user clicks on: when it says go (XON), it gets
// what it should be doing now, whole, not a replay of everything since.
void SerialLinkTest::stoppedLineGetsOnlyTheCurrentState()
{
    QFETCH(QList<int>, states);
    QFETCH(int, current);
    Pty robot;
    SerialLink link;
    QVERIFY(link.open(robot.slavePath(), settings(0, 0, true)));
    QVERIFY(robot.write(QByteArray(1, '\x13')));
    QTRY_VERIFY(!sendAndProbe(link, robot));
    for (int index : states)
        link.sendFrames(FrameEncoder::xeroFrame(index).repeated(3));
    QVERIFY(link.hasUnsent());
    QVERIFY(robot.write(QByteArray(1, '\x11')));
    QCOMPARE(robot.readUntilQuiet().toHex(' '), FrameEncoder::xeroFrame(current).repeated(3).toHex(' '));
    QVERIFY(!link.hasUnsent());
}

void SerialLinkTest::closeWaitsBrieflyForTheRelease_data()
{
    QTest::addColumn<bool>("resumes");
    QTest::newRow("line resumes within the wait") << true;
    QTest::newRow("line never resumes") << false;
}

void SerialLinkTest::closeWaitsBrieflyForTheRelease()
{
    QFETCH(bool, resumes);
    Pty robot;
    auto link = std::make_unique<SerialLink>();
    QVERIFY(link->open(robot.slavePath(), settings(0, 0, true)));
    QVERIFY(robot.write(QByteArray(1, '\x13')));
    QTRY_VERIFY(!sendAndProbe(*link, robot));
    const QByteArray release = FrameEncoder::xeroFrame(-1).repeated(3);
    link->sendFrames(release);
    link->close();
    QVERIFY(!link->isOpen()); // the caller sees it closed at once
    QVERIFY(link->hasUnsent());
    if (resumes) {
        QVERIFY(robot.write(QByteArray(1, '\x11')));
        QCOMPARE(robot.read(release.size()).toHex(' '), release.toHex(' '));
        QTRY_VERIFY(!link->hasUnsent());
    } else {
        // Gives up after the wait; the port is closed for good.
        QTRY_VERIFY_WITH_TIMEOUT(!link->hasUnsent(), SerialLink::DrainTimeoutMs * 3);
        QVERIFY(robot.write(QByteArray(1, '\x11')));
        QCOMPARE(robot.readUntilQuiet(), QByteArray());
    }
    // Reopening works either way.
    QVERIFY(link->open(robot.slavePath(), settings(3)));
}

void SerialLinkTest::endOfLinkStillSendsTheRelease()
{
    // The link goes (the process is quitting) with the release unsent on a stopped line.
    Pty robot;
    auto link = std::make_unique<SerialLink>();
    QVERIFY(link->open(robot.slavePath(), settings(0, 0, true)));
    QVERIFY(robot.write(QByteArray(1, '\x13')));
    QTRY_VERIFY(!sendAndProbe(*link, robot));
    const QByteArray release = FrameEncoder::zakFrame(-1).repeated(3);
    link->sendFrames(release);
    std::thread resume([&] {
        QThread::msleep(200);
        const char xon = '\x11';
        (void)::write(robot.masterFd(), &xon, 1);
    });
    link.reset();
    resume.join();
    QCOMPARE(robot.read(release.size()).toHex(' '), release.toHex(' '));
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

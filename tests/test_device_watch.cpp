// Devices that come and go: the --port paths watched in their folders, and the lost
// device recognised when it returns.
#include "pad/FrameEncoder.h"
#include "robot/ReconnectPolicy.h"
#include "serial/DeviceWatch.h"
#include "serial/PathDeviceSource.h"
#include "serial/Reconnector.h"
#include "serial/SerialLink.h"
#include "support/LineState.h"
#include "support/Pty.h"
#include "support/StandInDeviceSource.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

// Follows a serial device from its loss to its return, with pseudo-terminals as the robots and
// links in temporary folders as their names. A device source reports paths that come and go, a
// Reconnector decides whether a path is the lost device, and SerialLink opens it again. The first
// tests take these parts singly, the later ones join them by hand or through ReconnectPolicy. The
// order throughout is connected(), then lost(), then a question about what appeared; without the
// loss nothing is reopened. Bridges on the network have no such events and are covered by their
// retry pauses.
class DeviceWatchTest : public QObject
{
    Q_OBJECT
private slots:
    void namedPathsAreWatched();
    void returningDevice_data();
    void returningDevice();
    void lostRobotIsReopenedWhenItReturns();
    void robotBackUnderAnotherNodeGetsItsRelease();
    void networkRobotIsRetriedWithGrowingPauses();

private:
    // One folder for the whole class, not one per test, so each test and each data row uses link
    // names of its own.
    QTemporaryDir dir;
};

namespace {

// Points link at target in one step, as a robot or udev re-creating it would.
bool pointLink(const QString &link, const QString &target)
{
    // Made beside the old link and then renamed over it. The rename replaces the name in one step,
    // so a watcher never finds it missing.
    const QString fresh = link + QStringLiteral(".new");
    // QFile::link() fails when the name exists, so one left from before must go first.
    QFile::remove(fresh);
    // std::rename and not QFile::rename, which refuses to replace an existing file.
    return QFile::link(target, fresh) && std::rename(QFile::encodeName(fresh), QFile::encodeName(link)) == 0;
}

// baudRow picks a row of a table and is not a rate itself: row 10 is 115200, as
// lostRobotIsReopenedWhenItReturns() reads back from the line.
LineSettings at115200()
{
    LineSettings s;
    s.baudRow = 10;
    return s;
}

} // namespace

void DeviceWatchTest::namedPathsAreWatched()
{
    const QString robot = dir.filePath(QStringLiteral("robot"));
    const QString other = dir.filePath(QStringLiteral("other"));
    Pty first, second;
    PathDeviceSource source({robot});
    // Asked before the link exists: a path is covered because it was named, not because something
    // is there.
    QVERIFY(source.covers(robot));
    QVERIFY(!source.covers(other));
    QSignalSpy added(&source, &DeviceSource::deviceAdded);
    QSignalSpy removed(&source, &DeviceSource::deviceRemoved);

    // An unnamed neighbour arriving first is not told.
    QVERIFY(QFile::link(first.slavePath(), other));
    QVERIFY(QFile::link(first.slavePath(), robot));
    QVERIFY(added.wait());
    // Taken out of the spy, so that the check for leftovers at the end can find an event too many.
    // The neighbour was linked first, so it would have been first here had it been told.
    QCOMPARE(added.takeFirst().value(0).toString(), robot);
    QVERIFY(pointLink(robot, second.slavePath()));
    // Pointing the existing link at another device counts as an arrival, though the name itself
    // never went away.
    QVERIFY(added.wait());
    QCOMPARE(added.takeFirst().value(0).toString(), robot);
    QVERIFY(QFile::remove(robot));
    QVERIFY(removed.wait());
    QCOMPARE(removed.takeFirst().value(0).toString(), robot);
    QVERIFY(added.isEmpty());
}

void DeviceWatchTest::returningDevice_data()
{
    QTest::addColumn<QString>("story");
    QTest::addColumn<bool>("reopened");
    QTest::newRow("same path") << "same path" << true;
    // The link leads to this very node, but the device was opened by the link's name and has no
    // by-id link to be known by.
    QTest::newRow("another path") << "another path" << false;
    QTest::newRow("same by-id link, other node") << "by-id moved" << true;
    // The node is the one that was opened, yet the by-id link now has another name: the adapter's
    // identity outweighs the path.
    QTest::newRow("another adapter at the old node") << "by-id other" << false;
    // From here on the device appears under its old path, so only the state of the Reconnector can
    // turn it down.
    QTest::newRow("after the window") << "expired" << false;
    QTest::newRow("user chose otherwise") << "cancelled" << false;
    QTest::newRow("never lost") << "connected" << false;
}

void DeviceWatchTest::returningDevice()
{
    QFETCH(QString, story);
    QFETCH(bool, reopened);
    // Stands in for the system's folder of by-id links; it stays empty in the stories that do not
    // use it.
    QTemporaryDir byId;
    const QString link = dir.filePath(QStringLiteral("link-") + QString::fromLatin1(QTest::currentDataTag()));
    Pty before, after;
    QVERIFY(QFile::link(before.slavePath(), link));
    const bool byIdStory = story.startsWith(QLatin1String("by-id"));
    const QString adapterA = byId.filePath(QStringLiteral("usb-Maker_Adapter_A1-if00-port0"));
    if (byIdStory)
        QVERIFY(QFile::link(before.slavePath(), adapterA));

    using namespace std::chrono_literals;
    // A window of 0 ms is over as soon as it begins, which tests the expiry without a wait.
    Reconnector reconnect(story == QLatin1String("expired") ? 0ms : 10min, byId.path());
    const QString opened = byIdStory ? before.slavePath() : link;
    // The links are changed only further down, so whatever tells the adapter by its link must be
    // gathered here or in lost().
    reconnect.connected(opened, at115200());
    if (story != QLatin1String("connected"))
        reconnect.lost();
    if (story == QLatin1String("cancelled"))
        reconnect.cancel();

    QString appeared = link;
    if (story == QLatin1String("another path"))
        appeared = before.slavePath();
    if (story == QLatin1String("by-id moved")) {
        QVERIFY(pointLink(adapterA, after.slavePath()));
        appeared = after.slavePath();
    }
    if (story == QLatin1String("by-id other")) {
        QVERIFY(QFile::remove(adapterA));
        // The second adapter's link points at the same node as the first one's did.
        QVERIFY(QFile::link(before.slavePath(), byId.filePath(QStringLiteral("usb-Maker_Adapter_B2-if00-port0"))));
        appeared = before.slavePath();
    }
    // The answer is the path that appeared, not the one opened at first; an empty string means to
    // leave it alone.
    QCOMPARE(reconnect.pathToReopen(appeared), reopened ? appeared : QString());
    // The settings are kept in every story, even where the device is not to be reopened.
    QCOMPARE(reconnect.settings(), at115200());
}

void DeviceWatchTest::lostRobotIsReopenedWhenItReturns()
{
    const QString link = dir.filePath(QStringLiteral("returning"));
    auto robot = std::make_unique<Pty>();
    QVERIFY(QFile::link(robot->slavePath(), link));
    PathDeviceSource source({link});
    Reconnector reconnect;
    SerialLink serial;
    QVERIFY(serial.open(link, at115200()));
    reconnect.connected(link, at115200());
    QSignalSpy failed(&serial, &SerialLink::failed);
    // Closing the master end hangs up the line, as pulling out the device would, and the link
    // reports its failure.
    robot->closeMaster();
    QVERIFY(failed.wait());
    // No policy object is in this test, so it passes the news on itself.
    reconnect.lost();

    // The robot comes back as a new pseudo-terminal under the same name.
    auto back = std::make_unique<Pty>();
    QSignalSpy added(&source, &DeviceSource::deviceAdded);
    QElapsedTimer returned;
    returned.start();
    QVERIFY(pointLink(link, back->slavePath()));
    QVERIFY(added.wait());
    const QString path = reconnect.pathToReopen(added.first().value(0).toString());
    QCOMPARE(path, link);
    QVERIFY(serial.open(path, reconnect.settings()));
    // Covers the new link, the watcher's notice and the opening. The time is printed and not
    // checked, as it depends on the machine.
    const qint64 ns = returned.nsecsElapsed();
    std::printf("device return to reconnected: %.3f ms\n", double(ns) / 1e6);

    LineState line;
    // Read from the new terminal itself, to show that the settings were really applied to it and
    // not just remembered.
    QVERIFY(readLineState(back->slaveFd(), line));
    QCOMPARE(line.rate, 115200u);
    // Opening alone sends nothing: no frame was owed from before the loss.
    QCOMPARE(back->readUntilQuiet(50), QByteArray());
    // The length is given because the frame contains zero bytes, at which a plain string would
    // end.
    serial.sendFrames(QByteArray("\x80\x00\x00\x40\x40\x40\x40\x00", 8), RobotModel::Xero);
    QCOMPARE(back->read(8).size(), 8);
}

// The adapter is lost mid-hold and comes back as another node, known by its by-id
// link: it is reopened there, and the release it was owed under its old node goes first.
void DeviceWatchTest::robotBackUnderAnotherNodeGetsItsRelease()
{
    QTemporaryDir byId;
    const QString adapter = byId.filePath(QStringLiteral("usb-Maker_Adapter_A1-if00-port0"));
    auto before = std::make_unique<Pty>();
    QVERIFY(QFile::link(before->slavePath(), adapter));
    StandInDeviceSource devices;
    // Set only while the watch is constructed, which picks up its source then. Put back at once,
    // so that a later watch does not get a source that has gone.
    DeviceWatch::setSourceForTesting(&devices);
    DeviceWatch watch;
    DeviceWatch::setSourceForTesting(nullptr);
    SerialLink serial;
    ReconnectPolicy policy(serial, nullptr, byId.path());
    policy.setDeviceWatch(&watch);
    connect(&serial, &SerialLink::failed, &policy, &ReconnectPolicy::linkLost);
    connect(&watch, &DeviceWatch::deviceAdded, &policy, &ReconnectPolicy::deviceAdded);
    QVERIFY(serial.open(before->slavePath(), at115200()));
    policy.connected(before->slavePath(), at115200());
    const QByteArray press = FrameEncoder::xeroFrame(4).repeated(3);
    const QByteArray release = FrameEncoder::xeroFrame(-1).repeated(3);
    serial.sendFrames(press, RobotModel::Xero);
    // Left with the link as what the robot is owed if the line is lost. The robot must see it on
    // its next connection.
    serial.setLastWord(release, RobotModel::Xero);
    // Compared as hex so that a failure can be read.
    QCOMPARE(before->read(press.size()).toHex(' '), press.toHex(' '));

    QSignalSpy failed(&serial, &SerialLink::failed);
    before->closeMaster();
    QVERIFY(failed.wait());
    Pty after;
    // The link must be moved before the device is announced, because the policy looks the adapter
    // up when the event arrives.
    QVERIFY(pointLink(adapter, after.slavePath()));
    devices.add(after.slavePath());
    // No wait in between: the link is already open again when add() returns.
    QVERIFY2(serial.isOpen(), qPrintable(serial.lastFailure().text()));
    QCOMPARE(serial.deviceName(), after.slavePath());
    // The release alone, without the press sent before the loss.
    QCOMPARE(after.readUntilQuiet(50).toHex(' '), release.toHex(' '));
}

// A bridge sends no device event: the window retries on a timer whose pause grows to
// a ceiling, starting afresh after each loss, for as long as the reconnect lasts.
void DeviceWatchTest::networkRobotIsRetriedWithGrowingPauses()
{
    using namespace std::chrono_literals;
    Reconnector reconnect;
    reconnect.connected(QStringLiteral("tcp://192.168.4.1:23"), at115200());
    reconnect.lost();
    QVERIFY(reconnect.isPending());
    QCOMPARE(reconnect.device(), QStringLiteral("tcp://192.168.4.1:23"));
    QList<qint64> pauses;
    // Doubles from 500 ms: 1000, 2000, 4000. The next would be 8000 and is cut to the ceiling of
    // 5000, where it stays.
    for (int i = 0; i < 7; ++i)
        pauses << reconnect.nextRetry().count();
    QCOMPARE(pauses, (QList<qint64>{500, 1000, 2000, 4000, 5000, 5000, 5000}));
    // A new loss starts the pauses over; otherwise the next one would be 5000 again.
    reconnect.lost();
    QCOMPARE(reconnect.nextRetry(), 500ms);
    Reconnector expired(0ms);
    expired.connected(QStringLiteral("rfc2217://pi.local:2000"), at115200());
    expired.lost();
    QVERIFY(!expired.isPending());
}

QTEST_GUILESS_MAIN(DeviceWatchTest)
#include "test_device_watch.moc"

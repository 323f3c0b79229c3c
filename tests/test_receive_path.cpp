// What the robot sends back is drained after each pause and never shown.
#include "serial/SerialLink.h"
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "ui/Window1.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// Connects a real Window1 to one end of a Pty and writes to it from the other end as the robot.
// Each slot gets its own line, sandbox and window: init() builds them and clicks Connect, and
// cleanup() takes them down in reverse. The slots then watch the window's timers, port and text
// views while the event loop runs.
class ReceivePathTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void burstIsDrainedAfterThePause();
    void streamWithoutPauseStaysBounded();
    void receivedBytesAreNeverShown();
    void hexTimerOnlyWhileHexViewVisible();
    void hexViewLiesOverTextView();

private:
    std::unique_ptr<Pty> robot;
    std::unique_ptr<Sandbox> sandbox;
    // Becomes null by itself if the window is destroyed elsewhere, so cleanup() cannot delete it
    // twice.
    QPointer<Window1> window;
};

void ReceivePathTest::init()
{
    // The order matters: the sandbox needs the line's path, and the window is made after the
    // settings are loaded.
    robot = std::make_unique<Pty>();
    sandbox = std::make_unique<Sandbox>(QStringList{robot->slavePath()});
    sandbox->loadSettings();
    window = new Window1;
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
}

void ReceivePathTest::cleanup()
{
    // The window goes first, while the sandbox and the line it is connected to still exist.
    delete window.data();
    sandbox.reset();
    robot.reset();
}

void ReceivePathTest::burstIsDrainedAfterThePause()
{
    QSignalSpy shots(window->RecieveTimer(), &QTimer::timeout);
    QVERIFY(robot->write("status: ok\r\nbattery: 7.4V\r\n"));
    // Both lines of text belong to one burst, so they give one timeout, not two.
    QTRY_COMPARE(shots.count(), 1);
    QCOMPARE(window->MySerial()->bytesAvailable(), qint64(0));
    QVERIFY(!window->RecieveTimer()->isActive());

    // A later burst is a new wait and a new read.
    QVERIFY(robot->write("again"));
    QTRY_COMPARE(shots.count(), 2);
    QCOMPARE(window->MySerial()->bytesAvailable(), qint64(0));
}

void ReceivePathTest::streamWithoutPauseStaysBounded()
{
    const QByteArray chunk(4096, 'z');
    qint64 most = 0;
    // 2 MiB that never pause: the app must keep taking them without growing.
    for (int i = 0; i < 512; ++i) {
        QVERIFY2(robot->write(chunk), "the app stopped taking bytes");
        // Sampled after each write, so the peak during the stream is checked, not just what is
        // left at the end.
        most = qMax(most, window->MySerial()->bytesAvailable());
    }
    QVERIFY(most <= SerialLink::ReadBufferBound);
    QVERIFY(window->mConnected);
}

void ReceivePathTest::receivedBytesAreNeverShown()
{
    QVERIFY(robot->write("hello robot"));
    QTRY_COMPARE(window->MySerial()->bytesAvailable(), qint64(0));
    QCOMPARE(window->ResEF()->toPlainText(), QString());
    QCOMPARE(window->HexEF()->toPlainText(), QString());
}

void ReceivePathTest::hexTimerOnlyWhileHexViewVisible()
{
    window->ResEF()->setPlainText(QStringLiteral("typed"));
    // With the hex view hidden, a text change must not start the timer; the same change with the
    // view shown does.
    QVERIFY(!window->HexTimer()->isActive());
    window->HexEF()->show();
    window->ResEF()->setPlainText(QStringLiteral("typed again"));
    QVERIFY(window->HexTimer()->isActive());
    QCOMPARE(window->HexTimer()->interval(), 500);
}

void ReceivePathTest::hexViewLiesOverTextView()
{
    // From -55 with a height of 26 it ends above its parent's top edge.
    QCOMPARE(window->HexEF()->geometry(), QRect(432, -55, 420, 26));
    QCOMPARE(window->HexEF()->geometry(), window->ResEF()->geometry());
}

QTEST_MAIN(ReceivePathTest)
#include "test_receive_path.moc"

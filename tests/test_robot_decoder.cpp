/*
 * Hand-written byte streams go into RobotFrameDecoder, and the events it returns are turned into
 * short words by token(), so that a whole stream compares as one list of strings. The stream tests
 * feed each row whole, split at each position and byte by byte, always ending with finish(),
 * because leftover bytes are reported only there. A second table checks the label of each command
 * frame for both models. The last test leaves the decoder class and starts the built quorvel-robot
 * tool, talks to its pseudo-terminal through QSerialPort, and follows its printed lines in order
 * up to the summary it gives on SIGINT.
 */
#include "tools/robot/FrameDecoder.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QtTest>

#include <signal.h>

// QTest::addColumn and QFETCH carry values through QVariant, so the enum must be a known metatype
// before the first data function uses it; the macro has to stand at global scope.
Q_DECLARE_METATYPE(RobotModel)

namespace {

// Frames as a controller sends them, written out independently of any encoder.
const QByteArray xeroTriangle = QByteArray::fromHex("8000104040404010");
// A XERO frame is eight bytes: 80, two button bytes, four filler bytes of 40 and a checksum. In
// the good frames here the checksum equals the XOR of the six bytes before it: 00^10 gives 10 for
// the triangle, 00^00 gives 00 for release, as the four 40s cancel out.
const QByteArray xeroRelease = QByteArray::fromHex("8000004040404000");
// A ZAK frame is four bytes: the command code twice, then two zero bytes. Release is the same form
// with code 0, which makes the whole frame zeros.
const QByteArray zakTriangle = QByteArray::fromHex("05050000");
const QByteArray zakR2 = QByteArray::fromHex("01010000");
const QByteArray zakRelease = QByteArray::fromHex("00000000");

// One short word per event, so whole streams compare as lists.
QString token(const RobotEvent &e)
{
    switch (e.kind) {
    case RobotEvent::Button: return robotButtonLabel(e.index);
    case RobotEvent::Release: return QStringLiteral("release");
    case RobotEvent::Foreign: return QStringLiteral("foreign:") + QString::fromLatin1(e.bytes.toHex());
    case RobotEvent::Junk: return QStringLiteral("junk:") + QString::fromLatin1(e.bytes.toHex());
    // NoProblem leaves the inner switch and ends at the "?" below, as does a kind with no case, so
    // an event the decoder mislabels shows up as a mismatch instead of passing.
    case RobotEvent::BadFrame:
        switch (e.problem) {
        case RobotEvent::Checksum:
            // The word carries the checksum the decoder worked out, as two hex digits, not the one
            // received: a frame ending in 11 where 10 was due gives "checksum:10".
            return QStringLiteral("checksum:%1").arg(e.expectedChecksum, 2, 16, QLatin1Char('0'));
        case RobotEvent::Filler: return QStringLiteral("filler");
        case RobotEvent::NoSuchCommand: return QStringLiteral("command");
        case RobotEvent::CutShort: return QStringLiteral("short:%1").arg(e.bytes.size());
        case RobotEvent::NoProblem: break;
        }
    }
    return QStringLiteral("?");
}

// Each call uses a new decoder, so no bytes carry over between runs. Events from all the chunks
// and from finish() join one list, which makes the result independent of which call produced an
// event.
QStringList decodeInChunks(RobotModel model, const QList<QByteArray> &chunks)
{
    RobotFrameDecoder decoder(model);
    QList<RobotEvent> events;
    for (const QByteArray &c : chunks)
        events += decoder.feed(c);
    // Without this the bytes still held at the end of the stream would go unreported, and the rows
    // expecting "short:4" or "junk:050500" would fail.
    events += decoder.finish();
    QStringList out;
    for (const RobotEvent &e : events)
        out << token(e);
    return out;
}

QString label(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Lines the robot prints, gathered until one equals or starts with `until`.
bool readLinesUntil(QProcess &robot, const QString &until, QStringList *seen)
{
    // The ten seconds cover the whole call, not each line, so a robot that keeps printing other
    // lines still cannot hold the test up.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // Reading stops at the matching line and leaves later ones buffered for the next call.
        // Successive calls must therefore ask for lines in the order the robot prints them; a line
        // already passed can only be found in `seen`.
        while (robot.canReadLine()) {
            const QString line = QString::fromUtf8(robot.readLine()).chopped(1);
            *seen << line;
            if (line.startsWith(until))
                return true;
        }
        // Checked only after the buffered lines are used up, so a line printed just before the
        // robot exited is still found.
        if (robot.state() != QProcess::Running)
            return false;
        robot.waitForReadyRead(100);
    }
    return false;
}

} // namespace

// QtTest runs each slot that has a _data partner once per row of that partner's table, and reports
// failures under the row's name.
class TestRobotDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decodesStream_data();
    void decodesStream();
    void labelsEveryCommand_data();
    void labelsEveryCommand();
    void robotReportsWhatAControllerSends();
};

void TestRobotDecoder::decodesStream_data()
{
    QTest::addColumn<RobotModel>("model");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("expected");

    const QString tri = label("△");
    const auto x = RobotModel::Xero;
    const auto z = RobotModel::Zak;

    QTest::newRow("xero press and release, three each") << x << xeroTriangle.repeated(3) + xeroRelease.repeated(3)
                                                        << QStringList{tri, tri, tri, "release", "release", "release"};
    QTest::newRow("xero junk between frames")
        << x << "AB" + xeroTriangle + "\r\n" + xeroRelease << QStringList{"junk:4142", tri, "junk:0d0a", "release"};
    // Both bytes have the top bit set, as the header 80 has, so this row fails if the decoder
    // tests only that bit.
    QTest::newRow("xero top-bit junk is not a header")
        << x << QByteArray::fromHex("fffe") + xeroTriangle << QStringList{"junk:fffe", tri};
    // The received 11 differs from the computed 10. All eight bytes are dropped as one bad frame,
    // and the triangle right after it still decodes.
    QTest::newRow("xero checksum mismatch")
        << x << QByteArray::fromHex("8000104040404011") + xeroTriangle << QStringList{"checksum:10", tri};
    // One filler byte is 41 instead of 40 and the checksum was raised from 10 to 11 to match, so
    // only a check of the filler itself can catch it.
    QTest::newRow("xero filler damaged, checksum right")
        << x << QByteArray::fromHex("8000104041404011") << QStringList{"filler"};
    // 05 combines the bits of up (01) and left (04). Other pairs do have a meaning, 03 and 0c
    // being the small squares, so the bytes must be looked up rather than split into bits.
    QTest::newRow("xero button bytes of no command")
        << x << QByteArray::fromHex("8000054040404005") << QStringList{"command"};
    QTest::newRow("xero two buttons in one frame")
        << x << QByteArray::fromHex("8001104040404011") << QStringList{"command"};
    // Only three bytes came before the next 80. They are reported as a short frame, and that 80
    // begins the triangle rather than being swallowed as its fourth byte.
    QTest::newRow("xero frame cut short by the next header")
        << x << QByteArray::fromHex("800010") + xeroTriangle << QStringList{"short:3", tri};
    QTest::newRow("xero frame cut short by the end of the stream")
        << x << xeroRelease + QByteArray::fromHex("80001040") << QStringList{"release", "short:4"};
    // Frames of the other model are recognised whole, four bytes each, and kept apart from junk;
    // even the all-zero release counts as foreign here.
    QTest::newRow("xero receives zak frames")
        << x << zakTriangle + zakRelease + xeroTriangle << QStringList{"foreign:05050000", "foreign:00000000", tri};

    QTest::newRow("zak press and release, three each") << z << zakTriangle.repeated(3) + zakRelease.repeated(3)
                                                       << QStringList{tri, tri, tri, "release", "release", "release"};
    QTest::newRow("zak junk between frames")
        << z << "AB" + zakTriangle + "x" + zakR2 << QStringList{"junk:4142", tri, "junk:78", "R2"};
    // The first four bytes, 05 05 05 00, are no frame. Giving up just one byte leaves 05 05 00 00,
    // a triangle; dropping all four would lose it.
    QTest::newRow("zak resyncs inside a run of one code")
        << z << QByteArray::fromHex("0505050000") << QStringList{"junk:05", tri};
    QTest::newRow("zak stray header before a frame")
        << z << QByteArray::fromHex("80") + zakTriangle + zakR2 << QStringList{"junk:80", tri, "R2"};
    // The form is right, a code sent twice and two zeros, but 02 belongs to no command in the
    // table below, so it is a bad frame and not junk.
    QTest::newRow("zak code of no command") << z << QByteArray::fromHex("02020000") << QStringList{"command"};
    // The second frame's checksum is wrong, yet it is still reported as one foreign frame of eight
    // bytes: a ZAK robot only recognises the form and does not judge the content.
    QTest::newRow("zak receives xero frames, even with a bad checksum")
        << z << xeroTriangle + QByteArray::fromHex("8000104040404011") + zakR2
        << QStringList{"foreign:8000104040404010", "foreign:8000104040404011", "R2"};
    // An unfinished ZAK frame ends as junk, unlike a XERO one, which is reported as cut short.
    QTest::newRow("zak frame unfinished at the end of the stream")
        << z << zakR2 + QByteArray::fromHex("050500") << QStringList{"R2", "junk:050500"};
}

// However the stream is cut into reads, the robot sees the same frames.
void TestRobotDecoder::decodesStream()
{
    QFETCH(RobotModel, model);
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, expected);

    QCOMPARE(decodeInChunks(model, {stream}), expected);
    // Two reads, split at each inner position; a stream of 48 bytes gives 47 splits. The message
    // names the cut, since the row name alone would not tell which split failed.
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        const QStringList got = decodeInChunks(model, {stream.left(cut), stream.mid(cut)});
        QVERIFY2(got == expected, qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(got.join(", "))));
    }
    QList<QByteArray> bytes;
    for (char c : stream)
        bytes << QByteArray(1, c);
    QCOMPARE(decodeInChunks(model, bytes), expected);
}

void TestRobotDecoder::labelsEveryCommand_data()
{
    QTest::addColumn<RobotModel>("model");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("expected");

    // The XERO and ZAK columns are spelled out separately, so that neither is derived from the
    // other or from the code under test.
    const struct
    {
        const char *xero;
        const char *zak; // nullptr: the ZAK frame is the release frame
        const char *label;
    } commands[] = {
        {"8000104040404010", "05050000", "△"},
        {"8000404040404040", "06060000", "◯"},
        {"8000204040404020", "07070000", "×"},
        {"8001004040404001", "08080000", "□"},
        {"8000014040404001", "0b0b0000", "↑"},
        {"8000024040404002", "0c0c0000", "↓"},
        {"8000084040404008", "0d0d0000", "→"},
        {"8000044040404004", "0e0e0000", "←"},
        {"8008004040404008", "09090000", "R1"},
        {"8002004040404002", "01010000", "R2"},
        {"8004004040404004", "0a0a0000", "L1"},
        {"8010004040404010", "03030000", "L2"},
        {"8000034040404003", nullptr, "□ (small, right)"},
        {"80000c404040400c", nullptr, "□ (small, left)"},
    };
    for (const auto &c : commands) {
        QTest::addRow("xero %s", c.label) << RobotModel::Xero << QByteArray::fromHex(c.xero) << label(c.label);
        if (c.zak)
            QTest::addRow("zak %s", c.label) << RobotModel::Zak << QByteArray::fromHex(c.zak) << label(c.label);
    }
    QTest::newRow("xero release") << RobotModel::Xero << xeroRelease << QStringLiteral("release");
    // The small centre keys send code 0 to a ZAK robot, which cannot tell it from release.
    QTest::newRow("zak release") << RobotModel::Zak << zakRelease << QStringLiteral("release");
}

void TestRobotDecoder::labelsEveryCommand()
{
    QFETCH(RobotModel, model);
    QFETCH(QByteArray, frame);
    QFETCH(QString, expected);

    QCOMPARE(decodeInChunks(model, {frame}), QStringList{expected});
}

// The real tool on a real pseudo-terminal, driven by QSerialPort as the app drives it.
void TestRobotDecoder::robotReportsWhatAControllerSends()
{
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-robot");
    QVERIFY2(QFileInfo(exe).isExecutable(), qPrintable(exe + QStringLiteral(" is not built")));

    QProcess robot;
    // The robot's error output goes straight to the test's own, which keeps it out of the lines
    // read below.
    robot.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    robot.start(exe, {QStringLiteral("--chatter")});
    QVERIFY(robot.waitForStarted());
    // A failing QVERIFY returns from the function at once, so the guard is what ends the child
    // then. After a normal finish the state is NotRunning and it does nothing.
    auto stopRobot = qScopeGuard([&] {
        if (robot.state() != QProcess::NotRunning) {
            robot.kill();
            robot.waitForFinished();
        }
    });

    QStringList seen;
    QVERIFY(readLinesUntil(robot, QStringLiteral("Robot port: "), &seen));
    // The path is the text after the last space of the first line printed, so the port line has to
    // come before anything else on standard output.
    const QString device = seen.first().section(QLatin1Char(' '), -1);
    // Never a port the system lists: those are real lines, and one is the console.
    QVERIFY2(device.startsWith(QLatin1String("/dev/pts/")), qPrintable(seen.first()));

    QSerialPort port;
    port.setPortName(device);
    port.setBaudRate(9600);
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    // The frames are written only after the robot has reported the line settings, so it has
    // noticed the controller before any byte is sent.
    QVERIFY(readLinesUntil(robot, QStringLiteral("line: 9600 8N1, flow none"), &seen));

    port.write(xeroTriangle + xeroRelease);
    QVERIFY(port.waitForBytesWritten(5000));
    QVERIFY(readLinesUntil(robot, QStringLiteral("XERO  △  (80 00 10 40 40 40 40 10)"), &seen));
    QVERIFY(readLinesUntil(robot, QStringLiteral("XERO  release  (80 00 00 40 40 40 40 00)"), &seen));

    // --chatter talks back once a controller has set the line up.
    QByteArray heard;
    QDeadlineTimer deadline(10000);
    // Serial data may arrive in pieces, so reading goes on until a whole line is there. On a
    // timeout the check below fails and shows what came.
    while (!heard.contains('\n') && !deadline.hasExpired()) {
        port.waitForReadyRead(100);
        heard += port.readAll();
    }
    QVERIFY2(heard.startsWith("XERO status "), heard.constData());

    port.close();
    // Qt puts the line back as it found it on close, so the robot sees the controller go.
    QVERIFY(readLinesUntil(robot, QStringLiteral("line: idle"), &seen));
    // Only the speed differs from the first opening, and no frame is written this time, so the
    // counts in the summary stay at one press and one release.
    port.setBaudRate(19200);
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    QVERIFY(readLinesUntil(
        robot, QStringLiteral("warning: the controller runs the line at 19200 baud, this robot expects 9600"), &seen));
    port.close();

    ::kill(pid_t(robot.processId()), SIGINT);
    // NormalExit with code 0 shows that the tool caught SIGINT and left by itself; a process ended
    // by the signal would be reported as CrashExit.
    QVERIFY(robot.waitForFinished(10000));
    QCOMPARE(robot.exitStatus(), QProcess::NormalExit);
    QCOMPARE(robot.exitCode(), 0);
    const QStringList rest = QString::fromUtf8(robot.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const qsizetype summary = rest.indexOf(QStringLiteral("summary:"));
    QVERIFY2(summary >= 0, qPrintable(rest.join(QLatin1Char('\n'))));
    // Everything from "summary:" to the end is compared, so an extra line after it, or a count for
    // another button, fails too.
    QCOMPARE(rest.mid(summary),
             (QStringList{QStringLiteral("summary:"), QStringLiteral("  △: 1"), QStringLiteral("  release: 1"),
                          QStringLiteral("  bad frames: 0 (foreign: 0)"), QStringLiteral("  junk bytes: 0")}));
}

// No window system is needed, but a QCoreApplication is: the robot test finds the tool through
// applicationDirPath().
QTEST_GUILESS_MAIN(TestRobotDecoder)
#include "test_robot_decoder.moc"

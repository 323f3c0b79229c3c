// The one table of commands: who may run each (the desk's own clients, a phone, a
// broker), refused with the table's words before anything acts, whatever the
// transport let through; the line settings a desk client changes for the robot's
// next connect, checked whole before anything changes; the default robot a request
// naming none goes to.
#include "control/ClientSession.h"
#include "control/Protocol.h"
#include "support/ControlRig.h"
#include "support/CoreSandbox.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace {

using Owner = ControlDispatcher::Owner;

// The rig's robot "1" and a second robot "red", each connected, with its own line.
struct Desk : ControlRig
{
    CoreSandbox sandbox;
    // Members are built in the order they stand: holdRed is given sinkRed, and deskRed both, so
    // sinkRed must stay first and deskRed last.
    RecordingSink sinkRed;
    PadHold holdRed{sinkRed};
    StandInDesk deskRed{sinkRed, holdRed};
    Desk()
    {
        // Both lines start at the default rows, so the tests can dereference them and compare with
        // LineSettings{} to see that nothing changed.
        desk.line = LineSettings{};
        deskRed.line = LineSettings{};
        // Added after the rig's "1", so "1" stays the first robot and the default, which the
        // fallback test counts on.
        dispatcher.addRobot(QStringLiteral("red"), holdRed, deskRed);
        connectPort();
        deskRed.connectPort(QString(), [](const QString &) {});
        // Gives the play row of whoMay a motion of that name to find.
        sandbox.writeMotion(QStringLiteral("wave"), "# quorvel motion 1\n0 up\n600000 release\n");
    }
    // A client of that owner, pinned to `robot` for a device or a broker, and
    // carried by a transport that lets every command through.
    std::unique_ptr<ClientSession> session(Owner owner, const QString &robot = QString())
    {
        // With every command let through by the transport, a refusal seen by a test is the table's
        // own. A broker given no robot is pinned to "1" here; the other owners pass the empty name
        // on.
        return std::make_unique<ClientSession>(dispatcher, Protocol::CommandSet::all(), nullptr, owner,
                                               owner == Owner::Broker && robot.isEmpty() ? QStringLiteral("1")
                                                                                          : robot);
    }
    static QJsonObject ask(ClientSession &session, const QByteArray &line)
    {
        // The reply is caught while receive() runs. Nothing waits for a later one, so a command
        // that has not answered by then gives an empty object.
        QJsonObject reply;
        const auto heard = QObject::connect(&session, &ClientSession::send, [&reply](const QByteArray &l) {
            // Only the first line that parses to a non-empty object is kept; whatever the session
            // sends after it is dropped.
            if (reply.isEmpty())
                reply = QJsonDocument::fromJson(l).object();
        });
        session.receive(line + '\n');
        // The lambda holds a reference to the local reply, so it must be cut off before this
        // returns: the session lives on and is asked again.
        QObject::disconnect(heard);
        return reply;
    }
    // Everything a command could change, in words.
    QString state() const
    {
        // A line never set reads like the default one, so the two give the same words.
        const LineSettings line = desk.line.value_or(LineSettings{});
        // QString::arg reads a place marker of up to two digits, so %10 is not taken for %1 and a
        // zero. The robot's name and the motion go in together, in one pass, so a percent sign in
        // the name cannot catch the motion.
        return QStringLiteral("open %1 bytes %2 model %3 line %4/%5/%6/%7 default %8 motion %9 remote %10")
            .arg(sink.open)
            .arg(QString::fromLatin1(sink.bytes.toHex()))
            .arg(int(desk.chosen))
            .arg(line.baudRow)
            .arg(line.bitsRow)
            .arg(line.parityRow)
            .arg(line.stopRow)
            .arg(dispatcher.defaultRobot(), desk.playingMotion())
            .arg(desk.remoteOn);
    }
};

QString errorOf(const QJsonObject &reply)
{
    // A reply without "error" gives an empty string, and so does no reply at all; where success
    // matters, the tests look at "ok" as well.
    return reply.value(QLatin1String("error")).toString();
}

} // namespace

// Lets an Owner travel in a test data column. The macro specializes a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Owner)

class CommandTableTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name: whoMay_data() fills the rows, then whoMay() runs once for
    // each. Rename both or neither.
    void whoMay_data();
    void whoMay();
    void lineTakesSubsets_data();
    void lineTakesSubsets();
    void lineRefusesBadValues_data();
    void lineRefusesBadValues();
    void defaultRobot();
    void removingTheDefaultFallsBackToTheFirst();
};

void CommandTableTest::whoMay_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<QString>("refusal"); // empty: let in

    const QString pads = QStringLiteral("only the desk's own clients reach its pads");
    // One command and who may run it. The desk has no field, as it may run them all; referee comes
    // last with a default, so only the row that needs it spells it out.
    struct Case
    {
        const char *line;
        bool phone;
        bool broker;
        QString refusal; // the words for those who may not, when not the common ones
        bool referee = false; // a referee's phone may
    };
    // 24 commands, each tried by four owners, make 96 rows. A referee's phone is let in for match
    // alone: even ping and stop-all, open to a plain phone, are refused to it.
    const Case cases[] = {
        {R"({"cmd":"press","button":"up"})", true, true, {}},
        {R"({"cmd":"release"})", true, true, {}},
        {R"({"cmd":"neutral"})", true, true, {}},
        {R"({"cmd":"ping"})", true, true, {}},
        {R"({"cmd":"stop-all"})", true, true, {}},
        {R"({"cmd":"status"})", true, false, {}},
        {R"({"cmd":"watch"})", true, false, {}},
        {R"({"cmd":"play","name":"wave"})", false, true, {}},
        {R"({"cmd":"stop"})", false, true, {}},
        {R"({"cmd":"connect","port":"/dev/other"})", false, false, {}},
        {R"({"cmd":"disconnect"})", false, false, {}},
        {R"({"cmd":"robot","model":"zak"})", false, false, {}},
        {R"({"cmd":"record","action":"start"})", false, false, {}},
        {R"({"cmd":"motions"})", false, false, {}},
        {R"({"cmd":"remote","state":"on","listen":"127.0.0.1:8642"})", false, false, {}},
        {R"({"cmd":"robots"})", false, false, {}},
        {R"({"cmd":"add-robot","name":"blue"})", false, false, {}},
        {R"({"cmd":"remove-robot","robot":"red"})", false, false, {}},
        {R"({"cmd":"resume"})", false, false, {}},
        {R"({"cmd":"match","action":"abort"})", false, false, {}, true},
        {R"({"cmd":"pads"})", false, false, pads},
        {R"({"cmd":"profile","pad":1,"name":"turbo"})", false, false, pads},
        {R"({"cmd":"line","baud":19200})", false, false, QStringLiteral("only the desk's own clients change a robot's line")},
        {R"({"cmd":"default-robot","robot":"red"})", false, false,
         QStringLiteral("only the desk's own clients choose the default robot")},
    };
    for (const Case &c : cases) {
        // The name is read out of the command itself, so the row's title and the expected words
        // cannot drift from what is sent. The watch line gives the row "watch by a broker",
        // refused with "watch is not taken on this connection".
        const QString name = QJsonDocument::fromJson(c.line).object().value(QLatin1String("cmd")).toString();
        const QString common = QStringLiteral("%1 is not taken on this connection").arg(name);
        const QString words = c.refusal.isEmpty() ? common : c.refusal;
        QTest::addRow("%s by the desk", qPrintable(name)) << QByteArray(c.line) << Owner::User << QString();
        QTest::addRow("%s by a phone", qPrintable(name))
            << QByteArray(c.line) << Owner::Device << (c.phone ? QString() : words);
        QTest::addRow("%s by a broker", qPrintable(name))
            << QByteArray(c.line) << Owner::Broker << (c.broker ? QString() : words);
        QTest::addRow("%s by a referee's phone", qPrintable(name))
            << QByteArray(c.line) << Owner::Referee << (c.referee ? QString() : words);
    }
}

void CommandTableTest::whoMay()
{
    QFETCH(QByteArray, line);
    QFETCH(Owner, owner);
    QFETCH(QString, refusal);
    // A new desk for each row, so a command that was let in, such as remove-robot, leaves no trace
    // in the next row.
    Desk desk;
    auto client = desk.session(owner);
    // Taken after the session is made, so only the command's own effect can show as a difference.
    const QString before = desk.state();
    const QString error = errorOf(Desk::ask(*client, line));
    // Let in does not mean done: the command may still fail for reasons of its own. Only the
    // table's refusals count here, the common words and the three special ones, which all begin
    // "only the desk".
    if (refusal.isEmpty()) {
        QVERIFY2(!error.contains(QLatin1String("not taken")) && !error.startsWith(QLatin1String("only the desk")),
                 qPrintable(error));
        return;
    }
    QCOMPARE(error, refusal);
    // Refused before it acted.
    QCOMPARE(desk.state(), before);
    QCOMPARE(desk.sinkRed.bytes, QByteArray());
    // state() does not list the robots, so a refused add-robot or remove-robot that acted anyway
    // would show here.
    QCOMPARE(desk.dispatcher.robotNames(), QStringList({"1", "red"}));
}

void CommandTableTest::lineTakesSubsets_data()
{
    // A piece of JSON spliced into the command, so it is empty or begins with a comma: the second
    // row sends {"cmd":"line","robot":"red","baud":115200}.
    QTest::addColumn<QByteArray>("arguments");
    // All seven settings are spelled out in each row, so one the command did not name is checked
    // to have kept its value.
    QTest::addColumn<QByteArray>("line"); // the reply's line, as JSON
    // The stand-in starts at the design-time rows: 2400 baud, 8 bits, no parity, 1 stop bit.
    QTest::newRow("nothing: only said") << QByteArray()
                                        << QByteArray(R"({"baud":2400,"bits":8,"cts":false,"dtr":false,"parity":"none","stop":1,"xon":false})");
    QTest::newRow("the baud alone") << QByteArray(R"(,"baud":115200)")
                                    << QByteArray(R"({"baud":115200,"bits":8,"cts":false,"dtr":false,"parity":"none","stop":1,"xon":false})");
    QTest::newRow("frame: 7E2") << QByteArray(R"(,"bits":7,"parity":"even","stop":2)")
                                << QByteArray(R"({"baud":2400,"bits":7,"cts":false,"dtr":false,"parity":"even","stop":2,"xon":false})");
    QTest::newRow("odd, 5 bits") << QByteArray(R"(,"bits":5,"parity":"odd")")
                                 << QByteArray(R"({"baud":2400,"bits":5,"cts":false,"dtr":false,"parity":"odd","stop":1,"xon":false})");
    QTest::newRow("the handshakes") << QByteArray(R"(,"xon":true,"cts":true,"dtr":true)")
                                    << QByteArray(R"({"baud":2400,"bits":8,"cts":true,"dtr":true,"parity":"none","stop":1,"xon":true})");
    QTest::newRow("everything") << QByteArray(R"(,"baud":921600,"bits":6,"parity":"none","stop":1,"xon":false,"cts":false,"dtr":true)")
                                << QByteArray(R"({"baud":921600,"bits":6,"cts":false,"dtr":true,"parity":"none","stop":1,"xon":false})");
}

void CommandTableTest::lineTakesSubsets()
{
    QFETCH(QByteArray, arguments);
    QFETCH(QByteArray, line);
    Desk desk;
    auto client = desk.session(Owner::User);
    const QJsonObject reply = Desk::ask(*client, R"({"cmd":"line","robot":"red")" + arguments + "}");
    QVERIFY2(reply.value(QLatin1String("ok")).toBool(), qPrintable(errorOf(reply)));
    // Compared as objects, not text, so the order of the keys does not matter.
    const QJsonObject expected = QJsonDocument::fromJson(line).object();
    QCOMPARE(reply.value(QLatin1String("line")).toObject(), expected);
    // The robot's own, and its status says it; the other robot's line is as it was.
    QVERIFY(desk.deskRed.line);
    // The QVERIFY above returns from the test when the line is unset, so this dereference is not
    // reached without a value.
    QCOMPARE(Protocol::lineValue(*desk.deskRed.line), expected);
    QCOMPARE(*desk.desk.line, LineSettings{});
    QCOMPARE(desk.dispatcher.describe(QStringLiteral("red")).value(QLatin1String("line")).toObject(), expected);
    // Nothing reached the robots.
    QCOMPARE(desk.sinkRed.bytes, QByteArray());
    // The port stays open: the new settings wait for the next connect and do not drop the present
    // one.
    QCOMPARE(desk.sinkRed.open, true);
}

void CommandTableTest::lineRefusesBadValues_data()
{
    QTest::addColumn<QByteArray>("arguments");
    // A part of the message, looked for with contains(), so a row may give only the words that
    // matter to it, as "not 7.5" does.
    QTest::addColumn<QString>("error");
    QTest::newRow("a baud not in the list") << QByteArray(R"(,"baud":1234)")
                                            << QStringLiteral("\"baud\" must be one of 2400, 4800, 7200, 9600");
    // 9600 is a rate on the list, but as a string it is refused, not converted.
    QTest::newRow("a baud as text") << QByteArray(R"(,"baud":"9600")") << QStringLiteral("\"baud\" must be one of");
    QTest::newRow("4 bits") << QByteArray(R"(,"bits":4)") << QStringLiteral("\"bits\" must be 5, 6, 7 or 8, not 4");
    QTest::newRow("9 bits") << QByteArray(R"(,"bits":9)") << QStringLiteral("\"bits\" must be 5, 6, 7 or 8, not 9");
    // A fraction is refused, not rounded to 7 or 8.
    QTest::newRow("7.5 bits") << QByteArray(R"(,"bits":7.5)") << QStringLiteral("not 7.5");
    // Mark and space are answered as known but not offered; a word that is no parity here, such as
    // "No" below, gets the list of those that are.
    QTest::newRow("mark parity") << QByteArray(R"(,"parity":"mark")")
                                 << QStringLiteral("\"parity\" \"mark\" is not offered here");
    QTest::newRow("space parity") << QByteArray(R"(,"parity":"space")")
                                  << QStringLiteral("\"parity\" \"space\" is not offered here");
    QTest::newRow("parity as the panel spells it") << QByteArray(R"(,"parity":"No")")
                                                   << QStringLiteral("\"parity\" must be \"none\", \"odd\" or \"even\"");
    QTest::newRow("1.5 stop bits") << QByteArray(R"(,"stop":1.5)")
                                   << QStringLiteral("\"stop\" must be 1 or 2 stop bits, not 1.5");
    QTest::newRow("3 stop bits") << QByteArray(R"(,"stop":3)") << QStringLiteral("not 3");
    QTest::newRow("xon as text") << QByteArray(R"(,"xon":"yes")")
                                 << QStringLiteral("\"xon\" must be true or false, not \"yes\"");
    // A number does not stand for true.
    QTest::newRow("dtr as a number") << QByteArray(R"(,"dtr":1)") << QStringLiteral("\"dtr\" must be true or false");
    QTest::newRow("an argument it has not") << QByteArray(R"(,"flow":"rts")")
                                            << QStringLiteral("line has no argument \"flow\"");
    // A good value beside a bad one changes nothing either.
    QTest::newRow("good baud, bad bits") << QByteArray(R"(,"baud":19200,"bits":9)")
                                         << QStringLiteral("\"bits\" must be 5, 6, 7 or 8");
    QTest::newRow("a robot not there") << QByteArray(R"(,"robot":"purple","baud":19200)")
                                       << QStringLiteral("no robot named \"purple\"; the robots are: 1, red");
}

void CommandTableTest::lineRefusesBadValues()
{
    QFETCH(QByteArray, arguments);
    QFETCH(QString, error);
    Desk desk;
    auto client = desk.session(Owner::User);
    // No robot is named, so most rows aim at the default one, "1", and the last row can bring its
    // own "robot" argument.
    const QJsonObject reply = Desk::ask(*client, R"({"cmd":"line")" + arguments + "}");
    // The default of true makes a reply with no "ok" in it fail here, where a plain toBool() would
    // pass it off as a refusal.
    QCOMPARE(reply.value(QLatin1String("ok")).toBool(true), false);
    QVERIFY2(errorOf(reply).contains(error), qPrintable(errorOf(reply)));
    // Both robots are looked at, so a change that landed on the wrong one would show too.
    QCOMPARE(*desk.desk.line, LineSettings{});
    QCOMPARE(*desk.deskRed.line, LineSettings{});
}

void CommandTableTest::defaultRobot()
{
    Desk desk;
    auto user = desk.session(Owner::User);
    auto pinnedToOne = desk.session(Owner::User, QStringLiteral("1"));
    auto phone = desk.session(Owner::Device); // paired while "1" is the default
    QCOMPARE(errorOf(Desk::ask(*user, R"({"cmd":"default-robot","robot":"purple"})")),
             QStringLiteral("no robot named \"purple\"; the robots are: 1, red"));
    QCOMPARE(errorOf(Desk::ask(*user, R"({"cmd":"default-robot"})")), QStringLiteral("default-robot needs \"robot\""));
    QCOMPARE(desk.dispatcher.defaultRobot(), QStringLiteral("1"));
    // Status has no "default" key while the first robot is the default; it appears once "red" is
    // chosen and is gone again after the fallback in the next test.
    QVERIFY(!Desk::ask(*user, R"({"cmd":"status"})").contains(QLatin1String("default")));

    QVERIFY(Desk::ask(*user, R"({"cmd":"default-robot","robot":"red"})").value(QLatin1String("ok")).toBool());
    QCOMPARE(desk.dispatcher.defaultRobot(), QStringLiteral("red"));
    // A request naming no robot goes to "red"; one naming "1" still to "1".
    const QJsonObject status = Desk::ask(*user, R"({"cmd":"status"})");
    QCOMPARE(status.value(QLatin1String("name")).toString(), QStringLiteral("red"));
    QCOMPARE(status.value(QLatin1String("default")).toString(), QStringLiteral("red"));
    Desk::ask(*user, R"({"cmd":"press","button":"up","ms":100})");
    // Compared at once, with no wait for the 100 ms to pass, so only the three frames of the press
    // are expected.
    QCOMPARE(desk.sinkRed.bytes, FrameEncoder::xeroFrame(4).repeated(3));
    QCOMPARE(desk.sink.bytes, QByteArray());
    // Pinned clients drive their own robot still: the desk's and the phone paired before.
    Desk::ask(*pinnedToOne, R"({"cmd":"press","button":"down","ms":100})");
    QCOMPARE(desk.sink.bytes, FrameEncoder::xeroFrame(5).repeated(3));
    Desk::ask(*phone, R"({"cmd":"press","button":"left"})");
    // The sink is never cleared, so its bytes add up: three frames for down, then three for left.
    // The phone was given no robot name, yet stays with "1", the default when its session was
    // made.
    QCOMPARE(desk.sink.bytes, FrameEncoder::xeroFrame(5).repeated(3) + FrameEncoder::xeroFrame(7).repeated(3));
    QCOMPARE(desk.sinkRed.bytes, FrameEncoder::xeroFrame(4).repeated(3));
    // An empty name stands for the default robot.
    QCOMPARE(desk.dispatcher.robotNamed(QString()), QStringLiteral("red"));
}

void CommandTableTest::removingTheDefaultFallsBackToTheFirst()
{
    Desk desk;
    auto user = desk.session(Owner::User);
    QVERIFY(Desk::ask(*user, R"({"cmd":"default-robot","robot":"red"})").value(QLatin1String("ok")).toBool());
    desk.dispatcher.renameRobot(QStringLiteral("red"), QStringLiteral("crimson"));
    QCOMPARE(desk.dispatcher.defaultRobot(), QStringLiteral("crimson")); // the robot, whatever its name
    // The robot's parts belong to the Desk, not the dispatcher, so they outlive the removal and
    // can be added again below.
    desk.dispatcher.removeRobot(QStringLiteral("crimson"));
    // With the chosen robot gone, the first of those left takes over, here "1".
    QCOMPARE(desk.dispatcher.defaultRobot(), QStringLiteral("1"));
    const QJsonObject status = Desk::ask(*user, R"({"cmd":"status"})");
    QCOMPARE(status.value(QLatin1String("name")).toString(), QStringLiteral("1"));
    QVERIFY(!status.contains(QLatin1String("default")));
    Desk::ask(*user, R"({"cmd":"press","button":"up","ms":100})");
    QCOMPARE(desk.sink.bytes, FrameEncoder::xeroFrame(4).repeated(3));
    // A robot of the old name later is not the default for having it.
    desk.dispatcher.addRobot(QStringLiteral("crimson"), desk.holdRed, desk.deskRed);
    // Removal dropped the choice itself; had the name been kept, the newcomer would have become
    // the default.
    QCOMPARE(desk.dispatcher.defaultRobot(), QStringLiteral("1"));
}

// Runs with a QCoreApplication, so no display is needed. The .moc include has to follow the class,
// as its Q_OBJECT stands in this source file and not in a header.
QTEST_GUILESS_MAIN(CommandTableTest)
#include "test_command_table.moc"

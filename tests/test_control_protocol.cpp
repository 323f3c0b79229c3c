// The control protocol over one client session, window-free: request lines in,
// reply and event lines and robot frames out. Every command, good lines and bad.
#include "control/ListenAddress.h"
#include "control/Protocol.h"
#include "support/ControlRig.h"
#include "support/CoreSandbox.h"
#include "support/ExpectedFrames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// `want` is "ok", "ok" with a JSON object whose fields the reply must have, or
// "error" with words its error must contain; "event" with the fields of an event.
QString mismatch(const QByteArray &line, const QString &want)
{
    QJsonParseError e{};
    // fromJson gives a null document for bad JSON, and object() gives an empty object for JSON of
    // another kind. In an empty object "ok" is undefined, which is neither true nor false, so such
    // a line fails as an "ok" and as an "error" alike.
    const QJsonObject got = QJsonDocument::fromJson(line, &e).object();
    if (e.error != QJsonParseError::NoError)
        return QStringLiteral("not JSON");
    // The first space splits the text and later ones stay in the rest: "error not connected" gives
    // the kind "error" and the words "not connected".
    const QString kind = want.section(u' ', 0, 0);
    const QString rest = want.section(u' ', 1);
    if (kind == u"error") {
        // "ok" must be present and false, as a missing field does not equal false. The words are
        // matched as a case-sensitive part of the error, so a row can quote only the piece it
        // cares about.
        if (got.value(QLatin1String("ok")) != false || !got.value(QLatin1String("error")).toString().contains(rest))
            return QStringLiteral("not the error \"%1\"").arg(rest);
        return {};
    }
    if (kind == u"ok" && got.value(QLatin1String("ok")) != true)
        return QStringLiteral("not ok");
    if (kind == u"event" && !got.contains(QLatin1String("event")))
        return QStringLiteral("not an event");
    // A bare "ok" leaves no text here, which parses to an empty object, so the loop has nothing to
    // compare. Fields in a row must be valid JSON for the same reason: text that does not parse
    // compares nothing.
    const QJsonObject fields = QJsonDocument::fromJson(rest.toUtf8()).object();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // Fields that only the reply has are ignored. A field that is missing from the reply is
        // undefined, not null, so expecting {"port":null} demands that the reply really carries
        // "port".
        if (got.value(it.key()) != it.value())
            return QStringLiteral("%1 differs").arg(it.key());
    }
    // An empty string means the line matches; the callers test for just that and print the text
    // otherwise.
    return {};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot named before it. Each session test builds its own rig, so no hold, connection or
// watcher carries over from one row to the next.
class ControlProtocolTest : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void eventsGoOnlyToWatchers();
    void remoteSwitch_data();
    void remoteSwitch();
    void transportTakesItsCommandsOnly();
    void listenAddresses_data();
    void listenAddresses();
    void repliesAreBounded();
    void motionsAreListed();
};

// Each row gives the starting connection, the bytes to send, the lines that must come back in
// order, the frames that must reach the port and the button held at the end. lines() runs the body
// once per row.
void ControlProtocolTest::lines_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QByteArray>("input"); // lines, each ended by \n
    // Replies and events share this list in the order they are sent, in the notation mismatch()
    // reads.
    QTest::addColumn<QStringList>("replies");
    // Frames in shorthand, separated by spaces: P with a button index is a press, R a release and
    // N a neutral. The last letter is the model, x for xero and z for zak, so "P4x Rx" is up
    // pressed and then released on xero.
    QTest::addColumn<QString>("frames");
    QTest::addColumn<int>("heldAfter");
    // Leaving out the last argument expects -1, which is what heldButton() gives when no button is
    // held.
    const auto row = [](const char *name, bool connected, const char *input, QStringList replies, const char *frames,
                        int held = -1) {
        QTest::newRow(name) << connected << QByteArray(input) << replies << QString::fromUtf8(frames) << held;
    };

    // Good lines.
    row("press by name", true, "{\"cmd\":\"press\",\"button\":\"up\"}\n", {"ok"}, "P4x", 4);
    // Indexes do not follow the order in which error messages list the names: up comes first there
    // but is 4, triangle is 0, and select is 13 while start is 12.
    row("press by index", true, "{\"cmd\":\"press\",\"button\":13}\n", {"ok"}, "P13x", 13);
    row("select and start", true,
        "{\"cmd\":\"press\",\"button\":\"select\"}\n{\"cmd\":\"press\",\"button\":\"start\"}\n", {"ok", "ok"},
        "P13x Rx P12x", 12);
    // 60000 is the longest time accepted. lines() does not wait, so the timed press has not run
    // out and button 0 still counts as held.
    row("timed press, id echoed", true, "{\"cmd\":\"press\",\"button\":\"triangle\",\"ms\":60000,\"id\":7}\n",
        {"ok {\"id\":7}"}, "P0x", 0);
    row("press, release", true, "{\"cmd\":\"press\",\"button\":\"l1\"}\n{\"cmd\":\"release\"}\n", {"ok", "ok"},
        "P10x Rx");
    // One button is held at a time, so the new press must first send a release for the old one:
    // P4x, Rx, P5x.
    row("another button ends the last", true,
        "{\"cmd\":\"press\",\"button\":\"up\"}\n{\"cmd\":\"press\",\"button\":\"down\"}\n", {"ok", "ok"}, "P4x Rx P5x",
        5);
    // Index 9 is r2, so the second press names the button already held. It is answered "ok" but
    // sends no second frame.
    row("the same button again", true, "{\"cmd\":\"press\",\"button\":\"r2\"}\n{\"cmd\":\"press\",\"button\":9}\n",
        {"ok", "ok"}, "P9x", 9);
    // Release sends a frame only when something is held. Neutral, in the next row, sends its frame
    // even then.
    row("release with nothing held", true, "{\"cmd\":\"release\"}\n", {"ok"}, "");
    row("neutral", true, "{\"cmd\":\"neutral\"}\n", {"ok"}, "Nx");
    row("robot, then press", true, "{\"cmd\":\"robot\",\"model\":\"zak\"}\n{\"cmd\":\"press\",\"button\":\"up\"}\n",
        {"ok", "ok"}, "P4z", 4);
    // The release goes out as Rx, not Rz: the hold has to end in the old model's frames before the
    // switch takes effect. The switch itself sends nothing.
    row("robot switch ends the hold", true,
        "{\"cmd\":\"press\",\"button\":\"up\"}\n{\"cmd\":\"robot\",\"model\":\"zak\"}\n", {"ok", "ok"}, "P4x Rx");
    row("ping", true, "{\"cmd\":\"ping\",\"id\":\"p\"}\n", {"ok {\"id\":\"p\"}"}, "");
    row("status, disconnected", false, "{\"cmd\":\"status\"}\n",
        {"ok {\"connected\":false,\"port\":null,\"robot\":\"xero\",\"held\":null}"}, "");
    // Status names the held button, "cross", even if the frames and heldButton() use its index, 2.
    row("status, holding", true, "{\"cmd\":\"press\",\"button\":\"cross\"}\n{\"cmd\":\"status\"}\n",
        {"ok", "ok {\"connected\":true,\"port\":\"/dev/robot\",\"held\":\"cross\"}"}, "P2x", 2);
    // Without "port" the desk's chosen port is used, and the reply says which one that was.
    row("connect to the chosen port", false, "{\"cmd\":\"connect\"}\n",
        {"ok {\"connected\":true,\"port\":\"/dev/robot\"}"}, "");
    row("connect to a named port", false, "{\"cmd\":\"connect\",\"port\":\"/dev/other\"}\n",
        {"ok {\"port\":\"/dev/other\"}"}, "");
    // The release frame must be written before the port closes, or the robot would be left with
    // the button down.
    row("disconnect ends the hold", true, "{\"cmd\":\"press\",\"button\":\"up\"}\n{\"cmd\":\"disconnect\"}\n",
        {"ok", "ok"}, "P4x Rx");
    // An id of null is still an id and must come back. The check can tell, as a reply without the
    // field would differ from null.
    row("any JSON as the id", true, "{\"id\":[1,{\"a\":null}],\"cmd\":\"ping\"}\n{\"cmd\":\"ping\",\"id\":null}\n",
        {"ok {\"id\":[1,{\"a\":null}]}", "ok {\"id\":null}"}, "");
    row("CR LF line end", true, "{\"cmd\":\"ping\"}\r\n", {"ok"}, "");
    // Three blank lines come first: an empty one, one with only a CR and one with only spaces.
    // Four line ends therefore give a single reply.
    row("empty lines get no reply", true, "\n\r\n  \n{\"cmd\":\"ping\"}\n", {"ok"}, "");
    // Events come before the reply to the command that caused them. Disconnecting gives three
    // lines: the hold ends, then the connection, then "ok".
    row("watch", true, "{\"cmd\":\"watch\"}\n{\"cmd\":\"press\",\"button\":\"up\"}\n{\"cmd\":\"disconnect\"}\n",
        {"ok", "event {\"event\":\"held\",\"button\":\"up\"}", "ok", "event {\"event\":\"held\",\"button\":null}",
         "event {\"event\":\"connection\",\"connected\":false,\"port\":null}", "ok"},
        "P4x Rx");

    // Bad lines: words that say what is wrong, and never a frame.
    row("not JSON", true, "press up\n", {"error not a JSON object"}, "");
    // The closing brace is missing. The line end still ends the request, so it is refused at once
    // and not joined to what follows.
    row("truncated JSON", true, "{\"cmd\":\"press\",\"button\":\"up\"\n", {"error not a JSON object"}, "");
    row("an array", true, "[{\"cmd\":\"ping\"}]\n", {"error not a JSON object"}, "");
    // The byte 0xff never occurs in UTF-8, so the whole line is refused as JSON before any button
    // is looked up.
    row("invalid UTF-8", true, "{\"cmd\":\"press\",\"button\":\"\xff\"}\n", {"error not a JSON object"}, "");
    row("no cmd", true, "{\"button\":\"up\"}\n", {"error missing \"cmd\", one of: press, release"}, "");
    // A value is quoted back as JSON: the number 5 appears bare, while a text such as "jump" keeps
    // its quotes.
    row("cmd not a text", true, "{\"cmd\":5}\n", {"error unknown command 5"}, "");
    row("unknown command, id echoed", true, "{\"cmd\":\"jump\",\"id\":9}\n",
        {"error unknown command \"jump\"; \"cmd\" is one of: press, release, neutral, ping, status, connect, "
         "disconnect, robot, watch"},
        "");
    row("unknown button", true, "{\"cmd\":\"press\",\"button\":\"fire\"}\n",
        {"error unknown button \"fire\"; \"button\" is one of up down right left triangle circle cross square l1 l2 "
         "r1 r2 select start, or its index 0 to 13"},
        "");
    row("button in capitals", true, "{\"cmd\":\"press\",\"button\":\"UP\"}\n", {"error unknown button \"UP\""}, "");
    // 13 is the last index, so 14 is the first value past the range. The next rows check that an
    // index is not wrapped, rounded or converted: -1, 2.5 and true are refused as they stand.
    row("button 14", true, "{\"cmd\":\"press\",\"button\":14}\n", {"error unknown button 14"}, "");
    row("button -1", true, "{\"cmd\":\"press\",\"button\":-1}\n", {"error unknown button -1"}, "");
    row("button 2.5", true, "{\"cmd\":\"press\",\"button\":2.5}\n", {"error unknown button 2.5"}, "");
    row("button true", true, "{\"cmd\":\"press\",\"button\":true}\n", {"error unknown button true"}, "");
    row("no button", true, "{\"cmd\":\"press\"}\n", {"error press needs \"button\""}, "");
    row("ms 0", true, "{\"cmd\":\"press\",\"button\":\"up\",\"ms\":0}\n",
        {"error \"ms\" must be a whole number of milliseconds from 1 to 60000, not 0"}, "");
    row("ms 60001", true, "{\"cmd\":\"press\",\"button\":\"up\",\"ms\":60001}\n", {"error not 60001"}, "");
    row("ms 1.5", true, "{\"cmd\":\"press\",\"button\":\"up\",\"ms\":1.5}\n", {"error not 1.5"}, "");
    row("ms as text", true, "{\"cmd\":\"press\",\"button\":\"up\",\"ms\":\"100\"}\n", {"error not \"100\""}, "");
    // 1e300 fits no integer type, so it has to be refused rather than converted. Only the start of
    // the message is checked, which leaves open how the number is printed.
    row("ms huge", true, "{\"cmd\":\"press\",\"button\":\"up\",\"ms\":1e300}\n", {"error \"ms\" must be"}, "");
    row("unknown argument", true, "{\"cmd\":\"ping\",\"button\":1}\n",
        {"error ping has no argument \"button\": it takes \"robot\""}, "");
    // An argument the command does not know is refused rather than ignored, so a misspelling is
    // reported by name together with the right spellings.
    row("misspelt argument", true, "{\"cmd\":\"press\",\"buton\":\"up\"}\n",
        {"error press has no argument \"buton\": it takes \"button\", \"ms\", \"robot\""}, "");
    row("unknown model", true, "{\"cmd\":\"robot\",\"model\":\"asimo\"}\n",
        {"error \"model\" must be \"xero\" or \"zak\", not \"asimo\""}, "");
    row("no model", true, "{\"cmd\":\"robot\"}\n", {"error robot needs \"model\""}, "");
    row("port not a text", false, "{\"cmd\":\"connect\",\"port\":3}\n", {"error \"port\" must be"}, "");
    // An empty port is refused just like one that is not a text. It does not stand for the chosen
    // port; only leaving "port" out does that.
    row("port empty", false, "{\"cmd\":\"connect\",\"port\":\"\"}\n", {"error \"port\" must be"}, "");
    row("port not listed", false, "{\"cmd\":\"connect\",\"port\":\"/dev/none\"}\n",
        {"error /dev/none is not in the port list"}, "");
    row("press while disconnected", false, "{\"cmd\":\"press\",\"button\":\"up\"}\n", {"error not connected"}, "");
    row("neutral while disconnected", false, "{\"cmd\":\"neutral\"}\n", {"error not connected"}, "");
    // Motions: "walk" holds up for ten minutes, "bad" has an error on its line 2.
    row("play", true, "{\"cmd\":\"play\",\"name\":\"walk\"}\n", {"ok {\"motion\":\"walk\"}"}, "P4x", 4);
    // The step at 0 ms is played within the play command itself, so up is already held when the
    // status request is read.
    row("play, status", true, "{\"cmd\":\"play\",\"name\":\"walk\"}\n{\"cmd\":\"status\"}\n",
        {"ok", "ok {\"motion\":\"walk\",\"held\":\"up\"}"}, "P4x", 4);
    row("status, no motion", true, "{\"cmd\":\"status\"}\n", {"ok {\"motion\":null}"}, "");
    // Stopping a motion also ends the button it holds, hence the Rx, and status then shows no
    // motion.
    row("play, stop", true, "{\"cmd\":\"play\",\"name\":\"walk\"}\n{\"cmd\":\"stop\"}\n{\"cmd\":\"status\"}\n",
        {"ok", "ok", "ok {\"motion\":null}"}, "P4x Rx");
    row("stop, nothing playing", true, "{\"cmd\":\"stop\"}\n", {"ok"}, "");
    // The motion's button is released before the client's press goes out, so the order is P4x, Rx,
    // P1x and circle, 1, stays held.
    row("a client's press stops the motion first", true,
        "{\"cmd\":\"play\",\"name\":\"walk\"}\n{\"cmd\":\"press\",\"button\":\"circle\"}\n", {"ok", "ok"}, "P4x Rx P1x",
        1);
    row("a client's NEUTRAL stops it too", true, "{\"cmd\":\"play\",\"name\":\"walk\"}\n{\"cmd\":\"neutral\"}\n",
        {"ok", "ok"}, "P4x Rx Nx");
    // A second play replaces the first: up is released and the motion starts again from its first
    // step. The values are the limits that are accepted: speeds 0.25 and 4, and 999 loops or
    // "forever".
    row("play with loop and speed", true,
        "{\"cmd\":\"play\",\"name\":\"walk\",\"loop\":\"forever\",\"speed\":0.25}\n"
        "{\"cmd\":\"play\",\"name\":\"walk\",\"loop\":999,\"speed\":4}\n",
        {"ok", "ok"}, "P4x Rx P4x", 4);
    row("record, press, stop", true,
        "{\"cmd\":\"record\",\"action\":\"start\",\"name\":\"take\"}\n{\"cmd\":\"press\",\"button\":\"up\"}\n"
        "{\"cmd\":\"release\"}\n{\"cmd\":\"record\",\"action\":\"stop\"}\n",
        {"ok", "ok", "ok", "ok {\"name\":\"take\"}"}, "P4x Rx");
    row("play a missing motion", true, "{\"cmd\":\"play\",\"name\":\"missing\"}\n",
        {"error missing.motion: no such motion"}, "");
    row("play a motion with an error", true, "{\"cmd\":\"play\",\"name\":\"bad\"}\n",
        {"error bad.motion, line 2: \"hop\" is not a button"}, "");
    row("play while disconnected", false, "{\"cmd\":\"play\",\"name\":\"walk\"}\n", {"error not connected to a robot"},
        "");
    // The name is refused for its leading dot, although a motion called "walk" exists in the
    // folder.
    row("play a name that leaves the folder", true, "{\"cmd\":\"play\",\"name\":\"../walk\"}\n",
        {"error \"../walk\": a name cannot start with a dot"}, "");
    row("play without a name", true, "{\"cmd\":\"play\"}\n", {"error play needs \"name\""}, "");
    row("loop 0", true, "{\"cmd\":\"play\",\"name\":\"walk\",\"loop\":0}\n",
        {"error \"loop\" must be 1 to 999 or \"forever\", not 0"}, "");
    row("loop 1000", true, "{\"cmd\":\"play\",\"name\":\"walk\",\"loop\":1000}\n", {"error not 1000"}, "");
    row("loop as other words", true, "{\"cmd\":\"play\",\"name\":\"walk\",\"loop\":\"always\"}\n",
        {"error not \"always\""}, "");
    row("speed 5", true, "{\"cmd\":\"play\",\"name\":\"walk\",\"speed\":5}\n",
        {"error \"speed\" must be a number from 0.25 to 4, not 5"}, "");
    row("speed as text", true, "{\"cmd\":\"play\",\"name\":\"walk\",\"speed\":\"2\"}\n", {"error not \"2\""}, "");
    row("record stop, not recording", true, "{\"cmd\":\"record\",\"action\":\"stop\"}\n", {"error not recording"}, "");
    row("record start twice", true,
        "{\"cmd\":\"record\",\"action\":\"start\"}\n{\"cmd\":\"record\",\"action\":\"start\"}\n",
        {"ok", "error already recording"}, "");
    row("record, unknown action", true, "{\"cmd\":\"record\",\"action\":\"pause\"}\n",
        {"error \"action\" must be \"start\" or \"stop\""}, "");
    // A refused command changes nothing: no release is sent and up stays held.
    row("a bad line leaves the hold", true,
        "{\"cmd\":\"press\",\"button\":\"up\"}\n{\"cmd\":\"press\",\"button\":\"fire\"}\n",
        {"ok", "error unknown button"}, "P4x", 4);
    // The expected text has no closing quote before the dots: the value is quoted first and cut
    // afterwards, so the cut takes the closing quote with it.
    row("quoting is cut short", true,
        "{\"cmd\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"}\n",
        {"error unknown command \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...; "}, "");
}

void ControlProtocolTest::lines()
{
    QFETCH(bool, connected);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, replies);
    QFETCH(QString, frames);
    QFETCH(int, heldAfter);
    // The sandbox is declared before the rig, so it is destroyed after it and the motion files
    // last as long as anything that may read them.
    CoreSandbox sandbox;
    // The release lies at 600000 ms, far beyond the test, so a row that plays "walk" sees only its
    // first press unless a command ends it.
    QVERIFY(sandbox.writeMotion(QStringLiteral("walk"), "# quorvel motion 1\n0 up\n600000 release\n"));
    QVERIFY(sandbox.writeMotion(QStringLiteral("bad"), "# quorvel motion 1\n0 hop\n"));
    ControlRig rig;
    if (connected)
        rig.connectPort();
    auto client = rig.client();
    // Byte by byte: a line's end may come in any piece.
    for (char c : input)
        client->session->receive(QByteArray(1, c));
    // A failed QCOMPARE leaves the function, so the loop below cannot index past the lines
    // received. It also catches extra lines, which the loop would not look at.
    QCOMPARE(client->lines.size(), replies.size());
    for (int i = 0; i < replies.size(); ++i)
        QVERIFY2(mismatch(client->lines[i], replies[i]).isEmpty(),
                 qPrintable(QStringLiteral("%1: %2").arg(mismatch(client->lines[i], replies[i]),
                                                         QString::fromUtf8(client->lines[i]))));
    // Compared as hex so that a failure prints readable bytes. The sink gathers everything written
    // in the row, so an unwanted frame fails as surely as a missing one.
    QCOMPARE(rig.sink.bytes.toHex(' '), expectedFrames(frames).toHex(' '));
    QCOMPARE(rig.hold.heldButton(), heldAfter);
    // Bad lines are answered, but none in these rows may make the session ask for its connection
    // to be closed.
    QVERIFY(!client->closeRequested);
}

// One client watches and the other presses. The watcher must hear of the press, while the client
// that made it gets only its reply.
void ControlProtocolTest::eventsGoOnlyToWatchers()
{
    ControlRig rig;
    rig.connectPort();
    auto watcher = rig.client();
    auto other = rig.client();
    watcher->session->receive("{\"cmd\":\"watch\"}\n");
    other->session->receive("{\"cmd\":\"press\",\"button\":\"left\"}\n");
    // The desk is called directly, not through a command, so the change brings events but no
    // reply. The press is still held here, so its end is reported before the lost connection.
    rig.desk.disconnectPort();
    rig.connectPort();
    rig.desk.connectPort(QString(), [](const QString &) {}); // shown again, unchanged: no event
    // Whole lines are compared here, so spacing and field order count too. QJsonObject keeps its
    // keys sorted, which is why "button" comes before "event".
    QCOMPARE(
        watcher->lines,
        (QList<QByteArray>{"{\"ok\":true}", "{\"button\":\"left\",\"event\":\"held\",\"robot\":\"1\"}",
                           "{\"button\":null,\"event\":\"held\",\"robot\":\"1\"}",
                           "{\"connected\":false,\"event\":\"connection\",\"port\":null,\"robot\":\"1\"}",
                           "{\"connected\":true,\"event\":\"connection\",\"port\":\"/dev/robot\",\"robot\":\"1\"}"}));
    QCOMPARE(other->lines, (QList<QByteArray>{"{\"ok\":true}"}));
}

void ControlProtocolTest::remoteSwitch_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QString>("servedOn"); // host:port, or empty when off
    QTest::newRow("asked while off") << QByteArray("{\"cmd\":\"remote\"}\n") << QStringList{"error the remote is off"}
                                     << QString();
    // Each request must give a new pairing, t1 and then t2, not repeat the last. Turning the
    // remote on is answered without one being checked.
    QTest::newRow("on, then asked twice")
        << QByteArray("{\"cmd\":\"remote\",\"state\":\"on\",\"listen\":\"192.168.1.20:9000\"}\n"
                      "{\"cmd\":\"remote\"}\n{\"cmd\":\"remote\",\"id\":2}\n")
        << QStringList{"ok", "ok {\"pairing\":\"http://10.0.0.1:8642/?pair=t1\"}",
                       "ok {\"pairing\":\"http://10.0.0.1:8642/?pair=t2\",\"id\":2}"}
        << "192.168.1.20:9000";
    // The same address and port again is "ok" with a note. Another port is a real change and needs
    // no "off" first: the remote ends on 9001.
    QTest::newRow("on again at the same place: nothing changes")
        << QByteArray("{\"cmd\":\"remote\",\"state\":\"on\",\"listen\":\"192.168.1.20:9000\"}\n"
                      "{\"cmd\":\"remote\",\"state\":\"on\",\"listen\":\"192.168.1.20:9000\",\"id\":3}\n"
                      "{\"cmd\":\"remote\",\"state\":\"on\",\"listen\":\"192.168.1.20:9001\"}\n")
        << QStringList{"ok", "ok {\"note\":\"already on at http://192.168.1.20:9000\",\"id\":3}", "ok"}
        << "192.168.1.20:9001";
    // Without "listen" the desk is given an empty host and port 0, which remoteSwitch() writes as
    // ":0".
    QTest::newRow("on, default place") << QByteArray("{\"cmd\":\"remote\",\"state\":\"on\"}\n") << QStringList{"ok"}
                                       << ":0";
    QTest::newRow("on, port only") << QByteArray("{\"cmd\":\"remote\",\"state\":\"on\",\"listen\":\"8642\"}\n")
                                   << QStringList{"ok"} << ":8642";
    QTest::newRow("on, then off") << QByteArray("{\"cmd\":\"remote\",\"state\":\"on\"}\n{\"cmd\":\"remote\",\"state\":"
                                                "\"off\"}\n{\"cmd\":\"remote\"}\n")
                                  << QStringList{"ok", "ok", "error the remote is off"} << QString();
    // "1" is a well-formed port, so the refusal comes from the desk. Its words must reach the
    // client, and the remote must stay off.
    QTest::newRow("the desk refuses") << QByteArray("{\"cmd\":\"remote\",\"state\":\"on\",\"listen\":\"1\"}\n")
                                      << QStringList{"error cannot serve on port 1"} << QString();
    QTest::newRow("unknown state") << QByteArray("{\"cmd\":\"remote\",\"state\":\"maybe\"}\n")
                                   << QStringList{"error \"state\" must be \"on\" or \"off\", not \"maybe\""}
                                   << QString();
    QTest::newRow("listen without on") << QByteArray("{\"cmd\":\"remote\",\"listen\":\"8642\"}\n")
                                       << QStringList{"error remote takes \"listen\" only with \"state\": \"on\""}
                                       << QString();
    QTest::newRow("listen a name") << QByteArray(
        "{\"cmd\":\"remote\",\"state\":\"on\",\"listen\":\"phone.lan:8642\"}\n")
                                   << QStringList{"error \"listen\" must be [ADDRESS:]PORT"} << QString();
    // The port has to be a text: the number 8642 is refused although "8642" is taken.
    QTest::newRow("listen a number") << QByteArray("{\"cmd\":\"remote\",\"state\":\"on\",\"listen\":8642}\n")
                                     << QStringList{"error \"listen\" must be [ADDRESS:]PORT"} << QString();
}

// The whole input goes in with one call, so a single piece may hold several lines. lines() covers
// the other extreme, one byte at a time.
void ControlProtocolTest::remoteSwitch()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, replies);
    QFETCH(QString, servedOn);
    ControlRig rig;
    auto client = rig.client();
    client->session->receive(input);
    QCOMPARE(client->lines.size(), replies.size());
    for (int i = 0; i < replies.size(); ++i)
        QVERIFY2(mismatch(client->lines[i], replies[i]).isEmpty(), client->lines[i].constData());
    QCOMPARE(rig.desk.remoteOn ? rig.desk.remoteHost + u':' + QString::number(rig.desk.remotePort) : QString(),
             servedOn);
}

void ControlProtocolTest::transportTakesItsCommandsOnly()
{
    ControlRig rig;
    rig.connectPort();
    using C = Protocol::Command;
    // The session is built directly on the dispatcher so that it can be given its own set of
    // commands; whatever is not in the set is refused.
    ClientSession session(rig.dispatcher, {C::Press, C::Release, C::Ping});
    QList<QByteArray> lines;
    connect(&session, &ClientSession::send, this, [&](const QByteArray &line) { lines << line.trimmed(); });
    session.receive("{\"cmd\":\"disconnect\",\"id\":1}\n{\"cmd\":\"robot\",\"model\":\"zak\"}\n"
                    "{\"cmd\":\"remote\",\"state\":\"on\"}\n{\"cmd\":\"press\",\"button\":\"up\"}\n");
    QCOMPARE(lines.size(), 4);
    QVERIFY(mismatch(lines[0], QStringLiteral("error disconnect is not taken on this connection")).isEmpty());
    // mismatch() looks only at the words of an error, so the echoed id is checked on its own.
    QVERIFY(lines[0].contains("\"id\":1"));
    QVERIFY(mismatch(lines[1], QStringLiteral("error robot is not taken")).isEmpty());
    QVERIFY(mismatch(lines[2], QStringLiteral("error remote is not taken")).isEmpty());
    QVERIFY(mismatch(lines[3], QStringLiteral("ok")).isEmpty());
    // The refused commands must have had no effect: the port is still open, the model is still
    // xero and the remote is off. The frame below agrees, as a switch to zak would have made it
    // P4z.
    QVERIFY(rig.sink.open);
    QCOMPARE(rig.desk.chosen, RobotModel::Xero);
    QVERIFY(!rig.desk.remoteOn);
    QCOMPARE(rig.sink.bytes.toHex(' '), expectedFrames(QStringLiteral("P4x")).toHex(' '));
    // A whole line from a transport that frames its own messages: the same checks.
    session.receiveLine("{\"cmd\":\"connect\"}");
    QVERIFY(mismatch(lines.last(), QStringLiteral("error connect is not taken")).isEmpty());
}

// The host and port of a refused text are only placeholders, as listenAddresses() compares them
// only when parsing succeeds.
void ControlProtocolTest::listenAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("port") << "8642" << true << "" << 8642;
    QTest::newRow("IPv4") << "192.168.1.20:8642" << true << "192.168.1.20" << 8642;
    QTest::newRow("all addresses") << "0.0.0.0:1" << true << "0.0.0.0" << 1;
    // The brackets mark where the address ends and are not part of the host. 65535 is the highest
    // port.
    QTest::newRow("IPv6") << "[fd00::1]:65535" << true << "fd00::1" << 65535;
    QTest::newRow("port 0") << "0" << false << "" << 0;
    QTest::newRow("port 65536") << "65536" << false << "" << 0;
    // A port is digits only; a general number conversion would read this as 80.
    QTest::newRow("signed port") << "+80" << false << "" << 0;
    QTest::newRow("name") << "localhost:8642" << false << "" << 0;
    QTest::newRow("octet 256") << "192.168.1.256:8642" << false << "" << 0;
    QTest::newRow("leading zero") << "192.168.01.2:8642" << false << "" << 0;
    // Without brackets this is ambiguous: fd00::1:8642 is itself a complete IPv6 address.
    QTest::newRow("IPv6 unbracketed") << "fd00::1:8642" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
    QTest::newRow("no port") << "10.0.0.1:" << false << "" << 0;
    // These are full-width digits, which Unicode also classes as decimal digits, so a port must be
    // checked for 0 to 9 and not for digits in general.
    QTest::newRow("other digits") << QString::fromUtf8("８６４２") << false << "" << 0;
}

void ControlProtocolTest::listenAddresses()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, host);
    QFETCH(int, port);
    const std::optional<ListenAddress> a = ListenAddress::parse(text);
    QCOMPARE(a.has_value(), ok);
    if (a) {
        QCOMPARE(a->host, host);
        QCOMPARE(a->port, port);
    }
}

void ControlProtocolTest::repliesAreBounded()
{
    // The longest line that is allowed, quoted back in an error, stays one line.
    ControlRig rig;
    auto client = rig.client();
    // 27 is the length of the text around the button: 25 bytes up to and including its opening
    // quote, and 2 for the closing quote and brace. The line is then exactly MaxLineBytes, not
    // counting its line end.
    QByteArray line = "{\"cmd\":\"press\",\"button\":\"" + QByteArray(Protocol::MaxLineBytes - 27, 'x') + "\"}";
    QCOMPARE(line.size(), Protocol::MaxLineBytes);
    client->session->receive(line + '\n');
    QCOMPARE(client->lines.size(), 1);
    QVERIFY(client->lines[0].size() < 400);
    QVERIFY(!client->closeRequested);
}

// Listing needs no robot, so the port is never connected here.
void ControlProtocolTest::motionsAreListed()
{
    CoreSandbox sandbox;
    QVERIFY(sandbox.writeMotion(QStringLiteral("wave"), "# quorvel motion 1\n# key F5\n0 up\n400 release\n"));
    QVERIFY(sandbox.writeMotion(QStringLiteral("bad"), "# quorvel motion 1\n0 hop\n"));
    ControlRig rig;
    auto client = rig.client();
    client->session->receive("{\"cmd\":\"motions\",\"id\":1}\n");
    QCOMPARE(client->lines.size(), 1);
    const QJsonObject reply = QJsonDocument::fromJson(client->lines[0]).object();
    QCOMPARE(reply.value(QLatin1String("ok")), QJsonValue(true));
    // The order counts: "bad" comes before "wave" although it was written second. A motion with an
    // error is still listed, with its error and null for the rest. For "wave", ms is 400, the time
    // of its last step, and the steps are up and release.
    QCOMPARE(
        reply.value(QLatin1String("motions")).toArray(),
        (QJsonArray{
            QJsonObject{{"name", "bad"},
                        {"ms", QJsonValue::Null},
                        {"steps", QJsonValue::Null},
                        {"key", QJsonValue::Null},
                        {"error",
                         "bad.motion, line 2: \"hop\" is not a button; use one of up down right "
                         "left triangle circle cross square l1 l2 r1 r2 select start, release "
                         "or neutral"}},
            QJsonObject{{"name", "wave"}, {"ms", 400}, {"steps", 2}, {"key", "F5"}, {"error", QJsonValue::Null}}}));
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ControlProtocolTest)
#include "test_control_protocol.moc"

#pragma once

#include "pad/FrameEncoder.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

struct LineSettings;

// The control protocol, the same for every transport: one JSON object per line,
// each request answered by one reply line that echoes its "id"; events are lines
// of their own with an "event" key. The commands are CommandTable's; every check
// of their arguments lives in Protocol.cpp.
namespace Protocol {

// A request line's bytes, without its newline.
constexpr int MaxLineBytes = 4096;
constexpr int MaxPressMs = 60000;
// A stamped command further than this from the desk's clock, either way, is late
// (a stalled broker or app let it wait) and does not act.
constexpr int MaxAgeMs = 500;

enum class Command {
    Press,
    Release,
    Neutral,
    Ping,
    Status,
    Connect,
    Disconnect,
    Robot,
    Watch,
    Play,
    Stop,
    Record,
    Motions,
    Remote,
    Robots,
    AddRobot,
    RemoveRobot,
    StopAll,
    Resume,
    Match,
    Pads,
    Profile,
    Line,
    DefaultRobot
};

// The commands that one transport takes; the others are refused before they act.
class CommandSet
{
public:
    CommandSet(std::initializer_list<Command> commands);
    static CommandSet all();
    bool contains(Command command) const { return (m_bits >> unsigned(command)) & 1u; }
    void add(Command command) { m_bits |= 1u << unsigned(command); }

private:
    CommandSet() = default;
    unsigned m_bits = 0;
};

enum class RemoteSwitch { Ask, On, Off };

// The line settings a `line` request changes, by the rows of LineSettings; the rest
// stay as they are.
struct LineChoice
{
    int baudRow = -1;
    int bitsRow = -1;
    int parityRow = -1;
    int stopRow = -1;
    std::optional<bool> xon;
    std::optional<bool> cts;
    std::optional<bool> dtr;
};

struct Request
{
    Command command = Command::Ping;
    QString target; // "robot": the robot it is for; empty for the first
    QJsonValue id = QJsonValue::Undefined; // undefined when the client sent none
    int button = -1; // press
    int ms = 0; // press: 0 for an open hold, else held that long
    QString port; // connect: empty for the chosen row
    RobotModel robot = RobotModel::Xero; // robot
    QString name; // play, record: the motion; add-robot: the new robot (empty: the next number)
    int loops = 1; // play: 1 to 999, or 0 for forever
    double speed = 1.0; // play
    QStringList robots; // play: the robots it plays on in step; empty for the one "robot"
    bool start = false; // record: start, else stop
    RemoteSwitch remote = RemoteSwitch::Ask; // remote
    QString listenHost; // remote on: empty for the default address
    int listenPort = 0; // remote on: 0 for the remembered port
    bool referee = false; // remote: the pairing address is the referee's
    bool traffic = false; // watch: also every line the robot sends and every state it is sent
    QJsonObject match; // match: its "action" and the arm's settings, as checked
    int baudRow = -1; // add-robot: the row of its "baud"; -1 for the first robot's
    LineChoice line; // line
    QString pad; // profile: the pad's "id" from the pads list
    int padNumber = 0; // profile: else its place in that list, from 1
    // "at": the sender's clock when it sent it, in ms since the Unix epoch; -1 unstamped.
    qint64 at = -1;
    // When it reached the app, by the same clock; 0: as it is run.
    qint64 arrived = 0;
};

// A request, or the words that say what was wrong with the line and what is allowed.
struct Parsed
{
    bool ok = false;
    Request request; // its id is set, when readable, even if the rest is wrong
    QString error;
};

Parsed parse(const QByteArray &line);

// Commands that change nothing: a late one is still answered (it moves no robot).
bool onlyAsks(Command command);
// Empty for a fresh or unstamped request, else the words of its refusal.
QString lateness(const Request &request);
// What ends or stops, never refused as late: stopping is never wrong.
bool stops(Command command);
// The commands that set a robot's hold (press, release, NEUTRAL): of those that
// arrive together for one robot only the newest acts.
bool setsHold(Command command);

// Reply lines, newline included.
QByteArray okReply(const QJsonValue &id, QJsonObject fields = {});
QByteArray errorReply(const QJsonValue &id, const QString &error);
QByteArray heldEvent(int button, const QString &robot);
QByteArray connectionEvent(bool connected, const QString &port, const QString &robot);
QByteArray stoppedEvent(bool stopped);
// {"event":EVENT,"robot":ROBOT}: "identify" (show which one it is), "removed".
QByteArray robotEvent(const char *event, const QString &robot);
QByteArray renamedEvent(const QString &from, const QString &to);

// "up", "triangle", ... for 0..13; null for none.
QJsonValue buttonValue(int button);
QJsonValue portValue(const QString &port);
QString robotName(RobotModel robot);
// {"baud":9600,"bits":8,"parity":"none","stop":1,"xon":false,"cts":false,"dtr":false}
QJsonObject lineValue(const LineSettings &line);
QString commandName(Command command);

} // namespace Protocol

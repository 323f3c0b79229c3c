/*
 * Reads one line of JSON into a checked Request, or into words that tell the client what was
 * wrong, and builds the reply and event lines that go back. parse finds the command's row in the
 * command table, refuses keys the row does not take, and hands the values one by one to take,
 * which checks a value by its argument type and stores it in the Request. Rules that join two
 * arguments come last, once the values are in place. lateness is a separate step: parse only
 * stores the stamp and compares it with no clock. The lists derived from the command table are
 * built once, on first use.
 */
#include "control/Protocol.h"

#include "control/CommandTable.h"
#include "control/ListenAddress.h"
#include "motion/MotionPlayer.h"
#include "pad/ButtonNames.h"
#include "robot/RobotsFile.h"
#include "serial/LineSettings.h"
#include "serial/PortName.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <optional>
#include <vector>

namespace Protocol {

namespace {

using Type = CommandTable::ArgumentType;
using Argument = CommandTable::Argument;
using Row = CommandTable::Entry;

const std::vector<Row> &commands()
{
    return CommandTable::entries();
}

// Every command may name the robot it is for, and carry the sender's clock.
const Argument robotArgument{"robot", Type::RobotName, false};
const Argument atArgument{"at", Type::At, false};

// Gives a row's own arguments plus the two shared ones. The extended lists are built once, in the
// order of commands(), and found again by the row's position. So the row must be a reference into
// commands() itself: for a copy the pointer subtraction would give a meaningless index.
const std::vector<Argument> &argumentsOf(const Row &row)
{
    static const std::vector<std::vector<Argument>> all = [] {
        std::vector<std::vector<Argument>> rows;
        for (const Row &r : commands()) {
            std::vector<Argument> arguments = r.arguments;
            bool named = false;
            // A row that declares its own "robot" keeps it, with its own type and required flag.
            // Adding the shared one too would have parse take the same value twice.
            for (const Argument &a : arguments)
                named = named || QLatin1String(a.key) == QLatin1String(robotArgument.key);
            if (!named)
                arguments.push_back(robotArgument);
            arguments.push_back(atArgument);
            rows.push_back(arguments);
        }
        return rows;
    }();
    // The distance between the two pointers is the row's index: 0 for the first row, 1 for the
    // next.
    return all[std::size_t(&row - commands().data())];
}

// Joined once and then reused; both the missing and the unknown command replies quote it.
const QString &commandList()
{
    static const QString list = [] {
        QStringList names;
        for (const Row &row : commands())
            names << QLatin1String(row.name);
        return names.join(QLatin1String(", "));
    }();
    return list;
}

// What the client sent, short enough to quote in a reply.
QString quoted(const QJsonValue &value)
{
    QString text;
    if (value.isString())
        text = QLatin1Char('"') + value.toString() + QLatin1Char('"');
    else if (value.isDouble())
        text = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    else if (value.isBool())
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else if (value.isNull())
        text = QStringLiteral("null");
    else
        text = value.isArray() ? QStringLiteral("an array") : QStringLiteral("an object");
    // The opening quote counts towards the limit and the closing one is cut off: a string of 50
    // characters makes a text of 52 and comes out as the quote, 39 characters and the dots. Arrays
    // and objects are named by kind, never written out.
    constexpr int limit = 40;
    return text.size() > limit ? text.left(limit) + QStringLiteral("...") : text;
}

// Accepts a JSON number only, so the string "5" is refused. 5.0 passes as 5, while 5.5 differs
// from its floor and fails. Both bounds are included.
std::optional<int> wholeNumber(const QJsonValue &value, int min, int max)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range has to be tested before the cast below, because casting a double that does not fit
    // an int is undefined.
    if (std::floor(d) != d || d < min || d > max)
        return std::nullopt;
    return int(d);
}

// Empty when the value fits, else the words for the client.
QString take(Request &request, const Argument &argument, const QJsonValue &value)
{
    // The accepted value goes straight into the request. In the refusals the client's text is
    // filled in last or together with the rest, so a "%1" typed by the client is not taken for a
    // placeholder by a later arg().
    switch (argument.type) {
    case Type::Button:
        // A string is looked up as a name only, so "3" in quotes is not index 3. The index branch
        // is for values that are not strings.
        if (value.isString()) {
            if (const std::optional<int> named = ButtonNames::button(value.toString())) {
                request.button = *named;
                return {};
            }
        } else if (const std::optional<int> index = wholeNumber(value, 0, FrameEncoder::PadButtonCount - 1)) {
            // The refusal below writes the last index out as 13, while the check uses
            // PadButtonCount; a change to the count needs the text changed too.
            request.button = *index;
            return {};
        }
        return QStringLiteral("unknown button %1; \"button\" is one of %2, or its index 0 to 13")
            .arg(quoted(value), ButtonNames::all());
    case Type::Ms:
        // Zero is refused although 0 is the field's default. An open hold is asked for by leaving
        // "ms" out.
        if (const std::optional<int> ms = wholeNumber(value, 1, MaxPressMs)) {
            request.ms = *ms;
            return {};
        }
        return QStringLiteral("\"ms\" must be a whole number of milliseconds from 1 to %1, not %2")
            .arg(MaxPressMs)
            .arg(quoted(value));
    case Type::Port:
        // An empty name is refused, since an empty port in the request already means that the
        // client named none.
        if (value.isString() && !value.toString().isEmpty()) {
            if (const QString problem = PortName::problemWith(value.toString()); !problem.isEmpty())
                return QStringLiteral("\"port\": %1").arg(problem);
            request.port = value.toString();
            return {};
        }
        return QStringLiteral("\"port\" must be a port's name from the port list or a device path, not %1")
            .arg(quoted(value));
    case Type::Model:
        // Comparing a JSON value with a string is false for numbers, booleans and null, so no
        // separate type check is needed here.
        if (value == QLatin1String("xero") || value == QLatin1String("zak")) {
            request.robot = value == QLatin1String("zak") ? RobotModel::Zak : RobotModel::Xero;
            return {};
        }
        return QStringLiteral("\"model\" must be \"xero\" or \"zak\", not %1").arg(quoted(value));
    case Type::Name:
        if (value.isString() && !value.toString().isEmpty()) {
            request.name = value.toString();
            return {};
        }
        return QStringLiteral("\"name\" must be a motion's name, not %1").arg(quoted(value));
    case Type::RobotName:
    case Type::NewRobotName:
        // Both types obey the same naming rule and differ in where the name goes: RobotName says
        // whom the command is for and fills target, NewRobotName fills name.
        if (value.isString()) {
            if (const QString problem = RobotsFile::nameProblem(value.toString()); !problem.isEmpty())
                return QStringLiteral("\"%1\": %2").arg(QLatin1String(argument.key), problem);
            (argument.type == Type::RobotName ? request.target : request.name) = value.toString();
            return {};
        }
        return QStringLiteral("\"%1\" must be a robot's name, not %2").arg(QLatin1String(argument.key), quoted(value));
    case Type::RobotNames: {
        // At most as many as the app can have: a list cannot make it spend more.
        constexpr int most = RobotsFile::MaxRobots + 1;
        // toArray gives an empty array for a value that is not one, so reading it before the
        // isArray test does no harm. An empty list is refused because an empty robots field means
        // that no list was sent.
        const QJsonArray names = value.toArray();
        if (!value.isArray() || names.isEmpty() || names.size() > most)
            return QStringLiteral("\"robots\" must be a list of 1 to %1 robots' names, not %2")
                .arg(most)
                .arg(quoted(value));
        // Names are appended as they pass. When a later one fails, the earlier ones stay in the
        // request, which parse then returns with ok still false.
        for (const QJsonValue &name : names) {
            if (!name.isString())
                return QStringLiteral("\"robots\" must hold robots' names, not %1").arg(quoted(name));
            if (const QString problem = RobotsFile::nameProblem(name.toString()); !problem.isEmpty())
                return QStringLiteral("\"robots\": %1").arg(problem);
            request.robots << name.toString();
        }
        return {};
    }
    case Type::Baud:
        // The request holds the row, not the rate, so the number must equal one of the listed
        // rates exactly.
        for (int row = 0; row < LineSettings::baudRows().size(); ++row) {
            if (value.isDouble() && value.toDouble() == LineSettings::rateOfRow(row)) {
                request.baudRow = row;
                return {};
            }
        }
        return QStringLiteral("\"baud\" must be one of %1, not %2")
            .arg(LineSettings::baudRows().join(QLatin1String(", ")), quoted(value));
    // The same search as for Baud, but the row goes into request.line, the set of changes to a
    // line, and not into the request's own baudRow.
    case Type::LineBaud:
        for (int row = 0; row < LineSettings::baudRows().size(); ++row) {
            if (value.isDouble() && value.toDouble() == LineSettings::rateOfRow(row)) {
                request.line.baudRow = row;
                return {};
            }
        }
        return QStringLiteral("\"baud\" must be one of %1, not %2")
            .arg(LineSettings::baudRows().join(QLatin1String(", ")), quoted(value));
    case Type::LineBits:
        // indexOf gives -1 for a text that it does not find, and -1 in a LineChoice means leave
        // the setting alone. The range accepted here must therefore stay within the rows of
        // LineSettings.
        if (const std::optional<int> bits = wholeNumber(value, 5, 8)) {
            request.line.bitsRow = int(LineSettings::bitsRows().indexOf(QString::number(*bits)));
            return {};
        }
        return QStringLiteral("\"bits\" must be 5, 6, 7 or 8, not %1").arg(quoted(value));
    case Type::LineParity: {
        // The panel's rows, as the protocol spells them; mark and space are parities
        // of the protocol that no row of the panel or the settings file holds.
        static const QStringList parities{"none", "odd", "even"};
        if (value.isString() && parities.contains(value.toString())) {
            request.line.parityRow = int(parities.indexOf(value.toString()));
            return {};
        }
        if (value == QLatin1String("mark") || value == QLatin1String("space"))
            return QStringLiteral("\"parity\" %1 is not offered here: the robots' lines take \"none\", "
                                  "\"odd\" or \"even\"")
                .arg(quoted(value));
        return QStringLiteral("\"parity\" must be \"none\", \"odd\" or \"even\", not %1").arg(quoted(value));
    }
    case Type::LineStop:
        // 1.5 has no setting on this platform's lines.
        if (const std::optional<int> stop = wholeNumber(value, 1, 2)) {
            request.line.stopRow = int(LineSettings::stopRows().indexOf(QString::number(*stop)));
            return {};
        }
        return QStringLiteral("\"stop\" must be 1 or 2 stop bits, not %1").arg(quoted(value));
    case Type::LineXon:
    case Type::LineCts:
    case Type::LineDtr:
        // The three targets are optionals, so a sent false is kept apart from a setting that was
        // not mentioned.
        if (value.isBool()) {
            (argument.type == Type::LineXon ? request.line.xon
             : argument.type == Type::LineCts ? request.line.cts
                                             : request.line.dtr) = value.toBool();
            return {};
        }
        return QStringLiteral("\"%1\" must be true or false, not %2").arg(QLatin1String(argument.key), quoted(value));
    case Type::Pad:
        // A number is a place in the pads list and a string is an id, so "3" in quotes is looked
        // up as an id. A number outside 1 to 999 fails both tests and is refused.
        if (const std::optional<int> number = wholeNumber(value, 1, 999)) {
            request.padNumber = *number;
            return {};
        }
        if (value.isString() && !value.toString().isEmpty() && value.toString().size() <= 512) {
            request.pad = value.toString();
            return {};
        }
        return QStringLiteral("\"pad\" must be a pad's \"id\" or its number in the pads list, not %1")
            .arg(quoted(value));
    // Name, NewRobotName and ProfileName all write request.name. A row with two of them would keep
    // only the value taken later.
    case Type::ProfileName:
        if (value.isString() && !value.toString().isEmpty() && value.toString().size() <= 64) {
            request.name = value.toString();
            return {};
        }
        return QStringLiteral("\"name\" must be a profile's name, not %1").arg(quoted(value));
    case Type::At: {
        // Whole milliseconds that a double holds exactly.
        constexpr double most = 9007199254740992.0;
        const double d = value.toDouble();
        // wholeNumber cannot serve here because it returns an int, and 32 bits hold only about 25
        // days of milliseconds. Negative stamps are refused, which leaves -1 free to mean
        // unstamped.
        if (value.isDouble() && std::floor(d) == d && d >= 0 && d <= most) {
            request.at = qint64(d);
            return {};
        }
        return QStringLiteral("\"at\" must be the sender's clock in whole milliseconds since 1970-01-01 UTC, not %1")
            .arg(quoted(value));
    }
    case Type::Loop:
        // The word is stored as 0. The number 0 is refused below, so a client can ask for endless
        // play only by the word.
        if (value == QLatin1String("forever")) {
            request.loops = 0;
            return {};
        }
        if (const std::optional<int> loops = wholeNumber(value, 1, MotionPlayer::MaxLoops)) {
            request.loops = *loops;
            return {};
        }
        return QStringLiteral("\"loop\" must be 1 to 999 or \"forever\", not %1").arg(quoted(value));
    case Type::Speed:
        // Fractions are allowed and both limits are included. The refusal spells the limits out,
        // so a change in MotionPlayer needs the text changed as well.
        if (value.isDouble() && value.toDouble() >= MotionPlayer::MinSpeed
            && value.toDouble() <= MotionPlayer::MaxSpeed) {
            request.speed = value.toDouble();
            return {};
        }
        return QStringLiteral("\"speed\" must be a number from 0.25 to 4, not %1").arg(quoted(value));
    case Type::Action:
        if (value == QLatin1String("start") || value == QLatin1String("stop")) {
            request.start = value == QLatin1String("start");
            return {};
        }
        return QStringLiteral("\"action\" must be \"start\" or \"stop\", not %1").arg(quoted(value));
    case Type::Switch:
        // Without a "state" the request keeps RemoteSwitch::Ask, on which parse's closing checks
        // rely.
        if (value == QLatin1String("on") || value == QLatin1String("off")) {
            request.remote = value == QLatin1String("on") ? RemoteSwitch::On : RemoteSwitch::Off;
            return {};
        }
        return QStringLiteral("\"state\" must be \"on\" or \"off\", not %1").arg(quoted(value));
    case Type::Referee:
        if (value.isBool()) {
            request.referee = value.toBool();
            return {};
        }
        return QStringLiteral("\"referee\" must be true or false, not %1").arg(quoted(value));
    case Type::Traffic:
        if (value.isBool()) {
            request.traffic = value.toBool();
            return {};
        }
        return QStringLiteral("\"traffic\" must be true or false, not %1").arg(quoted(value));
    case Type::MatchAction: {
        static const QStringList actions{"arm", "start", "pause", "resume", "abort", "state"};
        // The match arguments are gathered in one JSON object under their own keys instead of in
        // separate fields.
        if (value.isString() && actions.contains(value.toString())) {
            request.match.insert(QLatin1String("action"), value);
            return {};
        }
        return QStringLiteral("\"action\" must be one of %1, not %2").arg(actions.join(QLatin1String(", ")), quoted(value));
    }
    case Type::MatchSeconds:
    case Type::MatchRounds:
    case Type::MatchCountdown:
    case Type::MatchBetween: {
        // Seconds and rounds start at 1, the countdown and the time between may be 0. The upper
        // limits are 99 for rounds, 60 for the countdown and 3600 for the other two. So a
        // countdown of 0 passes, and 61 is answered with "from 0 to 60, not 61".
        const int least = argument.type == Type::MatchSeconds || argument.type == Type::MatchRounds ? 1 : 0;
        const int most = argument.type == Type::MatchRounds ? 99 : argument.type == Type::MatchCountdown ? 60 : 3600;
        if (const std::optional<int> n = wholeNumber(value, least, most)) {
            request.match.insert(QLatin1String(argument.key), *n);
            return {};
        }
        return QStringLiteral("\"%1\" must be a whole number from %2 to %3, not %4")
            .arg(QLatin1String(argument.key))
            .arg(least)
            .arg(most)
            .arg(quoted(value));
    }
    case Type::Listen:
        // The address is parsed before the type is tested. A value that is not a string reaches
        // parse as an empty text, and isString then refuses it whatever parse made of it.
        if (const std::optional<ListenAddress> listen = ListenAddress::parse(value.toString());
            value.isString() && listen) {
            request.listenHost = listen->host;
            request.listenPort = listen->port;
            return {};
        }
        return QStringLiteral("\"listen\" must be [ADDRESS:]PORT, an IP address and a port from 1 to 65535, not %1")
            .arg(quoted(value));
    }
    // The cases above all return by themselves. An argument type without a case would end here and
    // count as accepted with nothing stored, so a new type needs its own case.
    return {};
}

// Never empty, because argumentsOf adds "at" to whatever the row holds.
QString argumentList(const Row &row)
{
    QStringList keys;
    for (const Argument &a : argumentsOf(row))
        keys << QLatin1Char('"') + QLatin1String(a.key) + QLatin1Char('"');
    return QStringLiteral("it takes ") + keys.join(QLatin1String(", "));
}

// The compact form escapes line breaks inside strings, so the newline added here is the only one
// and one object stays one line.
QByteArray line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Works on a copy of what was read so far, so the id and the command found before the failure
// reach the caller. ok keeps its default of false.
Parsed failed(Parsed p, const QString &error)
{
    p.error = error;
    return p;
}

} // namespace

// The checks run from the outside in: length, JSON, command, key names, values, then rules between
// arguments. The first failure ends the work, so a reply names one problem at a time.
Parsed parse(const QByteArray &text)
{
    Parsed p;
    // Tested before the JSON is read, so an overlong line costs no parsing. The reply to it can
    // carry no id.
    if (text.size() > MaxLineBytes)
        return failed(p, QStringLiteral("line longer than %1 bytes").arg(MaxLineBytes));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Valid JSON is not enough: "[1]" parses without an error and is refused as not an object.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        const QString why = error.error != QJsonParseError::NoError
            ? QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset)
            : QStringLiteral("not an object");
        return failed(p,
                      QStringLiteral("not a JSON object (%1): send one object per line, such as "
                                     "{\"cmd\": \"status\"}")
                          .arg(why));
    }
    const QJsonObject object = document.object();
    // Read before the command is looked at, so that the refusals below can echo it. A missing key
    // gives an undefined value, which the reply builders leave out.
    p.request.id = object.value(QLatin1String("id"));
    const QJsonValue name = object.value(QLatin1String("cmd"));
    if (name.isUndefined())
        return failed(p, QStringLiteral("missing \"cmd\", one of: %1").arg(commandList()));
    const Row *row = nullptr;
    // A "cmd" that is not a string equals no name, so 5 is answered as unknown command 5 and not
    // as a missing one.
    for (const Row &r : commands()) {
        if (name == QLatin1String(r.name))
            row = &r;
    }
    if (!row)
        return failed(p, QStringLiteral("unknown command %1; \"cmd\" is one of: %2").arg(quoted(name), commandList()));
    p.request.command = row->command;

    // Unknown keys are refused before a value is taken, so a misspelt optional argument does not
    // silently fall back to its default. {"cmd": "play", "lop": 3} is answered with play has no
    // argument "lop" and the list of what it takes.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("cmd") || it.key() == QLatin1String("id"))
            continue;
        bool known = false;
        for (const Argument &a : argumentsOf(*row))
            known = known || it.key() == QLatin1String(a.key);
        if (!known)
            return failed(p,
                          QStringLiteral("%1 has no argument %2: %3")
                              .arg(QLatin1String(row->name), quoted(it.key()), argumentList(*row)));
    }
    // Follows the table's order and not the client's, so of several wrong values the same one is
    // reported however the keys were sent.
    for (const Argument &a : argumentsOf(*row)) {
        const QJsonValue value = object.value(QLatin1String(a.key));
        // Only an absent key counts as not sent and leaves the Request's default in place. An
        // explicit null goes on to take, which refuses it.
        if (value.isUndefined()) {
            if (a.required)
                return failed(p, QStringLiteral("%1 needs \"%2\"").arg(QLatin1String(row->name), QLatin1String(a.key)));
            continue;
        }
        const QString wrong = take(p.request, a, value);
        if (!wrong.isEmpty())
            return failed(p, wrong);
    }
    // take sees one argument at a time, so rules between two of them can only be checked here.
    if (p.request.command == Command::Play && object.contains(QLatin1String("robot"))
        && object.contains(QLatin1String("robots")))
        return failed(p, QStringLiteral("play takes \"robot\" or \"robots\", not both"));
    // A missing "state" is refused as well, since the switch is then still Ask.
    if (p.request.command == Command::Remote && object.contains(QLatin1String("listen"))
        && p.request.remote != RemoteSwitch::On)
        return failed(p, QStringLiteral("remote takes \"listen\" only with \"state\": \"on\""));
    // Only a true "referee" clashes with "state"; false is the default and passes with either.
    if (p.request.command == Command::Remote && p.request.referee && p.request.remote != RemoteSwitch::Ask)
        return failed(p, QStringLiteral("remote takes \"referee\" only without \"state\""));
    // The one place that sets ok; the other returns go through failed.
    p.ok = true;
    return p;
}

bool stops(Command command)
{
    return command == Command::Release || command == Command::Stop || command == Command::StopAll;
}

// Release belongs here and to stops() too: it is never refused as late, yet it still counts among
// the commands that set the hold.
bool setsHold(Command command)
{
    return command == Command::Press || command == Command::Release || command == Command::Neutral;
}

bool onlyAsks(Command command)
{
    return command == Command::Status || command == Command::Robots || command == Command::Motions
        || command == Command::Pads;
}

// Judges a stamped command by its age on arrival, or by its age now when no arrival was noted. The
// limit itself still passes: sent at 1000 and arrived at 1500 is 500 ms old and fresh, while
// arrival at 1501 is stale. A stamp of 2001 arriving at 1500 gives -501 and is refused as lying in
// the future.
QString lateness(const Request &request)
{
    if (request.at < 0 || stops(request.command) || onlyAsks(request.command))
        return {};
    const qint64 now = request.arrived > 0 ? request.arrived : QDateTime::currentMSecsSinceEpoch();
    const qint64 age = now - request.at;
    if (age > MaxAgeMs)
        return QStringLiteral("stale: sent %1 ms ago").arg(age);
    if (age < -MaxAgeMs)
        return QStringLiteral("stale: sent %1 ms in the future by this desk's clock; the clocks must agree (NTP)")
            .arg(-age);
    return {};
}

CommandSet::CommandSet(std::initializer_list<Command> commands)
{
    // One bit per command, numbered by its place in the enum: Press is bit 0 and Neutral bit 2, so
    // the two together give 5. The enum may not outgrow the bits of an unsigned.
    for (Command c : commands)
        m_bits |= 1u << unsigned(c);
}

// Filled from the command table and not from the enum, so a command without a row is not in the
// set.
CommandSet CommandSet::all()
{
    CommandSet set;
    for (const Row &row : commands())
        set.m_bits |= 1u << unsigned(row.command);
    return set;
}

// Empty for a command that has no row in the table.
QString commandName(Command command)
{
    for (const Row &row : commands()) {
        if (row.command == command)
            return QLatin1String(row.name);
    }
    return {};
}

// "ok" and "id" are inserted after the caller's fields and replace entries of the same name. A
// null id is echoed as null; only an undefined one is left out.
QByteArray okReply(const QJsonValue &id, QJsonObject fields)
{
    fields.insert(QLatin1String("ok"), true);
    if (!id.isUndefined())
        fields.insert(QLatin1String("id"), id);
    return line(fields);
}

QByteArray errorReply(const QJsonValue &id, const QString &error)
{
    QJsonObject fields{{QLatin1String("ok"), false}, {QLatin1String("error"), error}};
    if (!id.isUndefined())
        fields.insert(QLatin1String("id"), id);
    return line(fields);
}

// A button outside the pad's range, such as -1, goes out as null: nothing is held.
QByteArray heldEvent(int button, const QString &robot)
{
    return line({{QLatin1String("event"), QLatin1String("held")},
                 {QLatin1String("button"), buttonValue(button)},
                 {QLatin1String("robot"), robot}});
}

QByteArray connectionEvent(bool connected, const QString &port, const QString &robot)
{
    return line({{QLatin1String("event"), QLatin1String("connection")},
                 {QLatin1String("connected"), connected},
                 {QLatin1String("port"), portValue(port)},
                 {QLatin1String("robot"), robot}});
}

QByteArray stoppedEvent(bool stopped)
{
    return line({{QLatin1String("event"), QLatin1String("stopped")}, {QLatin1String("stopped"), stopped}});
}

QByteArray robotEvent(const char *event, const QString &robot)
{
    return line({{QLatin1String("event"), QLatin1String(event)}, {QLatin1String("robot"), robot}});
}

QByteArray renamedEvent(const QString &from, const QString &to)
{
    return line({{QLatin1String("event"), QLatin1String("renamed")},
                 {QLatin1String("from"), from},
                 {QLatin1String("robot"), to}});
}

QJsonValue buttonValue(int button)
{
    // Checked before the lookup, so the -1 that stands for no button never reaches ButtonNames.
    if (button < 0 || button >= FrameEncoder::PadButtonCount)
        return QJsonValue::Null;
    return ButtonNames::name(button);
}

// No port is sent as null, so that a client need not treat an empty string as a special name.
QJsonValue portValue(const QString &port)
{
    return port.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(port);
}

// Uses the same words that take accepts for "model", so a client can send back what it was told.
QString robotName(RobotModel robot)
{
    return robot == RobotModel::Zak ? QStringLiteral("zak") : QStringLiteral("xero");
}

QJsonObject lineValue(const LineSettings &line)
{
    // value() gives an empty string for a row outside the list, so a row of -1 makes 0 or an empty
    // text below and not an invalid access. The row that reads "no" in lower case goes out as
    // "none", the word that take accepts.
    const QString parity = LineSettings::parityRows().value(line.parityRow).toLower();
    return QJsonObject{
        {QLatin1String("baud"), line.rate() > 0 ? QJsonValue(line.rate()) : QJsonValue(QJsonValue::Null)},
        {QLatin1String("bits"), LineSettings::bitsRows().value(line.bitsRow).toInt()},
        {QLatin1String("parity"), parity == QLatin1String("no") ? QStringLiteral("none") : parity},
        {QLatin1String("stop"), LineSettings::stopRows().value(line.stopRow).toDouble()},
        {QLatin1String("xon"), line.xon},
        {QLatin1String("cts"), line.cts},
        {QLatin1String("dtr"), line.dtr},
    };
}

} // namespace Protocol

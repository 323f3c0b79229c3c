/*
 * Holds the one table that gives each command its name, arguments, permitted owners, refusal
 * words, scope and handler. The functions after it all read that table, so the set a session is
 * given by commandsFor() and the answers of refusalFor() follow from the same row. A new command
 * needs a row here, because entry() answers an unknown one with the first row, which is press.
 */
#include "control/CommandTable.h"

#include "control/CommandHandlers.h"

namespace CommandTable {

namespace {

using C = Protocol::Command;
using T = ArgumentType;
using H = CommandHandlers;
using O = ControlOwner;

// Who may: the desk's own clients everything; a phone its robot's pad and what it
// shows; a broker its robot's pad and motions. STOP ALL from anywhere; only the desk
// resumes. The referee's phone the match clock alone (its moves: the arm stays the
// desk's, as PhoneConnection checks).
const OwnerSet everyone{O::User, O::Device, O::Broker};
// No other set holds the referee and only match uses this one, so match is the one command a
// referee may run.
const OwnerSet deskAndReferee{O::User, O::Referee};
// Used for status and watch, which a broker therefore does not get.
const OwnerSet deskAndPhone{O::User, O::Device};
// Used for play and stop, which a phone therefore does not get.
const OwnerSet deskAndBroker{O::User, O::Broker};
const OwnerSet desk{O::User};

} // namespace

const std::vector<Entry> &entries()
{
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid. The scope must fit the handler: one that reads call.robot needs Scope::Robot, while
    // those under Scope::Fleet cannot count on a robot being set.
    static const std::vector<Entry> table = {
        {"press", C::Press, {{"button", T::Button, true}, {"ms", T::Ms, false}}, everyone, {}, Scope::Robot, &H::press},
        {"release", C::Release, {}, everyone, {}, Scope::Robot, &H::release},
        {"neutral", C::Neutral, {}, everyone, {}, Scope::Robot, &H::neutral},
        {"ping", C::Ping, {}, everyone, {}, Scope::Robot, &H::ping},
        {"status", C::Status, {}, deskAndPhone, {}, Scope::Robot, &H::status},
        {"connect", C::Connect, {{"port", T::Port, false}}, desk, {}, Scope::Robot, &H::connectPort},
        {"disconnect", C::Disconnect, {}, desk, {}, Scope::Robot, &H::disconnectPort},
        {"robot", C::Robot, {{"model", T::Model, true}}, desk, {}, Scope::Robot, &H::model},
        {"watch", C::Watch, {{"traffic", T::Traffic, false}}, deskAndPhone, {}, Scope::Robot, &H::watch},
        {"play",
         C::Play,
         {{"name", T::Name, true}, {"loop", T::Loop, false}, {"speed", T::Speed, false}, {"robots", T::RobotNames, false}},
         deskAndBroker,
         {},
         Scope::Fleet,
         &H::play},
        {"stop", C::Stop, {}, deskAndBroker, {}, Scope::Robot, &H::stop},
        {"record", C::Record, {{"action", T::Action, true}, {"name", T::Name, false}}, desk, {}, Scope::Robot, &H::record},
        {"motions", C::Motions, {}, desk, {}, Scope::Robot, &H::motions},
        {"remote",
         C::Remote,
         {{"state", T::Switch, false}, {"listen", T::Listen, false}, {"referee", T::Referee, false}},
         desk,
         {},
         Scope::Robot,
         &H::remote},
        {"robots", C::Robots, {}, desk, {}, Scope::Fleet, &H::robots},
        {"add-robot",
         C::AddRobot,
         {{"name", T::NewRobotName, false}, {"port", T::Port, false}, {"model", T::Model, false}, {"baud", T::Baud, false}},
         desk,
         {},
         Scope::Fleet,
         &H::addRobot},
        {"remove-robot", C::RemoveRobot, {{"robot", T::RobotName, true}}, desk, {}, Scope::Fleet, &H::removeRobot},
        {"stop-all", C::StopAll, {}, everyone, {}, Scope::Fleet, &H::stopAll},
        {"resume", C::Resume, {}, desk, {}, Scope::Fleet, &H::resume},
        {"match",
         C::Match,
         {{"action", T::MatchAction, false},
          {"seconds", T::MatchSeconds, false},
          {"rounds", T::MatchRounds, false},
          {"countdown", T::MatchCountdown, false},
          {"between", T::MatchBetween, false},
          {"robots", T::RobotNames, false}},
         deskAndReferee,
         {},
         Scope::Fleet,
         &H::match},
        {"pads", C::Pads, {}, desk, QStringLiteral("only the desk's own clients reach its pads"), Scope::Fleet, &H::pads},
        {"profile",
         C::Profile,
         {{"pad", T::Pad, true}, {"name", T::ProfileName, true}},
         desk,
         QStringLiteral("only the desk's own clients reach its pads"),
         Scope::Fleet,
         &H::profile},
        {"line",
         C::Line,
         {{"baud", T::LineBaud, false},
          {"bits", T::LineBits, false},
          {"parity", T::LineParity, false},
          {"stop", T::LineStop, false},
          {"xon", T::LineXon, false},
          {"cts", T::LineCts, false},
          {"dtr", T::LineDtr, false}},
         desk,
         QStringLiteral("only the desk's own clients change a robot's line"),
         Scope::Robot,
         &H::line},
        {"default-robot",
         C::DefaultRobot,
         {{"robot", T::RobotName, true}},
         desk,
         QStringLiteral("only the desk's own clients choose the default robot"),
         Scope::Fleet,
         &H::defaultRobot},
    };
    return table;
}

const Entry &entry(Protocol::Command command)
{
    for (const Entry &e : entries()) {
        if (e.command == command)
            return e;
    }
    // Every command has its row; the first keeps the compiler content.
    return entries().front();
}

// Collects the commands whose row names the owner. A broker gets press, release, neutral, ping,
// play, stop and stop-all; a device gets status and watch in place of play and stop.
Protocol::CommandSet commandsFor(ControlOwner owner)
{
    // The typed empty list starts the set with nothing in it, so a command gets in only through
    // its row.
    Protocol::CommandSet set(std::initializer_list<Protocol::Command>{});
    for (const Entry &e : entries()) {
        if (e.mayRun.contains(owner))
            set.add(e.command);
    }
    return set;
}

// An empty string means that the owner may run the command. A device asking for pads gets that
// row's own words; asking for motions, whose row has none, it gets "motions is not taken on this
// connection".
QString refusalFor(Protocol::Command command, ControlOwner owner)
{
    const Entry &e = entry(command);
    if (e.mayRun.contains(owner))
        return {};
    return e.refusal.isEmpty() ? notTaken(command) : e.refusal;
}

// ClientSession also uses these words for a command outside its allowed set, whatever refusal the
// row holds. The name is read as Latin-1, so names in the table must keep to that.
QString notTaken(Protocol::Command command)
{
    return QStringLiteral("%1 is not taken on this connection").arg(QLatin1String(entry(command).name));
}

} // namespace CommandTable

#pragma once

#include "control/ControlOwner.h"
#include "control/Protocol.h"

#include <QString>

#include <vector>

class CommandHandlers;
struct CommandCall;

// The one table of the control protocol's commands: each command's name, its
// arguments, who may run it, the words that refuse anyone else, and its handler.
// Every transport and every window action reaches a robot through it
// (ControlDispatcher::run); the parse checks the arguments by it (Protocol::parse).
namespace CommandTable {

// How an argument's value is checked and where it goes in the request (Protocol.cpp).
enum class ArgumentType {
    Button,
    Ms,
    Port,
    Model,
    Name,
    Loop,
    Speed,
    Action,
    Switch,
    Listen,
    Referee,
    RobotName,
    RobotNames,
    NewRobotName,
    Traffic,
    MatchAction,
    MatchSeconds,
    MatchRounds,
    MatchCountdown,
    MatchBetween,
    Baud,
    Pad,
    ProfileName,
    At,
    LineBaud,
    LineBits,
    LineParity,
    LineStop,
    LineXon,
    LineCts,
    LineDtr
};

struct Argument
{
    const char *key;
    ArgumentType type;
    bool required;
};

// A robot's command acts on the robot the request names (the default robot when it
// names none; a pinned client's own); the others act on the app's robots as a whole
// and find what they need themselves.
enum class Scope { Robot, Fleet };

using Handler = void (CommandHandlers::*)(CommandCall &call);

struct Entry
{
    const char *name;
    Protocol::Command command;
    std::vector<Argument> arguments; // besides "robot" and "at", which every command takes
    OwnerSet mayRun;
    // Why anyone else is refused; empty for the words every such refusal shares.
    QString refusal;
    Scope scope;
    Handler handler;
};

const std::vector<Entry> &entries();
const Entry &entry(Protocol::Command command);
// The commands the owner may run: what its transport takes.
Protocol::CommandSet commandsFor(ControlOwner owner);
// The refusal of the command to an owner who may not run it; empty when it may.
QString refusalFor(Protocol::Command command, ControlOwner owner);
// The words for a command its transport does not carry.
QString notTaken(Protocol::Command command);

} // namespace CommandTable

/*
 * Carries out the protocol's commands: a handler reads its arguments from the CommandCall, acts on
 * a robot's desk and hold, on the fleet, on the pads or on the dispatcher, and answers through
 * call.reply. done() turns an empty error into an ok reply, so the error strings of desk and fleet
 * calls can be passed to it as they are. Handlers of a single robot's commands use call.robot
 * without a null test, so it must be set before they are called; play() finds its own robot. The
 * leases of presses live in the dispatcher's m_presses and the buttons in the robot's PadHold, and
 * press() has to keep the two in step.
 */
#include "control/CommandHandlers.h"

#include "control/ControlDesk.h"
#include "control/ControlDispatcher.h"
#include "control/ControlFleet.h"
#include "control/ControlPads.h"
#include "pad/PadHold.h"
#include "serial/LineSettings.h"

#include <QJsonArray>
#include <QPointer>

namespace {

// Names the client as the holder of a button. press() must give down() and endSource() the same
// source, or a refused press would leave the client's earlier button down.
PadSource sourceOf(int client)
{
    return {PadSource::Client, client};
}

const QString pairedOnly = QStringLiteral("a phone drives only the robot it was paired for");

} // namespace

// On an error the fields are dropped, so callers may pass ones that a failed call left empty.
void CommandHandlers::done(CommandCall &call, const QString &error, const QJsonObject &fields)
{
    call.reply(error.isEmpty() ? Protocol::okReply(call.request.id, fields)
                               : Protocol::errorReply(call.request.id, error));
}

// On false the reply has already been used, so the caller must return without another.
bool CommandHandlers::fleetThere(CommandCall &call)
{
    if (d.m_fleet)
        return true;
    call.reply(Protocol::errorReply(
        call.request.id, QStringLiteral("%1 needs the app's robots").arg(Protocol::commandName(call.request.command))));
    return false;
}

bool CommandHandlers::padsThere(CommandCall &call)
{
    if (d.m_pads)
        return true;
    call.reply(Protocol::errorReply(
        call.request.id, QStringLiteral("%1 needs the app's pads").arg(Protocol::commandName(call.request.command))));
    return false;
}

void CommandHandlers::press(CommandCall &call)
{
    ControlTarget &robot = *call.robot;
    PadHold &hold = *robot.hold;
    const Protocol::Request &request = call.request;
    // The same button again counts as a renewal: it is not let go, and only its lease is replaced
    // below. If the client held another button, that one ends first, so A followed by B never
    // leaves both held by one client.
    const PressLeases::Press *before = d.m_presses->find(call.client, robot.key);
    if (before && before->button != request.button)
        d.endPress(call.client, robot); // the client's last press here ends, even if this one is refused
    d.m_presses->forget(call.client, robot.key);
    if (hold.isStopped()) {
        // The lease was forgotten above, so a button still down from this client's earlier press
        // has to be ended here; no lease is left to do it later.
        hold.endSource(sourceOf(call.client));
        return done(call, hold.stopWords());
    }
    // The connection is tested first, so down() is not tried without one. Either failure needs the
    // same clean-up as a stopped hold.
    if (!robot.desk->isConnected() || !hold.down(request.button, sourceOf(call.client), robot.desk->robot())) {
        hold.endSource(sourceOf(call.client));
        return done(call, QStringLiteral("not connected"));
    }
    // A timed press ends on time; an open one when its lease lapses.
    d.m_presses->start(call.client, robot.key, request.button, hold, request.ms);
    done(call, {});
}

void CommandHandlers::release(CommandCall &call)
{
    ControlTarget &robot = *call.robot;
    // For a device or a broker this is all a release does: presses of other clients on the robot
    // stay.
    d.endPress(call.client, robot);
    if (call.owner == ControlOwner::User) {
        // The desk's word: the robot's presses end whoever made them, a phone's or a
        // broker's too, and those of clients that have gone.
        const PadHold *hold = robot.hold;
        // Matched by the hold and not by the client, which is how presses made under other client
        // ids are found.
        d.m_presses->endWhere([hold](int, const PressLeases::Press &p) { return p.hold == hold; });
    }
    done(call, {});
}

void CommandHandlers::neutral(CommandCall &call)
{
    ControlDesk &desk = *call.robot->desk;
    if (!desk.isConnected())
        return done(call, QStringLiteral("not connected"));
    call.robot->hold->neutral(desk.robot());
    done(call, {});
}

// Renews this client's lease on this robot alone, and answers ok whether or not there was a press
// to renew.
void CommandHandlers::ping(CommandCall &call)
{
    d.m_presses->renew(call.client, call.robot->key);
    done(call, {});
}

void CommandHandlers::status(CommandCall &call)
{
    done(call, {}, d.status(*call.robot));
}

void CommandHandlers::connectPort(CommandCall &call)
{
    ControlTarget *robot = call.robot;
    // The answer comes through a callback that may run after this call has returned, when call is
    // gone. The id and the reply function are therefore copied, and context tells whether the
    // plain pointer robot may still be used.
    QPointer<QObject> context = robot->context;
    QPointer<ControlDispatcher> self(&d);
    const QJsonValue id = call.request.id;
    const auto reply = call.reply;
    robot->desk->connectPort(call.request.port, [self, robot, context, id, reply](const QString &error) {
        // An error needs neither the dispatcher nor the robot, so it is answered even if both have
        // gone. For a success, context must be tested before robot->desk is read.
        if (!error.isEmpty())
            reply(Protocol::errorReply(id, error));
        else if (!self || !context || !robot->desk)
            reply(Protocol::errorReply(id, QStringLiteral("the robot was removed")));
        else
            reply(Protocol::okReply(id, self->status(*robot)));
    });
}

void CommandHandlers::disconnectPort(CommandCall &call)
{
    call.robot->desk->disconnectPort();
    done(call, {});
}

void CommandHandlers::model(CommandCall &call)
{
    // request.robot is the model to set; the robot addressed is call.robot.
    call.robot->desk->setRobot(call.request.robot);
    done(call, {});
}

// ClientSession::run() connects the session to the events once the dispatcher's run() returns, so
// the ok is sent ahead of the first event.
void CommandHandlers::watch(CommandCall &call)
{
    // The session that carries the client listens from now on.
    done(call, {});
}

void CommandHandlers::play(CommandCall &call)
{
    if (!call.request.robots.isEmpty())
        return playTogether(call);
    QByteArray refusal;
    // The table gives play the fleet's scope because it may name several robots, so the single
    // robot is looked up here. On failure refusal already holds the finished reply, which is why
    // it goes out without done().
    ControlTarget *robot = d.targetFor(call.client, call.request, refusal);
    if (!robot)
        return call.reply(refusal);
    if (!robot->hold || !robot->desk)
        return done(call, QStringLiteral("Quorvel is closing"));
    const QString error = robot->desk->playMotion(call.request.name, {call.request.loops, call.request.speed});
    d.playedBy(call.client, *robot);
    done(call, error, {{QLatin1String("motion"), call.request.name}});
}

void CommandHandlers::playTogether(CommandCall &call)
{
    const Protocol::Request &request = call.request;
    // A play on several robots is the desk's: a paired device drives its one robot.
    if (call.owner == ControlOwner::Device)
        return done(call, pairedOnly);
    QStringList unknown;
    QStringList names;
    // Unknown names are gathered so that one reply lists them all, and a robot named twice counts
    // once. For "a", "x", "a", "y" with only "a" known, names is "a", unknown is "x" and "y", and
    // nothing is played.
    for (const QString &name : request.robots) {
        const ControlTarget *robot = d.target(name);
        if (!robot)
            unknown << name;
        else if (!names.contains(robot->name))
            names << robot->name;
    }
    if (!unknown.isEmpty())
        return done(call, d.unknownRobots(unknown));
    if (!d.m_fleet)
        return done(call, QStringLiteral("play on several robots needs the app's robots"));
    const QString error = d.m_fleet->playTogether(names, request.name, {request.loops, request.speed});
    if (!error.isEmpty())
        return done(call, error);
    // Looked up afresh by name, so a robot that went away during the call is skipped instead of
    // being reached through an old pointer.
    for (const QString &name : std::as_const(names)) {
        if (const ControlTarget *robot = d.target(name))
            d.playedBy(call.client, *robot);
    }
    done(call, {}, {{QLatin1String("motion"), request.name}});
}

void CommandHandlers::stop(CommandCall &call)
{
    call.robot->desk->stopMotion();
    done(call, {});
}

void CommandHandlers::record(CommandCall &call)
{
    ControlDesk &desk = *call.robot->desk;
    if (call.request.start)
        return done(call, desk.startRecording(call.request.name));
    // Filled by stopRecording(), since the name was given when the recording started; the reply
    // carries it only on success.
    QString name;
    const QString error = desk.stopRecording(&name);
    done(call, error, {{QLatin1String("name"), name}});
}

void CommandHandlers::motions(CommandCall &call)
{
    done(call, {}, {{QLatin1String("motions"), motionList(*call.robot->desk)}});
}

QJsonArray CommandHandlers::motionList(ControlDesk &desk)
{
    QJsonArray list;
    for (const MotionLibrary::Entry &e : desk.motions()) {
        // A motion with an error stays in the list, with its words and with null for length and
        // steps, so the client learns of it. A good one has null for the error instead.
        const bool good = e.error.isEmpty();
        list.append(QJsonObject{
            {QLatin1String("name"), e.name},
            {QLatin1String("ms"), good ? QJsonValue(double(e.motion.lengthMs())) : QJsonValue(QJsonValue::Null)},
            {QLatin1String("steps"), good ? QJsonValue(e.motion.eventCount()) : QJsonValue(QJsonValue::Null)},
            {QLatin1String("key"),
             e.motion.hotkey.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(e.motion.hotkey)},
            {QLatin1String("error"), good ? QJsonValue(QJsonValue::Null) : QJsonValue(e.error.english())},
        });
    }
    return list;
}

void CommandHandlers::remote(CommandCall &call)
{
    ControlDesk &desk = *call.robot->desk;
    const Protocol::Request &request = call.request;
    if (request.remote == Protocol::RemoteSwitch::Ask) {
        QString error;
        // The address decides: error is passed on only when the address is empty.
        const QString address = call.request.referee ? desk.refereeAddress(error) : desk.pairingAddress(error);
        return done(call, address.isEmpty() ? error : QString(), {{QLatin1String("pairing"), address}});
    }
    const bool on = request.remote == Protocol::RemoteSwitch::On;
    // Switching on what already serves at this host and port is answered ok with a note, and
    // switchRemote() is not called. Switching off goes straight to it.
    if (on) {
        const QString serving = desk.remoteServing(request.listenHost, request.listenPort);
        if (!serving.isEmpty())
            return done(call, {}, {{QLatin1String("note"), QStringLiteral("already on at %1").arg(serving)}});
    }
    done(call, desk.switchRemote(on, request.listenHost, request.listenPort));
}

void CommandHandlers::line(CommandCall &call)
{
    ControlTarget &robot = *call.robot;
    LineSettings line;
    // The robot's present settings are the starting point, so whatever the request leaves out
    // keeps its value.
    if (!robot.desk->lineSettings(line))
        return done(call, QStringLiteral("the robot \"%1\" has no line settings").arg(robot.name));
    const Protocol::LineChoice &choice = call.request.line;
    for (auto [row, chosen] : {std::pair{&line.baudRow, choice.baudRow}, std::pair{&line.bitsRow, choice.bitsRow},
                               std::pair{&line.parityRow, choice.parityRow},
                               std::pair{&line.stopRow, choice.stopRow}}) {
        // Row 0 is a real choice, so a row left out is marked by a negative number. With only
        // bitsRow at 1, the other three rows stay as they were.
        if (chosen >= 0)
            *row = chosen;
    }
    for (auto [flag, chosen] :
         {std::pair{&line.xon, choice.xon}, std::pair{&line.cts, choice.cts}, std::pair{&line.dtr, choice.dtr}}) {
        // Tests whether a choice was made, not whether it is true: an explicit false reaches the
        // flag, an unset choice leaves it alone.
        if (chosen)
            *flag = *chosen;
    }
    // Read again because line now holds the changes. Comparing before the check below lets a
    // request that changes nothing succeed even where the present line could not be set up anew.
    if (LineSettings now; robot.desk->lineSettings(now) && now == line)
        return done(call, {}, {{QLatin1String("line"), Protocol::lineValue(line)}});
    // What the robot had may not fit this platform (1.5 stop bits): the whole line must.
    if (!line.isApplicable())
        return done(call, QStringLiteral("this line cannot be set up here: %1 stop bits are not offered; "
                                         "choose \"stop\": 1 or 2")
                              .arg(LineSettings::stopRows().value(line.stopRow)));
    const QString error = robot.desk->setLineSettings(line);
    done(call, error, {{QLatin1String("line"), Protocol::lineValue(line)}});
}

void CommandHandlers::robots(CommandCall &call)
{
    if (!fleetThere(call))
        return;
    QJsonObject fields{{QLatin1String("robots"), d.m_fleet->robotList()},
                       {QLatin1String("default"), d.defaultRobot()}};
    // What the robots file holds that no robot came from, for the user to mend.
    if (const QJsonArray unreadable = d.m_fleet->unreadableLines(); !unreadable.isEmpty())
        fields.insert(QLatin1String("unreadable"), unreadable);
    done(call, {}, fields);
}

void CommandHandlers::addRobot(CommandCall &call)
{
    if (fleetThere(call))
        done(call, d.m_fleet->addRobot(call.request.name, call.request.port, call.request.robot, call.request.baudRow));
}

void CommandHandlers::removeRobot(CommandCall &call)
{
    // The robot to remove is an argument of a fleet command, so it is read from the request;
    // call.robot is null here.
    if (fleetThere(call))
        done(call, d.m_fleet->removeRobot(call.request.target));
}

void CommandHandlers::stopAll(CommandCall &call)
{
    if (!fleetThere(call))
        return;
    d.m_fleet->stopAll();
    done(call, {});
}

void CommandHandlers::resume(CommandCall &call)
{
    if (!fleetThere(call))
        return;
    d.m_fleet->resume();
    done(call, {});
}

void CommandHandlers::match(CommandCall &call)
{
    if (!fleetThere(call))
        return;
    const Protocol::Request &request = call.request;
    // The robots are parsed into a field of their own and have to be put back into a copy, as the
    // request is const.
    QJsonObject arguments = request.match;
    if (!request.robots.isEmpty())
        arguments.insert(QLatin1String("robots"), QJsonArray::fromStringList(request.robots));
    QJsonObject state;
    // Without an action, or with one that is not a string, the match is asked for its state.
    const QString error = d.m_fleet->match(
        request.match.value(QLatin1String("action")).toString(QStringLiteral("state")), arguments, &state);
    done(call, error, {{QLatin1String("match"), state}});
}

// Handled by the dispatcher itself, so it needs no fleetThere().
void CommandHandlers::defaultRobot(CommandCall &call)
{
    done(call, d.setDefaultRobot(call.request.target));
}

void CommandHandlers::pads(CommandCall &call)
{
    if (padsThere(call))
        done(call, {}, {{QLatin1String("pads"), d.m_pads->padList()}});
}

void CommandHandlers::profile(CommandCall &call)
{
    // Both forms of naming the pad are handed on; choosePadProfile() has to decide between them.
    if (padsThere(call))
        done(call, d.m_pads->choosePadProfile(call.request.pad, call.request.padNumber, call.request.name));
}

#pragma once

#include "control/ControlOwner.h"
#include "control/ControlTarget.h"
#include "control/Protocol.h"

#include <QByteArray>
#include <QJsonArray>

#include <functional>

class ControlDesk;
class ControlDispatcher;

// One request on its way through the table: whose, what, and for which robot.
struct CommandCall
{
    int client;
    ControlOwner owner;
    const Protocol::Request &request;
    std::function<void(const QByteArray &)> reply;
    ControlTarget *robot = nullptr; // a robot's command's robot; null for the others
};

// What each command of the table does, once it has been let in. Each replies once.
class CommandHandlers
{
public:
    explicit CommandHandlers(ControlDispatcher &dispatcher)
        : d(dispatcher)
    {
    }

    // A robot's commands.
    void press(CommandCall &call);
    void release(CommandCall &call);
    void neutral(CommandCall &call);
    void ping(CommandCall &call);
    void status(CommandCall &call);
    void connectPort(CommandCall &call);
    void disconnectPort(CommandCall &call);
    void model(CommandCall &call);
    void watch(CommandCall &call);
    void stop(CommandCall &call);
    void record(CommandCall &call);
    void motions(CommandCall &call);
    void remote(CommandCall &call);
    void line(CommandCall &call);
    // One robot's, or several robots' in step.
    void play(CommandCall &call);
    // The app's robots as a whole.
    void robots(CommandCall &call);
    void addRobot(CommandCall &call);
    void removeRobot(CommandCall &call);
    void stopAll(CommandCall &call);
    void resume(CommandCall &call);
    void match(CommandCall &call);
    void defaultRobot(CommandCall &call);
    void pads(CommandCall &call);
    void profile(CommandCall &call);

private:
    // Replies ok, or with the words when there are some.
    static void done(CommandCall &call, const QString &error, const QJsonObject &fields = {});
    // False (the refusal replied) without the app's robots.
    bool fleetThere(CommandCall &call);
    bool padsThere(CommandCall &call);
    void playTogether(CommandCall &call);
    static QJsonArray motionList(ControlDesk &desk);

    ControlDispatcher &d;
};

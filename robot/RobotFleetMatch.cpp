/*
 * Turns an action word and its JSON arguments into a call on the fleet's MatchClock, then hands
 * back the clock's state and any refusal. Nothing about the match is kept here between calls.
 */
#include "robot/RobotFleet.h"

#include "robot/MatchClock.h"

#include <QJsonArray>
#include <QJsonDocument>

QString RobotFleet::match(const QString &action, const QJsonObject &arguments, QJsonObject *state)
{
    MatchClock *clock = MatchClock::of(*this);
    QString error;
    if (action == QLatin1String("arm")) {
        // A value that is missing or not a whole number takes its default: "seconds" as 90 gives
        // 90000 ms, as the string "90" it gives 120000.
        MatchClock::Setup setup;
        setup.roundMs = arguments.value(QLatin1String("seconds")).toInt(120) * 1000;
        setup.rounds = arguments.value(QLatin1String("rounds")).toInt(1);
        setup.countdownMs = arguments.value(QLatin1String("countdown")).toInt(3) * 1000;
        setup.betweenMs = arguments.value(QLatin1String("between")).toInt(10) * 1000;
        for (const QJsonValue &name : arguments.value(QLatin1String("robots")).toArray())
            setup.robots << name.toString();
        error = clock->arm(setup);
    } else if (action == QLatin1String("start")) {
        error = clock->start();
    } else if (action == QLatin1String("pause")) {
        error = clock->pause();
    } else if (action == QLatin1String("resume")) {
        error = clock->resume();
    } else if (action == QLatin1String("abort")) {
        clock->abort();
    }
    // Read after the action, so a refused one reports the state too.
    if (state)
        *state = clock->state();
    return error;
}

#pragma once

#include <QString>

// The topics Quorvel uses on a broker, and how a robot's name becomes one level of
// a topic: any text may name a robot, but '/' splits levels and '+' and '#' are
// wildcards, so those three and '%' are written as %2F, %2B, %23 and %25.
namespace MqttTopics {

constexpr const char *DefaultStopTopic = "quorvel/all/stop";
// A topic this long is surely a mistake; brokers take up to 65535 bytes.
constexpr int MaxTopicBytes = 512;

QString level(const QString &name);
// "quorvel/HOSTNAME", the host name made safe as one level.
QString defaultPrefix();
// Empty when `topic` can be published to and subscribed to as is (no wildcard, no
// empty level at either end, no leading '$', no control character), else why not.
QString problemWith(const QString &topic);

// problemWith(prefix), or why a desk cannot use it beside the room's stop topic: the
// stop's own folder (quorvel/all, the teacher's) and anything in it or around it.
QString prefixProblem(const QString &prefix, const QString &stopTopic);

QString state(const QString &prefix, const QString &robot);
QString command(const QString &prefix, const QString &robot);
QString reply(const QString &prefix, const QString &robot);
// PREFIX/ROBOT/traffic: what the robot sends and is sent, where the desk publishes it.
QString traffic(const QString &prefix, const QString &robot);
QString status(const QString &prefix);
// PREFIX/desk: each desk says it is there when it joins, and answers another's word.
QString presence(const QString &prefix);
// PREFIX/+/cmd
QString commandFilter(const QString &prefix);
// The robot level of PREFIX/LEVEL/cmd, as sent (still encoded); empty when `topic`
// is not of that form.
QString commandLevel(const QString &topic, const QString &prefix);

} // namespace MqttTopics

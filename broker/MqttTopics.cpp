/*
 * Builds and takes apart the desk's topic names, and tells which prefixes and stop topics can be
 * used. A prefix goes into a topic as it stands, unchecked, so it must have passed problemWith()
 * beforehand, while a robot's name is encoded by level() at each use and so stays one level.
 * commandLevel() undoes command() except for that encoding.
 */
#include "broker/MqttTopics.h"

#include <QHostInfo>

namespace MqttTopics {

// '%' is encoded too, else two names could share a topic: "a/b" becomes "a%2Fb", and a robot truly
// named "a%2Fb" becomes "a%252Fb".
QString level(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        switch (c.unicode()) {
        case '%': out += QLatin1String("%25"); break;
        case '/': out += QLatin1String("%2F"); break;
        case '+': out += QLatin1String("%2B"); break;
        case '#': out += QLatin1String("%23"); break;
        default: out += c;
        }
    }
    return out;
}

QString defaultPrefix()
{
    const QString host = QHostInfo::localHostName();
    return QStringLiteral("quorvel/") + level(host.isEmpty() ? QStringLiteral("desk") : host);
}

QString problemWith(const QString &topic)
{
    if (topic.isEmpty())
        return QStringLiteral("a topic cannot be empty");
    if (topic.toUtf8().size() > MaxTopicBytes)
        return QStringLiteral("a topic of more than %1 bytes").arg(MaxTopicBytes);
    if (topic.contains(QLatin1Char('+')) || topic.contains(QLatin1Char('#')))
        return QStringLiteral("\"%1\" has a wildcard ('+' or '#')").arg(topic);
    if (topic.startsWith(QLatin1Char('/')) || topic.endsWith(QLatin1Char('/')))
        return QStringLiteral("\"%1\" begins or ends with '/'").arg(topic);
    if (topic.startsWith(QLatin1Char('$')))
        return QStringLiteral("topics beginning with '$' are the broker's");
    for (const QChar c : topic) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("a topic cannot hold control characters");
    }
    return {};
}

QString prefixProblem(const QString &prefix, const QString &stopTopic)
{
    if (const QString p = problemWith(prefix); !p.isEmpty())
        return p;
    // For quorvel/all/stop the folder is quorvel/all. The prefixes quorvel/all and quorvel/all/x
    // lie in it, and quorvel has the stop topic beneath it, so these three are refused;
    // quorvel/allied passes, since a whole level must match. A stop topic of one level has no
    // folder, and only the second test is left.
    const QString stopFolder = stopTopic.section(QLatin1Char('/'), 0, -2);
    const auto within = [](const QString &topic, const QString &folder) {
        return !folder.isEmpty() && (topic == folder || topic.startsWith(folder + QLatin1Char('/')));
    };
    if (within(prefix, stopFolder) || within(stopTopic, prefix))
        return QStringLiteral("\"%1\" is where the room's stop is (%2); give each desk its own, such as quorvel/desk1")
            .arg(prefix, stopTopic);
    return {};
}

QString state(const QString &prefix, const QString &robot)
{
    return prefix + QLatin1Char('/') + level(robot) + QLatin1String("/state");
}

QString command(const QString &prefix, const QString &robot)
{
    return prefix + QLatin1Char('/') + level(robot) + QLatin1String("/cmd");
}

QString reply(const QString &prefix, const QString &robot)
{
    return prefix + QLatin1Char('/') + level(robot) + QLatin1String("/reply");
}

QString traffic(const QString &prefix, const QString &robot)
{
    return prefix + QLatin1Char('/') + level(robot) + QLatin1String("/traffic");
}

QString status(const QString &prefix)
{
    return prefix + QLatin1String("/status");
}

QString presence(const QString &prefix)
{
    return prefix + QLatin1String("/desk");
}

QString commandFilter(const QString &prefix)
{
    return prefix + QLatin1String("/+/cmd");
}

QString commandLevel(const QString &topic, const QString &prefix)
{
    const QString head = prefix + QLatin1Char('/');
    const QLatin1String tail("/cmd");
    // The length test matters where head and tail share a '/': with prefix p, "p/cmd" passes both
    // other tests, and the length below would be -1, which mid() takes as all the rest. It also
    // refuses the empty level of "p//cmd".
    if (!topic.startsWith(head) || !topic.endsWith(tail) || topic.size() <= head.size() + tail.size())
        return {};
    const QString middle = topic.mid(head.size(), topic.size() - head.size() - tail.size());
    return middle.contains(QLatin1Char('/')) ? QString() : middle;
}

} // namespace MqttTopics

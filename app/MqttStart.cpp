/*
 * Turns the command line's broker options into an error text or into the MqttSettings of one run.
 * problemWith parses each URL and puts the reason for a refusal into words. The two settings
 * builders parse the URLs again and return early, with nothing taken from the command line, when
 * one does not parse.
 */
#include "app/MqttStart.h"

#include "broker/MqttTopics.h"
#include "settings/AppFiles.h"

#include <QCommandLineParser>

#include <cstdio>

namespace MqttStart {

QString problemWith(const QCommandLineParser &parser)
{
    const bool given = parser.isSet(QStringLiteral("mqtt"));
    // These three only adjust --mqtt, so they are refused without it even if the MQTT file names a
    // broker.
    if (!given && (parser.isSet(QStringLiteral("mqtt-prefix")) || parser.isSet(QStringLiteral("mqtt-drive"))
                   || parser.isSet(QStringLiteral("mqtt-traffic"))))
        return QStringLiteral("--mqtt-prefix, --mqtt-drive and --mqtt-traffic need --mqtt URL");
    QString error;
    // Checked before the return below, since --room-dashboard needs no --mqtt.
    if (parser.isSet(QStringLiteral("room-dashboard"))
        && !MqttAddress::parse(parser.value(QStringLiteral("room-dashboard")), &error))
        return QStringLiteral("--room-dashboard ") + error;
    if (!given)
        return {};
    if (!MqttAddress::parse(parser.value(QStringLiteral("mqtt")), &error))
        return QStringLiteral("--mqtt ") + error;
    if (parser.isSet(QStringLiteral("mqtt-prefix"))) {
        // Compared with the default stop topic: no settings file is at hand here to give a stored
        // one.
        if (const QString p = MqttTopics::prefixProblem(parser.value(QStringLiteral("mqtt-prefix")),
                                                        QLatin1String(MqttTopics::DefaultStopTopic));
            !p.isEmpty())
            return QStringLiteral("--mqtt-prefix: ") + p;
    }
    return {};
}

MqttSettings settingsFor(const QCommandLineParser &parser, const QString &settingsFile)
{
    MqttSettings s = MqttSettings::read(AppFiles::mqtt(settingsFile), AppFiles::mqttPassword(settingsFile));
    if (!parser.isSet(QStringLiteral("mqtt")))
        return s;
    const std::optional<MqttAddress> address = MqttAddress::parse(parser.value(QStringLiteral("mqtt")));
    if (!address)
        return s;
    s.on = true;
    s.address = address->shown();
    // User and password change together, so a stored password is not sent with another user's
    // name. A URL without a user keeps both stored values.
    if (!address->user.isEmpty()) {
        s.user = address->user;
        s.password = address->password;
        if (!address->password.isEmpty())
            std::fputs("quorvel: warning: --mqtt carries a password, which other users of this computer can read "
                       "in its command line; keep it in the MQTT window's file instead\n",
                       stderr);
    }
    if (parser.isSet(QStringLiteral("mqtt-prefix")))
        s.prefix = parser.value(QStringLiteral("mqtt-prefix"));
    // The two switches can only turn something on; left out, the file's values stand.
    if (parser.isSet(QStringLiteral("mqtt-drive")))
        s.drive = true;
    if (parser.isSet(QStringLiteral("mqtt-traffic")))
        s.traffic = true;
    return s;
}

MqttSettings dashboardSettings(const QCommandLineParser &parser, const QString &settingsFile)
{
    const MqttSettings desk = MqttSettings::read(AppFiles::mqtt(settingsFile), AppFiles::mqttPassword(settingsFile));
    // Begins from the defaults and copies three values, so the desk's own user, password and
    // prefix stay out of the room's connection.
    MqttSettings s;
    s.stopTopic = desk.stopTopic;
    s.caFile = desk.caFile;
    s.keepaliveSeconds = desk.keepaliveSeconds;
    const std::optional<MqttAddress> address = MqttAddress::parse(parser.value(QStringLiteral("room-dashboard")));
    if (!address)
        return s;
    s.on = true;
    s.address = address->shown();
    s.user = address->user;
    s.password = address->password;
    // A password in the URL wins over the environment variable.
    if (!s.password.isEmpty())
        std::fputs("quorvel: warning: --room-dashboard carries a password, which other users of this computer can "
                   "read in its command line; give it in QUORVEL_MQTT_PASSWORD instead\n",
                   stderr);
    else
        s.password = qEnvironmentVariable("QUORVEL_MQTT_PASSWORD");
    return s;
}

} // namespace MqttStart

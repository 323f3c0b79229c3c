#pragma once

#include "broker/MqttSettings.h"

#include <QString>

class QCommandLineParser;

namespace MqttStart {

// Empty when --mqtt, --mqtt-prefix and --mqtt-drive can be used, else why not, for stderr.
QString problemWith(const QCommandLineParser &parser);
// The settings of this run: the MQTT file beside the settings file, then what the
// command line says (for this run only; the file is the window's).
MqttSettings settingsFor(const QCommandLineParser &parser, const QString &settingsFile);
// The room's own connection of --room-dashboard URL: its address and user, its
// password from the URL or else from QUORVEL_MQTT_PASSWORD; the stop topic and CA
// file the MQTT file beside the settings file keeps.
MqttSettings dashboardSettings(const QCommandLineParser &parser, const QString &settingsFile);

} // namespace MqttStart

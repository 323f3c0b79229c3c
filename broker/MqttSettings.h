#pragma once

#include <QString>

#include <optional>

// Where the broker is: mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (TLS), perhaps with
// USER[:PASSWORD]@ for scripts.
struct MqttAddress
{
    bool tls = false;
    QString host;
    int port = 0;
    QString user;
    QString password;

    // Nothing, with the words in *error, when `text` is no such address.
    static std::optional<MqttAddress> parse(const QString &text, QString *error = nullptr);
    // The address without user or password, as it may be shown and logged.
    QString shown() const;
};

// What the MQTT window and the command line set. Off until switched on.
struct MqttSettings
{
    static constexpr int DefaultKeepaliveSeconds = 5;

    bool on = false;
    QString address; // shown(): no user, no password
    QString user;
    QString password; // kept in its own file
    QString caFile; // for mqtts://; empty: the system's certificates
    QString prefix; // empty: MqttTopics::defaultPrefix()
    QString stopTopic; // empty: MqttTopics::DefaultStopTopic
    bool drive = false; // "let the broker drive the robots"
    bool traffic = false; // publish each robot's traffic on PREFIX/ROBOT/traffic
    int keepaliveSeconds = DefaultKeepaliveSeconds;

    QString effectivePrefix() const;
    QString effectiveStopTopic() const;
    // Empty when the settings can be used, else why not.
    QString problem() const;

    // A missing or unreadable file gives the defaults; a value that is wrong is left out.
    static MqttSettings read(const QString &path, const QString &passwordPath);
    // The password goes to its own file, created with mode 0600 (removed when empty).
    // False when either could not be written.
    bool write(const QString &path, const QString &passwordPath) const;
};

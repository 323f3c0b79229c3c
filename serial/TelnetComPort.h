#pragma once

#include "serial/LineSettings.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

// The client side of a telnet connection with the serial-port options (RFC 2217), as
// ser2net's telnet(rfc2217) accepter serves it: only bytes in and bytes out, so the
// socket around it stays someone else's. It offers binary mode both ways and the
// serial option, sends the line settings once the bridge agrees, and checks every
// answer against what was asked; any other option is refused.
class TelnetComPort
{
public:
    enum class State {
        Negotiating,
        // The bridge took every line setting as asked.
        Ready,
        // The bridge refused the serial option or a setting; refusal() says which.
        Refused,
    };

    explicit TelnetComPort(const LineSettings &settings);

    // What the client says first, before any data.
    QByteArray greeting();
    // Takes bytes from the bridge and gives back the robot's data among them;
    // answers owed to the bridge gather in replies.
    QByteArray receive(const QByteArray &wire);
    // The answers owed since the last call, whole commands only.
    QByteArray takeReplies();
    bool hasReplies() const { return !m_replies.isEmpty(); }
    // Data as it goes on the wire: 0xFF doubled, and CR followed by NUL while the
    // bridge has not agreed to binary mode.
    QByteArray encode(const QByteArray &data) const;

    State state() const { return m_state; }
    // The bridge asked for a pause (its serial line is stopped) and has not resumed.
    bool isSuspended() const { return m_suspended; }
    // The setting the bridge would not take, in the panel's words.
    QString refusal() const { return m_refusal; }

    // The settings as RFC 2217 codes them; nothing for a setting it cannot name.
    static std::optional<QByteArray> settingsCommands(const LineSettings &settings);

private:
    enum Parse { Data, Iac, Verb, Sub, SubIac };
    enum Question { Baud, DataSize, Parity, StopSize, Flow, QuestionCount };

    void onVerb(unsigned char verb, unsigned char option);
    void onSubnegotiation();
    void refuse(const QString &what);
    void sendSettings();
    void say(unsigned char verb, unsigned char option);

    LineSettings m_settings;
    State m_state = State::Negotiating;
    QString m_refusal;
    QByteArray m_replies;
    Parse m_parse = Data;
    unsigned char m_verb = 0;
    QByteArray m_sub;
    bool m_lastWasCr = false;
    bool m_settingsSent = false;
    bool m_suspended = false;
    std::array<bool, QuestionCount> m_answered{};
    // Per option: enabled on our side (WILL) / theirs (DO), and an offer of ours not yet answered.
    std::array<bool, 256> m_ours{};
    std::array<bool, 256> m_theirs{};
    std::array<bool, 256> m_oursAsked{};
    std::array<bool, 256> m_theirsAsked{};
};

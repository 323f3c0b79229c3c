/*
 * Speaks the client half of the telnet serial-port protocol as a state machine without a socket.
 * greeting() makes the offers, receive() splits incoming bytes into data and commands, and
 * onVerb() sends the line settings once the bridge accepts the serial option. onSubnegotiation()
 * compares each answer with the request and moves the state from Negotiating to Ready or Refused,
 * which is final. What is owed to the bridge collects in m_replies, so the caller has to send
 * takeReplies() after receive().
 */
#include "serial/TelnetComPort.h"

#include <algorithm>

namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char BINARY = 0, SGA = 3, COM_PORT = 44;
// Client commands; the bridge answers with the code plus 100.
constexpr unsigned char SET_BAUDRATE = 1, SET_DATASIZE = 2, SET_PARITY = 3, SET_STOPSIZE = 4, SET_CONTROL = 5,
                        FLOWCONTROL_SUSPEND = 8, FLOWCONTROL_RESUME = 9;
constexpr unsigned char ServerOffset = 100;
// A subnegotiation longer than any the client reads is cut, not grown.
constexpr qsizetype MaxSubnegotiation = 64;

// Frames one command as IAC SB COM_PORT command value IAC SE. A value byte of 255 is doubled,
// since a single one would be read as the start of a command. A rate of 9600 goes out as 255 250
// 44 1 0 0 37 128 255 240.
QByteArray subnegotiation(unsigned char command, const QByteArray &value)
{
    QByteArray out;
    out += char(IAC);
    out += char(SB);
    out += char(COM_PORT);
    out += char(command);
    for (char c : value) {
        out += c;
        if (quint8(c) == IAC)
            out += char(IAC);
    }
    out += char(IAC);
    out += char(SE);
    return out;
}

QByteArray oneByte(int value)
{
    return QByteArray(1, char(value));
}

int flowCode(const LineSettings &s)
{
    // CTS would win if both were set, but settingsCommands() turns that pair down before any code
    // is sent.
    return s.cts ? 3 : s.xon ? 2 : 1;
}

int stopCode(int row)
{
    // Rows "1", "1.5", "2"; RFC 2217 numbers them 1, 3, 2.
    return row == 0 ? 1 : row == 1 ? 3 : row == 2 ? 2 : 0;
}

} // namespace

TelnetComPort::TelnetComPort(const LineSettings &settings)
    : m_settings(settings)
{
}

std::optional<QByteArray> TelnetComPort::settingsCommands(const LineSettings &s)
{
    // These tests come first because the lines below dereference dataBits() and would send a
    // meaningless code for an unknown row.
    if (s.rate() <= 0 || !s.dataBits() || !s.parity() || stopCode(s.stopRow) == 0 || (s.xon && s.cts))
        return std::nullopt;
    const quint32 rate = quint32(s.rate());
    QByteArray baud;
    // The rate travels as four bytes, highest first: 115200 is 0x0001C200 and becomes 00 01 C2 00.
    for (int shift = 24; shift >= 0; shift -= 8)
        baud += char((rate >> shift) & 0xff);
    QByteArray out = subnegotiation(SET_BAUDRATE, baud);
    out += subnegotiation(SET_DATASIZE, oneByte(int(*s.dataBits())));
    // RFC 2217: 1 none, 2 odd, 3 even; the panel's rows are in that order.
    out += subnegotiation(SET_PARITY, oneByte(s.parityRow + 1));
    out += subnegotiation(SET_STOPSIZE, oneByte(stopCode(s.stopRow)));
    out += subnegotiation(SET_CONTROL, oneByte(flowCode(s)));
    // DTR on (8) or off (9); a bridge on a line without modem lines may not answer.
    out += subnegotiation(SET_CONTROL, oneByte(s.dtr ? 8 : 9));
    return out;
}

QByteArray TelnetComPort::greeting()
{
    say(WILL, COM_PORT);
    say(WILL, BINARY);
    say(DO, BINARY);
    // Marking the offers as open lets onVerb() take the bridge's agreement as an answer. Without
    // the marks it would confirm each one again.
    m_oursAsked[COM_PORT] = m_oursAsked[BINARY] = m_theirsAsked[BINARY] = true;
    return takeReplies();
}

QByteArray TelnetComPort::takeReplies()
{
    QByteArray out;
    // The swap leaves m_replies empty, so no command is handed out twice.
    out.swap(m_replies);
    return out;
}

void TelnetComPort::say(unsigned char verb, unsigned char option)
{
    m_replies += char(IAC);
    m_replies += char(verb);
    m_replies += char(option);
}

// The parse state lives in members, so a command cut in two by the network continues with the next
// call. Only data bytes are returned; commands are acted on as soon as they are complete.
QByteArray TelnetComPort::receive(const QByteArray &wire)
{
    QByteArray data;
    for (char ch : wire) {
        const unsigned char c = quint8(ch);
        switch (m_parse) {
        case Data:
            if (c == IAC) {
                m_parse = Iac;
                break;
            }
            // Outside binary mode a CR travels as CR NUL.
            if (!(c == 0 && m_lastWasCr && !m_theirs[BINARY]))
                data += ch;
            // Commands do not touch this flag, so a NUL is still recognised as padding when a
            // command sits between it and its CR.
            m_lastWasCr = c == '\r';
            break;
        case Iac:
            if (c == IAC) {
                // A doubled 255 stands for one data byte of that value.
                data += ch;
                m_lastWasCr = false;
                m_parse = Data;
            } else if (c == WILL || c == WONT || c == DO || c == DONT) {
                m_verb = c;
                m_parse = Verb;
            } else if (c == SB) {
                m_sub.clear();
                m_parse = Sub;
            } else {
                m_parse = Data; // NOP, GA, BRK and the rest carry nothing for us
            }
            break;
        case Verb:
            onVerb(m_verb, c);
            m_parse = Data;
            break;
        case Sub:
            // Once the buffer is full, bytes are dropped but parsing goes on to IAC SE, so the
            // rest of a long subnegotiation does not leak into the data.
            if (c == IAC)
                m_parse = SubIac;
            else if (m_sub.size() < MaxSubnegotiation)
                m_sub += ch;
            break;
        case SubIac:
            if (c == SE) {
                onSubnegotiation();
                m_parse = Data;
            } else {
                // A doubled 255 is one value byte. Any other byte after IAC is dropped and the
                // subnegotiation goes on.
                if (c == IAC && m_sub.size() < MaxSubnegotiation)
                    m_sub += ch;
                m_parse = Sub;
            }
            break;
        }
    }
    return data;
}

void TelnetComPort::onVerb(unsigned char verb, unsigned char option)
{
    // DO and DONT speak about what we may do, WILL and WONT about what the bridge does, so each
    // pair has its own tables. COM_PORT is supported on our side only: a bridge offering it gets
    // DONT.
    const bool ourSide = verb == DO || verb == DONT;
    const bool enable = verb == DO || verb == WILL;
    std::array<bool, 256> &on = ourSide ? m_ours : m_theirs;
    std::array<bool, 256> &asked = ourSide ? m_oursAsked : m_theirsAsked;
    const bool supported =
        ourSide ? (option == BINARY || option == SGA || option == COM_PORT) : (option == BINARY || option == SGA);
    // An answer to our own offer needs no answer back.
    const bool answer = asked[option];
    asked[option] = false;
    if (enable && supported) {
        // Only a change we did not ask for is confirmed, which keeps two peers from answering each
        // other forever. An unasked DO SGA gets WILL SGA; the same DO again gets nothing.
        if (!on[option] && !answer)
            say(ourSide ? WILL : DO, option);
        on[option] = true;
        if (ourSide && option == COM_PORT)
            sendSettings();
    } else if (enable) {
        say(ourSide ? WONT : DONT, option);
    } else {
        if (on[option] && !answer)
            say(ourSide ? WONT : DONT, option);
        on[option] = false;
        if (ourSide && option == COM_PORT)
            refuse(QStringLiteral("the serial port option (RFC 2217 is off on the bridge)"));
    }
}

void TelnetComPort::sendSettings()
{
    // A repeated DO for the serial option must not send the settings a second time.
    if (m_settingsSent || m_state != State::Negotiating)
        return;
    m_settingsSent = true;
    const std::optional<QByteArray> commands = settingsCommands(m_settings);
    if (!commands) {
        refuse(QStringLiteral("these line settings"));
        return;
    }
    m_replies += *commands;
}

void TelnetComPort::onSubnegotiation()
{
    // The first byte names the option and the second the command, so anything shorter holds no
    // answer.
    if (m_sub.size() < 2 || quint8(m_sub[0]) != COM_PORT)
        return;
    // An answer of 101 becomes 1, SET_BAUDRATE. A code below 100 turns negative and matches no
    // case.
    const int code = quint8(m_sub[1]) - ServerOffset;
    // The bridge's own flow control, at any time: it cannot pass data on to the robot.
    if (code == FLOWCONTROL_SUSPEND || code == FLOWCONTROL_RESUME) {
        m_suspended = code == FLOWCONTROL_SUSPEND;
        return;
    }
    if (m_state != State::Negotiating)
        return;
    const QByteArray value = m_sub.mid(2);
    if (value.isEmpty())
        return;
    const int first = quint8(value[0]);
    switch (code) {
    case SET_BAUDRATE: {
        if (value.size() < 4)
            return;
        quint32 rate = 0;
        // Rebuilds the number highest byte first: 00 00 25 80 gives 9600.
        for (int i = 0; i < 4; ++i)
            rate = (rate << 8) | quint8(value[i]);
        m_answered[Baud] = true;
        if (rate != quint32(m_settings.rate()))
            refuse(QStringLiteral("%1 bit/s").arg(m_settings.rate()));
        break;
    }
    case SET_DATASIZE:
        m_answered[DataSize] = true;
        if (first != int(*m_settings.dataBits()))
            refuse(QStringLiteral("%1 data bits").arg(int(*m_settings.dataBits())));
        break;
    case SET_PARITY:
        m_answered[Parity] = true;
        if (first != m_settings.parityRow + 1)
            refuse(QStringLiteral("parity %1").arg(LineSettings::parityRows().value(m_settings.parityRow)));
        break;
    case SET_STOPSIZE:
        m_answered[StopSize] = true;
        if (first != stopCode(m_settings.stopRow))
            refuse(QStringLiteral("%1 stop bits").arg(LineSettings::stopRows().value(m_settings.stopRow)));
        break;
    case SET_CONTROL:
        // Only the outbound flow control is asked about; DTR answers are not binding.
        if (first < 1 || first > 3)
            return;
        m_answered[Flow] = true;
        if (first != flowCode(m_settings))
            refuse(m_settings.cts       ? QStringLiteral("CTS flow control")
                       : m_settings.xon ? QStringLiteral("XON/XOFF flow control")
                                        : QStringLiteral("no flow control"));
        break;
    default: return;
    }
    // The state is tested again because refuse() may have changed it just above. Ready needs an
    // answer to all five questions, in whatever order they arrive.
    if (m_state == State::Negotiating && std::all_of(m_answered.begin(), m_answered.end(), [](bool b) { return b; }))
        m_state = State::Ready;
}

void TelnetComPort::refuse(const QString &what)
{
    // Once the settings are in force, a later change of mind is not the link's concern.
    if (m_state != State::Negotiating)
        return;
    m_state = State::Refused;
    m_refusal = what;
}

QByteArray TelnetComPort::encode(const QByteArray &data) const
{
    QByteArray out;
    out.reserve(data.size() + 4);
    for (char c : data) {
        out += c;
        // Our own direction decides here, so m_ours is consulted, while receive() looks at
        // m_theirs: binary mode is agreed separately each way.
        if (quint8(c) == IAC)
            out += char(IAC);
        else if (c == '\r' && !m_ours[BINARY])
            out += '\0';
    }
    return out;
}

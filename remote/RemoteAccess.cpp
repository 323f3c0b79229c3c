#include "remote/RemoteAccess.h"

#include <QRandomGenerator>

RemoteAccess::RemoteAccess(std::function<Clock::time_point()> now)
    : m_now(std::move(now))
{
}

QByteArray RemoteAccess::randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    // The system's generator: the operating system's cryptographic source.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray RemoteAccess::newToken(const QString &robot)
{
    return addToken(robot, false);
}

QByteArray RemoteAccess::newRefereeToken()
{
    return addToken(QString(), true);
}

QByteArray RemoteAccess::addToken(const QString &robot, bool referee)
{
    dropExpired();
    // A token no one spent stays valid for its life, but there is no end to asking.
    constexpr int kept = 16;
    while (m_tokens.size() >= kept)
        m_tokens.removeFirst();
    Token t{randomText(32), m_now() + TokenLife, robot, referee};
    m_tokens.append(t);
    return t.value;
}

bool RemoteAccess::sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char differ = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

void RemoteAccess::dropExpired()
{
    const Clock::time_point now = m_now();
    m_tokens.removeIf([now](const Token &t) { return t.expires <= now; });
}

bool RemoteAccess::throttled(const QString &address)
{
    const auto it = m_wrong.find(address);
    if (it == m_wrong.end())
        return false;
    const Clock::time_point now = m_now();
    if (now - it->newest() >= WrongTriesWindow) {
        m_wrong.erase(it);
        return false;
    }
    // A sliding minute: refused while the oldest of its last tries is less than a minute old.
    return it->count >= MaxWrongTries && now - it->at[size_t(it->next)] < WrongTriesWindow;
}

void RemoteAccess::noteWrongTry(const QString &address)
{
    const Clock::time_point now = m_now();
    Tries &t = m_wrong[address];
    t.at[size_t(t.next)] = now;
    t.next = (t.next + 1) % MaxWrongTries;
    t.count = qMin(t.count + 1, MaxWrongTries);
    // Addresses that guessed long ago are forgotten, so the table stays small.
    if (m_wrong.size() > 1024)
        m_wrong.removeIf([&](const auto &e) { return now - e.value().newest() >= WrongTriesWindow; });
}

RemoteAccess::Pairing RemoteAccess::pair(const QByteArray &token, const QString &address, const QString &browser,
                                         QByteArray &cookie)
{
    if (throttled(address))
        return Pairing::Throttled;
    dropExpired();
    // Every token is compared, so that the time taken tells nothing of which matched.
    qsizetype match = -1;
    for (qsizetype i = 0; i < m_tokens.size(); ++i) {
        if (sameBytes(m_tokens[i].value, token))
            match = i;
    }
    if (match < 0) {
        noteWrongTry(address);
        return Pairing::WrongToken;
    }
    if (m_sessions.size() >= MaxSessions)
        return Pairing::Full; // the token stays good: revoke a device and try again
    const Token spent = m_tokens.takeAt(match);
    Session s{QString::number(++m_lastId),  randomText(32), address,      browser,
              QDateTime::currentDateTime(), spent.robot,    spent.referee};
    m_sessions.append(s);
    cookie = s.cookie;
    return Pairing::Paired;
}

const RemoteAccess::Session *RemoteAccess::session(const QByteArray &cookie, const QString &address)
{
    if (cookie.isEmpty() || throttled(address))
        return nullptr;
    const Session *found = nullptr;
    for (const Session &s : std::as_const(m_sessions)) {
        if (sameBytes(s.cookie, cookie) && !found)
            found = &s;
    }
    if (!found) {
        noteWrongTry(address);
        return nullptr;
    }
    // A cookie carried to another address is someone else's.
    return found->address == address ? found : nullptr;
}

void RemoteAccess::seen(const QString &id)
{
    for (Session &s : m_sessions) {
        if (s.id == id)
            s.lastSeen = QDateTime::currentDateTime();
    }
}

bool RemoteAccess::revoke(const QString &id)
{
    return m_sessions.removeIf([&](const Session &s) { return s.id == id; }) > 0;
}

void RemoteAccess::robotRenamed(const QString &from, const QString &to)
{
    for (Token &t : m_tokens) {
        if (!t.referee && t.robot == from)
            t.robot = to;
    }
    for (Session &s : m_sessions) {
        if (!s.referee && s.robot == from)
            s.robot = to;
    }
}

QStringList RemoteAccess::robotRemoved(const QString &name)
{
    // The referee's are for no robot.
    m_tokens.removeIf([&](const Token &t) { return !t.referee && t.robot == name; });
    QStringList ids;
    for (const Session &s : std::as_const(m_sessions)) {
        if (!s.referee && s.robot == name)
            ids << s.id;
    }
    m_sessions.removeIf([&](const Session &s) { return !s.referee && s.robot == name; });
    return ids;
}

void RemoteAccess::clear()
{
    m_tokens.clear();
    m_sessions.clear();
    m_wrong.clear();
}

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>

// Who may drive from a phone, and which robot: one-time pairing tokens, each for one
// robot (or for the referee, who drives none and runs the match clock), the sessions
// they open, bound to that robot or to the referee's part, and the addresses that
// guess too often. No sockets here: the server asks, this answers.
class RemoteAccess
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::minutes TokenLife{10};
    static constexpr int MaxSessions = 8;
    // Wrong tokens or cookies an address may send in any minute before it is refused
    // without being heard.
    static constexpr int MaxWrongTries = 10;
    static constexpr std::chrono::seconds WrongTriesWindow{60};

    struct Session
    {
        QString id; // shown in the window, never a secret
        QByteArray cookie;
        QString address;
        QString browser;
        QDateTime lastSeen;
        QString robot; // the one robot its phone drives, as its token said
        bool referee = false; // drives no robot: runs the match clock
    };

    enum class Pairing { Paired, WrongToken, Throttled, Full };

    // The clock is a seam for tests.
    explicit RemoteAccess(std::function<Clock::time_point()> now = &Clock::now);

    // A fresh one-time token for the robot, valid for TokenLife: 256 random bits, base64url.
    QByteArray newToken(const QString &robot);
    // The same for the referee: its session drives no robot.
    QByteArray newRefereeToken();
    // Spends the token and opens a session bound to the address and to the token's
    // robot; its cookie in `cookie`. Nothing else chooses the robot.
    Pairing pair(const QByteArray &token, const QString &address, const QString &browser, QByteArray &cookie);
    // The session that the cookie opened from this address, or null. A wrong cookie
    // counts as a wrong try.
    const Session *session(const QByteArray &cookie, const QString &address);
    bool throttled(const QString &address);
    void noteWrongTry(const QString &address);
    void seen(const QString &id);

    QList<Session> sessions() const { return m_sessions; }
    bool revoke(const QString &id);
    // The robot's tokens and sessions follow its new name.
    void robotRenamed(const QString &from, const QString &to);
    // The robot is gone: its tokens end, and its sessions, whose ids are returned.
    QStringList robotRemoved(const QString &name);
    // Every token and session ends: the remote went off.
    void clear();

    // Equal bytes, in a time that depends only on the lengths.
    static bool sameBytes(const QByteArray &a, const QByteArray &b);

private:
    struct Token
    {
        QByteArray value;
        Clock::time_point expires;
        QString robot;
        bool referee = false;
    };
    // An address's last wrong tries, a ring: the oldest is the next to be replaced.
    struct Tries
    {
        std::array<Clock::time_point, MaxWrongTries> at;
        int count = 0;
        int next = 0;
        Clock::time_point newest() const { return at[size_t((next + MaxWrongTries - 1) % MaxWrongTries)]; }
    };

    static QByteArray randomText(int bytes);
    QByteArray addToken(const QString &robot, bool referee);
    void dropExpired();

    std::function<Clock::time_point()> m_now;
    QList<Token> m_tokens;
    QList<Session> m_sessions;
    QHash<QString, Tries> m_wrong;
    int m_lastId = 0;
};

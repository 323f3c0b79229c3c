#pragma once

#include "control/ClientSession.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <vector>

class ControlDispatcher;
class QWebSocket;

// One phone's WebSocket as a control client pinned to the robot its session was
// paired for: each text message is one protocol line; the pad's commands only, and
// for that robot only. A message too long, too many in any second (pings
// and pongs count) or too much left unread (pongs count) close it, and as it
// closes every hold it made ends, a timed press too. A referee's phone drives no
// robot: it takes the match clock's start, pause, resume and abort, and its state,
// and nothing else.
class PhoneConnection : public QObject
{
    Q_OBJECT
public:
    // The pad's commands; the desk (port, robot, remote) stays the desk's.
    static Protocol::CommandSet allowedCommands();
    static Protocol::CommandSet refereeCommands();
    // Empty for a line a referee's phone may send, else the words of its refusal.
    static QString refereeRefusal(const Protocol::Parsed &parsed);
    enum class Role { Driver, Referee };
    static constexpr int CloseWaitMs = 1000;

    struct Limits
    {
        int messageBytes;
        int messagesPerSecond;
        qint64 unsentBytes;
    };

    // A referee's robot is empty: it drives none.
    PhoneConnection(QWebSocket *socket, const QString &sessionId, Role role, const QString &robot,
                    ControlDispatcher &dispatcher, Limits limits, QObject *parent);
    ~PhoneConnection() override;

    QString sessionId() const { return m_sessionId; }
    // Closes with the code and reason; the hold ends at once.
    void refuse(int code, const QString &reason);

signals:
    // A message arrived: the device was seen.
    void seen(const QString &sessionId);

private slots:
    // A ping or a pong: Qt answers a ping itself, with a pong the phone may never read.
    void controlFrame();

private:
    void message(const QString &text);
    void takeWaiting();
    // A referee's go: what it may not send is refused before anything acts, and of
    // the clock's moves (start, pause, resume) only the newest acts; an abort always does.
    void takeRefereeLines(const QList<QByteArray> &lines);
    void deliver(const QByteArray &line);
    // False, and the connection refused, when this message is one too many for the last second.
    bool withinRate();
    void gone();

    QWebSocket *m_socket;
    QString m_sessionId;
    const Role m_role;
    ClientSession m_session;
    const int m_maxPerSecond;
    const qint64 m_maxUnsent;
    QElapsedTimer m_clock;
    std::vector<qint64> m_arrivals; // the last messages' times, oldest first, as a ring
    size_t m_next = 0;
    bool m_closed = false;
    bool m_unread = false; // too much left unread: closing
    QList<QByteArray> m_waiting; // messages come in the same read, not yet taken
};

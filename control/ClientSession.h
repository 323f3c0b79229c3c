#pragma once

#include "control/ControlDispatcher.h"
#include "control/Protocol.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QHash>

#include <functional>
#include <memory>
#include <vector>

// One client of the control protocol, whatever carries its bytes: lines in, reply
// and event lines out. Lines that arrive together are one go: of the commands that
// set a robot's hold only the newest acts, so that a backlog never plays out as a
// sequence. An open hold lives while accepted presses or pings for its robot come
// at least every LeaseMs, and ends when the client goes; whether a timed press
// ends then too, the transport says by the owner it names.
class ClientSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int LeaseMs = ControlDispatcher::LeaseMs;

    // A transport that must not take every command names the ones it takes; one
    // whose client may drive one robot alone names it (ControlDispatcher::newClient).
    explicit ClientSession(ControlDispatcher &dispatcher, Protocol::CommandSet allowed = Protocol::CommandSet::all(),
                           QObject *parent = nullptr, ControlDispatcher::Owner owner = ControlDispatcher::Owner::User,
                           const QString &robot = QString());
    // Ends the open hold if the transport never said that the client went.
    ~ClientSession() override;

    int clientId() const { return m_client; }
    // Bytes from the client, in pieces of any size; the whole lines of one piece are one go.
    // `taking`, when given, is called before each line of the go is taken, with its index.
    void receive(const QByteArray &bytes, const std::function<void(qsizetype)> &taking = {});
    // Whole lines that arrived together, from a transport that frames its messages
    // itself; `taking(i)` is called before the i-th line's reply is sent.
    void receiveLines(const QList<QByteArray> &lines, const std::function<void(qsizetype)> &taking = {});
    void receiveLine(const QByteArray &line) { receiveLines({line}); }
    // The client went away. Called once; nothing is taken after it.
    void closed();
    // Bytes of a line still waiting for its end; never more than a line's limit.
    qsizetype pendingBytes() const { return m_pending.size(); }
    // A go's lines are taken one a turn of the event loop (what acts is decided when
    // the go comes); goTaken() says when the last is.
    void setOneLineATurn(bool on) { m_oneLineATurn = on; }
    bool isTaking() const { return bool(m_go); }

signals:
    // A whole line for the client, newline included.
    void send(const QByteArray &line);
    // The client broke the protocol: the transport closes it once the lines sent
    // before have gone out.
    void closeRequested();
    // Every line of the last go has been taken.
    void goTaken();

private:
    struct GoItem
    {
        bool blank = true;
        Protocol::Parsed parsed;
        bool allowed = false;
        QString robot; // the robot whose hold it sets, if it sets one
    };
    // Lines that arrived together, and what of them acts.
    struct Go
    {
        std::vector<GoItem> items;
        QHash<QString, qsizetype> newest; // the last line that sets each robot's hold
        QHash<QString, int> setting; // how many lines set it
        qsizetype next = 0;
        std::function<void(qsizetype)> taking;
        bool refuseAtEnd = false; // a line too long came after them
    };
    void takeLines(const QList<QByteArray> &lines, const std::function<void(qsizetype)> &taking,
                   bool refuseAtEnd = false);
    void takeGo();
    void run(const Protocol::Request &request);
    void refuseLongLine();

    QPointer<ControlDispatcher> m_dispatcher;
    const Protocol::CommandSet m_allowed;
    int m_client = 0;
    QByteArray m_pending;
    bool m_watching = false;
    QStringList m_watched; // the robots whose events it gets
    QStringList m_trafficWatched; // the robots whose traffic it gets too
    bool m_ended = false; // closed, or told to close
    std::unique_ptr<Go> m_go; // the go being taken
    bool m_oneLineATurn = false;
};

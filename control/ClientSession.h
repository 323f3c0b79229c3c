#pragma once

#include "control/ControlDispatcher.h"
#include "control/Protocol.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// One client of the control protocol, whatever carries its bytes: lines in, reply
// and event lines out. It keeps the client's lease: an open hold lives only while
// a line arrives at least every LeaseMs, and ends when the client goes; whether a
// timed press ends then too, the transport says by the owner it names.
class ClientSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int LeaseMs = 500;

    // A transport that must not take every command names the ones it takes; one
    // whose client may drive one robot alone names it (ControlDispatcher::newClient).
    explicit ClientSession(ControlDispatcher &dispatcher, Protocol::CommandSet allowed = Protocol::CommandSet::all(),
                           QObject *parent = nullptr, ControlDispatcher::Owner owner = ControlDispatcher::Owner::User,
                           const QString &robot = QString());
    // Ends the open hold if the transport never said that the client went.
    ~ClientSession() override;

    int clientId() const { return m_client; }
    // Bytes from the client, in pieces of any size.
    void receive(const QByteArray &bytes);
    // One whole line, from a transport that frames its messages itself.
    void receiveLine(const QByteArray &line);
    // The client went away. Called once; nothing is taken after it.
    void closed();
    // Bytes of a line still waiting for its end; never more than a line's limit.
    qsizetype pendingBytes() const { return m_pending.size(); }

signals:
    // A whole line for the client, newline included.
    void send(const QByteArray &line);
    // The client broke the protocol: the transport closes it once the lines sent
    // before have gone out.
    void closeRequested();

private:
    void takeLine(const QByteArray &line);
    void refuseLongLine();
    void leaseLapsed();

    QPointer<ControlDispatcher> m_dispatcher;
    const Protocol::CommandSet m_allowed;
    int m_client = 0;
    QByteArray m_pending;
    QTimer m_lease;
    bool m_watching = false;
    QStringList m_watched; // the robots whose events it gets
    QStringList m_trafficWatched; // the robots whose traffic it gets too
    bool m_ended = false; // closed, or told to close
};

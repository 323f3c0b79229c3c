#pragma once

#include "control/Protocol.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class ControlDesk;
class PadHold;
class QTimer;

// Carries out control requests on the hold and on the desk, for every client of
// every transport. Each client is a source of the hold of its own and holds one
// button at a time: an open hold (its lease is kept by its session) or a timed
// press, which this object ends on time.
class ControlDispatcher : public QObject
{
    Q_OBJECT
public:
    // Who a transport's clients are. The app's own user (the local socket): a timed
    // press runs its course after the client has gone, and the user's `release`
    // from any client ends it. A device (a phone's page): whatever it holds ends
    // with its connection.
    enum class Owner { User, Device };

    ControlDispatcher(PadHold &hold, ControlDesk &desk, QObject *parent = nullptr);
    ~ControlDispatcher() override;

    // A new client's id.
    int newClient(Owner owner);
    // Runs the request; `reply` gets the reply line, now or once the desk is done.
    void run(int client, const Protocol::Request &request, std::function<void(const QByteArray &)> reply);
    // True while the client holds a button that only its lease keeps.
    bool holdsOpen(int client) const;
    // The lease lapsed: the open hold ends, a timed press runs its course.
    void endLease(int client);
    // The client went away: its open hold ends, and a device's timed press with it.
    void clientGone(int client);

signals:
    // An event line for the clients that watch.
    void eventLine(const QByteArray &line);

private:
    struct Press
    {
        int button;
        QTimer *timer; // null for an open hold
    };

    QByteArray press(int client, const Protocol::Request &request);
    QJsonObject status() const;
    QByteArray motionCommand(const Protocol::Request &request);
    QJsonArray motionList() const;
    QByteArray remote(const Protocol::Request &request);
    // Ends the client's press, whichever kind, with its release.
    void endPress(int client);
    // The user's `release`: the timed presses of clients that have gone end too.
    void endLeftPresses();
    void forget(int client);
    // The hold ended every source's press (NEUTRAL, a disconnect): none is ours now.
    void forgetAll();
    void timeUp(int client);
    void connectionShown(bool connected, const QString &port);

    QPointer<PadHold> m_hold; // the window may take it down first
    QPointer<ControlDesk> m_desk;
    QHash<int, Press> m_presses;
    QHash<int, Owner> m_clients; // the clients still there
    int m_lastClient = 0;
    bool m_connected = false;
    QString m_port;
};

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
// press, which this object ends on time even when its client has gone.
class ControlDispatcher : public QObject
{
    Q_OBJECT
public:
    ControlDispatcher(PadHold &hold, ControlDesk &desk, QObject *parent = nullptr);
    ~ControlDispatcher() override;

    // A new client's id.
    int newClient();
    // Runs the request; `reply` gets the reply line, now or once the desk is done.
    void run(int client, const Protocol::Request &request, std::function<void(const QByteArray &)> reply);
    // True while the client holds a button that only its lease keeps.
    bool holdsOpen(int client) const;
    // The lease lapsed or the client went away: its open hold ends, a timed press
    // runs its course.
    void endLease(int client);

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
    void forget(int client);
    void timeUp(int client);
    void connectionShown(bool connected, const QString &port);

    QPointer<PadHold> m_hold; // the window may take it down first
    QPointer<ControlDesk> m_desk;
    QHash<int, Press> m_presses;
    int m_lastClient = 0;
    bool m_connected = false;
    QString m_port;
};

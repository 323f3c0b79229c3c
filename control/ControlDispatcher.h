#pragma once

#include "control/Protocol.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class ControlDesk;
class ControlFleet;
class ControlPads;
class PadHold;
class QTimer;

// Carries out control requests on the robots' holds and desks, for every client of
// every transport. A request names its robot, or is for the first. Each client is a
// source of the holds of its own and holds one button at a time on each robot: an
// open hold, kept by its lease, or a timed press, which this object ends on time.
class ControlDispatcher : public QObject
{
    Q_OBJECT
public:
    // Who a transport's clients are. The app's own user (the local socket): a timed
    // press runs its course after the client has gone, and the user's `release`
    // from any client ends it. A device (a phone's page): whatever it holds ends
    // with its connection. A broker: as a device, and each of its clients drives the
    // robot its topic names.
    enum class Owner { User, Device, Broker };

    // An open hold lives this long after the last accepted press or ping for its robot.
    static constexpr int LeaseMs = 500;

    // The first robot, named "1".
    ControlDispatcher(PadHold &hold, ControlDesk &desk, QObject *parent = nullptr);
    ~ControlDispatcher() override;

    // The robots beyond the first, as the fleet adds and removes them; a removed
    // robot's presses end first, and its watchers hear that it went.
    void addRobot(const QString &name, PadHold &hold, ControlDesk &desk);
    void removeRobot(const QString &name);
    // The robot keeps its clients, pinned ones included, under its new name.
    void renameRobot(const QString &from, const QString &to);
    // The robot's watchers (its phones' pages) show which robot it is: an
    // {"event":"identify","robot":NAME} line. For the first robot when empty; false
    // when there is no robot of that name.
    bool identify(const QString &robot);
    // Every robot's name, the first first.
    QStringList robotNames() const;
    // Without one, the fleet's commands are refused.
    void setFleet(ControlFleet *fleet) { m_fleet = fleet; }
    // Without them, "pads" and "profile" are refused.
    void setPads(ControlPads *pads) { m_pads = pads; }
    ControlPads *pads() const { return m_pads; }
    // STOP ALL was pressed (true) or resumed: watchers hear of it.
    void stoppedChanged(bool stopped);
    // A member of every status reply beside the robot's own (e.g. "mqtt", "guardian");
    // left out while `value` gives undefined; a null `value` takes the member away.
    void setStatusMember(const QString &key, std::function<QJsonValue()> value);
    // The one description of a robot, which `status`, `robots` and the broker's state
    // topic all give: name, colour, connected, port, model, held, motion and stopped.
    // Empty when there is no robot of that name.
    QJsonObject describe(const QString &name) const;

    // A new client's id. A device's client is pinned to `robot` (the first robot's
    // when empty), and so is a user's one that names it: every request of a pinned
    // client goes to that robot, one naming another is refused before it acts, and
    // once the robot is removed every request is refused.
    int newClient(Owner owner, const QString &robot = QString());
    // Runs the request; `reply` gets the reply line, now or once the desk is done.
    void run(int client, const Protocol::Request &request, std::function<void(const QByteArray &)> reply);
    // The name a request's "robot" stands for (the first robot's when empty); empty
    // when there is no robot of that name.
    QString robotNamed(const QString &name) const;
    // The robot a request of the client's that names `name` acts on (and a watch
    // hears): robotNamed(name), or, for a pinned client, its own robot alone; empty
    // when such a request is refused.
    QString watchedBy(int client, const QString &name) const;
    // True while some client watches a robot's traffic.
    bool hasTrafficWatchers() const;
    // Whose the client is; a user's for one that has gone.
    Owner ownerOf(int client) const { return m_clients.value(client, Owner::User); }
    // The client went away: its open holds end, and a device's timed presses with them.
    void clientGone(int client);

signals:
    // An event line for the clients that watch `robot` (empty: for every watcher).
    void eventLine(const QByteArray &line, const QString &robot);
    // A line of the robot's traffic, for the clients that watch it with "traffic".
    void trafficLine(const QByteArray &line, const QString &robot);
    // A robot came, went or was renamed.
    void robotsChanged();
    void robotRemoved(const QString &name);
    void robotRenamed(const QString &from, const QString &to);

private:
    // A client's press on one robot.
    struct Press
    {
        int button;
        QTimer *timer; // a timed press's end, or an open hold's lease
        bool timed;
        QPointer<PadHold> hold;
    };
    // One key for a client's press on a robot (by the robot's key, which a rename keeps).
    static quint64 pressKey(int client, int robot) { return (quint64(unsigned(client)) << 32) | unsigned(robot); }
    static int clientOf(quint64 key) { return int(key >> 32); }
    struct Target
    {
        int key; // never used again, unlike a name: a pin to a removed robot stays dead
        QString name;
        QPointer<PadHold> hold; // the window may take it down first
        QPointer<ControlDesk> desk;
        QObject *context; // its connections end with it
        bool connected;
        QString port;
    };

    struct Pin
    {
        int key; // 0: no robot had that name
        QString name; // its last name, for the words of a refusal
    };

    // The robot the request names (the first when none); null when there is none so named.
    Target *target(const QString &name) const;
    Target *targetByKey(int key) const;
    // The client's robot for the request, or null with the refusal in `error`.
    Target *targetFor(int client, const Protocol::Request &request, QByteArray &error) const;
    QByteArray press(int client, Target &robot, const Protocol::Request &request);
    QJsonObject describe(const Target &robot) const;
    // The description, with the model also under its older name "robot", and the
    // status member the app adds.
    QJsonObject status(const Target &robot) const;
    QByteArray fleetCommand(const Protocol::Request &request);
    QByteArray padCommand(int client, const Protocol::Request &request);
    QByteArray motionCommand(ControlDesk &desk, const Protocol::Request &request);
    // A play with "robots": every name known, or nothing starts.
    QByteArray playTogether(int client, const Protocol::Request &request);
    // The words for robots not there, with the names of those that are.
    QString unknownRobots(const QStringList &unknown) const;
    static QJsonArray motionList(ControlDesk &desk);
    QByteArray remote(ControlDesk &desk, const Protocol::Request &request);
    // Ends the client's press on the robot, whichever kind, with its release.
    void endPress(int client, const Target &robot);
    void endPress(quint64 key);
    // The user's `release`: the timed presses on the robot of clients that have gone end too.
    void endLeftPresses(const Target &robot);
    void forget(quint64 key);
    // The hold ended every source's press (NEUTRAL, a disconnect): none on it is ours now.
    void forgetAll(const PadHold *hold);
    void timeUp(quint64 key);
    // An accepted ping or press for the robot: its open hold lives on.
    void renewLease(int client, const Target &robot);
    // A device's or a broker's play is theirs: it ends when they go.
    void playedBy(int client, const Target &robot);
    void endPlays(int client);
    void connectionShown(Target &robot, bool connected, const QString &port);

    std::vector<std::unique_ptr<Target>> m_robots; // the first robot first
    ControlFleet *m_fleet = nullptr;
    ControlPads *m_pads = nullptr;
    QHash<quint64, Press> m_presses; // by pressKey
    QHash<int, Owner> m_clients; // the clients still there
    QHash<int, Pin> m_pins;
    struct Play
    {
        int key;
        quint64 run;
    };
    QMultiHash<int, Play> m_plays; // the plays of devices and brokers, by client
    int m_lastClient = 0;
    int m_lastKey = 0;
    std::map<QString, std::function<QJsonValue()>> m_statusMembers;
};

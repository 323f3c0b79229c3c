#pragma once

#include "control/ControlClients.h"
#include "control/ControlOwner.h"
#include "control/ControlTarget.h"
#include "control/PressLeases.h"
#include "control/Protocol.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CommandHandlers;
class ControlDesk;
class ControlFleet;
class ControlPads;
class PadHold;

// Carries out control requests on the robots' holds and desks, for every client of
// every transport and for the windows' own actions: each request by the one table
// of commands (CommandTable), which refuses a client whose owner may not run it
// before anything acts. A request names its robot, or is for the default robot
// ("1" unless the user chose another). Each client is a source of the holds of its
// own and holds one button at a time on each robot: an open hold, kept by its
// lease, or a timed press, which this object ends on time (PressLeases).
//
// A window's action goes through the table too, as the user's: it keeps a client of
// its own, `newClient(Owner::User, robotName)` (pinned to its robot), and runs
// requests it builds, e.g. `Protocol::parse(R"({"cmd":"disconnect"})").request`,
// with `run`; the reply line says whether it was done and why not. Presses from the
// mouse, keys and pads stay direct calls on the robot's hold, for their latency.
class ControlDispatcher : public QObject
{
    Q_OBJECT
public:
    using Owner = ControlOwner;

    // An open hold lives this long after the last accepted press or ping for its robot.
    static constexpr int LeaseMs = PressLeases::LeaseMs;

    // The first robot, named "1".
    ControlDispatcher(PadHold &hold, ControlDesk &desk, QObject *parent = nullptr);
    ~ControlDispatcher() override;

    // The robots beyond the first, as the fleet adds and removes them; a removed
    // robot's presses end first, and its watchers hear that it went. When it was the
    // default robot, the first is the default again.
    void addRobot(const QString &name, PadHold &hold, ControlDesk &desk);
    void removeRobot(const QString &name);
    // The robot keeps its clients, pinned ones included, under its new name.
    void renameRobot(const QString &from, const QString &to);
    // The robot's watchers (its phones' pages) show which robot it is: an
    // {"event":"identify","robot":NAME} line. For the default robot when empty; false
    // when there is no robot of that name.
    bool identify(const QString &robot);
    // Every robot's name, the first first.
    QStringList robotNames() const;
    // The robot a request naming none is for.
    QString defaultRobot() const;
    // Empty words when `name` is the default robot now, else why not.
    QString setDefaultRobot(const QString &name);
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
    // topic all give: name, colour, connected, port, model, held, motion, stopped and
    // line. Empty when there is no robot of that name.
    QJsonObject describe(const QString &name) const;

    // A new client's id. A device's client is pinned to `robot` (the default robot's
    // when empty), and so is a user's one that names it: every request of a pinned
    // client goes to that robot, one naming another is refused before it acts, and
    // once the robot is removed every request is refused.
    int newClient(Owner owner, const QString &robot = QString());
    // Runs the request; `reply` gets the reply line, now or once the desk is done.
    void run(int client, const Protocol::Request &request, std::function<void(const QByteArray &)> reply);
    // The name a request's "robot" stands for (the default robot's when empty); empty
    // when there is no robot of that name.
    QString robotNamed(const QString &name) const;
    // The robot a request of the client's that names `name` acts on (and a watch
    // hears): robotNamed(name), or, for a pinned client, its own robot alone; empty
    // when such a request is refused.
    QString watchedBy(int client, const QString &name) const;
    // True while some client watches a robot's traffic.
    bool hasTrafficWatchers() const;
    // Whose the client is; a user's for one that has gone.
    Owner ownerOf(int client) const { return m_clients.ownerOf(client, Owner::User); }
    // The client went away: its open holds end, and a device's timed presses with them.
    void clientGone(int client);
    // The clients' presses and their clock.
    PressLeases &presses() { return *m_presses; }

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
    friend class CommandHandlers;
    using Target = ControlTarget;

    // The robot the request names (the default when none); null when there is none so named.
    Target *target(const QString &name) const;
    Target *targetByKey(int key) const;
    // The client's robot for the request, or null with the refusal in `error`.
    Target *targetFor(int client, const Protocol::Request &request, QByteArray &error) const;
    QJsonObject describe(const Target &robot) const;
    // The description, with the model also under its older name "robot", the
    // default robot's name while it is not the first, and the status members the app adds.
    QJsonObject status(const Target &robot) const;
    // The words for robots not there, with the names of those that are.
    QString unknownRobots(const QStringList &unknown) const;
    // Ends the client's press on the robot, whichever kind, with its release.
    void endPress(int client, const Target &robot);
    // A device's or a broker's play is theirs: it ends when they go.
    void playedBy(int client, const Target &robot);
    void endPlays(int client);
    void connectionShown(Target &robot, bool connected, const QString &port);

    std::vector<std::unique_ptr<Target>> m_robots; // the first robot first
    int m_defaultKey = 0;
    ControlFleet *m_fleet = nullptr;
    ControlPads *m_pads = nullptr;
    ControlClients m_clients;
    PressLeases *m_presses;
    std::unique_ptr<CommandHandlers> m_handlers;
    struct Play
    {
        int key;
        quint64 run;
    };
    QMultiHash<int, Play> m_plays; // the plays of devices and brokers, by client
    int m_lastKey = 0;
    std::map<QString, std::function<QJsonValue()>> m_statusMembers;
};

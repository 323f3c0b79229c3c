/*
 * Connects game controllers to the fleet's robots. Button signals from the source are matched to a
 * robot through the pad's key and its binding, then go to that robot; a pad's other actions run as
 * requests through the control dispatcher. Two maps, keyed by pad id, remember the robot a pad
 * last pressed on and the dispatcher client its actions use. Binding and unbinding end in
 * reroute(), which ends holds on the former robot before the pad drives another. Profile changes
 * are made in memory, saved, and undone if the save fails.
 */
#include "input/GamepadRouter.h"

#include "input/GamepadSource.h"
#include "input/PadKey.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "control/ControlCore.h"
#include "control/ControlDispatcher.h"
#include "control/Protocol.h"

#include <QJsonDocument>

#include <QTimer>

#include <functional>

#include <algorithm>

namespace {

// The default is black, which is what a pad that drives no robot shows.
struct Light
{
    int red = 0, green = 0, blue = 0;
};

// "#rrggbb"; dark for anything else.
Light lightOf(const QString &colour)
{
    if (colour.size() != 7 || !colour.startsWith(u'#'))
        return {};
    bool ok[3];
    const Light light{colour.mid(1, 2).toInt(&ok[0], 16), colour.mid(3, 2).toInt(&ok[1], 16),
                      colour.mid(5, 2).toInt(&ok[2], 16)};
    // One bad pair makes the whole colour dark: "#ff8000" gives 255, 128, 0, while "#ff80zz" gives
    // 0, 0, 0 and not a half-read orange.
    return ok[0] && ok[1] && ok[2] ? light : Light{};
}

} // namespace

GamepadRouter *GamepadRouter::of(RobotFleet &fleet)
{
    // The router is a direct child of the fleet, so the fleet itself keeps the one instance: later
    // calls find it here, and it is deleted with the fleet.
    if (auto *router = fleet.findChild<GamepadRouter *>(QString(), Qt::FindDirectChildrenOnly))
        return router;
    return new GamepadRouter(fleet);
}

GamepadRouter *GamepadRouter::app()
{
    RobotFleet *fleet = RobotFleet::app();
    return fleet ? of(*fleet) : nullptr;
}

GamepadRouter::GamepadRouter(RobotFleet &fleet)
    : QObject(&fleet)
    , m_fleet(fleet)
    , m_source(new GamepadSource(this))
    , m_blink(new QTimer(this))
{
    m_source->setObjectName(QStringLiteral("Gamepads"));
    m_source->setPressTaker([this](PadSource pad) { return takePress(pad); });
    connect(m_source, &GamepadSource::padAdded, this, &GamepadRouter::padAdded);
    connect(m_source, &GamepadSource::padGone, this, &GamepadRouter::padGone);
    connect(m_source, &GamepadSource::buttonDown, this, &GamepadRouter::down);
    connect(m_source, &GamepadSource::buttonUp, this, &GamepadRouter::up);
    connect(m_source, &GamepadSource::command, this, &GamepadRouter::command);
    connect(m_source, &GamepadSource::released, this, &GamepadRouter::released);
    // Robots already in the fleet need the same connection that robotAdded gives later ones;
    // without it, ending all their holds would leave the pads' toggles and repeats running.
    for (RobotStation *robot : fleet.robots())
        robotJoined(robot);
    connect(&fleet, &RobotFleet::robotAdded, this, &GamepadRouter::robotJoined);
    // A second robot: the pads nobody bound drive nothing from now on.
    // Identify, from the Robots window or wherever it is asked for.
    connect(&fleet, &RobotFleet::identifyRequested, this, [this](RobotStation *robot) { identify(robot->name()); });
    // Told only when it changed what a pad drives: a script's burst of additions
    // must not redraw every view of the pads at each one.
    connect(&fleet, &RobotFleet::robotAdded, this, [this] {
        const auto drives = [this] {
            QStringList list;
            for (const Pad &pad : pads())
                list << pad.name + QLatin1Char('\n') + pad.drives;
            return list;
        };
        const QStringList before = drives();
        reroute();
        if (drives() != before)
            emit padsChanged();
    });
    // The robot has ended its own hold on its way out.
    connect(&fleet, &RobotFleet::robotRemoved, this, [this](const QString &name) {
        // A binding request still waiting for a press is cancelled too, since its robot can no
        // longer be bound. The reroute then lets the pads settle on what is left: once a single
        // robot remains, it gets the unbound pads as well.
        m_bindings.robotRemoved(name);
        if (m_bindNext == name)
            cancelBinding();
        reroute();
        emit padsChanged();
    });
    connect(&fleet, &RobotFleet::robotRenamed, this, [this](const QString &from, const QString &to) {
        // No reroute is needed: m_holdsOn points at the station, not at its name. A dispatcher
        // client made under the old name is replaced by run() at the pad's next action.
        m_bindings.robotRenamed(from, to);
        if (m_bindNext == from)
            m_bindNext = to;
        emit padsChanged();
    });
    // The desk's clients list the pads and choose their profiles.
    m_dispatcher = ControlCore::of(fleet)->dispatcher();
    if (m_dispatcher)
        m_dispatcher->setPads(this);
    m_blink->setInterval(BlinkMs);
    m_blink->setTimerType(Qt::PreciseTimer);
    connect(m_blink, &QTimer::timeout, this, &GamepadRouter::blink);
}

GamepadRouter::~GamepadRouter()
{
    // The source outlives this body: it must not ask a router half gone.
    m_source->setPressTaker(nullptr);
    // The fleet may be going too (the router is its child): only the dispatcher, if it
    // is still there, is asked.
    if (m_dispatcher && m_dispatcher->pads() == this)
        m_dispatcher->setPads(nullptr);
}

// The number is the place in knownPads(), counted from 1, and choosePadProfile() takes it back. It
// can mean another pad once pads come or go. A connected pad reports the robot it drives now, an
// absent one the robot it is bound to.
QJsonArray GamepadRouter::padList() const
{
    QJsonArray list;
    int number = 0;
    for (const Pad &p : knownPads()) {
        list.append(QJsonObject{{QLatin1String("id"), p.key},
                                {QLatin1String("number"), ++number},
                                {QLatin1String("name"), p.name},
                                {QLatin1String("robot"), p.connected ? QJsonValue(p.drives) : QJsonValue(p.boundTo)},
                                {QLatin1String("profile"), p.profile},
                                {QLatin1String("connected"), p.connected}});
    }
    return list;
}

// The id wins when both are given; the number counts only with an empty id. The answer is empty on
// success and otherwise says what was wrong.
QString GamepadRouter::choosePadProfile(const QString &id, int number, const QString &profile)
{
    // The keyboard is no pad of the list, but its profile is chosen the same way.
    if (id == keyboardKey())
        return chooseProfile(id, profile);
    const QList<Pad> known = knownPads();
    QString key = id;
    if (id.isEmpty()) {
        if (number < 1 || number > known.size())
            return QStringLiteral("no pad number %1; there are %2").arg(number).arg(known.size());
        key = known.at(number - 1).key;
    } else if (std::none_of(known.begin(), known.end(), [&](const Pad &p) { return p.key == id; })) {
        return QStringLiteral("no pad with that id; \"pads\" lists them");
    }
    return chooseProfile(key, profile);
}

void GamepadRouter::watch()
{
    m_source->watch();
}

// Pads may be plugged in already: the reroute ends their holds on any robot that the loaded
// bindings take them away from.
void GamepadRouter::loadBindings(const QString &path)
{
    m_bindings.load(path, [this](const QString &robot) { return m_fleet.robot(robot) != nullptr; });
    reroute();
    emit padsChanged();
}

QString GamepadRouter::Pad::description() const
{
    // This tells the binding, not the robot driven: in a fleet of one, an unbound pad drives the
    // robot and still reads "unbound".
    return QStringLiteral("%1 — %2").arg(name, boundTo.isEmpty() ? QStringLiteral("unbound") : boundTo);
}

QList<GamepadRouter::Pad> GamepadRouter::pads() const
{
    QList<Pad> list;
    for (const Attached &a : m_pads) {
        RobotStation *robot = robotOf(a.source);
        list << Pad{a.source, a.name, m_bindings.robotOf(a.key), robot ? robot->name() : QString(), a.key,
                    profileOf(a.key).name, true};
    }
    return list;
}

// Plugged pads come first, then those known only from a binding or a chosen profile, one entry for
// each key. The absent ones carry id -1, so they must not be used as a source.
QList<GamepadRouter::Pad> GamepadRouter::knownPads() const
{
    QList<Pad> list = pads();
    QStringList keys;
    for (const Pad &p : list)
        keys << p.key;
    const auto add = [&](const QString &key) {
        // The keyboard can have a profile use of its own, but it is not a pad and stays out of the
        // list.
        if (keys.contains(key) || key == QLatin1String("keyboard"))
            return;
        keys << key;
        // "serial\tSERIAL" or "pad\tGUID\tN\tNAME": the name is the last field.
        const QString name = key.startsWith(QLatin1String("serial\t")) ? key.mid(7) : key.section(u'\t', 3);
        const QString robot = m_bindings.robotOf(key);
        list << Pad{{PadSource::Gamepad, -1}, name, robot, QString(), key, profileOf(key).name, false};
    };
    for (const PadsFile::Binding &b : m_bindings.all())
        add(b.key);
    for (const ProfilesFile::Use &u : m_profiles.uses)
        add(u.key);
    return list;
}

// Goes by the stored bindings alone, so in a fleet of one it also lists pads that do drive the
// robot.
QList<PadSource> GamepadRouter::unboundPads() const
{
    QList<PadSource> list;
    for (const Attached &a : m_pads) {
        if (m_bindings.robotOf(a.key).isEmpty())
            list << a.source;
    }
    return list;
}

// Goes by what the pads drive now, not by their bindings: for the only robot of a fleet that is
// every plugged pad.
QList<PadSource> GamepadRouter::padsOf(const QString &robot) const
{
    QList<PadSource> list;
    for (const Attached &a : m_pads) {
        if (RobotStation *r = robotOf(a.source); r && r->name() == robot)
            list << a.source;
    }
    return list;
}

// The result points into m_pads, so it must not be kept across padAdded() or padGone(), which add
// and remove entries.
GamepadRouter::Attached *GamepadRouter::find(PadSource pad)
{
    const auto it = std::find_if(m_pads.begin(), m_pads.end(), [&](const Attached &a) { return a.source == pad; });
    return it == m_pads.end() ? nullptr : &*it;
}

const GamepadRouter::Attached *GamepadRouter::find(PadSource pad) const
{
    return const_cast<GamepadRouter *>(this)->find(pad);
}

// A single robot takes every pad, whatever the bindings say. With more robots only a binding
// counts, and a key without one drives nothing.
RobotStation *GamepadRouter::robotFor(const QString &key) const
{
    if (m_fleet.robots().size() == 1)
        return m_fleet.robot();
    const QString name = m_bindings.robotOf(key);
    return name.isEmpty() ? nullptr : m_fleet.robot(name);
}

RobotStation *GamepadRouter::robotOf(PadSource pad) const
{
    if (m_fleet.robots().size() == 1)
        return m_fleet.robot();
    const Attached *a = find(pad);
    return a ? robotFor(a->key) : nullptr;
}

void GamepadRouter::padAdded(PadSource pad)
{
    // A pad reported twice must not get a second entry: padGone() erases only one, and the other
    // would stay listed.
    if (find(pad))
        return;
    QStringList keys;
    for (const Attached &a : m_pads)
        keys << a.key;
    const PadIdentity identity = m_source->identity(pad);
    m_pads.push_back({pad, identity.name, PadKey::forPluggedPad(identity, keys)});
    applyProfile(m_pads.back());
    show();
    emit padsChanged();
}

void GamepadRouter::padGone(PadSource pad)
{
    // Its buttons will never come up: its hold ends wherever it is.
    if (const auto it = m_holdsOn.find(pad.id); it != m_holdsOn.end()) {
        if (it->second)
            it->second->hold().endSource(pad);
        m_holdsOn.erase(it);
    }
    // The robot driven now can differ from the one recorded, or there may be no record, so it is
    // told as well. This has to come before the entry leaves m_pads, because with several robots
    // robotOf() looks the pad up there.
    if (RobotStation *robot = robotOf(pad))
        robot->hold().endSource(pad);
    // The client made for the pad's actions goes with it, so the dispatcher is not left with a
    // client that nothing will use again.
    if (const auto it = m_clients.find(pad.id); it != m_clients.end()) {
        if (ControlDispatcher *dispatcher = m_dispatcher.data())
            dispatcher->clientGone(it->second.id);
        m_clients.erase(it);
    }
    const auto it = std::find_if(m_pads.begin(), m_pads.end(), [&](const Attached &a) { return a.source == pad; });
    if (it == m_pads.end())
        return;
    m_pads.erase(it);
    emit padsChanged();
}

void GamepadRouter::down(int button, PadSource pad)
{
    RobotStation *robot = robotOf(pad);
    QPointer<RobotStation> &holdsOn = m_holdsOn[pad.id];
    // A pad holds on one robot at a time: what it held on the former robot ends before the new
    // press is passed on.
    if (holdsOn && holdsOn != robot)
        holdsOn->hold().endSource(pad);
    // Recorded before the press is sent, and kept even if the robot refuses it, so that padGone(),
    // released() and reroute() know where to end the hold.
    holdsOn = robot;
    if (!robot || !robot->down(button, pad))
        m_source->pressRefused();
}

void GamepadRouter::up(int button, PadSource pad)
{
    // The release goes to the robot driven now. If a new binding moved the pad while the button
    // was down, reroute() has already ended the hold on the old robot.
    if (RobotStation *robot = robotOf(pad))
        robot->up(button, pad);
}

void GamepadRouter::command(const PadAction &action, PadSource pad)
{
    run(pad.id, action, robotOf(pad));
}

void GamepadRouter::runKeyboardAction(const PadAction &action, RobotStation &robot)
{
    // SDL's instance ids are never negative, nor is -1 a pad.
    run(-2, action, &robot);
}

void GamepadRouter::run(int client, const PadAction &action, RobotStation *robot)
{
    ControlDispatcher *dispatcher = m_dispatcher.data();
    if (!robot || !dispatcher)
        return;
    // As a desk client would send it: the same table, the same rights.
    auto it = m_clients.find(client);
    // A client belongs to one robot by name. When pad 3 last acted on "1" and now drives "2", its
    // old client is ended and a new one made for "2"; otherwise the action would go to the wrong
    // robot.
    if (it != m_clients.end() && it->second.robot != robot->name()) {
        dispatcher->clientGone(it->second.id);
        m_clients.erase(it);
        it = m_clients.end();
    }
    if (it == m_clients.end())
        it = m_clients
                 .emplace(client, Client{dispatcher->newClient(ControlDispatcher::Owner::User, robot->name()),
                                         robot->name()})
                 .first;
    // The request is written out as JSON and parsed again, so a pad's action meets the same checks
    // as a line from a client.
    const Protocol::Parsed parsed = Protocol::parse(QJsonDocument(action.request()).toJson(QJsonDocument::Compact));
    if (!parsed.ok) {
        qWarning("quorvel: a pad's action \"%s\": %s", qPrintable(action.text()), qPrintable(parsed.error));
        return;
    }
    // Copied for the reply handler, which may run after this method has returned and the action is
    // gone. The handler uses nothing of the router either.
    const QString what = action.text();
    dispatcher->run(it->second.id, parsed.request, [what](const QByteArray &reply) {
        const QJsonObject answer = QJsonDocument::fromJson(reply).object();
        if (answer.value(QLatin1String("ok")) == false)
            qWarning("quorvel: a pad's action \"%s\": %s", qPrintable(what),
                     qPrintable(answer.value(QLatin1String("error")).toString()));
    });
}

// Ends the hold on the robot last pressed on and on the one driven now, as padGone() does, but the
// pad, its record and its client stay.
void GamepadRouter::released(PadSource pad)
{
    if (const auto it = m_holdsOn.find(pad.id); it != m_holdsOn.end() && it->second)
        it->second->hold().endSource(pad);
    if (RobotStation *robot = robotOf(pad))
        robot->hold().endSource(pad);
}

void GamepadRouter::robotJoined(RobotStation *robot)
{
    // NEUTRAL, STOP ALL or the robot's own end: what the pads held there is over,
    // toggles and repeats included.
    connect(&robot->hold(), &PadHold::allEnded, this, [this, robot = QPointer<RobotStation>(robot)] {
        // Only pads whose last press went to this robot forget their state; toggles on other
        // robots go on.
        for (const auto &[id, on] : m_holdsOn) {
            if (on == robot)
                m_source->forget({PadSource::Gamepad, id});
        }
    });
}

QString GamepadRouter::loadProfiles(const QString &path)
{
    // Cleared before reading: if the read fails the path stays empty, and saveProfiles() then
    // keeps later changes in memory only.
    m_profilesPath.clear();
    m_profiles = {};
    QString error;
    if (!path.isEmpty()) {
        if (std::optional<ProfilesFile::Contents> read = ProfilesFile::read(path, &error)) {
            m_profiles = *read;
            m_profilesPath = path;
            for (const ProfilesFile::Unreadable &u : m_profiles.unreadable)
                qWarning("quorvel: %s, line %d: %s (kept as it is)", qPrintable(path), u.line, qPrintable(u.why));
        } else {
            // Left as it is: nothing is written over what could not be read.
            qWarning("quorvel: %s", qPrintable(error));
        }
    }
    // Done after a failed read too, so plugged pads do not go on with profiles that are no longer
    // in the list.
    for (const Attached &a : m_pads)
        applyProfile(a);
    emit padsChanged();
    return error;
}

QStringList GamepadRouter::profileNames() const
{
    QStringList names{PadProfile::standardName()};
    for (const PadProfile &p : m_profiles.profiles)
        names << p.name;
    return names;
}

// Falls back to the standard profile when the key has no use, or its use names a profile that is
// not there. The result may refer into m_profiles, so copy it before changing the list.
const PadProfile &GamepadRouter::profileOf(const QString &key) const
{
    for (const ProfilesFile::Use &u : m_profiles.uses) {
        if (u.key == key) {
            const PadProfile *p = m_profiles.profile(u.profile);
            return p ? *p : PadProfile::standard();
        }
    }
    return PadProfile::standard();
}

void GamepadRouter::applyProfile(const Attached &pad)
{
    m_source->setProfile(pad.source, profileOf(pad.key));
}

// The choice is made in memory, saved, and only then applied to the plugged pads, so a failed save
// leaves nothing to undo on them. Returns an empty string on success.
QString GamepadRouter::chooseProfile(const QString &key, const QString &profile)
{
    // The name is cut in the message, so an overlong one from a client does not come back in full.
    if (!m_profiles.profile(profile))
        return QStringLiteral("no profile named \"%1\"; the profiles are: %2")
            .arg(profile.left(PadProfile::MaxNameLength + 8), profileNames().join(QLatin1String(", ")));
    if (key != QLatin1String("keyboard") && !PadKey::isKey(key))
        return QStringLiteral("no such pad");
    const ProfilesFile::Contents before = m_profiles;
    auto &uses = m_profiles.uses;
    const auto it = std::find_if(uses.begin(), uses.end(), [&](const auto &u) { return u.key == key; });
    // The default is stored as having no use at all, so choosing it removes the entry.
    if (profile == PadProfile::standardName()) {
        if (it != uses.end())
            uses.erase(it);
    } else if (it != uses.end()) {
        it->profile = profile;
    } else {
        // The oldest choice of a pad gone for good makes room.
        if (uses.size() >= ProfilesFile::MaxUses)
            uses.removeFirst();
        uses << ProfilesFile::Use{profile, key};
    }
    if (const QString error = saveProfiles(); !error.isEmpty()) {
        // Memory goes back to what it was, or the pads would follow a choice that the file does
        // not have.
        m_profiles = before;
        return error;
    }
    for (const Attached &a : m_pads) {
        if (a.key == key)
            applyProfile(a);
    }
    emit padsChanged();
    return {};
}

QString GamepadRouter::saveProfile(const PadProfile &profile)
{
    if (const QString problem = PadProfile::nameProblem(profile.name); !problem.isEmpty())
        return problem;
    if (profile.name == PadProfile::standardName())
        return QStringLiteral("the default profile is built in and cannot be changed");
    const ProfilesFile::Contents before = m_profiles;
    auto &list = m_profiles.profiles;
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto &p) { return p.name == profile.name; });
    // A profile of the same name is replaced, even when the list is full; the limit applies only
    // to new names.
    if (it != list.end()) {
        *it = profile;
    } else if (list.size() >= ProfilesFile::MaxProfiles) {
        return QStringLiteral("there are %1 profiles already").arg(ProfilesFile::MaxProfiles);
    } else {
        list << profile;
    }
    if (const QString error = saveProfiles(); !error.isEmpty()) {
        m_profiles = before;
        return error;
    }
    // Applied to all plugged pads, since several may share the profile just changed.
    for (const Attached &a : m_pads)
        applyProfile(a);
    emit padsChanged();
    return {};
}

// One request waits at a time: a new call replaces the one before, whose callback is then never
// called.
void GamepadRouter::takeNextInput(PadSource pad, std::function<void(int input)> taken)
{
    m_taking = pad;
    m_taken = std::move(taken);
    m_source->setInputTaker([this](PadSource from, int input) {
        // Input from other pads is not claimed, and the request goes on waiting for its own.
        if (!(from == m_taking))
            return false;
        // Moved to a local and the request cleared before the call: the callback may ask for the
        // next input at once, and clearing afterwards would wipe that new request.
        const std::function<void(int)> taken = std::move(m_taken);
        cancelTakingInput();
        taken(input);
        return true;
    });
}

void GamepadRouter::cancelTakingInput()
{
    m_taking = {PadSource::Gamepad, -1};
    m_taken = nullptr;
    m_source->setInputTaker(nullptr);
}

QString GamepadRouter::setBinding(const QString &key, int input, const PadBinding &binding, PadBinding *was)
{
    if (PadInput::name(input).isEmpty())
        return QStringLiteral("no such input");
    // Filled in before anything changes, so it holds the old binding even when the save fails; an
    // input without one gives an empty binding.
    if (was) {
        const PadBinding *old = profileOf(key).binding(input);
        *was = old ? *old : PadBinding{};
    }
    return changeProfile(key, [&](PadProfile &profile) {
        // An input has one job: the one that served as the profile's enable input gives that up
        // when it is bound, and -1 leaves the profile without one.
        if (profile.enable == input)
            profile.enable = -1;
        profile.bindings[input] = binding;
    });
}

QString GamepadRouter::changeProfile(const QString &key, const std::function<void(PadProfile &)> &change)
{
    // Worked on as a copy, so an error leaves the stored profile alone. Changing a named profile
    // changes it for every pad that uses it.
    PadProfile profile = profileOf(key);
    if (profile.name == PadProfile::standardName()) {
        // The default stays as it is: the pad gets a copy to change.
        QString name = QStringLiteral("custom");
        // Takes the first free name: with "custom" and "custom 2" there already, the copy becomes
        // "custom 3".
        for (int n = 2; m_profiles.profile(name); ++n)
            name = QStringLiteral("custom %1").arg(n);
        profile.name = name;
    }
    change(profile);
    if (const QString error = saveProfile(profile); !error.isEmpty())
        return error;
    // A pad that already uses this profile got the change in saveProfile(); a fresh copy still has
    // to be chosen for it.
    return profileOf(key).name == profile.name ? QString() : chooseProfile(key, profile.name);
}

QString GamepadRouter::saveProfiles()
{
    // Having no path counts as success: the changes then last only as long as the router.
    return m_profilesPath.isEmpty() ? QString() : ProfilesFile::write(m_profilesPath, m_profiles);
}

bool GamepadRouter::takePress(PadSource pad)
{
    // A press from a pad that is not in the list leaves the request waiting for another one.
    if (m_bindNext.isEmpty() || !find(pad))
        return false;
    const QString robot = m_bindNext;
    // Cleared before bind() sends its signals, so a listener can ask for another binding without
    // losing it here.
    m_bindNext.clear();
    bind(pad, robot);
    return true;
}

// One robot waits at a time: a second call replaces the first without bindingCancelled. An unknown
// name returns false and leaves an earlier request as it was.
bool GamepadRouter::bindNextPress(const QString &robot)
{
    if (!m_fleet.robot(robot))
        return false;
    m_bindNext = robot;
    return true;
}

void GamepadRouter::cancelBinding()
{
    if (m_bindNext.isEmpty())
        return;
    m_bindNext.clear();
    emit bindingCancelled();
}

// The signals come last, so listeners find the binding stored and the old hold ended. A pad not
// plugged in or an unknown robot changes nothing.
bool GamepadRouter::bind(PadSource pad, const QString &robot)
{
    const Attached *a = find(pad);
    if (!a || !m_fleet.robot(robot))
        return false;
    m_bindings.bind(a->key, robot);
    reroute();
    emit bound(pad, robot);
    emit padsChanged();
    return true;
}

// In a fleet of one the pad goes on driving the robot, since bindings do not count there.
void GamepadRouter::unbind(PadSource pad)
{
    const Attached *a = find(pad);
    if (!a || m_bindings.robotOf(a->key).isEmpty())
        return;
    m_bindings.unbind(a->key);
    reroute();
    emit padsChanged();
}

void GamepadRouter::reroute()
{
    for (auto it = m_holdsOn.begin(); it != m_holdsOn.end();) {
        const PadSource pad{PadSource::Gamepad, it->first};
        if (it->second && it->second != robotOf(pad)) {
            // Released in the old robot's model, before the pad drives another; its
            // toggles and repeats do not follow it there.
            it->second->hold().endSource(pad);
            it->second = nullptr;
            m_source->forget(pad);
        }
        // Entries just set to null are dropped here, as are those whose robot has been deleted and
        // whose pointer became null by itself.
        it = it->second ? std::next(it) : m_holdsOn.erase(it);
    }
    show();
}

void GamepadRouter::show()
{
    // SDL gives a player number to one pad at a time (setting it takes it from the
    // pad that had it): the first pad of a robot shows its number, the others none.
    QList<int> shown;
    for (const Attached &a : m_pads) {
        RobotStation *robot = robotOf(a.source);
        const int index = robot ? int(m_fleet.robots().indexOf(robot)) : -1;
        // With two pads on the first robot and one on the second, they get 0, -1 and 1. A pad
        // without a robot gets -1 too.
        m_source->setPlayerIndex(a.source, shown.contains(index) ? -1 : index);
        shown << index;
        // A pad in the middle of identify() keeps blinking; blink() puts its steady colour back at
        // the end.
        if (a.blinksLeft == 0)
            showLight(a);
    }
}

void GamepadRouter::showLight(const Attached &pad)
{
    RobotStation *robot = robotOf(pad.source);
    const Light light = robot ? lightOf(robot->colour()) : Light{};
    m_source->setLight(pad.source, light.red, light.green, light.blue);
}

void GamepadRouter::identify(const QString &robot)
{
    const QList<PadSource> pads = padsOf(robot);
    for (Attached &a : m_pads) {
        if (!pads.contains(a.source))
            continue;
        m_source->rumble(a.source, IdentifyMs);
        // Asking again while a pad still blinks starts its count afresh.
        a.blinksLeft = IdentifyMs / BlinkMs;
    }
    if (pads.isEmpty())
        return;
    m_blink->start();
    // The first step is taken at once and not one interval later, so the light changes together
    // with the rumble.
    blink();
    // SDL stops a rumble only when asked for news after its time: a timer never fires
    // early, and the margin covers SDL's own clock.
    QTimer::singleShot(IdentifyMs + BlinkMs, Qt::PreciseTimer, m_source, &GamepadSource::pump);
}

void GamepadRouter::blink()
{
    bool blinking = false;
    for (Attached &a : m_pads) {
        if (a.blinksLeft == 0)
            continue;
        // The last step shows the steady colour and leaves the count at 0, which lets show() set
        // this light again.
        if (--a.blinksLeft == 0) {
            showLight(a);
            continue;
        }
        blinking = true;
        RobotStation *robot = robotOf(a.source);
        // Odd counts are dark and even ones show the robot's colour: starting from 4, the steps
        // are dark, colour, dark, then steady.
        const Light light = robot && a.blinksLeft % 2 == 0 ? lightOf(robot->colour()) : Light{};
        m_source->setLight(a.source, light.red, light.green, light.blue);
    }
    // One timer serves all pads, so it stops only when none of them has steps left.
    if (!blinking)
        m_blink->stop();
}

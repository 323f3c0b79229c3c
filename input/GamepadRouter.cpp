#include "input/GamepadRouter.h"

#include "input/GamepadSource.h"
#include "input/PadKey.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"

#include <QTimer>

#include <algorithm>

namespace {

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
    return ok[0] && ok[1] && ok[2] ? light : Light{};
}

} // namespace

GamepadRouter *GamepadRouter::of(RobotFleet &fleet)
{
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
    connect(m_source, &GamepadSource::neutral, this, &GamepadRouter::neutral);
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
        m_bindings.robotRemoved(name);
        if (m_bindNext == name)
            cancelBinding();
        reroute();
        emit padsChanged();
    });
    connect(&fleet, &RobotFleet::robotRenamed, this, [this](const QString &from, const QString &to) {
        m_bindings.robotRenamed(from, to);
        if (m_bindNext == from)
            m_bindNext = to;
        emit padsChanged();
    });
    m_blink->setInterval(BlinkMs);
    m_blink->setTimerType(Qt::PreciseTimer);
    connect(m_blink, &QTimer::timeout, this, &GamepadRouter::blink);
}

GamepadRouter::~GamepadRouter()
{
    // The source outlives this body: it must not ask a router half gone.
    m_source->setPressTaker(nullptr);
}

void GamepadRouter::watch()
{
    m_source->watch();
}

void GamepadRouter::loadBindings(const QString &path)
{
    m_bindings.load(path, [this](const QString &robot) { return m_fleet.robot(robot) != nullptr; });
    reroute();
    emit padsChanged();
}

QString GamepadRouter::Pad::description() const
{
    return QStringLiteral("%1 — %2").arg(name, boundTo.isEmpty() ? QStringLiteral("unbound") : boundTo);
}

QList<GamepadRouter::Pad> GamepadRouter::pads() const
{
    QList<Pad> list;
    for (const Attached &a : m_pads) {
        RobotStation *robot = robotOf(a.source);
        list << Pad{a.source, a.name, m_bindings.robotOf(a.key), robot ? robot->name() : QString()};
    }
    return list;
}

QList<PadSource> GamepadRouter::unboundPads() const
{
    QList<PadSource> list;
    for (const Attached &a : m_pads) {
        if (m_bindings.robotOf(a.key).isEmpty())
            list << a.source;
    }
    return list;
}

QList<PadSource> GamepadRouter::padsOf(const QString &robot) const
{
    QList<PadSource> list;
    for (const Attached &a : m_pads) {
        if (RobotStation *r = robotOf(a.source); r && r->name() == robot)
            list << a.source;
    }
    return list;
}

GamepadRouter::Attached *GamepadRouter::find(PadSource pad)
{
    const auto it = std::find_if(m_pads.begin(), m_pads.end(), [&](const Attached &a) { return a.source == pad; });
    return it == m_pads.end() ? nullptr : &*it;
}

const GamepadRouter::Attached *GamepadRouter::find(PadSource pad) const
{
    return const_cast<GamepadRouter *>(this)->find(pad);
}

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
    if (find(pad))
        return;
    QStringList keys;
    for (const Attached &a : m_pads)
        keys << a.key;
    const PadIdentity identity = m_source->identity(pad);
    m_pads.push_back({pad, identity.name, PadKey::forPluggedPad(identity, keys)});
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
    if (RobotStation *robot = robotOf(pad))
        robot->hold().endSource(pad);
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
    if (holdsOn && holdsOn != robot)
        holdsOn->hold().endSource(pad);
    holdsOn = robot;
    if (robot)
        robot->down(button, pad);
}

void GamepadRouter::up(int button, PadSource pad)
{
    if (RobotStation *robot = robotOf(pad))
        robot->up(button, pad);
}

void GamepadRouter::neutral(PadSource pad)
{
    // As the window's NEUTRAL button does for its robot.
    if (RobotStation *robot = robotOf(pad))
        robot->neutral();
}

bool GamepadRouter::takePress(PadSource pad)
{
    if (m_bindNext.isEmpty() || !find(pad))
        return false;
    const QString robot = m_bindNext;
    m_bindNext.clear();
    bind(pad, robot);
    return true;
}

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
            // Released in the old robot's model, before the pad drives another.
            it->second->hold().endSource(pad);
            it->second = nullptr;
        }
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
        m_source->setPlayerIndex(a.source, shown.contains(index) ? -1 : index);
        shown << index;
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
        a.blinksLeft = IdentifyMs / BlinkMs;
    }
    if (pads.isEmpty())
        return;
    m_blink->start();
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
        if (--a.blinksLeft == 0) {
            showLight(a);
            continue;
        }
        blinking = true;
        RobotStation *robot = robotOf(a.source);
        const Light light = robot && a.blinksLeft % 2 == 0 ? lightOf(robot->colour()) : Light{};
        m_source->setLight(a.source, light.red, light.green, light.blue);
    }
    if (!blinking)
        m_blink->stop();
}

#include "ui/RobotWindows.h"

#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "ui/Window1.h"

namespace {

QHash<const RobotFleet *, RobotWindows *> &registry()
{
    static QHash<const RobotFleet *, RobotWindows *> all;
    return all;
}

} // namespace

RobotWindows::RobotWindows(RobotFleet &fleet, QObject *parent)
    : QObject(parent)
    , m_fleet(fleet)
    , m_quiet(new QTimer(this))
{
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(QuietMs);
    connect(m_quiet, &QTimer::timeout, this, &RobotWindows::openNext);
    registry().insert(&fleet, this);
    for (RobotStation *robot : fleet.robots().mid(1))
        open(robot);
    connect(&fleet, &RobotFleet::robotAdded, this, &RobotWindows::openLater);
    connect(&fleet, &RobotFleet::robotRemoving, this, &RobotWindows::close);
}

RobotWindows::~RobotWindows()
{
    registry().remove(&m_fleet);
    // Before the robots they show.
    for (const QPointer<Window1> &window : std::as_const(m_windows))
        delete window.data();
}

RobotWindows *RobotWindows::of(const RobotFleet *fleet)
{
    return registry().value(fleet);
}

void RobotWindows::openLater(RobotStation *robot)
{
    m_waiting.append(robot);
    m_quiet->start();
}

void RobotWindows::openNext()
{
    m_stepDue = false;
    // Robots still being added: their windows wait until the additions pause.
    if (m_waiting.isEmpty() || m_quiet->isActive())
        return;
    open(m_waiting.takeFirst());
    // One a turn: what came in meanwhile (a STOP ALL) goes first.
    if (!m_waiting.isEmpty()) {
        m_stepDue = true;
        QMetaObject::invokeMethod(this, &RobotWindows::openNext, Qt::QueuedConnection);
    }
}

void RobotWindows::open(RobotStation *robot)
{
    m_waiting.removeAll(robot);
    QPointer<Window1> &window = m_windows[robot];
    if (window)
        return;
    window = new Window1(m_fleet, *robot);
    // Cascaded from the first, so that none hides another where no window manager places them.
    if (Window1 *first = Window1::ForRobot(m_fleet.robot())) {
        const int step = 32 * int(m_fleet.robots().indexOf(robot));
        window->move(first->pos() + QPoint(step, step));
    }
    emit opened(robot, window);
}

Window1 *RobotWindows::show(RobotStation *robot)
{
    if (robot == m_fleet.robot())
        return Window1::ForRobot(robot);
    open(robot);
    Window1 *window = m_windows.value(robot);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void RobotWindows::close(RobotStation *robot)
{
    m_waiting.removeAll(robot);
    delete m_windows.take(robot).data();
}

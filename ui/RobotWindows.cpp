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
    endListing();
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

void RobotWindows::endListing()
{
    if (m_listing.joinable())
        m_listing.join();
}

bool RobotWindows::portsReady()
{
    // A list made a while ago may miss a device plugged in since.
    constexpr int FreshMs = 1000;
    if (m_ports && m_listedAt.elapsed() > FreshMs && m_ports->wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        m_ports.reset();
    if (m_ports)
        return m_ports->wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    endListing();
    std::promise<QList<SystemSerialPort>> made;
    m_ports = made.get_future();
    m_listedAt.start();
    m_listing = std::thread([this, made = std::move(made)]() mutable {
        made.set_value(SerialPortList::listSystemPorts());
        // Joined before this object ends: it is there to take the call.
        QMetaObject::invokeMethod(this, &RobotWindows::openNext, Qt::QueuedConnection);
    });
    return false;
}

void RobotWindows::openNext()
{
    m_stepDue = false;
    // Robots still being added: their windows wait until the additions pause.
    if (m_waiting.isEmpty() || m_quiet->isActive())
        return;
    if (!portsReady())
        return;
    // The window's port popup takes this list instead of listing the ports itself.
    SerialPortList::usePrefetchedSystemPorts(std::move(*m_ports));
    m_ports.reset();
    open(m_waiting.takeFirst(), TellLater);
    // One a turn: what came in meanwhile (a STOP ALL) goes first. The next one's port
    // list is made meanwhile, while this one is painted; its thread asks for the next.
    if (!m_waiting.isEmpty()) {
        m_stepDue = true;
        if (portsReady())
            QMetaObject::invokeMethod(this, &RobotWindows::openNext, Qt::QueuedConnection);
    }
}

void RobotWindows::open(RobotStation *robot, Telling telling)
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
    if (telling == TellNow) {
        emit opened(robot, window);
        return;
    }
    // Those who show the window elsewhere (the Robots window's row) update in a turn of
    // their own, so that no one turn holds the window and all they do for it.
    QMetaObject::invokeMethod(
        this,
        [this, robot, made = QPointer<Window1>(window)] {
            if (made && m_windows.value(robot) == made)
                emit opened(robot, made);
        },
        Qt::QueuedConnection);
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

/*
 * Keeps one table of running presses, keyed by client and robot together, and one single-shot
 * timer set for the earliest due time in it. Starting, renewing or removing a press sets the timer
 * again; when it fires, look() ends what is due and schedule() picks the next. Releasing a hold
 * may call back into this object, so entries leave the table before their hold is told.
 */
#include "control/PressLeases.h"

#include "pad/PadHold.h"

#include <QDeadlineTimer>
#include <QList>
#include <QTimer>

#include <limits>
#include <utility>

namespace {

PadSource sourceOf(int client)
{
    return {PadSource::Client, client};
}

} // namespace

PressLeases::PressLeases(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_now([] { return QDeadlineTimer::current(Qt::PreciseTimer).deadline(); })
{
    m_timer->setSingleShot(true);
    // A coarse timer may fire 5 % late: a lease would outlive its promise.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &PressLeases::look);
}

PressLeases::~PressLeases()
{
    // Taken out first: what hears of a release may look here again.
    const QHash<quint64, Press> presses = std::exchange(m_presses, {});
    for (auto it = presses.cbegin(); it != presses.cend(); ++it) {
        if (it->hold)
            it->hold->endSource(sourceOf(clientOf(it.key())));
    }
}

void PressLeases::setClock(std::function<qint64()> now)
{
    m_now = std::move(now);
    // Due times already stored keep their numbers; only the wait is worked out again, against the
    // new clock.
    schedule();
}

qint64 PressLeases::now() const
{
    return m_now();
}

void PressLeases::start(int client, int robot, int button, PadHold &hold, int ms)
{
    const bool timed = ms > 0;
    // A press the client already has on this robot is replaced here without a release. An open
    // hold started at 1000 is due at 1500, a timed one of 200 ms at 1200.
    m_presses.insert(keyOf(client, robot), {button, now() + (timed ? ms : LeaseMs), timed, &hold});
    schedule();
}

const PressLeases::Press *PressLeases::find(int client, int robot) const
{
    const auto it = m_presses.constFind(keyOf(client, robot));
    // Points into the table, so it is good only until the table next changes.
    return it == m_presses.cend() ? nullptr : &*it;
}

void PressLeases::renew(int client, int robot)
{
    const auto it = m_presses.find(keyOf(client, robot));
    if (it == m_presses.end() || it->timed)
        return;
    it->due = now() + LeaseMs;
    schedule();
}

void PressLeases::forget(int client, int robot)
{
    if (m_presses.remove(keyOf(client, robot)) > 0)
        schedule();
}

void PressLeases::forgetWhere(const std::function<bool(int, const Press &)> &which)
{
    bool any = false;
    for (auto it = m_presses.begin(); it != m_presses.end();) {
        if (which(clientOf(it.key()), *it)) {
            it = m_presses.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    if (any)
        schedule();
}

void PressLeases::endWhere(const std::function<bool(int, const Press &)> &which)
{
    QList<quint64> picked;
    for (auto it = m_presses.cbegin(); it != m_presses.cend(); ++it) {
        if (which(clientOf(it.key()), *it))
            picked << it.key();
    }
    // A release makes the hold tell of it, and what hears may end other presses.
    for (const quint64 key : std::as_const(picked)) {
        const auto it = m_presses.constFind(key);
        if (it == m_presses.cend())
            continue;
        // Copied out before the erase, which ends the iterator; the hold may also be gone by now,
        // leaving this null.
        const QPointer<PadHold> hold = it->hold;
        m_presses.erase(it);
        if (hold)
            hold->endSource(sourceOf(clientOf(key)));
    }
    if (!picked.isEmpty())
        schedule();
}

void PressLeases::look()
{
    const qint64 at = now();
    QList<quint64> due;
    for (auto it = m_presses.cbegin(); it != m_presses.cend(); ++it) {
        // A press due exactly now counts. When the timer fires early nothing is picked, and
        // schedule() below waits out the rest.
        if (it->due <= at)
            due << it.key();
    }
    for (const quint64 key : std::as_const(due)) {
        const auto it = m_presses.constFind(key);
        // An earlier release in this loop may have removed this press already.
        if (it == m_presses.cend())
            continue;
        const Press press = *it;
        m_presses.erase(it);
        if (!press.hold)
            continue;
        // A timed press lifts just its own button, while a lapsed lease ends whatever the client
        // still holds there.
        if (press.timed)
            press.hold->up(press.button, sourceOf(clientOf(key)));
        else
            press.hold->endSource(sourceOf(clientOf(key)));
    }
    schedule();
}

void PressLeases::schedule()
{
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Press &press : std::as_const(m_presses))
        next = qMin(next, press.due);
    if (m_presses.isEmpty()) {
        m_timer->stop();
        return;
    }
    // Due at 1500 with the clock at 1200 waits 300 ms. An overdue press gives 0, not a negative
    // wait, so look() runs from the event loop and not inside this call; the upper bound keeps the
    // cast to int from overflowing.
    m_timer->start(int(qBound(qint64(0), next - now(), qint64(std::numeric_limits<int>::max()))));
}

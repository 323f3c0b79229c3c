/*
 * Draws a motion as lanes of bars and ticks over a time axis in seconds. setMotion keeps a copy
 * with merged events and, in one pass, works out the lanes and which step is in force before each
 * step; paintEvent only reads these. Bars, ticks and playhead share the scale of xAt, which
 * follows the widget's width. Moving the playhead repaints two narrow strips, and the table of
 * held steps lets such a repaint start in the middle of the motion.
 */
#include "ui/MotionTimeline.h"

#include "motion/MotionFile.h"
#include "motion/MotionSchedule.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int LabelWidth = 64;
constexpr int AxisHeight = 18;

// A tick spacing of 1, 2 or 5 times a power of ten that gives at most about `count` ticks.
qint64 tickStep(qint64 lengthMs, int count)
{
    // Tries 1, 2, 5, 10, 20, 50 and so on until `count` steps cover the length. For 10500 ms and 8
    // ticks, 1000 * 8 is too short and 2000 * 8 is enough, so the result is 2000. With a positive
    // length, `count` must be above 0.
    for (qint64 power = 1;; power *= 10) {
        for (const qint64 f : {1, 2, 5}) {
            if (power * f * count >= lengthMs)
                return power * f;
        }
    }
}

} // namespace

MotionTimeline::MotionTimeline(QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(90);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void MotionTimeline::setMotion(const Motion &motion)
{
    m_motion = motion;
    m_motion.events = MotionSchedule::merged(motion.events);
    m_lanes.clear();
    m_heldFrom.clear();
    bool neutral = false;
    int heldFrom = -1;
    m_heldFrom.reserve(m_motion.events.size() + 1);
    for (size_t i = 0; i < m_motion.events.size(); ++i) {
        const MotionEvent &e = m_motion.events[i];
        // Stored before step i takes effect. A press, a NEUTRAL and another press give -1, 0, -1
        // and, for the end, 2.
        m_heldFrom.push_back(heldFrom);
        neutral = neutral || e.what == MotionEvent::Neutral;
        // NEUTRAL ends every hold: the robot gets its release there.
        heldFrom = e.what == MotionEvent::Neutral ? -1 : int(i);
        if (e.what >= 0 && !m_lanes.contains(e.what))
            m_lanes.append(e.what);
    }
    m_heldFrom.push_back(heldFrom); // at the end
    // The NEUTRAL lane goes below the buttons, which stay in the order of their first use.
    if (neutral)
        m_lanes.append(MotionEvent::Neutral);
    update();
}

void MotionTimeline::setPlayhead(qint64 ms)
{
    if (ms == m_playhead)
        return;
    // Only where the playhead was and is: a motion of many steps is not drawn whole 30 times a second.
    if (m_playhead >= 0)
        update(playheadStrip(m_playhead));
    // update() only queues a repaint, so the old strip is painted after this change and loses its
    // line.
    m_playhead = ms;
    if (m_playhead >= 0)
        update(playheadStrip(m_playhead));
}

QRect MotionTimeline::plotArea() const
{
    return rect().adjusted(LabelWidth, 4, -8, -AxisHeight);
}

// At least 1, since xAt divides by it: a length of 0 gives 1, 10 gives 11 and 1000 gives 1050.
qint64 MotionTimeline::shownMs() const
{
    // The end of a motion is its last step; a little room after it shows that step too.
    return qMax<qint64>(1, m_motion.lengthMs() + qMax<qint64>(1, m_motion.lengthMs() / 20));
}

int MotionTimeline::xAt(qint64 ms) const
{
    const QRect area = plotArea();
    return area.left() + int(double(ms) * area.width() / double(shownMs()));
}

QRect MotionTimeline::playheadStrip(qint64 ms) const
{
    return QRect(xAt(ms) - 2, 0, 5, height());
}

void MotionTimeline::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect area = plotArea();
    // Before the first setMotion there are no lanes and m_heldFrom is empty, so the lookup below
    // must not be reached.
    if (m_lanes.isEmpty() || area.width() <= 0) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No steps to show"));
        return;
    }
    const qint64 length = shownMs();
    const auto x = [&](qint64 ms) { return xAt(ms); };
    const int laneHeight = qMin(24, area.height() / int(m_lanes.size()));
    const auto laneTop = [&](int lane) { return area.top() + lane * laneHeight; };

    const QColor bar = palette().color(QPalette::Highlight);
    const QColor text = palette().color(QPalette::Text);
    for (int lane = 0; lane < m_lanes.size(); ++lane) {
        p.setPen(text);
        p.drawText(QRect(4, laneTop(lane), LabelWidth - 8, laneHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   MotionFile::whatName(m_lanes[lane]));
        p.setPen(palette().color(QPalette::Midlight));
        p.drawLine(area.left(), laneTop(lane) + laneHeight - 1, area.right(), laneTop(lane) + laneHeight - 1);
    }
    // Each button is held from its step until the next change; the end releases. Only
    // the steps under the part to be drawn are visited.
    const std::vector<MotionEvent> &events = m_motion.events;
    // The inverse of xAt, begun 3 pixels early so that a tick centred just outside the strip is
    // still drawn. Left of the plot it would be negative, hence the 0.
    const qint64 firstMs = qMax<qint64>(0, (event->rect().left() - 3 - area.left()) * length / qMax(1, area.width()));
    const size_t first = size_t(std::lower_bound(events.begin(), events.end(), firstMs,
                                                 [](const MotionEvent &e, qint64 ms) { return e.ms < ms; })
                                - events.begin());
    // `first` may be one past the last step; the table's extra entry covers that.
    const int from = m_heldFrom[first];
    int held = from >= 0 ? events[size_t(from)].what : MotionEvent::Release;
    qint64 since = from >= 0 ? events[size_t(from)].ms : 0;
    const auto drawHeld = [&](qint64 until) {
        if (held < 0)
            return;
        const int lane = int(m_lanes.indexOf(held));
        const QRect r(x(since), laneTop(lane) + 3, qMax(2, x(until) - x(since)), laneHeight - 7);
        p.fillRect(r, bar);
    };
    const int right = event->rect().right() + 3;
    for (size_t i = first; i < events.size(); ++i) {
        const MotionEvent &e = events[i];
        // The bar that runs out of the strip is drawn, then `held` is cleared so that the call
        // after the loop draws nothing more.
        if (x(e.ms) > right) {
            drawHeld(e.ms);
            held = MotionEvent::Release;
            break;
        }
        if (e.what == MotionEvent::Neutral) {
            const int lane = int(m_lanes.indexOf(MotionEvent::Neutral));
            p.fillRect(QRect(x(e.ms) - 1, laneTop(lane) + 3, 3, laneHeight - 7), text);
            drawHeld(e.ms);
            held = MotionEvent::Release;
            continue;
        }
        drawHeld(e.ms);
        held = e.what;
        since = e.ms;
    }
    drawHeld(m_motion.lengthMs());

    // The time axis, in seconds.
    p.setPen(text);
    const int axisY = area.bottom() + 2;
    p.drawLine(area.left(), axisY, area.right(), axisY);
    const qint64 step = tickStep(length, 8);
    for (qint64 ms = 0; ms <= length; ms += step) {
        p.drawLine(x(ms), axisY, x(ms), axisY + 3);
        // With a step of 500, the labels read 0.5 s, then 1 s.
        const QString label = step >= 1000 || ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000)
                                                             : QStringLiteral("%1 s").arg(double(ms) / 1000.0);
        p.drawText(QRect(x(ms) - 30, axisY + 3, 60, AxisHeight - 4), Qt::AlignHCenter | Qt::AlignTop, label);
    }
    if (m_playhead >= 0) {
        p.setPen(QPen(QColor(220, 40, 40), 2));
        p.drawLine(x(m_playhead), area.top(), x(m_playhead), axisY);
    }
}

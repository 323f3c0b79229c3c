/*
 * Passes a widget's hover, press, release and paint events to callbacks, skipping those left
 * unset. An accepted left press sets a flag that the matching release needs and clears, so press
 * and release callbacks come in pairs.
 */
#include "pad/PadCanvas.h"

#include <QMouseEvent>
#include <QPainter>

PadCanvas::PadCanvas(int index, QWidget *parent)
    : QWidget(parent)
    , m_index(index)
{
    // A click on the pad must not move keyboard focus away from the widget that has it.
    setFocusPolicy(Qt::NoFocus);
}

void PadCanvas::enterEvent(QEnterEvent *event)
{
    if (m_handlers.mouseEnter)
        m_handlers.mouseEnter(*this);
    QWidget::enterEvent(event);
}

void PadCanvas::leaveEvent(QEvent *event)
{
    if (m_handlers.mouseExit)
        m_handlers.mouseExit(*this);
    QWidget::leaveEvent(event);
}

void PadCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressAccepted || !m_handlers.mouseDown) {
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint();
    m_pressAccepted = m_handlers.mouseDown(*this, p.x(), p.y());
    event->setAccepted(m_pressAccepted);
}

void PadCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressAccepted) {
        event->ignore();
        return;
    }
    // Cleared before the callback runs, so the next press can be accepted whether or not mouseUp
    // is set.
    m_pressAccepted = false;
    if (m_handlers.mouseUp) {
        const QPoint p = event->position().toPoint();
        m_handlers.mouseUp(*this, p.x(), p.y());
    }
}

void PadCanvas::paintEvent(QPaintEvent *event)
{
    if (!m_handlers.paint)
        return;
    QPainter painter(this);
    m_handlers.paint(*this, painter, event->region());
}

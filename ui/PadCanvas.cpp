#include "ui/PadCanvas.h"

#include <QMouseEvent>
#include <QPainter>

PadCanvas::PadCanvas(int index, QWidget *parent)
    : QWidget(parent)
    , m_index(index)
{
    setFocusPolicy(Qt::NoFocus);
}

void PadCanvas::enterEvent(QEnterEvent *event)
{
    emit entered();
    QWidget::enterEvent(event);
}

void PadCanvas::leaveEvent(QEvent *event)
{
    emit left();
    QWidget::leaveEvent(event);
}

void PadCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Every left press starts afresh: the release of an earlier one may have gone
    // to another window, and must not make this press look like a duplicate.
    bool accepted = false;
    emit pressed(event->position().toPoint(), &accepted);
    m_pressAccepted = accepted;
    event->setAccepted(accepted);
}

void PadCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressAccepted) {
        event->ignore();
        return;
    }
    m_pressAccepted = false;
    emit released(event->position().toPoint());
}

void PadCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    emit painting(painter, event->region());
}

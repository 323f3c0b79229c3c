/*
 * Filters the application's events and emits grabbed() when a popup or modal window gets its Show
 * event, letting the event go on to its receiver.
 */
#include "ui/InputGrabWatch.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

InputGrabWatch::InputGrabWatch(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool InputGrabWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        const auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && (widget->windowType() == Qt::Popup || widget->isModal()))
            emit grabbed();
    }
    return false;
}

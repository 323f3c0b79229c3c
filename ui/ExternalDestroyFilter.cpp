#include "ui/ExternalDestroyFilter.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <xcb/xcb.h>

ExternalDestroyFilter::ExternalDestroyFilter(QWidget *window)
    : m_window(window)
{
}

bool ExternalDestroyFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_window || !m_window->testAttribute(Qt::WA_WState_Created))
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
        return false;
    const auto *destroy = static_cast<const xcb_destroy_notify_event_t *>(message);
    if (destroy->window != xcb_window_t(m_window->winId()))
        return false;
    // The close path ends a hold and closes the port; the last window closing quits.
    // With its window gone there is nobody to ask first.
    m_window->setProperty(GoneProperty, true);
    QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
    return false;
}

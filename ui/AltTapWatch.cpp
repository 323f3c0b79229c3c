/*
 * Watches key, mouse and focus events through a filter on the application and emits tapped() when
 * Alt is pressed and released alone in the window. The press sets m_armed, and the release counts
 * only if nothing cleared it in between. The filter always returns false, so events still reach
 * their receivers.
 */
#include "ui/AltTapWatch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

AltTapWatch::AltTapWatch(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    qApp->installEventFilter(this);
}

bool AltTapWatch::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto &key = static_cast<const QKeyEvent &>(*event);
        auto *widget = qobject_cast<QWidget *>(watched);
        // Each key event reaches the filter once a widget it passes through: only the
        // first, the focus widget (or the window itself when none has the focus), counts.
        QWidget *first = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (!widget || widget != first)
            return false;
        const bool alt =
            key.key() == Qt::Key_Alt && (key.modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier)) == Qt::NoModifier;
        if (event->type() == QEvent::KeyPress) {
            // Another key's press writes false here, so Alt+F is no tap; so does Alt's own
            // auto-repeat, which rules out a long hold.
            m_armed = alt && !key.isAutoRepeat() && widget->window() == m_window;
        } else if (alt && m_armed && !key.isAutoRepeat()) {
            m_armed = false;
            if (m_window->isActiveWindow() && !QApplication::activePopupWidget() && !QApplication::activeModalWidget())
                emit tapped();
        }
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::WindowDeactivate:
    case QEvent::FocusOut:
    case QEvent::Leave: m_armed = false; return false;
    default: return false;
    }
}

/*
 * Runs a callback after a window's first paint. An exposed window gets a zero timer at once;
 * otherwise a filter waits for the expose event, queues the callback and deletes itself.
 */
#include "ui/AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace {

class ExposeWatch : public QObject
{
public:
    ExposeWatch(QWindow *window, std::function<void()> then)
        : QObject(window)
        , m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            // Removed first, so another expose before the deferred deletion cannot run the
            // callback twice.
            watched->removeEventFilter(this);
            // Queued: the paint that this expose starts comes first.
            QTimer::singleShot(0, watched, m_then);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

void AfterFirstPaint(QWindow *window, std::function<void()> then)
{
    if (window->isExposed())
        QTimer::singleShot(0, window, std::move(then));
    else
        new ExposeWatch(window, std::move(then));
}

#include "ui/Window1.h"

#include "pad/GamepadSource.h"
#include "pad/PadHold.h"

#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

// Runs once, just after the window's first paint (exposing paints at once).
class AfterFirstPaint : public QObject
{
public:
    static void run(QWindow *window, std::function<void()> then)
    {
        if (window->isExposed())
            QTimer::singleShot(0, window, std::move(then));
        else
            new AfterFirstPaint(window, std::move(then));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, watched, m_then);
            deleteLater();
        }
        return false;
    }

private:
    AfterFirstPaint(QWindow *window, std::function<void()> then)
        : QObject(window)
        , m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

    std::function<void()> m_then;
};

} // namespace

void Window1::connectGamepad()
{
    auto *pads = new GamepadSource(this);
    pads->setObjectName(QStringLiteral("Gamepads"));
    connect(pads, &GamepadSource::buttonDown, this, [this](int button, PadSource source) {
        if (mConnected)
            mHold->down(button, source, chosenRobot());
    });
    connect(pads, &GamepadSource::buttonUp, mHold, &PadHold::up);
    connect(pads, &GamepadSource::neutral, this, &Window1::PushButton2_Action);
    connect(pads, &GamepadSource::padGone, mHold, &PadHold::endSource);
    // Loading SDL must not delay the first paint.
    AfterFirstPaint::run(windowHandle(), [pads] { pads->watch(); });
}

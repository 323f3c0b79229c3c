#pragma once

#include <QWidget>

#include <functional>

class QPainter;

// One element of the window's array of pad button areas. It draws nothing and
// decides nothing itself: every event goes to the handlers the window attaches.
class PadCanvas : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Index READ Index CONSTANT)
public:
    struct Handlers
    {
        std::function<void(PadCanvas &)> mouseEnter;
        std::function<void(PadCanvas &)> mouseExit;
        // True accepts the press; only an accepted press gets its mouse-up.
        std::function<bool(PadCanvas &, int x, int y)> mouseDown;
        std::function<void(PadCanvas &, int x, int y)> mouseUp;
        std::function<void(PadCanvas &, QPainter &, const QRegion &areas)> paint;
    };

    PadCanvas(int index, QWidget *parent);

    int Index() const { return m_index; }
    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    const int m_index;
    Handlers m_handlers;
    bool m_pressAccepted = false;
};

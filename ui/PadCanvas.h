#pragma once

#include <QWidget>

class QPainter;

// One element of the window's array of pad button areas. It draws nothing and
// decides nothing itself: it reports its events, like any widget.
class PadCanvas : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Index READ Index CONSTANT)
public:
    PadCanvas(int index, QWidget *parent);

    int Index() const { return m_index; }

signals:
    void entered();
    void left();
    // A receiver that takes the press sets *accepted; only a taken press gets its release.
    void pressed(QPoint at, bool *accepted);
    void released(QPoint at);
    void painting(QPainter &painter, const QRegion &areas);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    const int m_index;
    bool m_pressAccepted = false;
};

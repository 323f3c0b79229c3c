#pragma once

#include <QWidget>

class QPainter;
class QTimer;

// One element of the window's array of pad button areas. It draws nothing and
// decides nothing itself: it reports its events, like any widget. From the keyboard
// it is a button: Tab reaches it, it shows the focus, and Space held is a mouse
// button held on it. Screen readers see a push button with its name and its pressed
// state.
class PadCanvas : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Index READ Index CONSTANT)
public:
    // X repeats a held key as release + press pairs that Qt does not always mark: a
    // Space release counts only when no press follows within this gap.
    static constexpr int RepeatGapMs = 40;

    PadCanvas(int index, QWidget *parent);

    // What screen readers are told of the pad's buttons and of the captioned popups;
    // before the first control is made, which accessibility may query at once.
    static void installAccessibility();

    int Index() const { return m_index; }

    // Whether the robot holds this button now, as screen readers are told.
    bool isShownPressed() const { return m_shownPressed; }
    void setShownPressed(bool pressed);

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
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Space went up for good (or the focus went): the press it made ends.
    void spaceUp();

    const int m_index;
    bool m_pressAccepted = false;
    bool m_spaceAccepted = false;
    bool m_shownPressed = false;
    QTimer *m_spaceLeaving = nullptr;
};

#pragma once

#include <QHash>
#include <QObject>

class QKeyEvent;
class QTimer;
class Window1;

// Feeds the mapped keys to the window's hold while the window is active, whichever
// control has the focus, so that a key never does two things. Keys with Ctrl, Alt
// or Meta (menu shortcuts), an open popup list, a message box and an editable text
// keep their keys.
//
// Auto-repeat never reaches the robot: X repeats a held key as release + press
// pairs that Qt does not always mark, so a release counts only when no press of the
// same key follows within RepeatGapMs.
class KeyboardInput : public QObject
{
    Q_OBJECT
public:
    static constexpr int RepeatGapMs = 40;

    explicit KeyboardInput(Window1 &window);

    // The window lost the keyboard: whatever it held is released.
    void releaseAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool takes(QObject *watched, const QKeyEvent &key) const;
    void keyDown(int key, int button);
    void keyUp(int key);
    bool buttonStillDown(int button) const;

    Window1 &m_window;
    QHash<int, int> m_down; // key -> pad button, for keys held now
    QHash<int, QTimer *> m_leaving; // keys released, unless a press follows soon
};

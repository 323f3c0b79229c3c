#pragma once

#include <QHash>
#include <QObject>

class KeySource;
class QKeyEvent;
class QTimer;
class RobotStation;
class Window1;

// Feeds the mapped keys to the window's robot while the window is active and
// connected, whichever control has the focus, so that a key never does two things.
// Disconnected, the keys belong to the controls, as in any dialog. Keys with Ctrl,
// Alt or Meta (menu shortcuts), an open popup list, a message box and an editable
// text keep their keys, and so do the keys the keyboard's profile gives nothing to do.
// A key is known by its place (KeyMap::padKey); what it does is its profile's
// (KeySource).
//
// Auto-repeat never reaches the robot: X repeats a held key as release + press
// pairs that Qt does not always mark, so a release counts only when no press of the
// same key follows within RepeatGapMs.
class KeyboardInput : public QObject
{
    Q_OBJECT
public:
    static constexpr int RepeatGapMs = 40;

    KeyboardInput(Window1 &window, RobotStation &robot);

    // The window lost the keyboard: no key it holds will be seen going up. The
    // caller ends the keyboard's hold.
    void forgetKeys();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool takes(QObject *watched, const QKeyEvent &key, quint32 id) const;
    void keyDown(quint32 id, int key);
    void keyUp(quint32 id);

    Window1 &m_window;
    RobotStation &m_robot;
    KeySource *m_keys;
    QHash<quint32, int> m_down; // key -> KeyMap's key, for keys held now
    QHash<quint32, QTimer *> m_leaving; // keys released, unless a press follows soon
};

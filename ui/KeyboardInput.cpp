#include "ui/KeyboardInput.h"

#include "input/KeyMap.h"
#include "pad/PadHold.h"
#include "robot/RobotStation.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

bool isEditableText(const QWidget *w)
{
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    return false;
}

} // namespace

KeyboardInput::KeyboardInput(Window1 &window, RobotStation &robot)
    : QObject(&window)
    , m_window(window)
    , m_robot(&robot)
{
    qApp->installEventFilter(this);
}

bool KeyboardInput::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    const auto &key = static_cast<const QKeyEvent &>(*event);
    const auto padKey = KeyMap::padKey(key.nativeScanCode(), key.key());
    if (!padKey || !takes(watched, key, padKey->id))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Ours: no shortcut of a focused control may take it first.
        event->accept();
        return false;
    }
    if (key.isAutoRepeat())
        return true;
    if (type == QEvent::KeyPress)
        keyDown(padKey->id, padKey->button);
    else
        keyUp(padKey->id);
    return true;
}

bool KeyboardInput::takes(QObject *watched, const QKeyEvent &key, quint32 id) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != &m_window || !m_window.isActiveWindow())
        return false;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    // A key already down is ours until it goes up, whatever the modifiers do meanwhile.
    if (m_down.contains(id))
        return true;
    // Nothing can be sent: the arrows and letters work the controls.
    if (!m_robot->isConnected())
        return false;
    // Typing goes to an editable text: there a letter is a letter.
    if (isEditableText(widget))
        return false;
    return (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
}

void KeyboardInput::keyDown(quint32 key, int button)
{
    if (QTimer *leaving = m_leaving.take(key)) {
        // The release just before was auto-repeat: the key never went up.
        delete leaving;
        return;
    }
    if (m_down.contains(key))
        return;
    m_down.insert(key, button);
    // The hold takes a button the keyboard holds already as a repeat; after NEUTRAL
    // it holds none, and the other key of the same button presses it anew.
    if (button == KeyMap::Neutral)
        m_robot->neutral();
    else
        m_robot->down(button, {PadSource::Keyboard});
}

void KeyboardInput::keyUp(quint32 key)
{
    if (!m_down.contains(key) || m_leaving.contains(key))
        return;
    auto *leaving = new QTimer(this);
    leaving->setSingleShot(true);
    connect(leaving, &QTimer::timeout, this, [this, key] {
        delete m_leaving.take(key);
        const int button = m_down.take(key);
        // W and ↑ drive the same button: it goes up with the last of them.
        if (button != KeyMap::Neutral && !buttonStillDown(button))
            m_robot->up(button, {PadSource::Keyboard});
    });
    m_leaving.insert(key, leaving);
    leaving->start(RepeatGapMs);
}

bool KeyboardInput::buttonStillDown(int button) const
{
    for (auto it = m_down.cbegin(); it != m_down.cend(); ++it) {
        if (it.value() == button)
            return true;
    }
    return false;
}

void KeyboardInput::forgetKeys()
{
    qDeleteAll(m_leaving);
    m_leaving.clear();
    m_down.clear();
}

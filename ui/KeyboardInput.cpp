#include "ui/KeyboardInput.h"

#include "input/GamepadRouter.h"
#include "input/KeyMap.h"
#include "input/KeySource.h"
#include "pad/PadHold.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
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
    , m_robot(robot)
    , m_keys(new KeySource(robot, this))
{
    qApp->installEventFilter(this);
    // The keyboard's profile is the app's, kept with the pads' profiles.
    if (GamepadRouter *router = window.Fleet() ? GamepadRouter::of(*window.Fleet()) : nullptr) {
        m_keys->setProfile(router->profileOf(GamepadRouter::keyboardKey()));
        connect(router, &GamepadRouter::padsChanged, m_keys,
                [keys = m_keys, router] { keys->setProfile(router->profileOf(GamepadRouter::keyboardKey())); });
        m_keys->setCommandRunner([router = QPointer<GamepadRouter>(router), &window](const PadAction &action) {
            if (router && window.Station())
                router->runKeyboardAction(action, *window.Station());
        });
    }
}

bool KeyboardInput::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    const auto &key = static_cast<const QKeyEvent &>(*event);
    const auto padKey = KeyMap::padKey(key.nativeScanCode(), key.key());
    if (!padKey || (!m_down.contains(padKey->id) && !m_keys->drives(padKey->key)) || !takes(watched, key, padKey->id))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Ours: no shortcut of a focused control may take it first.
        event->accept();
        return false;
    }
    if (key.isAutoRepeat())
        return true;
    if (type == QEvent::KeyPress)
        keyDown(padKey->id, padKey->key);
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
    if (!m_robot.isConnected())
        return false;
    // Typing goes to an editable text: there a letter is a letter.
    if (isEditableText(widget))
        return false;
    return (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
}

void KeyboardInput::keyDown(quint32 id, int key)
{
    if (QTimer *leaving = m_leaving.take(id)) {
        // The release just before was auto-repeat: the key never went up.
        delete leaving;
        return;
    }
    if (m_down.contains(id))
        return;
    m_down.insert(id, key);
    m_keys->down(key);
}

void KeyboardInput::keyUp(quint32 id)
{
    if (!m_down.contains(id) || m_leaving.contains(id))
        return;
    auto *leaving = new QTimer(this);
    leaving->setSingleShot(true);
    connect(leaving, &QTimer::timeout, this, [this, id] {
        delete m_leaving.take(id);
        m_keys->up(m_down.take(id));
    });
    m_leaving.insert(id, leaving);
    leaving->start(RepeatGapMs);
}

void KeyboardInput::forgetKeys()
{
    qDeleteAll(m_leaving);
    m_leaving.clear();
    m_down.clear();
    m_keys->clear();
}

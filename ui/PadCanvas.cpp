#include "ui/PadCanvas.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <utility>

namespace {

// A pad area as a push button for screen readers: its name, and "pressed" while
// the robot holds it. Pressing goes through the mouse, the keyboard and Space.
class PadButtonAccessible : public QAccessibleWidget
{
public:
    explicit PadButtonAccessible(PadCanvas *canvas)
        : QAccessibleWidget(canvas, QAccessible::Button)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = static_cast<const PadCanvas *>(widget())->isShownPressed();
        return s;
    }
};

// A popup (its caption may come after the first query): on Linux Qt names a popup by the row it shows, which
// tells a screen reader's user nothing about what it sets. Its name is the caption,
// its value the row.
class CaptionedPopupAccessible : public QAccessibleWidget
{
public:
    explicit CaptionedPopupAccessible(QComboBox *popup)
        : QAccessibleWidget(popup, QAccessible::ComboBox)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        const auto *popup = static_cast<const QComboBox *>(widget());
        if (t == QAccessible::Name)
            return popup->accessibleName().isEmpty() ? popup->currentText() : popup->accessibleName();
        if (t == QAccessible::Value)
            return popup->currentText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction())
            static_cast<QComboBox *>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("PadCanvas"))
        return new PadButtonAccessible(static_cast<PadCanvas *>(object));
    if (auto *popup = qobject_cast<QComboBox *>(object);
        popup && className == QLatin1String("QComboBox") && !popup->isEditable())
        return new CaptionedPopupAccessible(popup);
    return nullptr;
}

} // namespace

void PadCanvas::installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

PadCanvas::PadCanvas(int index, QWidget *parent)
    : QWidget(parent)
    , m_index(index)
{
    installAccessibility();
    // Tab reaches it; a click does not move the focus away from where the user left it.
    setFocusPolicy(Qt::TabFocus);
}

void PadCanvas::setShownPressed(bool pressed)
{
    if (m_shownPressed == pressed)
        return;
    m_shownPressed = pressed;
    QAccessible::State changed;
    changed.pressed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void PadCanvas::enterEvent(QEnterEvent *event)
{
    emit entered();
    QWidget::enterEvent(event);
}

void PadCanvas::leaveEvent(QEvent *event)
{
    emit left();
    QWidget::leaveEvent(event);
}

void PadCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Every left press starts afresh: the release of an earlier one may have gone
    // to another window, and must not make this press look like a duplicate.
    bool accepted = false;
    emit pressed(event->position().toPoint(), &accepted);
    m_pressAccepted = accepted;
    event->setAccepted(accepted);
}

void PadCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressAccepted) {
        event->ignore();
        return;
    }
    m_pressAccepted = false;
    emit released(event->position().toPoint());
}

void PadCanvas::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space || (event->modifiers() & ~Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (m_spaceLeaving && m_spaceLeaving->isActive()) {
        // The release just before was auto-repeat: the key never went up.
        m_spaceLeaving->stop();
        return;
    }
    if (event->isAutoRepeat() || m_spaceAccepted)
        return;
    bool accepted = false;
    emit pressed(rect().center(), &accepted);
    m_spaceAccepted = accepted;
}

void PadCanvas::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat() || !m_spaceAccepted)
        return;
    if (!m_spaceLeaving) {
        m_spaceLeaving = new QTimer(this);
        m_spaceLeaving->setSingleShot(true);
        m_spaceLeaving->setInterval(RepeatGapMs);
        connect(m_spaceLeaving, &QTimer::timeout, this, &PadCanvas::spaceUp);
    }
    m_spaceLeaving->start();
}

void PadCanvas::spaceUp()
{
    if (m_spaceLeaving)
        m_spaceLeaving->stop();
    if (!std::exchange(m_spaceAccepted, false))
        return;
    emit released(rect().center());
}

void PadCanvas::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void PadCanvas::focusOutEvent(QFocusEvent *event)
{
    // The key-up of a Space held here will not come to this button.
    spaceUp();
    update();
    QWidget::focusOutEvent(event);
}

void PadCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    emit painting(painter, event->region());
    if (hasFocus()) {
        // Two rings, bright outside, dark inside, so the focus shows on the dark pad
        // and on the light backdrop alike.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0xff, 0xb3, 0x00), 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
    }
}

/*
 * Gives out the toolbar overflow arrows as placeholders and passes other icon requests straight to
 * the proxied style. standardIcon wraps a lambda in an icon engine; the first call that needs the
 * real icon runs it through icon(), and later calls reuse the result.
 */
#include "ui/DeferredIconStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace {

// Stands for an icon that is made on first use.
class DeferredIconEngine : public QIconEngine
{
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : m_make(std::move(make))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return icon().isNull(); }
    // Fixed text, so asking for the key does not make the icon.
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    // Copies the maker and, if there is one, the made icon; a clone taken earlier makes its own
    // later.
    QIconEngine *clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon &icon()
    {
        // The optional tells "not made yet" from "made but null", so a null result is kept and not
        // asked for again.
        if (!m_icon)
            m_icon = m_make();
        return *m_icon;
    }

    std::function<QIcon()> m_make;
    std::optional<QIcon> m_icon;
};

} // namespace

QIcon DeferredIconStyle::standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const
{
    const bool overflowArrow =
        which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton;
    // An option would have to outlive this call; the menu bar passes none.
    if (!overflowArrow || option)
        return QProxyStyle::standardIcon(which, option, widget);
    // Either may be gone by the time the icon is drawn.
    QPointer<QStyle> base(baseStyle());
    QPointer<QWidget> asker(const_cast<QWidget *>(widget));
    // QIcon takes ownership of the engine. The lambda asks the base style, not this one, so it
    // does not come back here; with the style gone it gives a null icon.
    return QIcon(new DeferredIconEngine(
        [base, asker, which] { return base ? base->standardIcon(which, nullptr, asker.data()) : QIcon(); }));
}

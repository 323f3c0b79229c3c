/*
 * Sets the text size of a fresh popup without the work QComboBox does on a font change, and
 * narrows a button's caption to its width.
 */
#include "ui/TextSize.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QPushButton>

namespace {

class FontChangeFilter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::FontChange; }
};

} // namespace

void setNewPopupTextSize(QComboBox *popup, int points)
{
    FontChangeFilter filter;
    // setFont() sends FontChange before it returns, so the filter can live on the stack.
    popup->installEventFilter(&filter);
    setTextSize(popup, points);
    popup->removeEventFilter(&filter);
}

void setFittedCaption(QPushButton *button, const QString &caption)
{
    // The font the button was given, kept from before the first fitting.
    const char *const designFont = "designFont";
    // Each fitting starts from this font; starting from the current one would narrow the caption
    // further on every call.
    if (!button->property(designFont).isValid())
        button->setProperty(designFont, button->font());
    QFont font = button->property(designFont).value<QFont>();
    const int room = button->width() - 10; // the frame and a little air on each side
    const int advance = QFontMetrics(font).horizontalAdvance(caption);
    if (advance > room) {
        const int stretch = font.stretch() > 0 ? font.stretch() : int(QFont::Unstretched);
        // With 70 pixels of room for 80, a stretch of 100 becomes 87.
        font.setStretch(qMax(int(QFont::Condensed), stretch * room / advance));
    }
    button->setFont(font);
    button->setText(caption);
}

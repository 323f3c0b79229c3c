#include "ui/TextSize.h"

#include <QComboBox>
#include <QEvent>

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
    popup->installEventFilter(&filter);
    setTextSize(popup, points);
    popup->removeEventFilter(&filter);
}

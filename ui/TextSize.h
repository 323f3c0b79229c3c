#pragma once

#include <QWidget>

class QComboBox;
class QPushButton;

// Text sizes are given in points, in the system font.
inline void setTextSize(QWidget *w, int points)
{
    QFont f = w->font();
    f.setPointSize(points);
    w->setFont(f);
}

// The same for a popup that has never been opened or measured. A font change
// makes QComboBox build its list and popup frame at once, which start-up does not
// need; the list takes the popup's font when it is built on first opening.
void setNewPopupTextSize(QComboBox *popup, int points);

// Sets a button's caption; one that would touch the frame at the button's own
// font is drawn narrower (down to a condensed face) rather than smaller.
void setFittedCaption(QPushButton *button, const QString &caption);

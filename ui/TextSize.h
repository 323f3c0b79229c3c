#pragma once

#include <QWidget>

// Text sizes are given in points, in the system font.
inline void setTextSize(QWidget *w, int points)
{
    QFont f = w->font();
    f.setPointSize(points);
    w->setFont(f);
}

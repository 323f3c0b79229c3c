#pragma once

#include "ui/PadCanvas.h"
#include "ui/Window1.h"

#include <QtTest>

// A pad button pressed and released through the window, as a real click: the canvas
// under the pointer gets the press and keeps the mouse until the release.
inline QPoint padCentre(Window1 *window, int index)
{
    PadCanvas *canvas = window->CtrCV(index);
    return canvas->mapTo(window, canvas->rect().center());
}

inline void pressPad(Window1 *window, int index)
{
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, padCentre(window, index));
}

inline void releasePad(Window1 *window, int index)
{
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, padCentre(window, index));
}

inline void clickPad(Window1 *window, int index)
{
    pressPad(window, index);
    releasePad(window, index);
}

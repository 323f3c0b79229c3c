#pragma once

#include <QPointer>
#include <QString>

class ControlDesk;
class PadHold;
class QObject;

// One robot as the dispatcher knows it.
struct ControlTarget
{
    int key; // never used again, unlike a name: a pin to a removed robot stays dead
    QString name;
    QPointer<PadHold> hold; // the window may take it down first
    QPointer<ControlDesk> desk;
    QObject *context; // its connections end with it
    bool connected;
    QString port;
};

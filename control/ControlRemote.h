#pragma once

#include <QObject>
#include <QString>

// The phone remote as a robot's desk switches it: the command core knows no more of
// it, so the remote's host, which is made on the core, is handed to it.
class ControlRemote : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Empty words when on, else why not. port 0: the remembered one.
    virtual QString switchOn(const QString &host, int port) = 0;
    virtual void switchOff() = 0;
    virtual bool isOn() const = 0;
    // "http://ADDRESS:PORT" when switchOn(host, port) would find it serving there; else empty.
    virtual QString serving(const QString &host, int port) const = 0;
    // A fresh one-time pairing address for that robot alone; empty while off.
    virtual QString newPairingAddress(const QString &robot) = 0;
    // The same for the referee's phone, which drives no robot; empty while off.
    virtual QString newRefereeAddress() = 0;
};

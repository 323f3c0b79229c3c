#pragma once

#include "control/ControlRemote.h"

#include <QObject>
#include <QPointer>
#include <QString>

class ControlCore;
class ControlDispatcher;
class RemoteService;

// Keeps the phone remote for the app: loads its module on first need, switches it
// on and off, and remembers the last port served on.
class RemoteHost : public ControlRemote
{
    Q_OBJECT
public:
    RemoteHost(ControlDispatcher &dispatcher, QObject *parent = nullptr);
    ~RemoteHost() override;
    // The core's host, made now (beside its dispatcher, handed to its desks) if it has none.
    static RemoteHost *of(ControlCore &core);

    // The module, loaded now if it is not yet; null, with the reason in failure(),
    // when it cannot be.
    RemoteService *service();
    // Null while the module has not been loaded.
    RemoteService *loaded() const;
    QString failure() const { return m_failure; }

    // Empty words when on, else why not. port 0: the remembered one.
    QString switchOn(const QString &host, int port) override;
    void switchOff() override;
    // As the command line's --remote: switches on at [ADDRESS:]PORT, or says on
    // stderr and to the user why not.
    void switchOnAt(const QString &remote);
    bool isOn() const override;
    // "http://ADDRESS:PORT" when switchOn(host, port) would find it serving there; else empty.
    QString serving(const QString &host, int port) const override;
    QString newPairingAddress(const QString &robot) override;
    QString newRefereeAddress() override;
    int rememberedPort() const;

    // Where the module is looked for: beside the app's lib folder. Tests point it
    // elsewhere; empty restores the default.
    static QString modulePath();
    static void setModulePathForTesting(const QString &path);

private:
    ControlDispatcher &m_dispatcher;
    QPointer<RemoteService> m_service;
    QString m_failure;
};

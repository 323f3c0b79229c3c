#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class ControlDispatcher;
class RemoteService;

// Keeps the phone remote for the app: loads its module on first need, switches it
// on and off, and remembers the last port served on.
class RemoteHost : public QObject
{
    Q_OBJECT
public:
    RemoteHost(ControlDispatcher &dispatcher, QObject *parent = nullptr);
    ~RemoteHost() override;

    // The module, loaded now if it is not yet; null, with the reason in failure(),
    // when it cannot be.
    RemoteService *service();
    // Null while the module has not been loaded.
    RemoteService *loaded() const;
    QString failure() const { return m_failure; }

    // Empty words when on, else why not. port 0: the remembered one.
    QString switchOn(const QString &host, int port);
    void switchOff();
    bool isOn() const;
    // "http://ADDRESS:PORT" when switchOn(host, port) would find it serving there; else empty.
    QString serving(const QString &host, int port) const;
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

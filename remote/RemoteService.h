#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The phone remote as the app sees it. Its server lives in a module of its own,
// loaded only when the remote is first wanted, so that neither the WebSocket nor the
// QR code library slows a start that does not use it; the app speaks to it through
// this interface alone.
class RemoteService : public QObject
{
    Q_OBJECT
public:
    struct Device
    {
        QString id;
        QString address;
        QString browser;
        QDateTime lastSeen;
        QString robot; // the one it drives
        bool referee = false; // drives none: runs the match clock
    };

    using QObject::QObject;

    // Serves on host:port (an IP address; empty for the first non-loopback IPv4
    // one). Empty words when serving, else why not.
    virtual QString start(const QString &host, int port) = 0;
    // Every session and connection ends, every phone's hold with it.
    virtual void stop() = 0;
    virtual bool isOn() const = 0;
    // True while serving where start(host, port) would serve.
    virtual bool serves(const QString &host, int port) const = 0;
    // The address served on, as given ("0.0.0.0" for all of them), and the port;
    // empty and 0 while off.
    virtual QString host() const = 0;
    virtual int port() const = 0;
    // "http://ADDRESS:PORT" while on.
    virtual QString origin() const = 0;
    // The pairing address with a fresh one-time token for the robot (the first robot
    // when empty): the device paired with it drives that robot alone. Empty while
    // off, or when there is no robot of that name.
    virtual QString newPairingAddress(const QString &robot = QString()) = 0;
    // The pairing address with a fresh one-time token for the referee: the device
    // paired with it drives no robot, and runs the match clock (start, pause, resume,
    // abort) alone. Empty while off.
    virtual QString newRefereeAddress() = 0;
    // The robots a phone may be paired for, the first first.
    virtual QStringList robots() const = 0;
    virtual QList<Device> devices() const = 0;
    // Ends the device's session and its connections.
    virtual void revoke(const QString &id) = 0;
    // The addresses one may serve on: the machine's non-loopback ones, the first
    // IPv4 one first.
    virtual QStringList addresses() const = 0;
    // The text as a QR code: `width` rows of `width` modules, one byte each (1 dark),
    // without the quiet zone; empty when it does not fit.
    virtual QByteArray qrCode(const QString &text, int &width) const = 0;

signals:
    // On or off, a device paired, seen, revoked; a robot came, went or was renamed.
    void changed();
};

// The module's one entry point.
class ControlDispatcher;
using RemoteServiceFactory = RemoteService *(*)(ControlDispatcher &dispatcher, QObject *parent);
#define QUORVEL_REMOTE_FACTORY "quorvelCreateRemoteService"

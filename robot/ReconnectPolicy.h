#pragma once

#include "serial/OpenFailure.h"
#include "serial/Reconnector.h"

#include <QObject>
#include <QPointer>

class DeviceWatch;
class QTimer;
class SerialLink;

// Brings a lost link back for a while: a device when the device watch says it is
// there again, a network robot by retrying with growing pauses. Nothing is sent on
// reopening but a release the robot is owed: it stands still until someone presses.
class ReconnectPolicy : public QObject
{
    Q_OBJECT
public:
    // byIdFolder: where the system names adapters by what they are (tests set their own).
    explicit ReconnectPolicy(SerialLink &link, QObject *parent = nullptr,
                             const QString &byIdFolder = QStringLiteral("/dev/serial/by-id"));

    // Without a watch, a lost device is not waited for.
    void setDeviceWatch(const DeviceWatch *watch);
    // The retries' timer ("ReconnectTimer").
    QTimer *timer() const { return m_timer; }
    LineSettings settings() const { return m_memory.settings(); }

    // Every successful open, asked for or not.
    void connected(const QString &device, const LineSettings &settings);
    // The user decides now: a device that returns later must not overrule that.
    void cancel();
    // The link broke; the hold has already ended.
    void linkLost();
    // A network connect that no one asked for failed.
    void attemptFailed();
    void deviceAdded(const QString &device);

signals:
    // words: what ended it, in the user's language (a window shows them), or empty.
    void connectionLost(const QString &device, bool willReconnect, const QString &words, bool network);
    void reconnected();
    // The lost device came back but would not open.
    void reopenFailed(const OpenFailure &failure);
    // The time for retrying a network robot is over.
    void reconnectOver(const QString &device);
    // An open of its own began or ended at once.
    void stateChanged();

private:
    void schedule();
    void retry();
    void reopenLost(const QString &device, bool sayFailure);

    SerialLink &m_link;
    Reconnector m_memory;
    QTimer *m_timer;
    QPointer<const DeviceWatch> m_watch;
};

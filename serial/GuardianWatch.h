#pragma once

#include <QElapsedTimer>
#include <QObject>

class QSocketNotifier;

// Keeps the guardian process (serial/Guardian.h) there for as long as the app runs,
// on the event loop: one that dies (killed, or out of memory) is started again at
// once and handed every line, and a line the channel could not take (a guardian
// that does not read) goes as soon as the channel has room. One for the app.
class GuardianWatch : public QObject
{
    Q_OBJECT
public:
    explicit GuardianWatch(QObject *parent = nullptr);
    ~GuardianWatch() override;

    // Running, and how often it was started again.
    bool isRunning() const;
    int restarts() const;

signals:
    // It died and was started again (started false: it could not be).
    void restarted(bool started);

private:
    void watch();
    void onReadable();
    void restartNow();
    void onWritable();
    void wantRoom();

    QSocketNotifier *m_read = nullptr;
    QSocketNotifier *m_write = nullptr;
    QElapsedTimer m_lastStart;
};

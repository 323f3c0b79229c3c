#pragma once

#include <QElapsedTimer>
#include <QObject>

class QSocketNotifier;
class QTimer;

// A monotonic clock started with the play and a one-shot alarm at a time on it.
// Qt's timers count whole milliseconds, which alone makes a step up to 1 ms late;
// on Linux the alarm is a timerfd set to the exact nanosecond, read by the event loop.
class StepTimer : public QObject
{
    Q_OBJECT
public:
    explicit StepTimer(QObject *parent = nullptr);
    ~StepTimer() override;

    void start();
    qint64 nowNs() const;
    // One alarm at atNs on this clock; a time already past fires at once.
    void armAt(qint64 atNs);
    void cancel();

signals:
    void fired();

private:
    void ring();

    qint64 m_startNs = 0;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QElapsedTimer m_clock; // where there is no timerfd
    QTimer *m_timer = nullptr;
};

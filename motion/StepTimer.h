#pragma once

#include <QElapsedTimer>
#include <QObject>

class QSocketNotifier;
class QTimer;

// A monotonic clock started with the play and a one-shot alarm at a time on it.
// Qt's timers count whole milliseconds, which alone makes a step up to 1 ms late;
// where the system offers a precise alarm (a timerfd on Linux, set to the exact
// nanosecond and read by the event loop) it is used, else a QTimer.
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
    // The system's precise alarm, one file per system (motion/platform/): false
    // where there is none, or it could not be made.
    bool openPreciseAlarm();
    void closePreciseAlarm();
    static qint64 preciseNowNs();
    void armPreciseAt(qint64 absoluteNs);
    void cancelPrecise();
    // Whether the alarm that made the notifier readable still stands.
    bool takePreciseRing();

    void ring();

    qint64 m_startNs = 0;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QElapsedTimer m_clock; // where there is no precise alarm
    QTimer *m_timer = nullptr;
};

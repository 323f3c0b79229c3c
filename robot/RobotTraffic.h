#pragma once

#include "pad/FrameEncoder.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>

class QTimer;

// One line of a robot's traffic: a line of what the robot sent, or one state that
// went to it (a press, a release, NEUTRAL) with what caused it.
struct TrafficLine
{
    enum Direction { Received, Sent };

    qint64 serial = 0; // counts every line ever kept, dropped ones included
    Direction direction = Received;
    qint64 wallMs = 0; // milliseconds since the Unix epoch
    qint64 sinceConnectMs = -1; // since the line opened; -1 while it was closed
    QByteArray bytes; // Received: the line without its end; Sent: the frames
    // Sent only:
    int button = FrameEncoder::ReleaseCommand; // 0..13, or -1 for a release
    RobotModel model = RobotModel::Xero;
    int repeats = 0;
    QString source; // "mouse", "key", "pad", "client", "phone", "broker", "motion", "NEUTRAL", "STOP ALL", "end"

    qint64 cost() const { return qint64(sizeof(TrafficLine)) + bytes.size() + source.size() * 2; }
    // "received" or the frame in words: "XERO triangle x3" / "ZAK release x3".
    QString frameWords() const;
    // The bytes in hexadecimal, "4F 4B 0D"; the text with anything unprintable as ".".
    QString hex() const;
    QString text() const;
    // As scripts and the broker hear it: {"event":"received"|"sent","robot":…,"at":…,…}, no newline.
    QByteArray event(const QString &robot) const;
};

// What a robot sent and was sent, newest last, kept within a bound: the oldest
// lines go first, and how many went is counted. Appending never waits for a view:
// views read the lines when they choose (linesAppended is a hint, not a queue).
class RobotTraffic : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 10000;
    static constexpr qint64 MaxBytes = 4 * 1024 * 1024;
    // A line that never ends (binary chatter, a prompt) is cut into lines of this
    // length, or shown as it is once the robot pauses for QuietMs.
    static constexpr int MaxLineBytes = 256;
    static constexpr int QuietMs = 100;

    explicit RobotTraffic(QObject *parent = nullptr);

    // Lines are kept only while someone keeps them (an open monitor); otherwise each
    // is only handed on (lineAppended) and costs no memory.
    void keep(bool on);
    bool isKept() const { return m_keepers > 0; }

    // The line opened (the since-connect clock starts) or closed.
    void lineOpened(qint64 wallMs);
    void lineClosed();
    // Bytes the robot sent, as drained; split into lines across bursts.
    void received(const QByteArray &bytes, qint64 wallMs);
    // A state went to the robot.
    void sent(int button, RobotModel model, int repeats, const QByteArray &frames, const QString &source, qint64 wallMs);

    const std::deque<TrafficLine> &lines() const { return m_lines; }
    // The serial the next line will get; lines below firstSerial() were dropped or cleared.
    qint64 nextSerial() const { return m_nextSerial; }
    qint64 firstSerial() const { return m_lines.empty() ? m_nextSerial : m_lines.front().serial; }
    // Lines dropped for the bound since the last clear().
    qint64 dropped() const { return m_dropped; }
    void clear();

signals:
    // One line was kept (for the session log, which writes every line).
    void lineAppended(const TrafficLine &line);

private:
    void append(TrafficLine line);
    void flushPartial();

    std::deque<TrafficLine> m_lines;
    qint64 m_bytes = 0;
    qint64 m_nextSerial = 1;
    qint64 m_dropped = 0;
    qint64 m_openedAt = -1;
    int m_keepers = 0;
    QByteArray m_partial; // a line the robot has not ended yet
    qint64 m_partialAt = 0;
    QTimer *m_quiet;
};

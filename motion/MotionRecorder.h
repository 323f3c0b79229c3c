#pragma once

#include "motion/Motion.h"

#include <QElapsedTimer>
#include <QObject>

class PadHold;

// Writes down what the robot receives through the hold, from every source: each
// change of the held button (a button or the release) and each NEUTRAL, with its
// time. It only listens: recording changes nothing that is sent.
class MotionRecorder : public QObject
{
    Q_OBJECT
public:
    explicit MotionRecorder(PadHold &hold, QObject *parent = nullptr);

    void start();
    // What was recorded; a button still held is written as released now.
    Motion stop();
    bool isRecording() const { return m_recording; }

signals:
    void recordingChanged(bool recording);

private:
    void heldChanged(int button);
    void neutralSent();
    void add(int what);

    PadHold &m_hold;
    QElapsedTimer m_clock; // from the first step: no silence is recorded before it
    Motion m_motion;
    int m_held = MotionEvent::Release;
    bool m_recording = false;
};

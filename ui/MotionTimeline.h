#pragma once

#include "motion/Motion.h"

#include <QWidget>

// A motion drawn on a timeline as the robot gets it (steps at one time merged):
// one lane per button it uses, a bar while the button is held, a tick for each
// NEUTRAL, and a playhead while it plays.
class MotionTimeline : public QWidget
{
    Q_OBJECT
public:
    explicit MotionTimeline(QWidget *parent = nullptr);

    void setMotion(const Motion &motion);
    // In the motion's milliseconds; -1 hides it.
    void setPlayhead(qint64 ms);
    qint64 playhead() const { return m_playhead; }
    // The buttons that have a lane, top to bottom.
    const QList<int> &lanes() const { return m_lanes; }

    QSize sizeHint() const override { return {520, 180}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect plotArea() const;
    qint64 shownMs() const;
    int xAt(qint64 ms) const;
    // The strip that the playhead at ms covers.
    QRect playheadStrip(qint64 ms) const;

    Motion m_motion;
    // For each step, and for the end, the step that set the button held there (-1 for
    // none): a repaint of a strip starts at it, not at the start of the motion.
    std::vector<int> m_heldFrom;
    QList<int> m_lanes;
    qint64 m_playhead = -1;
};

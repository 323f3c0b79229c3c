#pragma once

#include <QByteArrayList>
#include <QString>
#include <QtGlobal>

#include <vector>

// One step of a motion: at `ms` from its start the robot gets a button (0..13),
// the release or NEUTRAL.
struct MotionEvent
{
    static constexpr int Release = -1;
    static constexpr int Neutral = -2;

    qint64 ms = 0;
    int what = Release;

    bool operator==(const MotionEvent &o) const { return ms == o.ms && what == o.what; }
};

// A recorded or hand-written routine, as its file holds it.
struct Motion
{
    std::vector<MotionEvent> events; // never earlier than the one before
    QString hotkey; // "F1" to "F12", or empty
    QByteArrayList comments; // whole lines as written, "#" included, in their order

    qint64 lengthMs() const { return events.empty() ? 0 : events.back().ms; }
    int eventCount() const { return int(events.size()); }

    bool operator==(const Motion &o) const
    {
        return events == o.events && hotkey == o.hotkey && comments == o.comments;
    }
};

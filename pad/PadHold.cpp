#include "pad/PadHold.h"

#include "pad/FrameSink.h"

#include <algorithm>
#include <utility>

PadHold::PadHold(FrameSink &sink, QObject *parent)
    : QObject(parent)
    , m_sink(sink)
{
}

PadHold::Because::Because(PadHold &hold, Cause cause, PadSource source)
    : m_hold(hold)
    , m_cause(hold.m_cause)
    , m_source(hold.m_causeSource)
{
    if (hold.m_cause == Cause::Neutral || hold.m_cause == Cause::StopAll)
        return;
    hold.m_cause = cause;
    hold.m_causeSource = source;
}

PadHold::Because::~Because()
{
    m_hold.m_cause = m_cause;
    m_hold.m_causeSource = m_source;
}

bool PadHold::down(int button, PadSource source, RobotModel robot)
{
    const Because why(*this, Cause::Source, source);
    if (!m_sink.canSend() || isStopped())
        return false;
    if (holds(button, source))
        return true; // a repeat of a button already down
    // The user's hand wins: a playing motion stops, with its release, before the press acts.
    yieldTo(source);
    if (isHeld() && robot != m_robot)
        end(); // never mix two robots' frames under one hold
    if (source.kind == PadSource::Motion) {
        // A motion's next button takes over as the last pressed does, with no release between.
        m_down.erase(std::remove_if(m_down.begin(), m_down.end(), [&](const Down &d) { return d.source == source; }),
                     m_down.end());
    } else if (source.kind == PadSource::Mouse || source.kind == PadSource::Client) {
        // One button per source: a new press means the old release was lost, or for a
        // client, that its last press ends.
        const auto mouse = [&](const Down &d) { return d.source == source; };
        const bool heldByMouse = isHeld() && m_down.back().source == source;
        m_down.erase(std::remove_if(m_down.begin(), m_down.end(), mouse), m_down.end());
        if (heldByMouse && m_down.empty())
            send(FrameEncoder::ReleaseCommand, ReleaseRepeats, m_robot);
    }
    m_down.push_back({button, source});
    m_robot = robot;
    // The release is armed before the press goes: at no instant is the robot walking
    // on a press that the way out would not release.
    m_sink.setLastWord(releaseBytes(), m_robot);
    send(button, PressRepeats, robot);
    emit heldChanged(button);
    return true;
}

void PadHold::up(int button, PadSource source)
{
    const Because why(*this, Cause::Source, source);
    const auto it = std::find_if(m_down.begin(), m_down.end(),
                                 [&](const Down &d) { return d.button == button && d.source == source; });
    if (it == m_down.end())
        return;
    const bool wasHeld = std::next(it) == m_down.end();
    const int previous = heldButton();
    m_down.erase(it);
    if (wasHeld)
        afterHeldRemoved(previous);
}

void PadHold::endSources(std::initializer_list<PadSource> sources)
{
    if (!isHeld())
        return;
    const Because why(*this, Cause::Source, *sources.begin());
    const auto ending = [&](const Down &d) {
        return std::find(sources.begin(), sources.end(), d.source) != sources.end();
    };
    const int previous = heldButton();
    const bool heldByEnding = ending(m_down.back());
    m_down.erase(std::remove_if(m_down.begin(), m_down.end(), ending), m_down.end());
    if (heldByEnding)
        afterHeldRemoved(previous);
}

void PadHold::end()
{
    const Because why(*this, Cause::End);
    stopYielding();
    if (isHeld()) {
        const int previous = heldButton();
        m_down.clear();
        afterHeldRemoved(previous);
    }
    emit allEnded();
}

void PadHold::neutral(RobotModel robot, PadSource source)
{
    if (!m_sink.canSend())
        return;
    const Because why(*this, Cause::Neutral, source);
    yieldTo(source);
    // NEUTRAL's own frames are the release: no second one, and nothing is pressed
    // again when a button that was down goes up.
    const bool wasHeld = isHeld();
    m_down.clear();
    send(FrameEncoder::ReleaseCommand, NeutralRepeats, robot);
    m_sink.setLastWord({}, m_robot);
    emit neutralSent();
    if (wasHeld)
        emit heldChanged(-1);
    emit allEnded();
}

void PadHold::setYielding(PadSource source, std::function<void()> stop)
{
    m_yielding = source;
    m_yieldStop = std::move(stop);
}

void PadHold::yieldTo(PadSource source)
{
    if (!(source == m_yielding))
        stopYielding();
}

void PadHold::stopYielding()
{
    if (!m_yieldStop)
        return;
    // Taken first: the stop ends the yielding source's hold, which comes back here.
    const std::function<void()> stop = std::exchange(m_yieldStop, nullptr);
    stop();
}

QString PadHold::stopWords() const
{
    const QString why = m_stopWhy ? m_stopWhy() : QString();
    return why.isEmpty() ? QString::fromLatin1(StoppedWords) : why;
}

bool PadHold::canSend() const
{
    return m_sink.canSend();
}

bool PadHold::holds(int button, PadSource source) const
{
    return std::any_of(m_down.begin(), m_down.end(),
                       [&](const Down &d) { return d.button == button && d.source == source; });
}

QByteArray PadHold::releaseBytes() const
{
    if (!isHeld())
        return {};
    return FrameEncoder::frame(m_robot, FrameEncoder::ReleaseCommand).repeated(ReleaseRepeats);
}

void PadHold::afterHeldRemoved(int previousHeld)
{
    if (isHeld()) {
        const int next = heldButton();
        // The robot takes one command at a time: the button still down takes over.
        send(next, PressRepeats, m_robot);
        if (next != previousHeld)
            emit heldChanged(next);
        return;
    }
    send(FrameEncoder::ReleaseCommand, ReleaseRepeats, m_robot);
    m_sink.setLastWord({}, m_robot);
    emit heldChanged(-1);
}

void PadHold::send(int index, int times, RobotModel robot)
{
    if (!m_sink.canSend())
        return;
    const QByteArray frames = FrameEncoder::frame(robot, index).repeated(times);
    m_sink.sendFrames(frames, robot);
    emit stateSent(index, times, robot, frames, m_causeSource, m_cause);
}

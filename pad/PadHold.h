#pragma once

#include "pad/FrameEncoder.h"

#include <QObject>

#include <functional>
#include <initializer_list>
#include <vector>

class FrameSink;

// Where a button press came from. A mouse, a control client or a motion holds one
// button at a time; a keyboard or a gamepad may hold several.
struct PadSource
{
    enum Kind { Mouse, Keyboard, Gamepad, Client, Motion };
    Kind kind = Mouse;
    int id = 0; // tells several gamepads, or several control clients, apart

    bool operator==(const PadSource &o) const { return kind == o.kind && id == o.id; }
};

// Which pad button the robot is holding, fed by every input source as "button i
// went down / up". It alone decides the frames: 3 command frames when a button
// becomes the held one, 3 release frames once when the last one goes up or the
// hold is ended. The release is always in the form of the robot model that got
// the press.
class PadHold : public QObject
{
    Q_OBJECT
public:
    static constexpr int PressRepeats = 3;
    static constexpr int ReleaseRepeats = 3;
    static constexpr int NeutralRepeats = 2;

    // What made a state go to the robot, for whoever watches the traffic.
    enum class Cause { Source, Neutral, End, StopAll };
    // Names the cause of what is sent while it lives; a NEUTRAL or STOP ALL under
    // way keeps its name through the releases it brings about.
    class Because
    {
    public:
        Because(PadHold &hold, Cause cause, PadSource source = {});
        ~Because();
        Because(const Because &) = delete;
        Because &operator=(const Because &) = delete;

    private:
        PadHold &m_hold;
        Cause m_cause;
        PadSource m_source;
    };

    explicit PadHold(FrameSink &sink, QObject *parent = nullptr);

    // False, with nothing sent or remembered, while nothing can be sent.
    bool down(int button, PadSource source, RobotModel robot);
    void up(int button, PadSource source);
    // The source can no longer report its releases (focus lost, pad unplugged).
    void endSource(PadSource source) { endSources({source}); }
    // The same for several at once: the robot is not told of a button that only
    // one of them held underneath.
    void endSources(std::initializer_list<PadSource> sources);
    // Ends the hold whatever holds it (port failed, disconnect, robot switch, close).
    void end();
    // NEUTRAL, "stop": 2 release frames, and every source's hold ends with them. A
    // source whose key or button is still down presses again to act again; its
    // later release finds nothing to end. Without a source it comes from the user's hand.
    void neutral(RobotModel robot) { neutral(robot, PadSource{}); }
    void neutral(RobotModel robot, PadSource source);

    // A source that plays on its own (a motion) and gives way to the user: before
    // any other source's press or NEUTRAL acts, and before the hold is ended,
    // `stop` runs once and must end that source's hold.
    void setYielding(PadSource source, std::function<void()> stop);
    void clearYielding() { m_yieldStop = nullptr; }
    bool hasYielding() const { return bool(m_yieldStop); }

    // What a press refused while STOP ALL holds is told, and what the desk shows
    // meanwhile (translated there, in the context "PadHold").
    static constexpr const char StoppedWords[] = QT_TRANSLATE_NOOP("PadHold", "stopped: resume at the desk");

    // While `stopped` says so every press is refused, whatever its source: STOP ALL
    // holds until the desk resumes.
    // `why` says it in words (StoppedWords without one).
    void setStopGate(std::function<bool()> stopped, std::function<QString()> why = {})
    {
        m_stopped = std::move(stopped);
        m_stopWhy = std::move(why);
    }
    bool isStopped() const { return m_stopped && m_stopped(); }
    QString stopWords() const;

    // False while nothing can be sent (no port open).
    bool canSend() const;
    bool holds(int button, PadSource source) const;
    int heldButton() const { return m_down.empty() ? -1 : m_down.back().button; }
    bool isHeld() const { return !m_down.empty(); }
    // The bytes that end the current hold; empty when none is open.
    QByteArray releaseBytes() const;

signals:
    // The held button changed: its index, or -1 when none is held.
    void heldChanged(int button);
    // A state went to the robot: `index` is the button, or -1 for a release; `frames` the bytes.
    void stateSent(int index, int times, RobotModel robot, const QByteArray &frames, PadSource source, PadHold::Cause cause);
    // NEUTRAL's frames went to the robot, and every hold ended with them.
    void neutralSent();
    // Every source's hold ended at once (NEUTRAL, or `end`): a source that keeps
    // presses of its own forgets them.
    void allEnded();

private:
    struct Down
    {
        int button;
        PadSource source;
    };

    void send(int index, int times, RobotModel robot);
    // After the held entry went away: the one below takes over, or the robot is released.
    void afterHeldRemoved(int previousHeld);
    // The yielding source stops, when one plays and `source` is another.
    void yieldTo(PadSource source);
    void stopYielding();

    FrameSink &m_sink;
    std::function<bool()> m_stopped;
    std::function<QString()> m_stopWhy;
    std::vector<Down> m_down; // in order of pressing; the last is the held one
    RobotModel m_robot = RobotModel::Xero;
    PadSource m_yielding;
    std::function<void()> m_yieldStop;
    Cause m_cause = Cause::End;
    PadSource m_causeSource;
};

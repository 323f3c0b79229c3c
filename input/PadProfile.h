#pragma once

#include <QJsonObject>
#include <QString>

#include <map>
#include <optional>

// What a pad's or the keyboard's inputs do: a named set of bindings, each from an
// input (a button, a trigger, a stick's direction or a key) to an action, with the
// thresholds at which a trigger or a stick counts as pressed and the stick's dead
// zone. A pad reads a profile's pad inputs, the keyboard its keys.
namespace PadInput {

// SDL's game controller buttons keep SDL's numbers (0 "a" to 20 "touchpad").
constexpr int ButtonCount = 21;
constexpr int LeftTrigger = 32;
constexpr int RightTrigger = 33;
// Each stick's four directions: up, down, right, left.
constexpr int LeftStick = 40;
constexpr int RightStick = 44;
constexpr int Count = 48;
// The keyboard's keys (KeyMap's, in its order): "key-i", "key-up", ...
constexpr int FirstKey = 64;
constexpr int End = FirstKey + 20;
inline bool isKey(int input) { return input >= FirstKey && input < End; }

// "a", "dpup", "lefttrigger", "left-up", ... as SDL names buttons and axes, "key-"
// and KeyMap's name for a key; empty for a number that is no input.
QString name(int input);
std::optional<int> input(const QString &name);
// Every input's name, space-separated.
QString all();

} // namespace PadInput

// What an input does while it is down.
struct PadAction
{
    // A robot button is held while the input is down; the others act on the press,
    // through the command table, on the pad's robot.
    enum Kind { None, Button, Neutral, StopAll, Resume, Play, Stop, Connect, Disconnect };
    Kind kind = None;
    int button = -1; // Button: 0..13
    QString motion; // Play: its name

    static PadAction pad(int button) { return {Button, button, {}}; }
    // "button up", "neutral", "stop-all", "play NAME", ...
    QString text() const;
    // None, with the words in `error`, for text that is no action.
    static PadAction parse(const QString &text, QString *error = nullptr);
    // The control request it stands for: {"cmd":"neutral"}, ...; empty for a button.
    QJsonObject request() const;
    bool operator==(const PadAction &o) const { return kind == o.kind && button == o.button && motion == o.motion; }
};

struct PadBinding
{
    PadAction action;
    // While held, the press is sent again this often (0: once).
    int repeatMs = 0;
    // One press holds, the next lets go.
    bool toggle = false;

    static constexpr int MinRepeatMs = 50;
    static constexpr int MaxRepeatMs = 2000;
    bool operator==(const PadBinding &o) const
    {
        return action == o.action && repeatMs == o.repeatMs && toggle == o.toggle;
    }
};

struct PadProfile
{
    QString name;
    // In percent of an axis's travel.
    int stickPercent = 50;
    int triggerPercent = 50;
    int deadZonePercent = 0;
    // While set, the pad (a pad input) or the keyboard (a key) drives only while this
    // input is held; the other has none.
    int enable = -1;
    std::map<int, PadBinding> bindings;

    static constexpr int MinPercent = 5;
    static constexpr int MaxPercent = 95;
    static constexpr int MaxDeadZonePercent = 90;
    static constexpr int MaxNameLength = 32;

    // The pad as it always was: "default", the one every pad has until another is chosen.
    static const PadProfile &standard();
    static QLatin1String standardName() { return QLatin1String("default"); }
    // Why `name` cannot be a profile's name, or empty.
    static QString nameProblem(const QString &name);

    // The axis values the percentages stand for.
    int stickThreshold() const { return thresholdOf(stickPercent); }
    int triggerThreshold() const { return thresholdOf(triggerPercent); }
    int deadZone() const;
    const PadBinding *binding(int input) const;
    // The enable input that counts for the keyboard (keys) or a pad, or -1.
    int enableFor(bool keyboard) const { return enable >= 0 && PadInput::isKey(enable) == keyboard ? enable : -1; }

    bool operator==(const PadProfile &o) const
    {
        return name == o.name && stickPercent == o.stickPercent && triggerPercent == o.triggerPercent
            && deadZonePercent == o.deadZonePercent && enable == o.enable && bindings == o.bindings;
    }

private:
    static int thresholdOf(int percent);
};

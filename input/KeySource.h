#pragma once

#include "input/PadProfile.h"
#include "pad/FrameEncoder.h"

#include <QObject>

#include <array>
#include <bitset>
#include <functional>
#include <map>
#include <memory>

class QTimer;
class RobotInput;

// The keyboard as a source of pad buttons, read through its profile: each key of
// KeyMap is an input, held as a pad's button is, toggled, repeated, or gated by the
// profile's enable key. It sees keys already sorted from auto-repeat (KeyboardInput
// does that); a key down is told once, and once up.
class KeySource : public QObject
{
    Q_OBJECT
public:
    KeySource(RobotInput &robot, QObject *parent = nullptr);
    ~KeySource() override;

    // What the keys do from now on (the default profile until told). What the keys
    // held under the old profile is let go first.
    void setProfile(const PadProfile &profile);
    const PadProfile &profile() const { return m_profile; }
    // Actions other than a robot button or NEUTRAL: a desk's command on the robot.
    void setCommandRunner(std::function<void(const PadAction &)> run) { m_run = std::move(run); }

    // Whether the key (KeyMap's index) does anything now: a key that does nothing is
    // left to the window's controls.
    bool drives(int key) const;
    void down(int key);
    void up(int key);
    // The keyboard is gone from the window (it lost the keys): nothing it held goes
    // on, and no frame is sent for it; the caller ends the keyboard's hold.
    void clear();

private:
    // False when the robot refused the press (not connected, STOP ALL).
    bool act(int input, const PadBinding &binding);
    bool press(int button);
    void release(int button);
    void repeat(int input);
    void stopRepeat(int input);
    // Ends whatever the keys hold, with the release.
    void letGo();
    // The hold ended elsewhere (NEUTRAL, STOP ALL): toggles are up, repeats stop.
    void forget();

    RobotInput &m_robot;
    PadProfile m_profile = PadProfile::standard();
    std::function<void(const PadAction &)> m_run;
    // By input less FirstKey: the keys down, those whose press acted, the toggles on.
    std::bitset<PadInput::End - PadInput::FirstKey> m_down, m_told, m_toggled;
    bool m_enabled = false;
    std::map<int, std::unique_ptr<QTimer>> m_repeats;
    // How many keys hold each pad button (W and ↑ hold the same one).
    std::array<int, FrameEncoder::PadButtonCount> m_holding{};
};

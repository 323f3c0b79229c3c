#include "input/KeySource.h"

#include "input/KeyMap.h"
#include "robot/RobotInput.h"

#include <QTimer>

#include <algorithm>

namespace {

constexpr PadSource keyboard{PadSource::Keyboard};

size_t bit(int input)
{
    return size_t(input - PadInput::FirstKey);
}

} // namespace

KeySource::KeySource(RobotInput &robot, QObject *parent)
    : QObject(parent)
    , m_robot(robot)
{
    connect(&robot.hold(), &PadHold::allEnded, this, &KeySource::forget);
}

KeySource::~KeySource() = default;

void KeySource::setProfile(const PadProfile &profile)
{
    if (profile == m_profile)
        return;
    letGo();
    m_profile = profile;
    m_enabled = false;
    // A key down now acts once pressed again.
}

bool KeySource::drives(int key) const
{
    const int input = PadInput::FirstKey + key;
    return m_profile.binding(input) || m_profile.enableFor(true) == input;
}

void KeySource::down(int key)
{
    const int input = PadInput::FirstKey + key;
    if (!PadInput::isKey(input) || m_down.test(bit(input)))
        return;
    m_down.set(bit(input));
    const int enable = m_profile.enableFor(true);
    if (input == enable) {
        m_enabled = true;
        return;
    }
    if (enable >= 0 && !m_enabled)
        return;
    const PadBinding *binding = m_profile.binding(input);
    if (!binding)
        return;
    if (binding->toggle && m_toggled.test(bit(input))) {
        // The second press lets go.
        m_toggled.reset(bit(input));
        stopRepeat(input);
        if (binding->action.kind == PadAction::Button)
            release(binding->action.button);
        return;
    }
    (binding->toggle ? m_toggled : m_told).set(bit(input));
    if (!act(input, *binding) && binding->toggle) {
        // Refused: nothing is held, so the next press holds rather than lets go.
        m_toggled.reset(bit(input));
        release(binding->action.button);
        return;
    }
    if (binding->repeatMs > 0) {
        stopRepeat(input);
        auto timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(binding->repeatMs);
        connect(timer.get(), &QTimer::timeout, this, [this, input] { repeat(input); });
        timer->start();
        m_repeats[input] = std::move(timer);
    }
}

void KeySource::up(int key)
{
    const int input = PadInput::FirstKey + key;
    if (!PadInput::isKey(input) || !m_down.test(bit(input)))
        return;
    m_down.reset(bit(input));
    if (input == m_profile.enableFor(true)) {
        // Let go of the enable key: nothing the keys hold goes on.
        m_enabled = false;
        letGo();
        return;
    }
    if (!m_told.test(bit(input)))
        return;
    m_told.reset(bit(input));
    stopRepeat(input);
    if (const PadBinding *binding = m_profile.binding(input); binding && binding->action.kind == PadAction::Button)
        release(binding->action.button);
}

void KeySource::clear()
{
    while (!m_repeats.empty())
        stopRepeat(m_repeats.begin()->first);
    m_down.reset();
    m_told.reset();
    m_toggled.reset();
    m_holding.fill(0);
    m_enabled = false;
}

bool KeySource::act(int, const PadBinding &binding)
{
    switch (binding.action.kind) {
    case PadAction::Button: return press(binding.action.button);
    // As the keyboard always gave it: straight to the robot's hold.
    case PadAction::Neutral: m_robot.neutral(); return true;
    default:
        if (m_run)
            m_run(binding.action);
        return true;
    }
}

bool KeySource::press(int button)
{
    ++m_holding[size_t(button)];
    // Each key's press is told: the hold takes a button the keyboard holds already as
    // a repeat, and after NEUTRAL, which ended it, the other key of the same button
    // presses it anew.
    return m_robot.down(button, keyboard);
}

void KeySource::release(int button)
{
    int &holding = m_holding[size_t(button)];
    if (holding > 0 && --holding == 0)
        m_robot.up(button, keyboard);
}

void KeySource::repeat(int input)
{
    const PadBinding *binding = m_profile.binding(input);
    if (!binding)
        return;
    if (binding->action.kind == PadAction::Button) {
        // A tap again: the robot that walks a step per press walks another.
        m_robot.up(binding->action.button, keyboard);
        m_robot.down(binding->action.button, keyboard);
    } else {
        act(input, *binding);
    }
}

void KeySource::stopRepeat(int input)
{
    const auto it = m_repeats.find(input);
    if (it == m_repeats.end())
        return;
    // It may be the timer whose tick is running.
    it->second->stop();
    it->second.release()->deleteLater();
    m_repeats.erase(it);
}

void KeySource::letGo()
{
    const bool held = m_told.any() || m_toggled.any();
    clear();
    if (held)
        m_robot.hold().endSource(keyboard);
}

void KeySource::forget()
{
    for (int input = PadInput::FirstKey; input < PadInput::End; ++input) {
        const PadBinding *b = m_profile.binding(input);
        if (!b || b->action.kind != PadAction::Button)
            continue;
        stopRepeat(input);
        if (m_toggled.test(bit(input))) {
            m_toggled.reset(bit(input));
            int &holding = m_holding[size_t(b->action.button)];
            holding = std::max(0, holding - 1);
        }
    }
}

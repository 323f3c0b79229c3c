#include "input/PadMapper.h"

#include <QCoreApplication>

#include <SDL_joystick.h>

#include <cstdlib>

namespace {

// A move counts once it is past this much of the travel from where the axis rests.
constexpr int AxisMove = 16384;

} // namespace

PadMapper::PadMapper(const QString &guid, const QString &name)
    : m_guid(guid)
    , m_name(QString(name).remove(u',').left(100))
{
}

const std::vector<PadMapper::Step> &PadMapper::steps()
{
    // The face buttons by their place, as the default profile reads them.
    static const std::vector<Step> list = {
        {"y", QT_TRANSLATE_NOOP("PadMapper", "Press the button for △ (top)"), 0},
        {"b", QT_TRANSLATE_NOOP("PadMapper", "Press the button for ◯ (right)"), 0},
        {"a", QT_TRANSLATE_NOOP("PadMapper", "Press the button for × (bottom)"), 0},
        {"x", QT_TRANSLATE_NOOP("PadMapper", "Press the button for □ (left)"), 0},
        {"dpup", QT_TRANSLATE_NOOP("PadMapper", "Press the D-pad up"), 0},
        {"dpdown", QT_TRANSLATE_NOOP("PadMapper", "Press the D-pad down"), 0},
        {"dpleft", QT_TRANSLATE_NOOP("PadMapper", "Press the D-pad left"), 0},
        {"dpright", QT_TRANSLATE_NOOP("PadMapper", "Press the D-pad right"), 0},
        {"leftshoulder", QT_TRANSLATE_NOOP("PadMapper", "Press L1"), 0},
        {"rightshoulder", QT_TRANSLATE_NOOP("PadMapper", "Press R1"), 0},
        {"lefttrigger", QT_TRANSLATE_NOOP("PadMapper", "Press L2"), 0},
        {"righttrigger", QT_TRANSLATE_NOOP("PadMapper", "Press R2"), 0},
        {"back", QT_TRANSLATE_NOOP("PadMapper", "Press the small centre button on the left (select)"), 0},
        {"start", QT_TRANSLATE_NOOP("PadMapper", "Press the small centre button on the right (start)"), 0},
        {"guide", QT_TRANSLATE_NOOP("PadMapper", "Press the centre button (NEUTRAL)"), 0},
        {"leftx", QT_TRANSLATE_NOOP("PadMapper", "Push the left stick left"), -1},
        {"lefty", QT_TRANSLATE_NOOP("PadMapper", "Push the left stick up"), -1},
        {"rightx", QT_TRANSLATE_NOOP("PadMapper", "Push the right stick left"), -1},
        {"righty", QT_TRANSLATE_NOOP("PadMapper", "Push the right stick up"), -1},
    };
    return list;
}

UserText PadMapper::prompt() const
{
    return done() ? UserText() : UserText::translate("PadMapper", steps()[size_t(m_step)].words);
}

void PadMapper::skip()
{
    if (!done())
        ++m_step;
}

bool PadMapper::answer(const QString &source)
{
    if (done() || m_taken.contains(source))
        return false;
    m_taken << source;
    m_answers << QLatin1String(steps()[size_t(m_step)].target) + u':' + source;
    ++m_step;
    return true;
}

bool PadMapper::button(int index, bool down)
{
    if (!down || done())
        return false;
    // A stick's step wants a stick.
    if (steps()[size_t(m_step)].sign != 0)
        return false;
    return answer(QStringLiteral("b%1").arg(index));
}

bool PadMapper::hat(int index, int value)
{
    if (done() || steps()[size_t(m_step)].sign != 0)
        return false;
    if (value != SDL_HAT_UP && value != SDL_HAT_DOWN && value != SDL_HAT_LEFT && value != SDL_HAT_RIGHT)
        return false;
    return answer(QStringLiteral("h%1.%2").arg(index).arg(value));
}

void PadMapper::rest(int index, int value)
{
    if (index < 0 || index >= 64)
        return;
    m_seen[index] = true;
    m_restingAxes[index] = value;
}

bool PadMapper::axis(int index, int value)
{
    if (index < 0 || index >= 64 || done())
        return false;
    if (!m_seen[index]) {
        // Its first reading is where it rests: a trigger rests at one end.
        m_seen[index] = true;
        m_restingAxes[index] = value;
        return false;
    }
    const int rest = m_restingAxes[index];
    if (std::abs(value - rest) < AxisMove)
        return false;
    const Step &step = steps()[size_t(m_step)];
    const QString whole = QStringLiteral("a%1").arg(index);
    if (m_taken.contains(whole))
        return false;
    if (step.sign != 0) {
        // Asked for up or left, the axis went the other way: it is read turned round.
        const bool inverted = (value < rest) != (step.sign < 0);
        const QString source = inverted ? whole + u'~' : whole;
        if (!answer(source))
            return false;
        m_taken << whole;
        return true;
    }
    if (QString(QLatin1String(step.target)).endsWith(QLatin1String("trigger"))) {
        // A trigger resting at the low end uses the whole axis; one resting at the
        // centre, the half it moved into.
        if (std::abs(rest) > AxisMove)
            return answer(whole) && (m_taken << whole, true);
        return answer((value > rest ? u'+' : u'-') + whole);
    }
    // A button that is an axis (some D-pads): the half it moved into.
    return answer((value > rest ? u'+' : u'-') + whole);
}

QString PadMapper::mapping() const
{
    QStringList fields{m_guid, m_name.isEmpty() ? QStringLiteral("Pad") : m_name};
    fields << m_answers << QStringLiteral("platform:Linux");
    return fields.join(u',') + u',';
}

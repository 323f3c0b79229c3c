/*
 * Translates inputs and actions to words and back, and builds the default profile. Input numbers
 * have gaps between their groups, and PadInput's name decides which numbers exist: input and all
 * scan the range through it. The words table serves PadAction's text, parse and request alike, so
 * the three agree on each command. standard fills its bindings from GamepadMap and KeyMap.
 */
#include "input/PadProfile.h"

#include "input/GamepadMap.h"
#include "input/KeyMap.h"
#include "pad/ButtonNames.h"
#include "pad/FrameEncoder.h"

#include <SDL_gamecontroller.h>

#include <array>

// End is written out as a number, so this ties it to KeyMap's table: a key added there stops the
// build until End follows. Otherwise key inputs and KeyMap's indexes would no longer cover the
// same range.
static_assert(PadInput::End - PadInput::FirstKey == KeyMap::KeyCount);

namespace PadInput {

namespace {

// SDL's names, in SDL's order, so that a mapping string and a profile read alike.
constexpr std::array<const char *, ButtonCount> buttonNames{
    "a",  "b",         "x",          "y",         "back",         "guide",         "start",
    "leftstick", "rightstick", "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft",
    "dpright", "misc1", "paddle1", "paddle2", "paddle3", "paddle4", "touchpad"};
// In the order of the offsets from LeftStick and RightStick; the stick array in standard relies on
// the same order.
constexpr std::array<const char *, 4> directions{"up", "down", "right", "left"};

} // namespace

// Numbers in the gaps, such as 21 to 31, give an empty string, which the scans below take as "no
// input".
QString name(int input)
{
    if (input >= 0 && input < ButtonCount)
        return QLatin1String(buttonNames[size_t(input)]);
    if (input == LeftTrigger)
        return QStringLiteral("lefttrigger");
    if (input == RightTrigger)
        return QStringLiteral("righttrigger");
    if (isKey(input))
        return QStringLiteral("key-") + QLatin1String(KeyMap::key(input - FirstKey).name);
    // For 45 the stick is the right one, and (45 - 40) % 4 is 1, so the name is "right-down". One
    // modulo serves both sticks because they start four apart.
    if (input >= LeftStick && input < Count)
        return QStringLiteral("%1-%2").arg(input < RightStick ? QLatin1String("left") : QLatin1String("right"),
                                          QLatin1String(directions[size_t((input - LeftStick) % 4)]));
    return {};
}

std::optional<int> input(const QString &text)
{
    for (int i = 0; i < End; ++i) {
        // Without the empty test, an empty text would match the first gap, 21.
        if (const QString n = name(i); !n.isEmpty() && n == text)
            return i;
    }
    return std::nullopt;
}

QString all()
{
    QStringList names;
    for (int i = 0; i < End; ++i) {
        if (const QString n = name(i); !n.isEmpty())
            names << n;
    }
    return names.join(u' ');
}

} // namespace PadInput

namespace {

// A row for each action that is a command. None and Button have no row: text words them outside
// the table, and request gives an empty object for them.
struct Word
{
    const char *text;
    PadAction::Kind kind;
    const char *command;
};

constexpr std::array<Word, 7> words{{{"neutral", PadAction::Neutral, "neutral"},
                                     {"stop-all", PadAction::StopAll, "stop-all"},
                                     {"resume", PadAction::Resume, "resume"},
                                     {"play", PadAction::Play, "play"},
                                     {"stop", PadAction::Stop, "stop"},
                                     {"connect", PadAction::Connect, "connect"},
                                     {"disconnect", PadAction::Disconnect, "disconnect"}}};

} // namespace

QString PadAction::text() const
{
    if (kind == Button)
        return QStringLiteral("button ") + ButtonNames::name(button);
    for (const Word &w : words) {
        if (w.kind == kind)
            return kind == Play ? QStringLiteral("play ") + motion : QLatin1String(w.text);
    }
    return QStringLiteral("none");
}

PadAction PadAction::parse(const QString &text, QString *error)
{
    // Only the first space splits, so a motion's name may hold spaces: "play wave left" gives the
    // motion "wave left".
    const qsizetype space = text.indexOf(u' ');
    const QString head = space < 0 ? text : text.left(space);
    const QString rest = space < 0 ? QString() : text.mid(space + 1);
    // A failure returns the same None as the word "none"; `error` alone tells them apart. It is
    // not touched on success, so clear it before the call.
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return PadAction{};
    };
    if (head == u"button") {
        if (const std::optional<int> b = ButtonNames::button(rest))
            return pad(*b);
        return fail(QStringLiteral("\"%1\" is no pad button; a button is one of %2").arg(rest, ButtonNames::all()));
    }
    if (head == u"none" && rest.isEmpty())
        return {};
    for (const Word &w : words) {
        if (head != QLatin1String(w.text))
            continue;
        if (w.kind == Play) {
            if (rest.isEmpty() || rest.contains(u'\t'))
                return fail(QStringLiteral("\"play\" needs a motion's name"));
            return {Play, -1, rest};
        }
        // A command that takes no argument but has one, as in "stop now", leaves the loop for the
        // general message below.
        if (!rest.isEmpty())
            break;
        return {w.kind, -1, {}};
    }
    return fail(QStringLiteral("\"%1\" is no action; an action is \"button NAME\", \"play MOTION\", neutral, stop-all, "
                               "resume, stop, connect, disconnect or none")
                    .arg(text.left(40)));
}

QJsonObject PadAction::request() const
{
    for (const Word &w : words) {
        if (w.kind != kind)
            continue;
        QJsonObject request{{QLatin1String("cmd"), QLatin1String(w.command)}};
        if (kind == Play)
            request.insert(QLatin1String("name"), motion);
        return request;
    }
    return {};
}

// Built on the first call and shared from then on. Callers get a const reference that lasts as
// long as the program, and copy it to make changes.
const PadProfile &PadProfile::standard()
{
    static const PadProfile profile = [] {
        PadProfile p;
        p.name = standardName();
        // SDL names the face buttons by their place on an Xbox pad: Y north, B east,
        // A south, X west. Every input GamepadMap gives a pad button keeps it.
        for (int input = 0; input < PadInput::ButtonCount; ++input) {
            // An input that GamepadMap gives neither a pad button nor Neutral gets no entry, and
            // binding then answers null for it.
            const int button = GamepadMap::button(input);
            if (button >= 0)
                p.bindings[input] = {PadAction::pad(button)};
            else if (button == GamepadMap::Neutral)
                p.bindings[input] = {{PadAction::Neutral, -1, {}}};
        }
        p.bindings[PadInput::LeftTrigger] = {PadAction::pad(GamepadMap::L2)};
        p.bindings[PadInput::RightTrigger] = {PadAction::pad(GamepadMap::R2)};
        // Index d is both the place here and the offset from LeftStick, so reordering this alone
        // would cross the directions. The right stick is left unbound.
        const int stick[] = {GamepadMap::Up, GamepadMap::Down, GamepadMap::Right, GamepadMap::Left};
        for (int d = 0; d < 4; ++d)
            p.bindings[PadInput::LeftStick + d] = {PadAction::pad(stick[d])};
        // And every key as it always drove.
        for (int k = 0; k < KeyMap::KeyCount; ++k) {
            const int button = KeyMap::key(k).button;
            // repeatMs and toggle keep their defaults, so each key sends its press once and holds
            // only while it is down.
            p.bindings[PadInput::FirstKey + k] = {button == KeyMap::Neutral ? PadAction{PadAction::Neutral, -1, {}}
                                                                            : PadAction::pad(button)};
        }
        return p;
    }();
    return profile;
}

QString PadProfile::nameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("a profile needs a name");
    if (name.size() > MaxNameLength)
        return QStringLiteral("a profile's name is at most %1 characters").arg(MaxNameLength);
    for (const QChar c : name) {
        // isSpace also catches blanks that are not control characters, such as the no-break space:
        // the plain space is the only one allowed.
        if (c.category() == QChar::Other_Control || (c.isSpace() && c != u' '))
            return QStringLiteral("a profile's name has no tabs or line breaks");
    }
    if (name.trimmed() != name)
        return QStringLiteral("a profile's name neither starts nor ends with a space");
    return {};
}

int PadProfile::thresholdOf(int percent)
{
    // Adding 99 rounds up, so the value is never below the percentage asked for. With an AxisMax
    // of 32767, 50 percent gives (1638350 + 99) / 100 = 16384, where plain division gives 16383.
    return (percent * GamepadMap::AxisMax + 99) / 100;
}

int PadProfile::deadZone() const
{
    // Rounded down, unlike the thresholds: with an AxisMax of 32767, 10 percent gives 3276.
    return deadZonePercent * GamepadMap::AxisMax / 100;
}

const PadBinding *PadProfile::binding(int input) const
{
    const auto it = bindings.find(input);
    // An entry set to None counts as no entry, so callers need one null test. The pointer leads
    // into `bindings` and must not outlive that entry or the profile.
    return it == bindings.end() || it->second.action.kind == PadAction::None ? nullptr : &it->second;
}

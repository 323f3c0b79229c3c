/*
 * Turns the bytes of a profiles file into Contents and back, so that lines it cannot use survive a
 * rewrite. parse goes line by line, hands profile and binding lines to their own helpers, and puts
 * a line that gets a reason in both kept (its bytes) and unreadable (its number and the reason).
 * compose writes profiles, then uses, then the kept lines, and what it writes for a profile is in
 * the form that profileLine and bindingLine take. read and write put the file access around these
 * two; both report a failure as text.
 */
#include "input/ProfilesFile.h"

#include "input/PadKey.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace ProfilesFile {

namespace {

// "key=N" with N a whole number from min to max.
std::optional<int> number(const QString &field, QLatin1String key, int min, int max)
{
    // The size is tested before at() looks for the "=", so a bare "stick" ends here instead of
    // reading past its end. A longer word such as "sticky=5" fails on the "=".
    if (!field.startsWith(key) || field.size() <= key.size() || field.at(key.size()) != u'=')
        return std::nullopt;
    bool ok = false;
    // An empty rest, as in "stick=", leaves ok false. A number out of range gives nothing too, so
    // the caller reports it with the same message as an unknown field.
    const int n = field.mid(key.size() + 1).toInt(&ok);
    return ok && n >= min && n <= max ? std::optional<int>(n) : std::nullopt;
}

// Fills p from the split line and returns the problem, or empty. On a problem p may be half
// filled, which is harmless only because parse throws that profile away. Settings not named on the
// line keep PadProfile's own defaults, and a setting given twice takes the later value.
QString profileLine(const QStringList &fields, PadProfile &p)
{
    if (fields.size() < 2)
        return QStringLiteral("a profile line needs a name");
    p.name = fields[1];
    if (const QString problem = PadProfile::nameProblem(p.name); !problem.isEmpty())
        return problem;
    if (p.name == PadProfile::standardName())
        return QStringLiteral("the default profile is built in and cannot be changed");
    for (const QString &f : fields.mid(2)) {
        if (const auto n = number(f, QLatin1String("stick"), PadProfile::MinPercent, PadProfile::MaxPercent))
            p.stickPercent = *n;
        else if (const auto t = number(f, QLatin1String("trigger"), PadProfile::MinPercent, PadProfile::MaxPercent))
            p.triggerPercent = *t;
        else if (const auto d = number(f, QLatin1String("deadzone"), 0, PadProfile::MaxDeadZonePercent))
            p.deadZonePercent = *d;
        else if (f.startsWith(u"enable=") && PadInput::input(f.mid(7)))
            p.enable = *PadInput::input(f.mid(7));
        else
            return QStringLiteral("\"%1\" is not stick=5..95, trigger=5..95, deadzone=0..90 or enable=INPUT")
                .arg(f.left(40));
    }
    return {};
}

// Adds one binding to p, or returns the problem and leaves p as it was. fields[0] is the empty
// text before the leading tab, so the input is fields[1], the action fields[2] and the options
// start at fields[3].
QString bindingLine(const QStringList &fields, PadProfile &p)
{
    if (fields.size() < 3)
        return QStringLiteral("a binding line is an input and an action");
    const std::optional<int> input = PadInput::input(fields[1]);
    if (!input)
        return QStringLiteral("\"%1\" is no input; the inputs are %2").arg(fields[1].left(40), PadInput::all());
    // An input does one thing in a profile: the first binding of it stays and a second is refused,
    // and so is a binding of the input that the enable setting took on the profile line.
    if (p.bindings.count(*input) || p.enable == *input)
        return QStringLiteral("%1 has an action already").arg(fields[1]);
    PadBinding b;
    QString error;
    b.action = PadAction::parse(fields[2], &error);
    if (!error.isEmpty())
        return error;
    for (const QString &f : fields.mid(3)) {
        if (const auto ms = number(f, QLatin1String("repeat"), PadBinding::MinRepeatMs, PadBinding::MaxRepeatMs))
            b.repeatMs = *ms;
        else if (f == u"toggle")
            b.toggle = true;
        else
            return QStringLiteral("\"%1\" is not repeat=%2..%3 or toggle")
                .arg(f.left(40), QString::number(PadBinding::MinRepeatMs), QString::number(PadBinding::MaxRepeatMs));
    }
    // Stored only now, after the last option was read, so that a bad option at the end leaves no
    // half-made binding in the profile.
    p.bindings[*input] = b;
    return {};
}

// The line starts with a tab because that empty first field is what makes parse take it for a
// binding. A repeat of 0 means none and is left out.
QByteArray bindingBytes(int input, const PadBinding &b)
{
    QString line = u'\t' + PadInput::name(input) + u'\t' + b.action.text();
    if (b.repeatMs > 0)
        line += QStringLiteral("\trepeat=%1").arg(b.repeatMs);
    if (b.toggle)
        line += QStringLiteral("\ttoggle");
    return (line + u'\n').toUtf8();
}

} // namespace

// The pointer for a read profile points into the profiles list, so it holds only until that list
// changes. Null means no such name.
const PadProfile *Contents::profile(const QString &name) const
{
    if (name == PadProfile::standardName())
        return &PadProfile::standard();
    for (const PadProfile &p : profiles) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

Contents parse(const QByteArray &bytes)
{
    Contents c;
    QList<QByteArray> lines = bytes.split('\n');
    // Bytes that end in a line feed split into one empty piece too many, which goes: "a\nb\n"
    // gives "a", "b" and "". Without the final line feed the last piece is a line whose end is
    // missing. Empty input gives no lines and is not cut.
    const bool cut = !bytes.isEmpty() && !bytes.endsWith('\n');
    if (!cut)
        lines.removeLast();
    // Bindings go to the profile above them, when it could be read.
    qsizetype current = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &raw = lines[i];
        // The carriage return goes only from the text that is read; raw still has it, so a kept
        // line is written back with the same bytes.
        const QString line = QString::fromUtf8(raw.endsWith('\r') ? raw.chopped(1) : raw);
        const QStringList fields = line.split(u'\t');
        QString why;
        // Tested before everything else, because a cut line can still look right: "deadzone=20"
        // cut after the 2 would read as a dead zone of 2.
        if (cut && i == lines.size() - 1) {
            why = QStringLiteral("the line is cut short");
        } else if (line.trimmed().isEmpty() && fields.size() == 1) {
            // Blank lines are dropped, not kept, and do not end the profile above. A line with a
            // tab in it is not blank here; it goes on and is kept as a binding without an input.
            continue;
        } else if (line.startsWith(u'#')) {
            // A remark: kept where the kept lines go, and no binding after it is the
            // profile's above.
            current = -1;
            c.kept << raw;
            continue;
        } else if (fields[0] == u"profile") {
            // Reset before the line is read: when this profile is refused, its bindings must not
            // land in the one before it. They are then kept as well, each with its own reason.
            current = -1;
            PadProfile p;
            why = profileLine(fields, p);
            if (why.isEmpty() && c.profile(p.name))
                why = QStringLiteral("a profile named \"%1\" is there already").arg(p.name);
            if (why.isEmpty() && c.profiles.size() >= MaxProfiles)
                why = QStringLiteral("more than %1 profiles").arg(MaxProfiles);
            if (why.isEmpty()) {
                c.profiles << p;
                current = c.profiles.size() - 1;
            }
        } else if (fields[0].isEmpty()) {
            why = current >= 0 ? bindingLine(fields, c.profiles[current]) : QStringLiteral("a binding that follows no profile");
        } else if (fields[0] == u"use") {
            // The key is all that follows the second tab, joined again, so a key may have tabs in
            // it. The profile's name is checked for its form alone; it need not be among the
            // profiles read.
            const Use use{fields.value(1), QStringList(fields.mid(2)).join(u'\t')};
            const bool known = std::any_of(c.uses.cbegin(), c.uses.cend(), [&](const Use &u) { return u.key == use.key; });
            if (PadProfile::nameProblem(use.profile).size() || (use.key != u"keyboard" && !PadKey::isKey(use.key)))
                why = QStringLiteral("a use line is a profile's name and a pad's key");
            else if (known)
                why = QStringLiteral("that pad has a profile already");
            else if (c.uses.size() >= MaxUses)
                why = QStringLiteral("more than %1 pads").arg(MaxUses);
            else
                c.uses << use;
        } else {
            why = QStringLiteral("a line is \"profile\", \"use\" or a binding that begins with a tab");
        }
        if (!why.isEmpty()) {
            // A binding of a profile that was kept unread would join the one before it.
            c.kept << raw;
            c.unreadable << Unreadable{int(i) + 1, why};
        }
    }
    c.lastCut = cut;
    return c;
}

QByteArray composeProfile(const PadProfile &p)
{
    // The name by itself: one with "%1" in it must not take the numbers' places.
    QString head = QStringLiteral("profile\t") + p.name
        + QStringLiteral("\tstick=%1\ttrigger=%2\tdeadzone=%3").arg(p.stickPercent).arg(p.triggerPercent).arg(p.deadZonePercent);
    if (p.enable >= 0)
        head += QStringLiteral("\tenable=") + PadInput::name(p.enable);
    QByteArray bytes = (head + u'\n').toUtf8();
    for (const auto &[input, binding] : p.bindings)
        bytes += bindingBytes(input, binding);
    return bytes;
}

QByteArray compose(const Contents &c)
{
    QByteArray bytes;
    for (const PadProfile &p : c.profiles)
        bytes += composeProfile(p);
    // Both texts go into one arg call, which fills the places in a single pass, so a "%2" inside a
    // profile's name stays as it is.
    for (const Use &u : c.uses)
        bytes += (QStringLiteral("use\t%1\t%2\n").arg(u.profile, u.key)).toUtf8();
    // After a remark, so that a binding kept there joins no profile when read again.
    if (!c.kept.isEmpty() && !c.kept.first().startsWith('#'))
        bytes += "# Lines Quorvel could not read, kept as they were:\n";
    // A cut last line gets no line feed here either, so the next parse finds it cut again and does
    // not take it for a whole one. The heading above comes back as a remark at the head of kept,
    // which is why it is not added a second time.
    for (qsizetype i = 0; i < c.kept.size(); ++i)
        bytes += c.kept[i] + (c.lastCut && i == c.kept.size() - 1 ? "" : "\n");
    return bytes;
}

std::optional<Contents> read(const QString &path, QString *error)
{
    QFile file(path);
    // No file yet is no error: the caller gets empty Contents and *error is not touched.
    if (!file.exists())
        return Contents{};
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    if (file.size() > MaxFileBytes) {
        *error = QStringLiteral("%1 is larger than %2 KiB; it is left as it is").arg(path, QString::number(MaxFileBytes / 1024));
        return std::nullopt;
    }
    return parse(file.read(MaxFileBytes + 1));
}

QString write(const QString &path, const Contents &contents)
{
    // QSaveFile writes to a temporary file and puts it in place of the old one at commit, so a
    // failure leaves the old file whole. commit also fails when the write before it did, so its
    // result covers both.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    file.write(compose(contents));
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}

} // namespace ProfilesFile

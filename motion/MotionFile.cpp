/*
 * Reads and writes motions as text: a fixed first line, then lines of a time and a step, with "#"
 * lines for remarks and the hotkey. read checks the file and its size and hands the bytes to
 * parse, which stops at the first bad line and names it in the error. write builds the text anew
 * from a Motion, while withHotkey edits existing text and leaves the other lines as they stand.
 * The helpers above work on views into the text, so that text must outlive them.
 */
#include "motion/MotionFile.h"

#include "pad/ButtonNames.h"
#include "pad/FrameEncoder.h"
#include "pad/UserText.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Counted in bytes of the token, before any are written out as escapes.
constexpr int QuotedMax = 40;

// In quotes, with what cannot be seen written out (a tab as \t, a control byte as \x01).
QString quoted(QByteArrayView token)
{
    QByteArray bytes;
    for (const char c : token.first(qMin<qsizetype>(token.size(), QuotedMax))) {
        // The cast to uchar below matters: where char is signed, the bytes of a non-ASCII letter
        // are negative and would count as control bytes.
        if (c == '\t')
            bytes += "\\t";
        else if (uchar(c) < 0x20 || c == 0x7f)
            bytes += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        else
            bytes += c;
    }
    QString text = QString::fromUtf8(bytes);
    if (token.size() > QuotedMax)
        text += QChar(0x2026);
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A first line that only looks right says what cannot be seen in it.
UserText firstLineProblem(QByteArrayView line)
{
    const UserText want = UserText::translate("MotionFile", "the first line must be \"%1\"")
                              .arg(QString::fromLatin1(MotionFile::Header));
    // Asked first, because a byte-order mark does not show: quoted back, the line could look just
    // like the one wanted.
    if (line.startsWith("\xEF\xBB\xBF"))
        return UserText::translate("MotionFile", "%1, and the file starts with a byte-order mark (an editor's "
                                                 "\"UTF-8 with BOM\"): save it as UTF-8 without one")
            .arg(want);
    if (line.isEmpty())
        return UserText::translate("MotionFile", "%1, and it is empty").arg(want);
    // Counts spaces and tabs from the end of the line backwards; the size test ends the count on a
    // line that is nothing else.
    qsizetype blanks = 0;
    while (blanks < line.size() && (line[line.size() - 1 - blanks] == ' ' || line[line.size() - 1 - blanks] == '\t'))
        ++blanks;
    if (blanks == 0)
        return UserText::translate("MotionFile", "%1, not %2").arg(want, quoted(line));
    if (blanks == 1)
        return UserText::translate("MotionFile", "%1, not %2 (it ends with a space)").arg(want, quoted(line));
    return UserText::translate("MotionFile", "%1, not %2 (it ends with %3 spaces or tabs)")
        .arg(want, quoted(line), QString::number(blanks));
}

bool isBlank(QByteArrayView line)
{
    for (char c : line) {
        if (c != ' ' && c != '\t')
            return false;
    }
    return true;
}

// The line's whitespace-separated fields, at most three (a third is already one too many).
struct Fields
{
    QByteArrayView field[3];
    int count = 0;
};

// Runs of blanks count as one separator, and blanks at either end give no field. It stops at the
// third, so "400 up now please" gives a count of 3, enough for parse to refuse it.
Fields fields(QByteArrayView line)
{
    Fields out;
    qsizetype i = 0;
    while (i < line.size() && out.count < 3) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.field[out.count++] = line.sliced(start, i - start);
    }
    return out;
}

// Whole milliseconds, or -1 when the field is not all digits; MaxMs + 1 stands for anything larger.
qint64 millis(QByteArrayView field)
{
    qint64 value = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return -1;
        // Held down after every digit, so that a very long row of digits cannot overflow. The loop
        // still goes to the end, so a letter after many digits gives -1. An empty field would give
        // 0; the callers pass none.
        value = qMin(value * 10 + (c - '0'), MotionFile::MaxMs + 1);
    }
    return value;
}

// The step a word stands for, or nothing when it is unknown. The match is exact, so case counts.
std::optional<int> what(QByteArrayView field)
{
    if (field == "release")
        return MotionEvent::Release;
    if (field == "neutral")
        return MotionEvent::Neutral;
    // Compared as bytes: a file of a few MiB is hundreds of thousands of these.
    for (int button = 0; button < FrameEncoder::PadButtonCount; ++button) {
        const QLatin1String name = ButtonNames::name(button);
        if (field == QByteArrayView(name.data(), name.size()))
            return button;
    }
    return std::nullopt;
}

// Gives "F1" to "F12" for a hotkey line, else empty. "# key F5" gives F5, but "# key F05", "# key
// F13" and "# key F5 " with a space after it do not fit, and parse keeps them as plain remarks.
QString hotkeyOf(QByteArrayView line)
{
    static const QByteArray prefix("# key F");
    if (!line.startsWith(prefix))
        return {};
    const QByteArrayView number = line.sliced(prefix.size());
    if (number.isEmpty() || number.size() > 2 || number.front() == '0')
        return {};
    const qint64 n = millis(number);
    return n >= 1 && n <= 12 ? QStringLiteral("F%1").arg(n) : QString();
}

// CR LF ends a line as LF does; so does a CR doubled by a careless conversion.
QByteArrayView withoutCr(QByteArrayView line)
{
    while (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

namespace MotionFile {

Parsed parse(const QByteArray &text, const QString &fileName)
{
    Parsed result;
    int number = 0;
    // Drops the steps read so far, so an error comes with an empty motion and never with half of
    // one.
    auto fail = [&](const UserText &why) {
        result.error = UserText::translate("MotionFile", "%1, line %2: %3").arg(fileName, QString::number(number), why);
        result.motion = {};
        return result;
    };
    // One allocation, not one for every doubling: a step a line at most, and no step
    // line is shorter than "0 up\n".
    result.motion.events.reserve(size_t(qMin(text.count('\n'), text.size() / 5 + 1)));
    qsizetype at = 0;
    // The second condition lets an empty text through once, so that it fails on its first line
    // instead of passing as an empty motion. A line feed at the very end starts no further line,
    // since at then equals the size.
    while (at < text.size() || number == 0) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = withoutCr(QByteArrayView(text).sliced(at, end - at));
        at = end + 1;
        ++number;
        if (number == 1) {
            if (line != QByteArrayView(Header))
                return fail(firstLineProblem(line));
            continue;
        }
        // With several hotkey lines the last one wins. None of them goes into the comments, or
        // write would put the key out twice.
        if (line.startsWith('#')) {
            if (const QString key = hotkeyOf(line); !key.isEmpty())
                result.motion.hotkey = key;
            else
                result.motion.comments.append(line.toByteArray());
            continue;
        }
        if (isBlank(line))
            continue;
        const Fields found = fields(line);
        const QByteArrayView *parts = found.field;
        if (found.count != 2)
            return fail(UserText::translate("MotionFile", "expected \"MS WHAT\", such as \"400 up\""));
        const qint64 ms = millis(parts[0]);
        if (ms < 0)
            return fail(UserText::translate("MotionFile", "%1 is not a time in whole milliseconds").arg(quoted(parts[0])));
        if (ms > MaxMs)
            return fail(UserText::translate("MotionFile", "%1 is past the longest motion, %2 ms")
                            .arg(quoted(parts[0]), QString::number(MaxMs)));
        std::vector<MotionEvent> &events = result.motion.events;
        // Equal times are allowed: after a step at 400, another at 400 is fine and one at 399 is
        // refused. MotionEvent order is therefore the order of the lines.
        if (!events.empty() && ms < events.back().ms)
            return fail(UserText::translate("MotionFile", "%1 comes before %2 on the line above")
                            .arg(QString::number(ms), QString::number(events.back().ms)));
        const std::optional<int> step = what(parts[1]);
        if (!step)
            return fail(UserText::translate("MotionFile", "%1 is not a button; use one of %2, release or neutral")
                            .arg(quoted(parts[1]), QString(ButtonNames::all())));
        events.push_back({ms, *step});
    }
    return result;
}

Parsed read(const QString &path)
{
    const QFileInfo info(path);
    // Messages name the file without its folder.
    const QString name = info.fileName();
    Parsed result;
    // A pipe or a device under a motion's name would never end.
    if (!info.isFile()) {
        result.error = info.exists() ? UserText::translate("MotionFile", "%1: not a regular file").arg(name)
                                     : UserText::translate("MotionFile", "%1: no such motion").arg(name);
        return result;
    }
    // A quick refusal by the size on record, before the file is opened.
    if (info.size() > MaxBytes) {
        result.error = UserText::translate("MotionFile", "%1: larger than %2 MiB")
                           .arg(name, QString::number(MaxBytes / (1024 * 1024)));
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = UserText(name + QStringLiteral(": ") + file.errorString());
        return result;
    }
    // One byte more than allowed is asked for, so that a file that grew since the check above
    // shows itself by that byte and is refused, not parsed in part.
    const QByteArray text = file.read(MaxBytes + 1);
    if (text.size() > MaxBytes) {
        result.error = UserText::translate("MotionFile", "%1: larger than %2 MiB")
                           .arg(name, QString::number(MaxBytes / (1024 * 1024)));
        return result;
    }
    return parse(text, name);
}

// The hotkey and the remarks come before all the steps, wherever they stood in the file that was
// read; blank lines are not written, as Motion does not hold them.
QByteArray write(const Motion &motion)
{
    QByteArray out = QByteArray(Header) + '\n';
    if (!motion.hotkey.isEmpty())
        out += "# key " + motion.hotkey.toUtf8() + '\n';
    for (const QByteArray &comment : motion.comments)
        out += comment + '\n';
    for (const MotionEvent &e : motion.events)
        out += QByteArray::number(e.ms) + ' ' + whatName(e.what).toUtf8() + '\n';
    return out;
}

// Sets the hotkey in a motion's text, or takes it out when key is empty. The key is written as
// given, so one outside F1 to F12 would read back as a plain remark.
QByteArray withHotkey(const QByteArray &text, const QString &key)
{
    QList<QByteArray> lines = text.split('\n');
    // The first line decides the line ends: if it has a carriage return, the new line gets one
    // too, so "# key F5" fits in with its neighbours.
    const bool crlf = !lines.isEmpty() && lines.first().endsWith('\r');
    // Goes backwards so that a removal does not shift the lines still to be looked at, and stops
    // at 1 so that the first line is left alone. Every hotkey line goes, since a later one left
    // behind would win over the new one.
    for (qsizetype i = lines.size() - 1; i >= 1; --i) {
        if (!hotkeyOf(withoutCr(lines[i])).isEmpty())
            lines.removeAt(i);
    }
    if (!key.isEmpty())
        lines.insert(qMin<qsizetype>(1, lines.size()), "# key " + key.toUtf8() + (crlf ? "\r" : ""));
    return lines.join('\n');
}

// The other direction of what(): the words here must stay the ones it accepts, or a written motion
// could not be read again.
QString whatName(int what)
{
    if (what == MotionEvent::Release)
        return QStringLiteral("release");
    if (what == MotionEvent::Neutral)
        return QStringLiteral("neutral");
    return ButtonNames::name(what);
}

} // namespace MotionFile

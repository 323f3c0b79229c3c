/*
 * Reads the robots file into entries and writes it back without losing lines it cannot use. Bytes
 * pass through parse(), which sorts each line into a robot, the settings of the robot just above,
 * or a kept line with its reason; compose() turns the result back into bytes. update() wraps both
 * in one locked cycle of read, change, compose and atomic replace, and setAside() takes the same
 * lock before it renames the file. The name and colour checks refuse what the tab-separated format
 * could not carry.
 */
#include "robot/RobotsFile.h"

#include "serial/PortName.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <cctype>
#include <iterator>
#include <utility>

namespace RobotsFile {

namespace {

const QLatin1String xero("xero");
const QLatin1String zak("zak");
const QByteArray lineKey("line");
// Another Quorvel holds the lock only while it reads and writes the file.
constexpr int LockWaitMs = 3000;

// The words for the seven settings, in the order they are written.
const char *const lineKeys[] = {"baud", "bits", "parity", "stop", "xon", "cts", "dtr"};

// Quotes a field for a message, cutting it after 40 characters so that a damaged line cannot flood
// the text the user reads.
QString quotedField(const QString &text)
{
    constexpr int most = 40;
    return QLatin1Char('"') + (text.size() > most ? text.left(most) + QStringLiteral("...") : text) + QLatin1Char('"');
}

// Why a robot's line cannot be used, or empty with *entry filled.
UserText robotProblem(const QByteArray &raw, const QStringList &names, Entry *entry)
{
    // Decoding replaces invalid bytes, so encoding the text again gives the same bytes only when
    // the input was valid UTF-8.
    const QString text = QString::fromUtf8(raw);
    if (text.toUtf8() != raw)
        return UserText::translate("RobotsFile", "it is not UTF-8 text");
    // Empty fields count: a robot with no port chosen ends in a tab, and "Arm\t#00ff00\txero\t"
    // still splits into four.
    const QStringList fields = text.split(QLatin1Char('\t'));
    if (fields.size() != 4)
        return UserText::translate("RobotsFile",
                                   "it has %1 tab-separated fields, not the 4 of a robot (name, colour, model, port)")
            .arg(QString::number(fields.size()));
    if (const UserText problem = checkName(fields[0]); !problem.isEmpty())
        return problem;
    // The list holds the caller's taken names and each robot accepted so far, so of two lines with
    // one name the first wins and the second is kept unread.
    if (names.contains(fields[0]))
        return UserText::translate("RobotsFile", "a robot named %1 is already there").arg(quotedField(fields[0]));
    if (!isColour(fields[1]))
        return UserText::translate("RobotsFile", "the colour %1 is not #rrggbb").arg(quotedField(fields[1]));
    // The comparison is exact: "Zak" is refused, while a colour may come in either case and is
    // stored in lower case.
    if (fields[2] != xero && fields[2] != zak)
        return UserText::translate("RobotsFile", "the model %1 is neither xero nor zak").arg(quotedField(fields[2]));
    if (!fields[3].isEmpty()) {
        if (const UserText problem = PortName::check(fields[3]); !problem.isEmpty())
            return UserText::translate("RobotsFile", "the port: %1").arg(problem);
    }
    *entry = Entry{fields[0], fields[1].toLower(), fields[2] == zak ? RobotModel::Zak : RobotModel::Xero, fields[3], {}};
    return {};
}

// Call it with the lock whose tryLock() has just failed, as the words come from that lock's own
// error.
QString lockProblem(const QLockFile &lock, const QString &path)
{
    switch (lock.error()) {
    case QLockFile::LockFailedError: return QStringLiteral("another Quorvel is writing %1; try again").arg(path);
    case QLockFile::PermissionError:
        return QStringLiteral("%1 cannot be written: its folder is not writable").arg(path);
    default: return QStringLiteral("%1 cannot be locked for writing").arg(path);
    }
}

} // namespace

int Contents::indexOf(const QString &name) const
{
    for (int i = 0; i < robots.size(); ++i) {
        if (robots[i].name == name)
            return i;
    }
    return -1;
}

UserText checkName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return UserText::translate("RobotsFile", "a robot's name cannot be empty");
    // The size counts UTF-16 units, so a character outside the basic plane, such as an emoji, uses
    // two of the 32.
    if (name.size() > MaxNameLength)
        return UserText::translate("RobotsFile", "a robot's name has at most %1 characters")
            .arg(QString::number(MaxNameLength));
    if (name.trimmed() != name)
        return UserText::translate("RobotsFile", "a robot's name cannot begin or end with a space");
    // A lone surrogate (a JSON escape can make one) would not survive the file.
    if (!name.isValidUtf16())
        return UserText::translate("RobotsFile", "a robot's name must be valid text");
    // This also refuses a tab or an end of line inside the name, either of which would split the
    // robot's line when the file is read again.
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            return UserText::translate("RobotsFile", "a robot's name cannot hold control characters");
    }
    return {};
}

QString nameProblem(const QString &name)
{
    return checkName(name).english();
}

UserText checkNewName(const QString &name)
{
    if (const UserText problem = checkName(name); !problem.isEmpty())
        return problem;
    // Noncharacters are no text to a broker: its topics refuse them.
    for (const char32_t c : name.toUcs4()) {
        // The name is walked by code point because a noncharacter such as U+1FFFE takes two QChars
        // and would be missed one at a time. The number is padded to at least four digits.
        if (QChar::isNonCharacter(c))
            return UserText::translate("RobotsFile", "a robot's name cannot hold a noncharacter (U+%1)")
                .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    return {};
}

bool isColour(const QString &colour)
{
    if (colour.size() != 7 || colour.at(0) != QLatin1Char('#'))
        return false;
    for (int i = 1; i < 7; ++i) {
        // A character outside Latin-1 becomes 0 here and fails the test, so digits of other
        // scripts are refused. The cast keeps negative char values away from isxdigit(), which is
        // undefined for them.
        if (!std::isxdigit(static_cast<unsigned char>(colour.at(i).toLatin1())))
            return false;
    }
    return true;
}

QByteArray lineSettingsLine(const LineSettings &line)
{
    // The row's words are written rather than its index, so a saved line does not depend on the
    // order of the rows.
    const auto row = [](const QStringList &rows, int i) { return rows.value(i).toLower().toUtf8(); };
    const auto flag = [](bool on) { return QByteArray(on ? "on" : "off"); };
    // These values pair with lineKeys by position; a setting added or moved in one must be added
    // or moved in the other.
    const QByteArray values[] = {row(LineSettings::baudRows(), line.baudRow),
                                 row(LineSettings::bitsRows(), line.bitsRow),
                                 row(LineSettings::parityRows(), line.parityRow),
                                 row(LineSettings::stopRows(), line.stopRow),
                                 flag(line.xon),
                                 flag(line.cts),
                                 flag(line.dtr)};
    QByteArray out = '\t' + lineKey;
    for (std::size_t i = 0; i < std::size(lineKeys); ++i)
        out += '\t' + QByteArray(lineKeys[i]) + '=' + values[i];
    return out;
}

// Expects the line without its end: a '\r' left on it would stick to the last value and make it
// unknown, which is why parse() strips it first.
std::optional<LineSettings> parseLineSettings(const QByteArray &raw, UserText *error)
{
    const QList<QByteArray> fields = raw.split('\t');
    // The leading tab makes the first field empty, so a good line splits into "", "line" and then
    // the key=value fields.
    if (fields.size() < 2 || !fields[0].isEmpty() || fields[1] != lineKey) {
        *error = UserText::translate("RobotsFile",
                                     "it begins with a tab, yet is not a robot's line settings (\"\\tline\\t...\")");
        return std::nullopt;
    }
    LineSettings line;
    int seen = 0;
    // Rows are lowered just as lineSettingsLine() lowers them, but the value is not, so a value
    // typed in capitals is refused.
    const auto rowIn = [](const QStringList &rows, const QByteArray &value) {
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].toLower().toUtf8() == value)
                return i;
        }
        return -1;
    };
    for (int f = 2; f < fields.size(); ++f) {
        const int eq = fields[f].indexOf('=');
        const QByteArray key = fields[f].left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : fields[f].mid(eq + 1);
        int which = -1;
        for (int k = 0; k < int(std::size(lineKeys)); ++k)
            which = key == lineKeys[k] ? k : which;
        // A key of a later version is left for it.
        if (which < 0)
            continue;
        int *rowField[] = {&line.baudRow, &line.bitsRow, &line.parityRow, &line.stopRow};
        const QStringList *rows[] = {&LineSettings::baudRows(), &LineSettings::bitsRows(), &LineSettings::parityRows(),
                                     &LineSettings::stopRows()};
        bool ok = true;
        // Indices 0 to 3 of lineKeys choose a row and 4 to 6 a flag: "cts" is 5, so it sets
        // flags[1].
        if (which < 4) {
            *rowField[which] = rowIn(*rows[which], value);
            ok = *rowField[which] >= 0;
        } else {
            bool *flags[] = {&line.xon, &line.cts, &line.dtr};
            ok = value == "on" || value == "off";
            *flags[which - 4] = value == "on";
        }
        // One bad value refuses the whole line, and the settings filled so far are dropped with
        // it.
        if (!ok) {
            *error = UserText::translate("RobotsFile", "%1=%2 is not a setting the panel offers")
                         .arg(QString::fromLatin1(key), quotedField(QString::fromUtf8(value)));
            return std::nullopt;
        }
        // Each key has its own bit, so the order of keys is free; a repeated key sets the same bit
        // again and its last value stands.
        seen |= 1 << which;
    }
    // Seven keys make a full mask of 127. With only dtr missing, seen is 63 and the line is
    // refused rather than completed with defaults.
    if (seen != (1 << std::size(lineKeys)) - 1) {
        *error = UserText::translate("RobotsFile",
                                     "its line settings lack some of baud, bits, parity, stop, xon, cts and dtr");
        return std::nullopt;
    }
    return line;
}

Contents parse(const QByteArray &bytes, const QStringList &taken)
{
    Contents c;
    QStringList names = taken;
    // The list is never empty, even for no bytes, so last() is valid. "A\nB\n" gives "A", "B" and
    // "", and the empty tail shows that the last line was whole.
    QList<QByteArray> lines = bytes.split('\n');
    // What follows the last end of line, when anything does, was cut short.
    const bool cut = !lines.last().isEmpty();
    if (!cut)
        lines.removeLast();
    // The robot on the line just above, whose line settings may follow.
    int robotAbove = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray &raw = lines[i];
        // The '\r' of a Windows line end is dropped for reading only; a line that is kept goes
        // back with it.
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        const bool isCut = cut && i == lines.size() - 1;
        // Every line clears robotAbove, blank ones included, and only an accepted robot sets it
        // again. Settings therefore attach to the line directly above or to nothing.
        const int above = std::exchange(robotAbove, -1);
        if (line.isEmpty() && !isCut)
            continue; // holds nothing
        UserText why;
        if (isCut) {
            // A cut line is refused even when it looks complete, since its last field, the port,
            // may have lost its end.
            why = UserText::translate("RobotsFile", "it is cut short: the file ends inside it");
        } else if (line.startsWith('\t')) {
            // Settings are tried before the bound on robots is checked, so the last robot allowed
            // still gets its own line.
            const std::optional<LineSettings> settings = parseLineSettings(line, &why);
            if (settings && (above < 0 || c.robots[above].line))
                why = UserText::translate("RobotsFile", "its line settings follow no robot's line");
            else if (settings) {
                c.robots[above].line = settings;
                continue;
            }
        } else if (c.robots.size() >= MaxRobots) {
            why = UserText::translate("RobotsFile", "Quorvel keeps at most %1 robots besides the first")
                      .arg(QString::number(MaxRobots));
        } else {
            Entry e;
            why = robotProblem(line, names, &e);
            if (why.isEmpty()) {
                names << e.name;
                c.robots << e;
                robotAbove = int(c.robots.size()) - 1;
                continue;
            }
        }
        // A refused robot leaves robotAbove at -1, so its settings line is refused after it and
        // the two stay together in kept.
        c.kept << raw;
        c.unreadable << Unreadable{i + 1, why};
    }
    c.lastCut = cut;
    return c;
}

QByteArray compose(const Contents &contents)
{
    QByteArray out;
    for (const Entry &e : contents.robots) {
        // The robots come first whatever their place in the old file, so kept lines move to the
        // end at the first change, and blank lines are not carried over.
        out +=
            QStringList{e.name, e.colour, e.model == RobotModel::Zak ? zak : xero, e.port}.join(QLatin1Char('\t')).toUtf8()
            + '\n';
        if (e.line)
            out += lineSettingsLine(*e.line) + '\n';
    }
    // A blank line between: a kept line of line settings never reads as the last robot's.
    if (!contents.robots.isEmpty() && !contents.kept.isEmpty())
        out += '\n';
    for (int i = 0; i < contents.kept.size(); ++i) {
        // With lastCut set, kept lines "a" and "b" are written as "a\nb", so the next parse()
        // finds "b" cut short again.
        out += contents.kept[i];
        if (i < contents.kept.size() - 1 || !contents.lastCut)
            out += '\n';
    }
    return out;
}

std::optional<Contents> read(const QString &path, const QStringList &taken, QString *error)
{
    QFile file(path);
    if (!file.exists())
        return Contents{};
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // A file grown past any real robots is refused whole rather than read in part.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    // One byte beyond the bound was asked for, so a longer file shows itself without being read
    // whole.
    if (bytes.size() > MaxFileBytes) {
        *error =
            QStringLiteral("%1 is larger than %2 KiB, more than any robots take").arg(path).arg(MaxFileBytes / 1024);
        return std::nullopt;
    }
    // A failed read can return fewer bytes than the file holds; taken as the contents, they would
    // let update() write the file back without the rest.
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return parse(bytes, taken);
}

QString update(const QString &path, const QStringList &taken, const std::function<QString(Contents &)> &change,
               Contents *now)
{
    // The lock is a file of its own because the commit below replaces the one at path. It is held
    // until this function returns, so `change` runs under it and should be quick: others wait at
    // most LockWaitMs.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(LockWaitMs))
        return lockProblem(lock, path);
    QString error;
    std::optional<Contents> contents = read(path, taken, &error);
    if (!contents)
        return error + QStringLiteral("; it is left as it is");
    if (const QString refused = change(*contents); !refused.isEmpty())
        return refused;
    const QByteArray bytes = compose(*contents);
    // Checked before writing, because read() would refuse a larger file and no robot in it could
    // be loaded again.
    if (bytes.size() > MaxFileBytes)
        return QStringLiteral("%1 would grow past %2 KiB; remove the lines Quorvel cannot use from it")
            .arg(path)
            .arg(MaxFileBytes / 1024);
    // The bytes go to a temporary file that takes the place of the old one only at commit(), so a
    // failure at any of these steps leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
    // Parsing what was written, rather than handing over the edited contents, makes the line
    // numbers of the unreadable lines match the new file.
    if (now)
        *now = parse(bytes, taken);
    return {};
}

QString setAside(const QString &path, QString *error)
{
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(LockWaitMs)) {
        *error = lockProblem(lock, path);
        return {};
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString aside = path + QLatin1Char('.') + stamp;
    // The stamp is exact to the second, so a second move within it takes the ending "-2", the next
    // "-3".
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, aside)) {
        *error = QStringLiteral("%1 could not be moved aside").arg(path);
        return {};
    }
    return aside;
}

} // namespace RobotsFile

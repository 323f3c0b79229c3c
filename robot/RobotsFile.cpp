#include "robot/RobotsFile.h"

#include "serial/PortName.h"

#include <QFile>
#include <QSaveFile>

#include <cctype>

namespace RobotsFile {

namespace {

const QLatin1String xero("xero");
const QLatin1String zak("zak");

} // namespace

QString nameProblem(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("a robot's name cannot be empty");
    if (name.size() > MaxNameLength)
        return QStringLiteral("a robot's name has at most %1 characters").arg(MaxNameLength);
    if (name.trimmed() != name)
        return QStringLiteral("a robot's name cannot begin or end with a space");
    // A lone surrogate (a JSON escape can make one) would not survive the file.
    if (!name.isValidUtf16())
        return QStringLiteral("a robot's name must be valid text");
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            return QStringLiteral("a robot's name cannot hold control characters");
    }
    return {};
}

QString newNameProblem(const QString &name)
{
    if (const QString problem = nameProblem(name); !problem.isEmpty())
        return problem;
    // Noncharacters are no text to a broker: its topics refuse them.
    for (const char32_t c : name.toUcs4()) {
        if (QChar::isNonCharacter(c))
            return QStringLiteral("a robot's name cannot hold a noncharacter (U+%1)")
                .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    return {};
}

bool isColour(const QString &colour)
{
    if (colour.size() != 7 || colour.at(0) != QLatin1Char('#'))
        return false;
    for (int i = 1; i < 7; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(colour.at(i).toLatin1())))
            return false;
    }
    return true;
}

QList<Entry> read(const QString &path, const QStringList &taken)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file grown past any real class is read only as far as the limit.
    const QByteArray bytes = file.read(MaxFileBytes);
    QStringList names = taken;
    QList<Entry> robots;
    for (const QByteArray &raw : bytes.split('\n')) {
        if (robots.size() >= MaxRobots)
            break;
        const QStringList fields =
            QString::fromUtf8(raw.endsWith('\r') ? raw.chopped(1) : raw).split(QLatin1Char('\t'));
        if (fields.size() != 4)
            continue;
        Entry e{fields[0], fields[1], fields[2] == zak ? Robot::Zak : Robot::Xero, fields[3]};
        if (!nameProblem(e.name).isEmpty() || names.contains(e.name) || !isColour(e.colour)
            || (fields[2] != xero && fields[2] != zak)
            || (!e.port.isEmpty() && !PortName::problemWith(e.port).isEmpty()))
            continue;
        names << e.name;
        robots << e;
    }
    return robots;
}

bool write(const QString &path, const QList<Entry> &robots)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const Entry &e : robots) {
        const QString line =
            QStringList{e.name, e.colour, e.model == Robot::Zak ? zak : xero, e.port}.join(QLatin1Char('\t'))
            + QLatin1Char('\n');
        file.write(line.toUtf8());
    }
    return file.commit();
}

} // namespace RobotsFile

/*
 * Turns decoded robot events into text and counts them. describeRobotEvent picks a wording by the
 * event's kind and takes the reason for a bad frame from problem(); RobotTally files the same
 * events under commands, bad frames or junk bytes and lists the totals on request. The two share
 * no state, so a caller passes each event to both.
 */
#include "tools/robot/RobotReport.h"

namespace {

constexpr qsizetype junkShown = 16;

QString hex(const QByteArray &bytes)
{
    // The bytes 0x40 0x0A become "40 0A".
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString hexByte(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString commandLabel(int index)
{
    // Any negative index reads as release, which has no button label to look up.
    return index < 0 ? QStringLiteral("release") : robotButtonLabel(index);
}

QString problem(RobotModel model, const RobotEvent &e)
{
    switch (e.problem) {
    case RobotEvent::Checksum:
        // Needs a frame of at least eight bytes, as the received checksum is at index 7. The
        // quint8 cast keeps a byte such as 0xC0 from reaching hexByte as a negative number.
        return QStringLiteral("checksum %1, expected %2")
            .arg(hexByte(quint8(e.bytes.at(7))), hexByte(e.expectedChecksum));
    case RobotEvent::Filler: return QStringLiteral("bytes 3 to 6 should all be 40");
    case RobotEvent::NoSuchCommand:
        // The models carry the command in different places: bytes 1 and 2 for XERO, byte 0 for
        // ZAK.
        if (model == RobotModel::Xero)
            return QStringLiteral("no XERO command has button bytes %1").arg(hex(e.bytes.mid(1, 2)));
        return QStringLiteral("no ZAK command has code %1").arg(hexByte(quint8(e.bytes.at(0))));
    case RobotEvent::CutShort: return QStringLiteral("cut short after %1 bytes").arg(e.bytes.size());
    case RobotEvent::NoProblem: break;
    }
    return QString();
}

} // namespace

QString describeRobotEvent(RobotModel model, const RobotEvent &e)
{
    const QString name = robotModelName(model);
    switch (e.kind) {
    case RobotEvent::Button:
    case RobotEvent::Release: return QStringLiteral("%1  %2  (%3)").arg(name, commandLabel(e.index), hex(e.bytes));
    case RobotEvent::BadFrame: return QStringLiteral("bad frame: %1  (%2)").arg(problem(model, e), hex(e.bytes));
    case RobotEvent::Foreign: {
        const QString other = robotModelName(model == RobotModel::Xero ? RobotModel::Zak : RobotModel::Xero);
        return QStringLiteral("foreign frame: shaped for %1, this robot is %2  (%3)").arg(other, name, hex(e.bytes));
    }
    case RobotEvent::Junk: {
        // For 20 junk bytes the first 16 are shown, then " ...", while the count still says 20.
        const QString shown =
            hex(e.bytes.left(junkShown)) + (e.bytes.size() > junkShown ? QStringLiteral(" ...") : QString());
        const QString count =
            e.bytes.size() == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(e.bytes.size());
        return QStringLiteral("junk: %1 skipped  (%2)").arg(count, shown);
    }
    }
    return QString();
}

void RobotTally::add(const RobotEvent &e)
{
    switch (e.kind) {
    case RobotEvent::Button:
    case RobotEvent::Release: ++m_commands[e.index]; break;
    // Counted twice on purpose: the bad total includes the foreign frames, which summary() shows
    // in brackets after it.
    case RobotEvent::Foreign:
        ++m_foreign;
        ++m_bad;
        break;
    case RobotEvent::BadFrame: ++m_bad; break;
    case RobotEvent::Junk: m_junkBytes += e.bytes.size(); break;
    }
}

QStringList RobotTally::summary() const
{
    QStringList lines{QStringLiteral("summary:")};
    // Buttons in pad order, release last, as a person checks them off.
    for (auto it = m_commands.cbegin(); it != m_commands.cend(); ++it) {
        // The map runs in ascending key order, so release (-1) would come first; it is skipped
        // here and added after the loop.
        if (it.key() >= 0)
            lines << QStringLiteral("  %1: %2").arg(commandLabel(it.key())).arg(it.value());
    }
    if (m_commands.contains(-1))
        lines << QStringLiteral("  release: %1").arg(m_commands.value(-1));
    // Bad and foreign frames never enter the map, so this line can stand above a bad frame count
    // that is not zero.
    if (m_commands.isEmpty())
        lines << QStringLiteral("  no frames decoded");
    lines << QStringLiteral("  bad frames: %1 (foreign: %2)").arg(m_bad).arg(m_foreign);
    lines << QStringLiteral("  junk bytes: %1").arg(m_junkBytes);
    return lines;
}

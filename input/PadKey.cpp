/*
 * Builds the text by which a pad is remembered and checks such text when it is read back.
 * forPluggedPad takes the serial number if it can, else GUID, ordinal and name, after field has
 * cleaned what the pad reports. isKey tests the same two shapes strictly, piece by piece.
 */
#include "input/PadKey.h"

namespace PadKey {

namespace {

const QLatin1String serialKind("serial");
const QLatin1String padKind("pad");
constexpr int MaxOrdinal = 99;

bool isControl(QChar c)
{
    // Tab and line feed are Other_Control, so this test keeps the key's separator and the file's
    // line end out of a field.
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

// What a pad says of itself, made fit for one field of a line.
QString field(const QString &text)
{
    QString out = text.left(MaxFieldLength);
    // Half a character is none.
    if (out.size() == MaxFieldLength && out.back().isHighSurrogate())
        out.chop(1);
    // Trimmed after the cut, since the cut may itself leave a space at the end, which isField
    // refuses.
    out = out.trimmed();
    for (QChar &c : out) {
        if (isControl(c))
            c = QChar::ReplacementCharacter;
    }
    return out;
}

bool isField(const QString &text)
{
    if (text.isEmpty() || text.size() > MaxFieldLength || text.trimmed() != text || !text.isValidUtf16())
        return false;
    for (const QChar c : text) {
        if (isControl(c))
            return false;
    }
    return true;
}

bool isGuid(const QString &text)
{
    // Lower case only, so that one GUID has one spelling; forPluggedPad lowers it before asking.
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

QString padKey(const QString &guid, int ordinal, const QString &name)
{
    return QStringList{padKind, guid, QString::number(ordinal), name}.join(u'\t');
}

} // namespace

QString forPluggedPad(const PadIdentity &pad, const QStringList &attached)
{
    const QString serial = field(pad.serial);
    if (!serial.isEmpty()) {
        const QString key = serialKind + u'\t' + serial;
        // Pads of one cheap batch may all report the same number: it tells nothing then.
        if (!attached.contains(key))
            return key;
    }
    // A malformed GUID is replaced by one that isGuid accepts, so the key keeps its shape; such
    // pads differ by name and ordinal alone.
    const QString guid = isGuid(pad.guid.toLower()) ? pad.guid.toLower() : QString(32, u'0');
    QString name = field(pad.name);
    if (name.isEmpty())
        name = QStringLiteral("?");
    // Takes the lowest free number: with 1 and 3 attached, the new pad gets 2. The search goes no
    // higher than isKey allows.
    int ordinal = 1;
    while (ordinal < MaxOrdinal && attached.contains(padKey(guid, ordinal, name)))
        ++ordinal;
    return padKey(guid, ordinal, name);
}

bool isKey(const QString &key)
{
    const QStringList fields = key.split(u'\t');
    if (fields.size() == 2 && fields[0] == serialKind)
        return isField(fields[1]);
    if (fields.size() != 4 || fields[0] != padKind || !isGuid(fields[1]) || !isField(fields[3]))
        return false;
    bool ok = false;
    const int ordinal = fields[2].toInt(&ok);
    // Comparing with the number written afresh refuses "01", which toInt reads as 1.
    return ok && ordinal >= 1 && ordinal <= MaxOrdinal && fields[2] == QString::number(ordinal);
}

} // namespace PadKey

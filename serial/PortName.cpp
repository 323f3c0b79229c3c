/*
 * Vets port names and makes them printable. Tests run in order (empty, control characters, encoded
 * length, network address) and the first failure is the answer. The control character message
 * shows the name escaped, so the rejected line break does not split the message itself.
 */
#include "serial/PortName.h"

#include "serial/NetworkAddress.h"

#include <QFile>

namespace {

// Line and paragraph separators break a line for some readers too.
bool isControl(QChar c)
{
    // Other_Control takes in tab, DEL and 0x80 to 0x9f; the two separators are U+2028 and U+2029.
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

} // namespace

namespace PortName {

UserText check(const QString &name)
{
    if (name.isEmpty())
        return UserText::translate("PortName", "a port needs a name");
    for (const QChar c : name) {
        if (isControl(c))
            return UserText::translate("PortName",
                                       "a port's name cannot hold a line break or another control "
                                       "character, and %1 holds %2")
                .arg(visible(name), visible(QString(c)));
    }
    // Counts encoded bytes, not characters: in UTF-8, 2049 two-byte letters make 4098 and are
    // refused.
    if (QFile::encodeName(name).size() > MaxBytes)
        return UserText::translate("PortName", "a port's name has at most %1 bytes").arg(QString::number(MaxBytes));
    if (NetworkAddress::isNetworkName(name))
        return NetworkAddress::check(name);
    return {};
}

QString problemWith(const QString &name)
{
    return check(name).english();
}

QString visible(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (isControl(c))
            out += c.unicode() < 0x100 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                       : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace PortName

/*
 * Runs each operation on the English and the shown string alike and hands the pair to both(), so a
 * new UserText comes back and the operands stay unchanged.
 */
#include "pad/UserText.h"

#include <QCoreApplication>

UserText UserText::translate(const char *context, const char *source)
{
    // Looked up once: a text made before a translator is installed keeps the English in both
    // halves.
    return both(QString::fromUtf8(source), QCoreApplication::translate(context, source));
}

UserText UserText::both(const QString &english, const QString &shown)
{
    UserText text;
    text.m_english = english;
    text.m_shown = shown;
    return text;
}

UserText UserText::arg(const UserText &a) const
{
    return both(m_english.arg(a.m_english), m_shown.arg(a.m_shown));
}

UserText UserText::arg(const UserText &a, const UserText &b) const
{
    // One pass over the string: "%1 on %2" with "%2" and "x" gives "%2 on x", where chained calls
    // would give "x on x".
    return both(m_english.arg(a.m_english, b.m_english), m_shown.arg(a.m_shown, b.m_shown));
}

UserText UserText::arg(const UserText &a, const UserText &b, const UserText &c) const
{
    return both(m_english.arg(a.m_english, b.m_english, c.m_english), m_shown.arg(a.m_shown, b.m_shown, c.m_shown));
}

UserText UserText::arg(const UserText &a, const UserText &b, const UserText &c, const UserText &d) const
{
    return both(m_english.arg(a.m_english, b.m_english, c.m_english, d.m_english),
                m_shown.arg(a.m_shown, b.m_shown, c.m_shown, d.m_shown));
}

UserText UserText::operator+(const UserText &more) const
{
    return both(m_english + more.m_english, m_shown + more.m_shown);
}

#pragma once

#include <QString>

// Words that a window and a script may both read: the English that scripts parse and
// the same words in the desktop's language, made together. A part without a window
// hands these where its words may be shown; a window shows shown(), while every reply
// to a script, and every log, carries english(), whatever the desktop's language.
class UserText
{
public:
    UserText() = default;
    // Words that read the same in every language: a name, a path, the system's own words.
    UserText(const QString &same)
        : m_english(same)
        , m_shown(same)
    {
    }
    // source is the English; the call's name marks it for lupdate, as
    // QCoreApplication::translate's does.
    static UserText translate(const char *context, const char *source);
    // Words already had in both languages.
    static UserText both(const QString &english, const QString &shown);

    // %1 to %4 filled in each language by the arguments in that language, all at once
    // (an argument's own "%1" stays as it is).
    UserText arg(const UserText &a) const;
    UserText arg(const UserText &a, const UserText &b) const;
    UserText arg(const UserText &a, const UserText &b, const UserText &c) const;
    UserText arg(const UserText &a, const UserText &b, const UserText &c, const UserText &d) const;
    UserText operator+(const UserText &more) const;

    const QString &english() const { return m_english; }
    const QString &shown() const { return m_shown; }
    bool isEmpty() const { return m_english.isEmpty(); }

private:
    QString m_english;
    QString m_shown;
};

/*
 * Turns a small request into one line of JSON text and reads a reply line back into a flat map of
 * members. Writing only appends to a string: the public builders put the brackets and commas and
 * leave the escaping to one helper. Reading goes through a Reader, made anew for each line, whose
 * methods share one position and move it forward as they accept text. The first method that fails
 * makes the whole read fail, and nothing resumes after that. Nested values are not parsed, only
 * skipped over and kept as raw text.
 */
#include "tools/ctl/Json.h"

#include <cstdio>

namespace Json {

namespace {

// Quotes, backslashes and bytes below 0x20 are escaped; the rest, UTF-8 bytes included, passes
// through unchanged. The cast matters where char is signed: without it a byte such as 0xC3 would
// be negative and count as a control character.
void appendString(std::string &out, const std::string &text)
{
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

// The lead byte tells the length and each further byte carries six bits. 0x25B3 takes the
// three-byte branch: 0x25B3 >> 12 is 2, giving E2, then 96 and B3.
void appendUtf8(std::string &out, unsigned code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

class Reader
{
public:
    explicit Reader(const std::string &text)
        : m_text(text)
    {
    }

    // Succeeds only when the closing brace ends the line, trailing blanks aside. A comma must be
    // followed by another key, so {"a":1,} fails. A repeated key keeps its last value, and members
    // read before a failure stay in the map.
    bool object(std::map<std::string, Member> &members)
    {
        if (!take('{'))
            return false;
        if (take('}'))
            return atEnd();
        do {
            std::string key;
            Member member;
            if (!string(key) || !take(':') || !value(member))
                return false;
            members[key] = member;
        } while (take(','));
        return take('}') && atEnd();
    }

private:
    void skipSpace()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\r'))
            ++m_at;
    }
    // Moves past c only when it is next; on a mismatch just the blanks before it are consumed, so
    // a caller can go on to try another character.
    bool take(char c)
    {
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool atEnd()
    {
        skipSpace();
        return m_at == m_text.size();
    }
    bool hex4(unsigned &code)
    {
        // Checked up front, so the loop below can index four characters without a test of its own.
        if (m_at + 4 > m_text.size())
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= unsigned(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    bool string(std::string &out)
    {
        if (!take('"'))
            return false;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size())
                return false;
            const char e = m_text[m_at++];
            switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code))
                    return false;
                unsigned low = 0;
                if (code >= 0xD800 && code < 0xDC00 && m_text.compare(m_at, 2, "\\u") == 0) {
                    m_at += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, code);
                break;
            }
            default: out += e; // " \ /
            }
        }
        return false;
    }
    // Anything but a string or a boolean, kept as its text: numbers, null, nested values.
    bool other(Member &member)
    {
        // Runs to the comma or closing bracket that belongs to the enclosing object, which it
        // leaves for object() to take. Depth and the quoted flag keep inner ones from ending it:
        // in [1,"]"],"b" it stops at the comma before "b".
        const size_t start = m_at;
        int depth = 0;
        bool quoted = false;
        for (; m_at < m_text.size(); ++m_at) {
            const char c = m_text[m_at];
            if (quoted) {
                if (c == '\\')
                    ++m_at;
                else if (c == '"')
                    quoted = false;
            } else if (c == '"') {
                quoted = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
        }
        member.kind = Member::Other;
        member.text = m_text.substr(start, m_at - start);
        // Refuses an unclosed bracket or string, and an empty value such as the one in {"a":}.
        return depth == 0 && !quoted && m_at > start;
    }
    bool value(Member &member)
    {
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == '"') {
            member.kind = Member::String;
            return string(member.text);
        }
        // Only the word's own letters are compared. With "truex" the value is accepted here, and
        // object() then fails because neither a comma nor a brace follows.
        for (const auto &[word, kind] : {std::pair{"true", Member::True}, std::pair{"false", Member::False}}) {
            const std::string w = word;
            if (m_text.compare(m_at, w.size(), w) == 0) {
                m_at += w.size();
                member.kind = kind;
                member.text = w;
                return true;
            }
        }
        return other(member);
    }

    // A reference, so the text must outlive the Reader; readObject uses it within a single
    // statement.
    const std::string &m_text;
    size_t m_at = 0;
};

} // namespace

std::string stringArray(const std::vector<std::string> &items)
{
    std::string out = "[";
    for (const std::string &item : items) {
        // Longer than the opening bracket means that an item is already there. An empty list gives
        // [].
        if (out.size() > 1)
            out += ',';
        appendString(out, item);
    }
    return out + ']';
}

std::string object(const std::vector<Field> &fields)
{
    std::string out = "{";
    for (const Field &f : fields) {
        if (out.size() > 1)
            out += ',';
        appendString(out, f.key);
        out += ':';
        // The value goes out unescaped and unquoted, so the caller must supply valid JSON, such as
        // 100, true or a stringArray() result.
        if (f.number)
            out += f.value;
        else
            appendString(out, f.value);
    }
    return out + '}';
}

bool readObject(const std::string &line, std::map<std::string, Member> &members)
{
    return Reader(line).object(members);
}

} // namespace Json

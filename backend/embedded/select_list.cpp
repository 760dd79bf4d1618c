/*
 * Turns a select string into a tree of entries by recursive descent over a single position.
 * parseList reads entries between commas, parseEntry reads one name, and a "(" after the name
 * sends it back to parseList for the children. The first thing that does not fit ends the parse
 * with a badRequest error.
 */
#include "backend/embedded/select_list.h"

#include "backend/client/types.h"

namespace kobu {

namespace {

class Parser {
public:
    explicit Parser(const QString& text)
        : m_text(text)
    {
    }

    QList<SelectEntry> parseAll()
    {
        QList<SelectEntry> entries = parseList();
        skipBlanks();
        // parseList stops at whatever is not a comma, so leftovers such as the ")" in "id)" are
        // caught here.
        if (m_pos < m_text.size())
            fail();
        return entries;
    }

private:
    QList<SelectEntry> parseList()
    {
        QList<SelectEntry> entries;
        while (true) {
            entries.append(parseEntry());
            skipBlanks();
            if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char(',')) {
                ++m_pos;
                continue;
            }
            return entries;
        }
    }

    SelectEntry parseEntry()
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('*')) {
            ++m_pos;
            return SelectEntry{QStringLiteral("*"), false, {}};
        }
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isNameChar(m_text.at(m_pos)))
            ++m_pos;
        // An empty name fails too, which rules out "id,,name", a trailing comma and "staff()".
        if (m_pos == start || m_text.at(start).isDigit())
            fail();
        SelectEntry entry{m_text.mid(start, m_pos - start), false, {}};
        if (QStringView(m_text).sliced(m_pos).startsWith(u"::")) {
            const qsizetype cast = m_pos;
            m_pos += 2;
            while (m_pos < m_text.size() && isNameChar(m_text.at(m_pos)))
                ++m_pos;
            if (QStringView(m_text).sliced(cast + 2, m_pos - cast - 2) != u"text") {
                // Steps back to the "::" so that the error quotes the whole cast: "id::int" is
                // reported at "::int".
                m_pos = cast;
                fail();
            }
            entry.asText = true;
            // Returning here means a cast entry cannot have children.
            return entry;
        }
        skipBlanks();
        if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('(')) {
            ++m_pos;
            entry.relation = true;
            entry.children = parseList();
            skipBlanks();
            if (m_pos >= m_text.size() || m_text.at(m_pos) != QLatin1Char(')'))
                fail();
            ++m_pos;
        }
        return entry;
    }

    // ASCII only, so accented letters end a name.
    static bool isNameChar(QChar c)
    {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    [[noreturn]] void fail() const
    {
        throw BackendError(QStringLiteral("Could not parse the select list \"%1\" at \"%2\"")
                               .arg(m_text, m_text.mid(m_pos, 20)),
                           QString::fromLatin1(errorcode::badRequest));
    }

    // Only a reference, so the text must outlive the parser; parseSelectList holds it in a local.
    const QString& m_text;
    qsizetype m_pos = 0;
};

} // namespace

QList<SelectEntry> parseSelectList(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {SelectEntry{QStringLiteral("*"), false, {}}};
    return Parser(trimmed).parseAll();
}

} // namespace kobu

/*
 * Parses CSV text into rows of cells and reports the delimiter it used. readCsvText() strips a
 * byte order mark, takes the delimiter from a leading "sep=" line or else from
 * detectCsvDelimiter(), then walks the text once with a flag for being inside quotes. Rows whose
 * cells are all blank are dropped, and rows of differing length are kept as they are.
 */
#include "app/shared/utils/csv_reader.h"

namespace kobu {

namespace {

const QChar kQuote = QLatin1Char('"');

bool allEmpty(const QStringList& row)
{
    for (const QString& cell : row) {
        if (!cell.trimmed().isEmpty())
            return false;
    }
    return true;
}

} // namespace

QChar detectCsvDelimiter(const QString& text)
{
    const QChar candidates[] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t'), QLatin1Char('|')};
    // The first 10 lines as they stand in the text, quotes and all.
    QStringList lines;
    qsizetype start = 0;
    while (lines.size() < 10 && start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        lines << text.mid(start, end - start);
        if (end >= text.size())
            break;
        // Steps over "\r\n" as one line break; counted as two, it would add an empty line and
        // break up runs of equal counts.
        start = end + ((text.at(end) == QLatin1Char('\r') && end + 1 < text.size() && text.at(end + 1) == QLatin1Char('\n')) ? 2 : 1);
    }
    QChar best = QLatin1Char(',');
    // Starts below zero so that a delimiter found only after the sampled lines, scoring 0, still
    // beats the default comma.
    int bestScore = -1;
    for (const QChar candidate : candidates) {
        if (!text.contains(candidate))
            continue;
        int score = 0;
        qsizetype previous = -1;
        for (const QString& line : std::as_const(lines)) {
            const qsizetype count = line.count(candidate);
            score += int(count);
            // Equal counts on neighbouring lines suggest columns. For "a;b,c" then "d;e" the comma
            // scores 1, the semicolon 1 + 1 + 2 = 4 and wins.
            if (count > 0 && count == previous)
                score += 2;
            previous = count;
        }
        // Strictly greater, so on a tie the earlier candidate stays.
        if (score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

CsvTable readCsvText(const QString& source)
{
    QString text = source;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    CsvTable table;
    bool named = false;
    if (text.startsWith(QLatin1String("sep="))) {
        qsizetype end = 0;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        // Without a line break after it, the "sep=" text is left in place and read as data.
        if (end < text.size()) {
            const QString rest = text.mid(4, end - 4).trimmed();
            if (!rest.isEmpty()) {
                table.delimiter = rest.at(0);
                named = true;
            }
            if (text.at(end) == QLatin1Char('\r') && end + 1 < text.size() && text.at(end + 1) == QLatin1Char('\n'))
                ++end;
            // The line goes even when it names no delimiter; detection then sees only the data.
            text.remove(0, end + 1);
        }
    }
    if (!named)
        table.delimiter = detectCsvDelimiter(text);

    const QChar delimiter = table.delimiter;
    QStringList row;
    QString cell;
    bool quoted = false;
    bool rowStarted = false;
    const auto endRow = [&] {
        row << cell;
        cell.clear();
        if (!allEmpty(row))
            table.rows << row;
        row.clear();
        rowStarted = false;
    };
    const qsizetype size = text.size();
    const QStringView all(text);
    // Plain characters go into the cell a run at a time, up to the next
    // character that means something where it stands.
    const auto plainRun = [&](qsizetype from, auto special) {
        // Takes the first character unchecked, so each call advances, and returns the last index
        // used because the loop adds one.
        qsizetype to = from + 1;
        while (to < size && !special(text.at(to)))
            ++to;
        cell += all.sliced(from, to - from);
        return to - 1;
    };
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == kQuote) {
                // A doubled quote inside quotes stands for one: "a""b" in quotes gives a"b.
                if (i + 1 < size && text.at(i + 1) == kQuote) {
                    cell += kQuote;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                i = plainRun(i, [](QChar next) { return next == kQuote; });
            }
            continue;
        }
        rowStarted = true;
        // A quote opens a quoted cell only at its start; in 5"x it is plain text.
        if (c == kQuote && cell.isEmpty()) {
            quoted = true;
        } else if (c == delimiter) {
            row << cell;
            cell.clear();
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRow();
        } else {
            // The cell is not empty after this character, so a quote in the
            // run is a plain one.
            i = plainRun(i, [delimiter](QChar next) {
                return next == delimiter || next == QLatin1Char('\n') || next == QLatin1Char('\r');
            });
        }
    }
    // Closes a last row that has no line break after it, also when a quote was left open.
    if (rowStarted || !cell.isEmpty() || !row.isEmpty())
        endRow();
    return table;
}

} // namespace kobu

/*
 * Builds the shared pieces of the reports as trees of layout elements: header band, section
 * titles, summary cards, tables and page footer. Nothing is measured or painted here; the
 * functions return elements for the document to lay out. Tables pass through one path, from rows
 * cut into chunks, to a raw table per chunk, to the rounded frame, and column widths, alignment
 * and text sizes are derived from the headers alone. Sections put a conditional page break before
 * a group that is kept together, so a title stays with what it introduces. Table heads are cached
 * per thread, since chunks may be built on several threads at once.
 */
#include "app/shared/pdf/pdf_toolkit.h"

#include "app/shared/pdf/pdf_threads.h"

#include <QFontDatabase>

#include <stdexcept>

// Resources of a static library are registered by hand.
static void initPdfFontResources()
{
    // The macro declares a function in the scope around it, so it must be used outside any
    // namespace; hence this wrapper above kobu.
    Q_INIT_RESOURCE(pdf_fonts);
}

namespace kobu {
namespace {

// Written as alpha, red, green, blue; this QColor constructor ignores the alpha byte and makes the
// colour opaque.
const QColor dark(0xFF212121);
const QColor muted(0xFF757575);
const QColor cardFill(0xFFF5F5F5);
const QColor lightRule(0xFFE0E0E0);

// A text cut at its last line ends in "…", as a table cell's does: a
// caption cut mid-phrase never reads as whole.
PdfElement text(const QString& value, PdfTextStyle style, int maxLines = 0, PdfAlign align = PdfAlign::Start)
{
    return pdfElement(PdfText{value, style, maxLines, PdfOverflow::Ellipsis, align});
}

// Used with a width as a gap in rows and with a height as a gap in columns.
PdfElement spacer(double width, double height)
{
    return pdfElement(PdfSpacer{width, height});
}

// Whitespace alone counts as empty. The fallback is returned untrimmed, which lets a caller pass a
// single space.
QString orFallback(const QString& value, const QString& fallback)
{
    const QString trimmed = value.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

QString loadFontFamily(const QString& resource)
{
    const int id = QFontDatabase::addApplicationFont(resource);
    // A failed load gives a negative id, and a font without families gives an empty list; both end
    // in the same error.
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        throw std::runtime_error(QStringLiteral("Could not load the font %1").arg(resource).toStdString());
    return families.first();
}

// The light grey framed card of summaries and empty messages.
PdfBox greyCard(PdfElement child, const QMarginsF& padding)
{
    // Returned as a plain box, not an element, so that callers can still set its size: elements
    // are const once made.
    PdfBox card;
    card.child = std::move(child);
    card.padding = padding;
    card.fill = cardFill;
    card.borderWidth = 0.5;
    card.borderColor = lightRule;
    card.radius = 10;
    card.alignY = PdfAlign::Center;
    return card;
}

QString cellText(const QString& value)
{
    return orFallback(value, QStringLiteral("-"));
}

// The box fills its column so that the alignment has room to act; it is set on the text as well,
// for the lines of a wrapped text. The box around a single text is also the shape PdfTable asks of
// its textCells.
PdfElement tableCell(const QString& shown, double size, bool bold, int maxLines, PdfAlign align)
{
    PdfBox cell;
    // A cell cut at its last line ends in "…": a cut text never reads as whole.
    cell.child = pdfElement(PdfText{shown, {size, bold, dark}, maxLines, PdfOverflow::Ellipsis, align});
    cell.fullWidth = true;
    cell.padding = QMarginsF(5, 5, 5, 5);
    cell.alignX = align;
    cell.alignY = PdfAlign::Center;
    return pdfElement(cell);
}

// What a table's columns make of it: a long table is cut into many tables
// with the same headers, which share these (elements are never changed).
struct TableHead {
    // The cache key: the head is reused only for exactly the same headers in the same order.
    QStringList columns;
    std::vector<double> flex;
    PdfTableRow header;
    // Made with empty text; each body row supplies its own strings when it is drawn.
    PdfElements textCells;
};

// Keeps the latest head for each thread, so no lock is needed when chunks are built in parallel.
// The reference points into that cache, and a later call on the same thread with other columns
// overwrites it, so copy what must last.
const TableHead& tableHead(const QStringList& columns)
{
    thread_local TableHead last;
    // Tells a cache not yet filled from one made for an empty column list.
    thread_local bool made = false;
    if (made && last.columns == columns)
        return last;
    const int count = int(columns.size());
    const QMap<int, double> widths = pdfColumnWidthsForHeaders(columns);
    const PdfTableTextSizes sizes = pdfTableTextSizes(count);
    TableHead head;
    head.columns = columns;
    head.header = PdfTableRow{{}, QColor(0xFFEEEEEE), 24, {}};
    for (int c = 0; c < count; ++c) {
        // A column without a width of its own weighs 1.
        head.flex.push_back(widths.value(c, 1));
        const PdfAlign align = pdfColumnAlignment(columns[c], c == count - 1);
        head.header.cells.push_back(tableCell(cellText(columns[c]), sizes.header, true, 2, align));
        head.textCells.push_back(tableCell(QString(), sizes.body, false, sizes.bodyLines, align));
    }
    // Built apart and moved in at the end, so an exception on the way leaves the former entry
    // intact.
    last = std::move(head);
    made = true;
    return last;
}

} // namespace

QCoro::Task<PdfTheme> loadPdfThemeData()
{
    static PdfTheme loaded;
    // The fonts are registered once and the names reused. As loaded is set only after both fonts
    // succeeded, a failed attempt is tried again on the next call.
    if (loaded.baseFamily.isEmpty() || loaded.boldFamily.isEmpty()) {
        initPdfFontResources();
        PdfTheme theme;
        theme.baseFamily = loadFontFamily(QStringLiteral(":/fonts/NotoSans-Regular.ttf"));
        theme.boldFamily = loadFontFamily(QStringLiteral(":/fonts/NotoSans-Bold.ttf"));
        loaded = theme;
    }
    co_return loaded;
}

QCoro::Task<PdfDocument> createPdfDocument()
{
    co_return PdfDocument(co_await loadPdfThemeData());
}

PdfElement pdfHeader(const QImage& logo, const QString& subtitle, const QString& title, int subtitleLineLimit)
{
    QString normalized = subtitle;
    // "\r\n" becomes two line breaks; the blank part between them is dropped below.
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines;
    for (const QString& part : normalized.split(QLatin1Char('\n'))) {
        if (!part.trimmed().isEmpty())
            lines << part.trimmed();
        // Only the first five non-blank lines are kept. With the default limit of 2 they take up
        // at most ten printed lines.
        if (lines.size() == 5)
            break;
    }

    PdfColumn texts;
    texts.children.push_back(text(orFallback(title, QStringLiteral("Kobu Report")), {20, true, Qt::white, 1.1}, 2));
    if (!lines.isEmpty())
        texts.children.push_back(spacer(0, 8));
    for (const QString& line : lines) {
        PdfBox spaced;
        spaced.child = text(line, {8.6, false, QColor(0xFFE0E0E0)}, subtitleLineLimit);
        spaced.padding = QMarginsF(0, 0, 0, 2.5);
        texts.children.push_back(pdfElement(spaced));
    }

    PdfRow row;
    // The tile's 64 points less 7 of padding on each side leave exactly the 50 of the logo.
    if (!logo.isNull()) {
        PdfBox tile;
        tile.child = pdfElement(PdfImage{logo, 50, 50});
        tile.width = 64;
        tile.height = 64;
        tile.padding = QMarginsF(7, 7, 7, 7);
        tile.fill = Qt::white;
        tile.radius = 14;
        row.children.push_back(pdfElement(tile));
        row.children.push_back(spacer(14, 0));
    }
    // Takes the width left beside the logo, so long titles wrap there.
    row.children.push_back(pdfElement(PdfExpanded{pdfElement(texts)}));

    PdfBox band;
    band.child = pdfElement(row);
    band.fullWidth = true;
    band.padding = QMarginsF(16, 16, 16, 16);
    band.fill = dark;
    band.radius = 16;
    return pdfElement(band);
}

PdfElement pdfSectionTitle(const QString& title)
{
    PdfBox bar;
    bar.child = text(orFallback(title, QStringLiteral("Section")), {10.5, true, Qt::white}, 2);
    bar.fullWidth = true;
    bar.margin = QMarginsF(0, 16, 0, 8);
    bar.padding = QMarginsF(10, 7, 10, 7);
    bar.fill = dark;
    bar.radius = 8;
    return pdfElement(bar);
}

PdfElement pdfSummaryGrid(const QList<QStringList>& entries)
{
    // A spacer without size lets callers add the grid without checking for entries.
    if (entries.isEmpty())
        return spacer(0, 0);
    PdfWrap wrap{{}, 8, 8};
    for (const QStringList& entry : entries) {
        PdfColumn lines;
        // value() gives an empty string for a missing item, so short entries are fine. A missing
        // label or value shows a dash, a missing caption a blank line.
        lines.children = {
            text(orFallback(entry.value(0), QStringLiteral("-")), {7.3, true, muted}, 1),
            spacer(0, 4),
            text(orFallback(entry.value(1), QStringLiteral("-")), {11.2, true, dark, 1.05}, 2),
            spacer(0, 4),
            text(orFallback(entry.value(2), QStringLiteral(" ")), {7, false, muted}, 1),
        };
        PdfBox card = greyCard(pdfElement(lines), QMarginsF(10, 10, 10, 10));
        // Equal cards line up in columns: three across need 3 * 168 + 2 * 8 = 520 points. With 10
        // of padding the text has 52 points of height, and clipping cuts off what exceeds the
        // card.
        card.width = 168;
        card.height = 72;
        card.clip = true;
        wrap.children.push_back(pdfElement(card));
    }
    return pdfElement(wrap);
}

PdfElement pdfEmptyBlock(const QString& message)
{
    PdfBox block = greyCard(text(message, {8.5, false, muted}), QMarginsF(12, 10, 12, 10));
    block.fullWidth = true;
    // A minimum, not a fixed height, as the message has no line limit and may wrap.
    block.minHeight = 42;
    return pdfElement(block);
}

PdfElements pdfBlockSection(const QString& title, const PdfElements& elements, double minFreeSpace)
{
    // Title and content go into one group, so the title is not left alone at the foot of a page.
    // The break before it starts a new page when less than minFreeSpace remains.
    PdfElements kept{pdfSectionTitle(title)};
    kept.insert(kept.end(), elements.begin(), elements.end());
    return {pdfElement(PdfPageBreak{minFreeSpace}), pdfKeepTogether(kept)};
}

PdfElements pdfTableSections(const QString& emptyMessage, const QStringList& headers, const QList<QStringList>& rows,
    const QString& title, int rowsPerTable)
{
    if (rows.isEmpty())
        return pdfBlockSection(title, {pdfEmptyBlock(emptyMessage)}, 118);
    // The rows are not empty here, so each chunk has some and emptyMessage is not shown.
    const PdfElements tables = pdfRawTables(emptyMessage, headers, rows, rowsPerTable);
    PdfElements sections;
    for (size_t i = 0; i < tables.size(); ++i) {
        // 30 rows at 14 to a table give tables of 14, 14 and 2 rows; the second and third are
        // titled as continued.
        const QString chunkTitle = i == 0 ? title : title + QStringLiteral(" (continued)");
        sections.push_back(pdfElement(PdfPageBreak{150}));
        sections.push_back(pdfKeepTogether({pdfSectionTitle(chunkTitle), tables[i]}));
    }
    return sections;
}

PdfElements pdfDeferredTableSections(const QString& emptyMessage, const QStringList& headers, qsizetype rowCount,
    PdfRowSource rowsAt, const QString& title, int rowsPerTable)
{
    if (rowCount <= 0)
        return pdfBlockSection(title, {pdfEmptyBlock(emptyMessage)}, 118);
    // At least 1, as a chunk of 0 would divide by zero and keep the loop below from advancing.
    const qsizetype chunk = std::max(rowsPerTable, 1);
    // One source shared by all chunks; otherwise each closure would carry its own copy of the
    // function and what it holds.
    const auto source = std::make_shared<const PdfRowSource>(std::move(rowsAt));
    const QString continued = title + QStringLiteral(" (continued)");
    PdfElements sections;
    // Two elements for each chunk, the break and the table: 30 rows at 14 give (30 + 13) / 14 = 3
    // chunks and 6 elements.
    sections.reserve(size_t(2 * ((rowCount + chunk - 1) / chunk)));
    for (qsizetype first = 0; first < rowCount; first += chunk) {
        const qsizetype count = std::min(chunk, rowCount - first);
        const QString chunkTitle = first == 0 ? title : continued;
        sections.push_back(pdfElement(PdfPageBreak{150}));
        // Captures by value, because it runs at layout time, after this function has returned. The
        // break stays outside, and the group inside matches the one pdfTableSections builds, which
        // keeps the pages the same.
        sections.push_back(pdfElement(PdfDeferred{[emptyMessage, headers, source, chunkTitle, first, count] {
            return pdfKeepTogether({pdfSectionTitle(chunkTitle), pdfRawTable(emptyMessage, headers, (*source)(first, count))});
        }}));
    }
    return sections;
}

PdfElements pdfDeferredTableSections(const QString& emptyMessage, const QStringList& headers, const QList<QStringList>& rows,
    const QString& title, int rowsPerTable)
{
    // The closure holds the list itself, so the caller's may go away; QList shares its data, so
    // this copies no rows.
    return pdfDeferredTableSections(emptyMessage, headers, rows.size(),
        [rows](qsizetype first, qsizetype count) { return rows.mid(first, count); }, title, rowsPerTable);
}

PdfElements pdfRawTables(const QString& emptyMessage, const QStringList& headers, const QList<QStringList>& rows, int rowsPerTable)
{
    const qsizetype chunk = std::max(rowsPerTable, 1);
    // Sized beforehand so that each thread writes only its own elements: the order is kept and no
    // lock is needed. Fewer than 8 tables stay on the calling thread; at 14 rows a table, the
    // eighth begins with row 99.
    PdfElements tables(size_t((rows.size() + chunk - 1) / chunk));
    pdfParallelFor(pdfThreadsFor(tables.size()), tables.size(), [&](int, size_t i) {
        tables[i] = pdfRawTable(emptyMessage, headers, rows.mid(qsizetype(i) * chunk, chunk));
    });
    return tables;
}

PdfElement pdfRawTable(const QString& emptyMessage, const QStringList& headers, const QList<QStringList>& rows)
{
    if (rows.isEmpty())
        return pdfEmptyBlock(emptyMessage);
    QStringList columns = headers;
    // Without headers the longest row sets the number of columns, at least one, named "Column 1",
    // "Column 2" and so on.
    if (columns.isEmpty()) {
        qsizetype longest = 1;
        for (const QStringList& row : rows)
            longest = std::max(longest, row.size());
        for (qsizetype i = 0; i < longest; ++i)
            columns << QStringLiteral("Column %1").arg(i + 1);
    }
    // Stays valid here because nothing below asks for another head; the table takes copies.
    const TableHead& head = tableHead(columns);
    const int count = int(columns.size());

    PdfTable table;
    table.columnFlex = head.flex;
    table.textCells = head.textCells;
    table.rows.reserve(size_t(rows.size()) + 1);
    table.rows.push_back(head.header);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // Every second body row is grey, starting with a white one. Rows carry texts instead of
        // cell elements, which keeps long tables small.
        PdfTableRow body{{}, r % 2 == 1 ? cardFill : QColor(Qt::white), 27, {}};
        body.texts.reserve(count);
        // Runs over the columns, not the row's cells: with 3 columns, a row of 2 gets "-" in the
        // third, and the fourth cell of a longer row is dropped.
        for (int c = 0; c < count; ++c)
            body.texts.append(cellText(c < rows[r].size() ? rows[r][c] : QString()));
        table.rows.push_back(std::move(body));
    }
    return pdfFramedTable(std::move(table));
}

PdfElement pdfFramedTable(PdfTable table)
{
    // Replaces any rule the caller has set.
    table.ruleWidth = 0.45;
    table.ruleColor = lightRule;
    PdfBox clipped;
    clipped.child = pdfElement(std::move(table));
    clipped.fullWidth = true;
    // The frame's radius of 10 less its 0.8 padding, so that both curves run parallel. The clip is
    // on the inner box, so it rounds the table's corners without cutting the frame's border.
    clipped.radius = 9.2;
    clipped.clip = true;
    PdfBox frame;
    frame.child = pdfElement(clipped);
    frame.fullWidth = true;
    frame.padding = QMarginsF(0.8, 0.8, 0.8, 0.8);
    frame.fill = Qt::white;
    frame.borderWidth = 0.85;
    frame.borderColor = QColor(0xFFBDBDBD);
    frame.radius = 10;
    return pdfElement(frame);
}

// Gives a flex factor for each column index. Only the proportions matter: 2.45 and 1.2 give the
// first of two columns 2.45 / 3.65, about 67 percent.
QMap<int, double> pdfColumnWidthsForHeaders(const QStringList& headers)
{
    // Keyed by the headers trimmed, in lower case and joined with "|"; rewording a report's header
    // silently drops it to the general widths below.
    static const QHash<QString, std::vector<double>> fixed{
        {QStringLiteral("paid at|staff|category|period|base|additions|deductions|paid"),
            {1.25, 1.28, 1.02, 1.45, 0.82, 0.82, 0.82, 0.86}},
        {QStringLiteral("paid at|period|base|additions|deductions|paid"), {1.28, 1.62, 0.88, 0.88, 0.88, 0.9}},
        {QStringLiteral("order|time|status|type|payment|revenue"), {1.15, 1.55, 1.05, 1.05, 1.35, 1.2}},
        {QStringLiteral("when|who|action|what happened|why / note"), {1.25, 1.35, 1.35, 3.0, 1.9}},
    };
    QStringList keys;
    for (const QString& header : headers)
        keys << header.trimmed().toLower();
    std::vector<double> widths;
    const auto known = fixed.constFind(keys.join(QLatin1Char('|')));
    // From specific to general: a known set of headers first, then four columns led by a narrow
    // "#", then the column count alone, and equal widths for the rest.
    if (known != fixed.constEnd())
        widths = *known;
    else if (keys.size() == 4 && keys.first() == QLatin1String("#"))
        widths = {0.38, 3.2, 0.7, 1.25};
    else if (keys.size() == 4)
        widths = {2.9, 0.65, 1.05, 1.15};
    else if (keys.size() == 3)
        widths = {2.8, 0.8, 1.35};
    else if (keys.size() == 2)
        widths = {2.45, 1.2};
    else
        widths.assign(size_t(keys.size()), 1.0);
    QMap<int, double> result;
    for (size_t i = 0; i < widths.size(); ++i)
        result.insert(int(i), widths[i]);
    return result;
}

PdfAlign pdfColumnAlignment(const QString& header, bool lastColumn)
{
    static const QStringList right{QStringLiteral("amount"), QStringLiteral("revenue"), QStringLiteral("price"),
        QStringLiteral("rate"), QStringLiteral("total"), QStringLiteral("value"), QStringLiteral("cost"),
        QStringLiteral("stock")};
    static const QStringList centred{QStringLiteral("#"), QStringLiteral("qty"), QStringLiteral("orders"),
        QStringLiteral("items"), QStringLiteral("count")};
    const QString key = header.trimmed().toLower();
    // Checked first, so a last column named "Qty" is set to the end, not centred. Names must match
    // whole: "Total cost" matches neither list.
    if (lastColumn || right.contains(key))
        return PdfAlign::End;
    if (centred.contains(key))
        return PdfAlign::Center;
    return PdfAlign::Start;
}

// More columns mean narrower ones, so the text shrinks. Seven columns keep the sizes of six but
// allow 3 body lines instead of 4.
PdfTableTextSizes pdfTableTextSizes(int columnCount)
{
    if (columnCount <= 5)
        return {7.3, 7, 4};
    if (columnCount == 6)
        return {6.7, 6.35, 4};
    if (columnCount == 7)
        return {6.7, 6.35, 3};
    return {6.3, 6, 3};
}

PdfElement pdfKeepTogether(const PdfElements& elements)
{
    // Page flow may cut between a column's children; the keep around it prevents that.
    return pdfElement(PdfKeep{pdfElement(PdfColumn{elements, PdfAlign::Start})});
}

PdfElement pdfKeepSingle(const PdfElement& element)
{
    return pdfElement(PdfKeep{element});
}

PdfElement pdfPageFooter(const PdfPageContext& context, const QImage& logo)
{
    const PdfTextStyle style{7.5, false, QColor(0xFF9E9E9E)};
    PdfRow left;
    left.children.push_back(text(QStringLiteral("Generated by Kobu"), style));
    if (!logo.isNull()) {
        left.children.push_back(spacer(5, 0));
        left.children.push_back(pdfElement(PdfImage{logo, 32, 32}));
    }
    PdfRow ends;
    // Pushes the credit and the page number to opposite edges.
    ends.spaceBetween = true;
    ends.children = {pdfElement(left),
        text(QStringLiteral("Page %1 of %2").arg(context.pageNumber).arg(context.pagesCount), style)};

    // A filled box without a child, half a point high, serves as the line above the footer.
    PdfBox rule;
    rule.fullWidth = true;
    rule.height = 0.5;
    rule.fill = lightRule;
    return pdfElement(PdfColumn{{pdfElement(rule), spacer(0, 8), pdfElement(ends)}, PdfAlign::Start});
}

} // namespace kobu

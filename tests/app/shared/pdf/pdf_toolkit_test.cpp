/*
 * Checks PDF reports at two levels. The first tests build element trees in memory and compare
 * their texts, column widths, alignments and rows, using the tree-walking helpers below. The tests
 * on the fixture send content through a document's save, then either read the bytes back as pages,
 * words, fonts and pictures, or compare them with the bytes of another save. Such byte comparisons
 * first cut out the creation date, which changes from run to run. The thread limit is shared
 * state: tests that set it put it back to 0 after saving.
 */
#include "app/shared/pdf/pdf_threads.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace kobu {
namespace {

// Every text of an element tree, in painting order.
void collectTexts(const PdfElement& element, QStringList& out)
{
    // A missing child is normal, for example a box that only takes up height, so null ends the
    // walk quietly.
    if (!element)
        return;
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            // Kinds without a branch here add nothing. That includes deferred elements: their
            // content is not made for this walk, so a deferred table would look empty to textsOf.
            if constexpr (std::is_same_v<T, PdfText>) {
                out << value.text;
            } else if constexpr (std::is_same_v<T, PdfBox> || std::is_same_v<T, PdfKeep> || std::is_same_v<T, PdfExpanded>) {
                collectTexts(value.child, out);
            } else if constexpr (std::is_same_v<T, PdfRow> || std::is_same_v<T, PdfColumn> || std::is_same_v<T, PdfWrap>) {
                for (const PdfElement& child : value.children)
                    collectTexts(child, out);
            } else if constexpr (std::is_same_v<T, PdfTable>) {
                // A row can carry cell elements, plain texts or both. Cell texts come out first,
                // so a row mixing the two would not read in strict column order.
                for (const PdfTableRow& row : value.rows) {
                    for (const PdfElement& cell : row.cells)
                        collectTexts(cell, out);
                    out << row.texts;
                }
            }
        },
        element->value);
}

// Gives the flat list the tree tests compare: a section's title comes first, then the header
// names, then the body cells row by row.
QStringList textsOf(const PdfElement& element)
{
    QStringList out;
    collectTexts(element, out);
    return out;
}

// The table inside a framed table element.
const PdfTable* tableIn(const PdfElement& element)
{
    if (!element)
        return nullptr;
    // The search goes depth first and the first table wins. It passes through boxes, keeps and
    // columns only; a table inside a row, a wrap or a deferred element gives null.
    if (const auto* table = std::get_if<PdfTable>(&element->value))
        return table;
    if (const auto* box = std::get_if<PdfBox>(&element->value))
        return tableIn(box->child);
    if (const auto* keep = std::get_if<PdfKeep>(&element->value))
        return tableIn(keep->child);
    if (const auto* column = std::get_if<PdfColumn>(&element->value)) {
        for (const PdfElement& child : column->children)
            if (const PdfTable* table = tableIn(child))
                return table;
    }
    return nullptr;
}

// Rows count from 1, so row 3 is "3", "Item 3", "2", "INR 120.00". The unique item name lets tests
// find a lost, doubled or misplaced row. A count of 0 gives an empty list, which leads to the
// empty-message section.
QList<QStringList> numberedRows(int count)
{
    QList<QStringList> rows;
    for (int i = 1; i <= count; ++i)
        rows << QStringList{QString::number(i), QStringLiteral("Item %1").arg(i), QStringLiteral("2"), QStringLiteral("INR 120.00")};
    return rows;
}

TEST(PdfColumnWidths, FollowTheHeaderWords)
{
    struct Case {
        QStringList headers;
        std::vector<double> widths;
    };
    // Widths depend on the whole set of headers, not on each name alone: "Paid" gets 0.86 in the
    // eight-column list but 0.9 in the six-column one. Spaces around a name and its letter case
    // must not matter, and five unknown names share the width equally.
    const Case cases[] = {
        {{" ORDER ", "Time", "status", "Type ", "PAYMENT", " revenue"}, {1.15, 1.55, 1.05, 1.05, 1.35, 1.2}},
        {{"Paid at", "Staff", "Category", "Period", "Base", "Additions", "Deductions", "Paid"},
            {1.25, 1.28, 1.02, 1.45, 0.82, 0.82, 0.82, 0.86}},
        {{"paid at", "period", "base", "additions", "deductions", "paid"}, {1.28, 1.62, 0.88, 0.88, 0.88, 0.9}},
        {{"When", "Who", "Action", "What happened", "Why / note"}, {1.25, 1.35, 1.35, 3.0, 1.9}},
        {{"#", "Item", "Qty", "Amount"}, {0.38, 3.2, 0.7, 1.25}},
        {{" # ", "Item", "Qty", "Amount"}, {0.38, 3.2, 0.7, 1.25}},
        {{"Item", "Qty", "Rate", "Amount"}, {2.9, 0.65, 1.05, 1.15}},
        {{"Item", "Qty", "Amount"}, {2.8, 0.8, 1.35}},
        {{"Item", "Note"}, {2.45, 1.2}},
        {{"Only"}, {1}},
        {{"a", "b", "c", "d", "e"}, {1, 1, 1, 1, 1}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        const QMap<int, double> widths = pdfColumnWidthsForHeaders(c.headers);
        // The size is settled first because value() gives 0 for a missing key, which would hide
        // whether a column was absent or wrong. No headers must give an empty map.
        ASSERT_EQ(widths.size(), qsizetype(c.widths.size())) << c.headers.join('|').toStdString();
        for (size_t i = 0; i < c.widths.size(); ++i)
            EXPECT_DOUBLE_EQ(widths.value(int(i)), c.widths[i]) << c.headers.join('|').toStdString() << " column " << i;
    }
}

TEST(PdfColumnAlignment, RightWinsAndTheLastColumnIsRight)
{
    struct Case {
        const char* header;
        bool last;
        PdfAlign align;
    };
    // A header is matched as a whole after trimming and ignoring case: "total" and "Amount" each
    // go to the end, yet "Total amount" stays at the start. Being the last column beats the name,
    // so "Qty" is centred in the middle of a table but right-aligned at its end.
    const Case cases[] = {
        {"#", false, PdfAlign::Center},
        {" Qty ", false, PdfAlign::Center},
        {"ORDERS", false, PdfAlign::Center},
        {"items", false, PdfAlign::Center},
        {"Count", false, PdfAlign::Center},
        {"Amount", false, PdfAlign::End},
        {"revenue", false, PdfAlign::End},
        {" Price", false, PdfAlign::End},
        {"Rate", false, PdfAlign::End},
        {"total", false, PdfAlign::End},
        {"Value", false, PdfAlign::End},
        {"cost", false, PdfAlign::End},
        {"Stock", false, PdfAlign::End},
        {"Item", false, PdfAlign::Start},
        {"Note", true, PdfAlign::End},
        {"Qty", true, PdfAlign::End},
        {"Total amount", false, PdfAlign::Start},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pdfColumnAlignment(QString::fromUtf8(c.header), c.last), c.align) << c.header;
}

TEST(PdfTableTextSizes, ShrinkWithTheColumnCount)
{
    struct Case {
        int columns;
        double header;
        double body;
        int lines;
    };
    // The counts sit on both sides of each step: going from 5 to 6 columns shrinks the type, from
    // 6 to 7 drops a body line, and from 7 to 8 shrinks the type again.
    const Case cases[] = {{1, 7.3, 7, 4}, {5, 7.3, 7, 4}, {6, 6.7, 6.35, 4}, {7, 6.7, 6.35, 3}, {8, 6.3, 6, 3}, {12, 6.3, 6, 3}};
    for (const Case& c : cases) {
        const PdfTableTextSizes sizes = pdfTableTextSizes(c.columns);
        EXPECT_DOUBLE_EQ(sizes.header, c.header) << c.columns;
        EXPECT_DOUBLE_EQ(sizes.body, c.body) << c.columns;
        EXPECT_EQ(sizes.bodyLines, c.lines) << c.columns;
    }
}

TEST(PdfTableSections, CutRowsIntoTitledChunks)
{
    const QStringList headers{"#", "Item", "Qty", "Amount"};
    const PdfElements sections = pdfTableSections("No items", headers, numberedRows(30), "T", 14);
    // Thirty rows at 14 per table make chunks of 14, 14 and 2. Each chunk is two elements, a
    // conditional page break and the kept table, hence 6.
    ASSERT_EQ(sections.size(), 6u);
    const QStringList titles{"T", "T (continued)", "T (continued)"};
    const std::vector<size_t> bodyRows{14, 14, 2};
    // Chunk i has its break at index 2i and its table at 2i + 1.
    for (size_t i = 0; i < 3; ++i) {
        const auto* pageBreak = std::get_if<PdfPageBreak>(&sections[2 * i]->value);
        ASSERT_NE(pageBreak, nullptr);
        EXPECT_DOUBLE_EQ(pageBreak->minFreeSpace, 150);
        ASSERT_TRUE(std::holds_alternative<PdfKeep>(sections[2 * i + 1]->value));
        EXPECT_EQ(textsOf(sections[2 * i + 1]).first(), titles[int(i)]);
        const PdfTable* table = tableIn(sections[2 * i + 1]);
        ASSERT_NE(table, nullptr);
        // The extra row is the header, which each chunk repeats.
        EXPECT_EQ(table->rows.size(), bodyRows[i] + 1);
    }
    // The second chunk starts with the fifteenth row.
    EXPECT_TRUE(textsOf(sections[3]).contains("Item 15"));

    // A limit of 0 works as one row per table: 3 rows become 3 chunks of two elements. Without
    // that lower bound the cutting could not advance.
    EXPECT_EQ(pdfTableSections("No items", headers, numberedRows(3), "T", 0).size(), 6u);
}

// Long tables are cut on several threads: every chunk still holds its own
// rows, in order, under the same header.
TEST(PdfTableSections, LongTablesKeepEveryRowInItsPlace)
{
    const QStringList headers{"#", "Item", "Qty", "Amount"};
    const QList<QStringList> rows = numberedRows(500);
    const PdfElements sections = pdfTableSections("No items", headers, rows, "T", 7);
    // 500 rows at 7 per table fill 71 chunks and leave 3 rows for a 72nd.
    ASSERT_EQ(sections.size(), 2 * 72u);
    // Counts on across chunks, so a chunk delivered in the wrong place fails at its first row even
    // if its own rows are in order.
    qsizetype next = 0;
    for (size_t i = 1; i < sections.size(); i += 2) {
        const PdfTable* table = tableIn(sections[i]);
        ASSERT_NE(table, nullptr);
        // Text 0 is the chunk's title; the four after it are the header names.
        EXPECT_EQ(textsOf(sections[i]).mid(1, 4), headers) << i;
        // Row 0 is the header. Beyond the last source row, value() returns an empty list, so a
        // surplus row shows up as a mismatch instead of an invalid access.
        for (size_t r = 1; r < table->rows.size(); ++r)
            EXPECT_EQ(table->rows[r].texts, rows.value(next++)) << i << " " << r;
    }
    // Catches rows missing at the end, which the loop alone would not notice.
    EXPECT_EQ(next, rows.size());
}

TEST(PdfTableSections, NoRowsGiveTheEmptyMessageSection)
{
    const PdfElements sections = pdfTableSections("No sales yet", {"Item", "Amount"}, {}, "Sales");
    ASSERT_EQ(sections.size(), 2u);
    // The empty section asks for less free room than a table chunk does, 118 against 150, since it
    // holds just a title and a message.
    EXPECT_DOUBLE_EQ(std::get<PdfPageBreak>(sections[0]->value).minFreeSpace, 118);
    // The column headers are left out when there is nothing to list under them.
    EXPECT_EQ(textsOf(sections[1]), (QStringList{"Sales", "No sales yet"}));
}

TEST(PdfRawTable, WithoutHeadersNamesColumnsAndFillsShortRows)
{
    // With no headers the longest row sets the column count, here 3, and the two-cell row is
    // filled up with "-".
    const PdfElement element = pdfRawTable("Empty", {}, {{"a", "b"}, {"c", "d", "e"}});
    const PdfTable* table = tableIn(element);
    ASSERT_NE(table, nullptr);
    // The made-up names get the same three-column widths as Item, Qty and Amount in the width test
    // above.
    EXPECT_EQ(table->columnFlex, (std::vector<double>{2.8, 0.8, 1.35}));
    EXPECT_EQ(textsOf(element), (QStringList{"Column 1", "Column 2", "Column 3", "a", "b", "-", "c", "d", "e"}));
    // Neighbouring body rows must have different backgrounds; row 0 is the header, so the first
    // two body rows are 1 and 2.
    EXPECT_FALSE(table->rows[1].fill == table->rows[2].fill);
}

TEST(PdfRawTable, DropsCellsBeyondTheHeadersAndTrims)
{
    // Two headers fix the table at two columns, so "extra" is dropped. A cell of spaces is empty
    // after trimming and turns into "-".
    const PdfElement element = pdfRawTable("Empty", {"Item", "Note"}, {{"  Tea ", "  ", "extra"}});
    EXPECT_EQ(textsOf(element), (QStringList{"Item", "Note", "Tea", "-"}));
    EXPECT_EQ(textsOf(pdfRawTable("Nothing here", {"Item"}, {})), QStringList{"Nothing here"});
}

TEST(PdfSummaryGrid, FillsMissingItems)
{
    // A grid without items is still a real element, a spacer, so callers can place it without a
    // null check.
    EXPECT_TRUE(std::holds_alternative<PdfSpacer>(pdfSummaryGrid({})->value));
    // A missing value becomes "-" while a missing note becomes a single space, so every item
    // yields three texts.
    EXPECT_EQ(textsOf(pdfSummaryGrid({{" Orders "}, {"Revenue", "INR 10.00", "today"}})),
        (QStringList{"Orders", "-", " ", "Revenue", "INR 10.00", "today"}));
}

TEST(PdfHeader, KeepsFiveSubtitleLinesAndDefaultsTheTitle)
{
    // The subtitle mixes all three line endings, a blank line and padded text. Seven non-blank
    // lines remain and the first five are kept. A title of spaces counts as missing.
    const QStringList texts = textsOf(pdfHeader(QImage(), "one\r\ntwo\rthree\n\n  four \nfive\nsix\nseven", "  "));
    EXPECT_EQ(texts, (QStringList{"Kobu Report", "one", "two", "three", "four", "five"}));
    EXPECT_EQ(textsOf(pdfSectionTitle(" ")), QStringList{"Section"});
}

TEST(PdfPageFooter, CountsPages)
{
    // The context holds the page number first and the page count second.
    EXPECT_EQ(textsOf(pdfPageFooter({2, 7}, QImage())), (QStringList{"Generated by Kobu", "Page 2 of 7"}));
}

// Holds no state, only static helpers: report functions build content, render turns it into a
// finished file, and renderedOn does so under a thread limit with the date removed. Tests can
// therefore render as often as they like and compare the results.
class PdfDocumentTest : public ::testing::Test {
protected:
    // Element 0 is the header and element 1 the summary grid; table sections follow in pairs of
    // break and table. Tests that insert by index rely on this layout.
    static PdfElements report(int rows, int rowsPerTable)
    {
        PdfElements content{pdfHeader(QImage(), "Main Street\nOpen all day", "Daily Closing"),
            pdfSummaryGrid({{"Orders", "42", "completed"}, {"Revenue", "INR 5,000.00"}})};
        for (const PdfElement& element :
            pdfTableSections("No items", {"#", "Item", "Qty", "Amount"}, numberedRows(rows), "Items sold", rowsPerTable))
            content.push_back(element);
        return content;
    }

    // A long report with a photo drawn midway, first met on a later page.
    static PdfElements reportWithPhoto(int rows, int rowsPerTable, int photoAt)
    {
        QImage photo(90, 90, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        PdfElements content = report(rows, rowsPerTable);
        // photoAt is an index into the element list and must not exceed its size. An even index
        // from 2 up lands ahead of a section's page break, so it does not part a break from its
        // table.
        content.insert(content.begin() + photoAt, pdfElement(PdfImage {photo, 60, 60}));
        return content;
    }

    static QImage translucentLogo()
    {
        // The alpha channel matters: the picture needs a soft mask, which is written and counted
        // as a second picture.
        QImage logo(20, 20, QImage::Format_ARGB32);
        logo.fill(QColor(0, 0, 255, 128));
        return logo;
    }

    static QByteArray render(PdfElements content, PdfPageFormat format = PdfPageFormat::a4(28), QImage footerLogo = {})
    {
        PdfDocument document = test::await(createPdfDocument());
        // The footer is made per page from its context. The logo is captured by value, so the
        // callback does not depend on render's own argument staying alive.
        document.addMultiPage(format, std::move(content),
            [footerLogo](const PdfPageContext& context) { return pdfPageFooter(context, footerLogo); });
        return document.save();
    }

    // The file made on `threads` threads, without its creation time.
    static QByteArray renderedOn(int threads, const PdfElements& content, const QImage& footerLogo = {})
    {
        // The limit is set before rendering and put back to 0 afterwards, so it does not carry
        // over into later tests in the same process.
        pdfThreadLimit() = threads;
        QByteArray bytes = render(content, PdfPageFormat::a4(28), footerLogo);
        pdfThreadLimit() = 0;
        // Cuts from the key up to, but not including, the closing bracket. Two runs a second apart
        // would otherwise differ in these bytes. A file without the key is returned whole.
        const qsizetype date = bytes.indexOf("/CreationDate (D:");
        return date < 0 ? bytes : bytes.left(date) + bytes.mid(bytes.indexOf(')', date));
    }
};

TEST_F(PdfDocumentTest, ReadsBackWithTextsPagesAndSize)
{
    const test::PdfReading pdf = test::readPdf(render(report(30, 14)));
    ASSERT_TRUE(pdf.loaded);
    EXPECT_EQ(pdf.pageCount, 2);
    // A4 is 210 by 297 mm; at 72 points to 25.4 mm that is about 595.3 by 841.9 points.
    EXPECT_NEAR(pdf.firstPageSize.width(), 595.3, 0.5);
    EXPECT_NEAR(pdf.firstPageSize.height(), 841.9, 0.5);
    for (const char* expected : {"Daily Closing", "Main Street", "Open all day", "Orders", "INR 5,000.00", "completed",
             "Items sold", "Items sold (continued)", "Item 1", "Item 30", "Generated by Kobu", "Page 1 of 2", "Page 2 of 2"})
        EXPECT_TRUE(pdf.text.contains(QString::fromUtf8(expected))) << expected;
    // The footer must name its own page, so the first page's text may appear once only, not on
    // page 2 as well.
    EXPECT_EQ(pdf.text.count("Page 1 of 2"), 1);
    for (const char* font : {"NotoSans-Regular", "NotoSans-Bold"}) {
        // Takes the text after the font's name up to the end of that line, where the font list
        // shows its flags.
        const QString line = pdf.fonts.section(QString::fromUtf8(font), 1, 1).section('\n', 0, 0);
        EXPECT_TRUE(line.contains(" yes ")) << font << " is not embedded: " << pdf.fonts.toStdString();
    }
}

TEST_F(PdfDocumentTest, LogosAreDrawnInTheHeaderAndEveryFooter)
{
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    const test::PdfReading plain = test::readPdf(render(report(30, 14)));
    const test::PdfReading withLogos = test::readPdf(render({pdfHeader(logo, {}, "Menu")}, PdfPageFormat::a4(28), logo));
    EXPECT_EQ(plain.images, 0);
    // One picture in the header and one in the footer of the single page. The logo is opaque, so
    // no masks add to the count.
    EXPECT_EQ(withLogos.images, 2);
    EXPECT_TRUE(withLogos.text.contains("Menu"));
    EXPECT_TRUE(withLogos.text.contains("Generated by Kobu"));
}

// Page streams of long documents are compressed while later pages are
// drawn; every object must still sit where the cross-reference table says,
// pictures drawn between pages included.
TEST_F(PdfDocumentTest, LongDocumentsKeepEveryObjectWhereTheCrossReferenceSays)
{
    const QImage logo = translucentLogo();
    const PdfElements content = reportWithPhoto(400, 14, 20);
    // The short report covers a file of few objects, the long one a file whose pages are still
    // being compressed while others are drawn.
    for (const int rows : {2, 400}) {
        SCOPED_TRACE(rows);
        const QByteArray bytes = rows == 2 ? render(report(2, 14), PdfPageFormat::a4(28), logo) : render(content, PdfPageFormat::a4(28), logo);
        // The leading newline keeps "startxref" near the end of the file from matching. If nothing
        // is found, -1 + 1 gives 0 and the assertion below stops the test.
        const qsizetype xref = bytes.lastIndexOf("\nxref\n") + 1;
        ASSERT_GT(xref, 0);
        const QList<QByteArray> lines = bytes.mid(xref).split('\n');
        const int count = lines.value(1).split(' ').value(1).toInt();
        ASSERT_GT(count, 5);
        for (int id = 1; id < count; ++id) {
            // The first ten characters of an entry are the object's byte offset, padded with
            // zeros. An object shifted by even one byte fails the check.
            const qsizetype offset = lines.value(2 + id).left(10).toLongLong();
            EXPECT_TRUE(bytes.mid(offset).startsWith(QByteArray::number(id) + " 0 obj\n")) << id;
        }
        const test::PdfReading pdf = test::readPdf(bytes);
        ASSERT_TRUE(pdf.loaded);
        // The footer's logo on every page (with its mask), and the photo.
        EXPECT_GE(pdf.images, pdf.pageCount + (rows == 2 ? 0 : 1));
        if (rows == 400) {
            EXPECT_GT(pdf.pageCount, 10);
            // "Item 1" is also the start of "Item 10", so the name is counted only when a line end
            // or a space follows. The sum must be exactly 1: neither lost nor drawn twice.
            for (int i = 1; i <= 400; ++i)
                EXPECT_EQ(pdf.text.count(QStringLiteral("Item %1\n").arg(i)) + pdf.text.count(QStringLiteral("Item %1 ").arg(i)), 1) << i;
            // One arg() call replaces both %1 marks, giving the last page's footer, such as "Page
            // 12 of 12".
            EXPECT_TRUE(pdf.text.contains(QStringLiteral("Page %1 of %1").arg(pdf.pageCount)));
        }
    }
}

TEST_F(PdfDocumentTest, ABlockTallerThanAPageIsSplitNotLost)
{
    // The keep asks for one page, but 80 rows do not fit on one. The layout has to give up the
    // keep and cut the table, without dropping or repeating a row at the cuts.
    const PdfElements content{pdfKeepSingle(pdfRawTable("None", {"#", "Item", "Qty", "Amount"}, numberedRows(80)))};
    const test::PdfReading pdf = test::readPdf(render(content));
    ASSERT_TRUE(pdf.loaded);
    EXPECT_GE(pdf.pageCount, 3);
    for (int i = 1; i <= 80; ++i)
        EXPECT_EQ(pdf.text.count(QStringLiteral("Item %1\n").arg(i)) + pdf.text.count(QStringLiteral("Item %1 ").arg(i)), 1)
            << i;
}

TEST_F(PdfDocumentTest, RollPagesAreAsTallAsTheirContent)
{
    const test::PdfReading shortRoll = test::readPdf(render(report(2, 14), PdfPageFormat::roll(80, 8)));
    const test::PdfReading longRoll = test::readPdf(render(report(40, 14), PdfPageFormat::roll(80, 8)));
    ASSERT_TRUE(shortRoll.loaded && longRoll.loaded);
    // Conditional breaks between sections must not start a page on a roll: the page grows instead,
    // even with the three tables that 40 rows make.
    EXPECT_EQ(shortRoll.pageCount, 1);
    EXPECT_EQ(longRoll.pageCount, 1);
    // 80 mm times 72 / 25.4 is about 226.8 points.
    EXPECT_NEAR(shortRoll.firstPageSize.width(), 226.8, 0.5);
    EXPECT_GT(longRoll.firstPageSize.height(), shortRoll.firstPageSize.height() + 500);
    EXPECT_TRUE(longRoll.text.contains("Item 40"));
}

TEST_F(PdfDocumentTest, PagesAreExactlyTheSizeAskedNotWholePoints)
{
    // 58 and 80 mm rolls and A4 are no whole number of points.
    struct Case {
        double width;
        double height;
    };
    // For example, 58 mm is about 164.41 points. Rounding to 164 would miss by 0.41, far beyond
    // the tolerance of 0.001 used below.
    for (const Case& c : {Case {58 * 72 / 25.4, 841.89}, Case {80 * 72 / 25.4, 841.89}, Case {595.28, 841.89}}) {
        SCOPED_TRACE(c.width);
        const PdfPageFormat format {c.width, c.height, QMarginsF(10, 10, 10, 10)};
        const test::PdfReading pdf = test::readPdf(render(report(60, 14), format));
        ASSERT_TRUE(pdf.loaded);
        // At least two pages are needed so that the size is also checked on pages after the first.
        ASSERT_GE(pdf.pageSizes.size(), 2);
        ASSERT_EQ(pdf.pageSizes.size(), pdf.pageCount);
        for (const QSizeF& size : pdf.pageSizes) {
            EXPECT_NEAR(size.width(), c.width, 0.001);
            EXPECT_NEAR(size.height(), c.height, 0.001);
        }
        // Nothing moved off the page: the first and the last words are read.
        EXPECT_TRUE(pdf.text.contains("Main Street"));
        EXPECT_TRUE(pdf.text.contains("Item 60"));
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("Page %1 of %1").arg(pdf.pageCount)));
    }
}

TEST_F(PdfDocumentTest, ConditionalBreakStartsANewPageOnlyWhenSpaceIsShort)
{
    // A box without a child that only uses up height. A4 less two margins of 28 leaves about 786
    // points, so 600 of them leave at most 186: enough for a demand of 100, too little for 200.
    PdfBox tall;
    tall.fullWidth = true;
    tall.height = 600;
    const auto pages = [&](double minFreeSpace) {
        return test::readPdf(render({pdfElement(tall), pdfElement(PdfPageBreak{minFreeSpace}), pdfSectionTitle("After")})).pageCount;
    };
    EXPECT_EQ(pages(100), 1);
    EXPECT_EQ(pages(200), 2);
}

TEST_F(PdfDocumentTest, LongTextStopsAtItsLineLimit)
{
    // The marker word comes last, so reading it back would mean that the title was not cut at its
    // limit.
    const QString longTitle = QStringLiteral("Word ").repeated(60) + QStringLiteral("Tailword");
    PdfText ellipsis{QStringLiteral("Alpha beta ").repeated(80), {9}, 1, PdfOverflow::Ellipsis};
    const test::PdfReading pdf = test::readPdf(render({pdfSectionTitle(longTitle), pdfElement(ellipsis)}));
    ASSERT_TRUE(pdf.loaded);
    EXPECT_FALSE(pdf.text.contains("Tailword"));
    // U+2026 is the single ellipsis character, not three full stops.
    EXPECT_TRUE(pdf.text.contains(QChar(0x2026)));
    EXPECT_LT(pdf.text.count("Alpha"), 20);
}

// Each word poppler reads from the first page, with its box in points.
struct WordBox {
    QString word;
    double xMin;
    double xMax;
};

// Runs pdftotext on a temporary copy of the file. If the copy cannot be written or the tool does
// not start, the list is empty, and the callers' checks then fail for want of words.
QList<WordBox> wordBoxes(const QByteArray& pdf)
{
    QTemporaryFile file(QStringLiteral("boxes-XXXXXX.pdf"));
    // The flush is needed because another process reads the file by name and would not see bytes
    // still held in this one's buffer.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return {};
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                                   QStringLiteral("-l"), QStringLiteral("1"), file.fileName(), QStringLiteral("-")});
    // The output is complete only once the tool has ended, and the temporary file is removed when
    // this function returns, so the wait has to come first.
    process.waitForFinished(30000);
    static const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    QList<WordBox> boxes;
    for (auto match = word.globalMatch(QString::fromUtf8(process.readAllStandardOutput())); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        // The pattern captures xMin, xMax and then the word, while WordBox starts with the word;
        // hence the order 3, 1, 2.
        boxes << WordBox {found.captured(3), found.captured(1).toDouble(), found.captured(2).toDouble()};
    }
    return boxes;
}

TEST_F(PdfDocumentTest, TextReadsBackWholeEvenWhereTheFontLacksACharacter)
{
    struct Case {
        const char* drawn;
        const char* read;
    };
    // Drawn and read text differ only where an e is followed by a combining accent: it comes back
    // as the single letter é. The Chinese characters and the cake are not in Noto Sans but must
    // still be readable as text.
    for (const Case& c : {Case {"Café Ōsaka", "Café Ōsaka"}, Case {"Mains – Łódź ₹ 120", "Mains – Łódź ₹ 120"},
             Case {"Cafe\u0301 noir", "Café noir"}, Case {"Noodles 拉面 to go", "Noodles 拉面 to go"},
             Case {"Dessert \U0001F370 last", "Dessert \U0001F370 last"}}) {
        SCOPED_TRACE(c.drawn);
        const test::PdfReading pdf = test::readPdf(render({pdfSectionTitle(QString::fromUtf8(c.drawn)),
            pdfElement(PdfText {QString::fromUtf8(c.drawn), {9}})}));
        ASSERT_TRUE(pdf.loaded);
        // Two, because the same string is drawn once as a section title and once as plain text.
        EXPECT_EQ(pdf.text.count(QString::fromUtf8(c.read)), 2) << pdf.text.toStdString();
    }
}

TEST_F(PdfDocumentTest, RightAlignedTextEndsAtTheColumnEdgeWhateverItsLetters)
{
    // Widths are measured with the advances the glyphs are drawn with: a
    // mismatch would move the right ends apart.
    const QList<QStringList> rows {{"a", "INR 1.00"}, {"b", "INR 111,111.11"}, {"c", "WAVE AVAVAV"}, {"d", "ffi fl Łódź"},
        {"e", "iiiiiiiiiii"}};
    const QList<WordBox> boxes = wordBoxes(render({pdfRawTable("None", {"Item", "Amount"}, rows)}));
    QList<double> ends;
    // pdftotext splits at spaces, so each amount is looked up by its last word, the one that
    // touches the column's right edge.
    for (const char* last : {"1.00", "111,111.11", "AVAVAV", "Łódź", "iiiiiiiiiii"}) {
        const auto found = std::find_if(boxes.begin(), boxes.end(), [&](const WordBox& box) { return box.word == QString::fromUtf8(last); });
        ASSERT_NE(found, boxes.end()) << last;
        ends << found->xMax;
    }
    for (double end : ends)
        EXPECT_NEAR(end, ends.front(), 0.5);
    // The common edge must also lie in the right half of the page, beyond 297.64 points, where the
    // last column belongs.
    EXPECT_GT(ends.front(), 595.28 / 2);
}

TEST_F(PdfDocumentTest, WrappedWordsStayInsideTheirColumnAndNoneIsLost)
{
    const QString longText = QStringLiteral("Paneer tikka masala with extra butter, garlic naan and a Supercalifragilisticexpialidocious lassi");
    // At 60 points the longest word is wider than the column and has to be broken inside; the
    // wider columns exercise ordinary wrapping at spaces.
    for (const double width : {60.0, 120.0, 200.0}) {
        SCOPED_TRACE(width);
        const PdfElement column = pdfElement(PdfBox {.child = pdfElement(PdfText {longText, {9}}), .width = width});
        QString read;
        for (const WordBox& box : wordBoxes(render({column}))) {
            // The footer shares the page with the column, so its words are skipped. None of them
            // occurs in the sample text.
            if (box.word == "Generated" || box.word == "by" || box.word == "Kobu" || box.word == "Page" || box.word == "of"
                || box.word == "1")
                continue;
            read += box.word;
            EXPECT_GE(box.xMin, 28 - 0.01) << box.word.toStdString();
            // The column starts at the margin of 28, so a width of 60 allows words up to 88. The
            // extra 0.01 absorbs rounding in the printed coordinates.
            EXPECT_LE(box.xMax, 28 + width + 0.01) << box.word.toStdString();
        }
        QString expected = longText;
        // A broken word is reported as several pieces, so both sides are compared without spaces.
        // This still shows a lost, doubled or reordered letter.
        EXPECT_EQ(read.toStdString(), expected.remove(' ').toStdString());
    }
}

// Long documents are laid out and drawn on several threads; the file must
// be the one a single thread writes: pictures first drawn midway, letters
// first met on late pages, a character the font lacks, translucent logos.
TEST_F(PdfDocumentTest, ALongDocumentIsTheSameFileOnOneThreadOrOnSeveral)
{
    const QImage logo = translucentLogo();
    PdfElements content = reportWithPhoto(300, 9, 30);
    // These rows go last, so their accented letters, the snowman and the no-break space are first
    // met on the final pages, after many others were laid out.
    QList<QStringList> late;
    for (const char* item : {"Café Ōsaka", "Crème brûlée", "Ünïcödé \u2603", "Zürich\u00A0Grill"})
        late << QStringList {"1", QString::fromUtf8(item), "1", "INR 80.00"};
    for (const PdfElement& element : pdfTableSections("No items", {"#", "Item", "Qty", "Amount"}, late, "Late", 2))
        content.push_back(element);
    const QByteArray alone = renderedOn(1, content, logo);
    const test::PdfReading pdf = test::readPdf(alone);
    ASSERT_TRUE(pdf.loaded);
    // The comparison means little on a short file; more than ten pages give several threads
    // something to share.
    ASSERT_GT(pdf.pageCount, 10);
    EXPECT_TRUE(pdf.text.contains(QString::fromUtf8("Ünïcödé \u2603")));
    for (const int threads : {2, 4, 6}) {
        const QByteArray shared = renderedOn(threads, content, logo);
        EXPECT_EQ(shared.size(), alone.size()) << threads;
        // Compared inside EXPECT_TRUE so that a failure does not print both files in full; the
        // size check above gives the first hint.
        EXPECT_TRUE(shared == alone) << threads;
    }
}

// More different texts than a layout engine keeps shaped: engines give way
// to new ones while pieces they laid out still wait for their pages.
TEST_F(PdfDocumentTest, ADocumentOfThousandsOfTextsKeepsEachOnOneThreadOrOnSeveral)
{
    QList<QStringList> rows;
    // The factor scatters the dish numbers without repeating any, because 100003 is prime: i = 1
    // gives 7919 and i = 13 gives 102947 - 100003 = 2944. With the other three columns, each row
    // adds four new texts.
    for (int i = 1; i <= 2500; ++i)
        rows << QStringList {QString::number(i), QStringLiteral("Dish %1").arg(i * 7919 % 100003), QStringLiteral("Batch note %1").arg(i),
                             QStringLiteral("INR %1.50").arg(1000 + i)};
    const PdfElements content = pdfTableSections(QStringLiteral("No items"), {"#", "Item", "Note", "Amount"}, rows, QStringLiteral("Items"), 25);
    const QByteArray alone = renderedOn(1, content);
    const test::PdfReading pdf = test::readPdf(alone);
    ASSERT_TRUE(pdf.loaded);
    for (const int i : {1, 1250, 2500}) {
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("Dish %1").arg(i * 7919 % 100003))) << i;
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("Batch note %1").arg(i))) << i;
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("INR %1.50").arg(1000 + i))) << i;
    }
    EXPECT_TRUE(renderedOn(4, content) == alone);
}

// A document too long to hold laid out at once draws its pages before it
// knows how many there are: each page's footer still names it out of the
// whole count, letters first met in a footer read back, and the file is the
// one a single thread writes, whether its tables are made up front or only
// when laid out.
TEST_F(PdfDocumentTest, APageCountNotKnownWhilePagesAreDrawnStillReachesEveryFooter)
{
    const auto saved = [&](bool deferred, int threads) {
        // No rows gives the header, the summary and an empty-message section. The photo goes in at
        // index 2, ahead of that section, and the long tables are appended after it.
        PdfElements content = reportWithPhoto(0, 9, 2);
        // 4000 rows at 9 per table make 445 sections. Both variants get the same arguments, so
        // only the moment of making the tables differs.
        const PdfElements sections = deferred ? pdfDeferredTableSections("No items", {"#", "Item", "Qty", "Amount"}, numberedRows(4000), "Items", 9)
                                              : pdfTableSections("No items", {"#", "Item", "Qty", "Amount"}, numberedRows(4000), "Items", 9);
        content.insert(content.end(), sections.begin(), sections.end());
        PdfDocument document = test::await(createPdfDocument());
        // The added footer line holds letters that the content never uses, so the fonts first meet
        // them while a footer is drawn.
        document.addMultiPage(PdfPageFormat::a4(28), content, [logo = translucentLogo()](const PdfPageContext& context) {
            return pdfElement(PdfColumn {{pdfPageFooter(context, logo), pdfElement(PdfText {QStringLiteral("Zürich Ω"), {7}})}});
        });
        pdfThreadLimit() = threads;
        QByteArray bytes = document.save();
        pdfThreadLimit() = 0;
        const qsizetype date = bytes.indexOf("/CreationDate (D:");
        return bytes.left(date) + bytes.mid(bytes.indexOf(')', date));
    };
    const QByteArray alone = saved(false, 1);
    const test::PdfReading pdf = test::readPdf(alone);
    ASSERT_TRUE(pdf.loaded);
    ASSERT_GT(pdf.pageCount, 200);
    const QString count = QStringLiteral(" of %1").arg(pdf.pageCount);
    // Exactly one total per page: a footer left without its count, or one written with a different
    // count, breaks the equality.
    EXPECT_EQ(pdf.text.count(count), pdf.pageCount);
    for (const int page : {1, 2, pdf.pageCount / 2, pdf.pageCount})
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("Page %1").arg(page) + count)) << page;
    EXPECT_EQ(pdf.text.count(QString::fromUtf8("Zürich Ω")), pdf.pageCount);
    EXPECT_TRUE(pdf.text.contains("Item 4000"));
    // The reference is the up-front, single-threaded file. These pairs change the threads alone,
    // the deferral alone, and then both together.
    for (const auto& [deferred, threads] : {std::pair {false, 4}, std::pair {true, 1}, std::pair {true, 6}}) {
        const QByteArray other = saved(deferred, threads);
        EXPECT_EQ(other.size(), alone.size()) << deferred << " " << threads;
        EXPECT_TRUE(other == alone) << deferred << " " << threads;
    }
}

// A device takes the file as its pages are written, in pieces, and gets
// the very file save() returns; a device that takes nothing fails it.
TEST_F(PdfDocumentTest, ADeviceGetsTheSameFileAPieceAtATime)
{
    // Counts the writes that reach the device, which shows whether the file came in pieces or in
    // one block.
    class CountingBuffer final : public QBuffer {
    public:
        int writes = 0;

    protected:
        qint64 writeData(const char* data, qint64 size) override
        {
            ++writes;
            return QBuffer::writeData(data, size);
        }
    };
    const auto withoutDate = [](const QByteArray& bytes) {
        const qsizetype date = bytes.indexOf("/CreationDate (D:");
        return date < 0 ? bytes : bytes.left(date) + bytes.mid(bytes.indexOf(')', date));
    };
    PdfDocument document = test::await(createPdfDocument());
    // Long enough for the file to pass a megabyte before it ends.
    document.addMultiPage(PdfPageFormat::a4(28), reportWithPhoto(9000, 14, 200),
        [logo = translucentLogo()](const PdfPageContext& context) { return pdfPageFooter(context, logo); });
    // The same document is saved again below, so saving must leave its content intact.
    const QByteArray whole = document.save();
    // 1 << 20 is 1,048,576 bytes.
    ASSERT_GT(whole.size(), 1 << 20);
    CountingBuffer device;
    device.open(QIODevice::WriteOnly);
    document.save(device);
    // A single write would mean the whole file had been collected first.
    EXPECT_GE(device.writes, 2);
    EXPECT_EQ(device.data().size(), whole.size());
    EXPECT_TRUE(withoutDate(device.data()) == withoutDate(whole));
    QBuffer refusing;
    // Opened for reading only, the buffer rejects every write, and save must report that by
    // throwing instead of returning as if the file were complete.
    refusing.open(QIODevice::ReadOnly);
    EXPECT_THROW(document.save(refusing), std::runtime_error);
}

// Tables made only when they are laid out (and laid out again when drawn)
// give the very file their made-up-front twins give: the same rows on the
// same pages, whether a part fits a page, spans several or is placed in a
// deferred column child by child.
TEST_F(PdfDocumentTest, DeferredTablesWriteTheSameFile)
{
    QList<QStringList> rows = numberedRows(600);
    // Index 37 is "Item 38", in the fifth section. Its wrapped name makes one row taller than the
    // rest, so a deferred table with a wrongly guessed height would shift what follows.
    rows[37][1] = QStringLiteral("A very long dish name that wraps over several lines of its narrow column, twice or more");
    QStringList tall;
    // 140 lines of 9-point type need at least 1260 points, well over the 786 or so that a page
    // offers.
    for (int i = 0; i < 140; ++i)
        tall << QStringLiteral("Line %1 of a note longer than a page").arg(i);
    const PdfElement note = pdfElement(PdfText {tall.join('\n'), {9}});
    const auto content = [&](bool deferred) {
        PdfElements made = report(3, 14);
        const PdfElements sections = deferred ? pdfDeferredTableSections("No items", {"#", "Item", "Qty", "Amount"}, rows, "Items", 9)
                                              : pdfTableSections("No items", {"#", "Item", "Qty", "Amount"}, rows, "Items", 9);
        made.insert(made.end(), sections.begin(), sections.end());
        const PdfElement column = pdfElement(PdfColumn {{note, pdfSectionTitle("After the note"), note}});
        // The deferred twin returns the very same column when asked, so any difference in the file
        // comes from the deferral itself.
        made.push_back(deferred ? pdfElement(PdfDeferred {[column] { return column; }}) : column);
        return made;
    };
    const auto saved = [&](bool deferred, int threads) {
        // Set before the content is built, since cutting long tables into sections uses threads
        // too, not only saving.
        pdfThreadLimit() = threads;
        QByteArray bytes = render(content(deferred), PdfPageFormat::a4(28), translucentLogo());
        pdfThreadLimit() = 0;
        const qsizetype date = bytes.indexOf("/CreationDate (D:");
        return date < 0 ? bytes : bytes.left(date) + bytes.mid(bytes.indexOf(')', date));
    };
    const QByteArray made = saved(false, 1);
    const test::PdfReading pdf = test::readPdf(made);
    ASSERT_TRUE(pdf.loaded);
    ASSERT_GT(pdf.pageCount, 20);
    EXPECT_TRUE(pdf.text.contains("Item 600"));
    EXPECT_TRUE(pdf.text.contains("Line 139 of a note"));
    for (const int threads : {1, 4}) {
        const QByteArray deferred = saved(true, threads);
        EXPECT_EQ(deferred.size(), made.size()) << threads;
        EXPECT_TRUE(deferred == made) << threads;
    }
}

// Pictures stay encoded from one document to the next: a later document
// drawing the same pixels, or other pixels of the same size, is the file it
// would be on its own.
TEST_F(PdfDocumentTest, PicturesFromEarlierDocumentsAreNeverMixedUp)
{
    const auto filled = [](QSize size, QImage::Format format, QColor colour) {
        QImage image(size, format);
        image.fill(colour);
        return image;
    };
    // More pictures than are kept, of the same sizes, opaque (JPEG and
    // deflated) and translucent.
    const QList<QImage> logos {filled({30, 30}, QImage::Format_RGB32, Qt::darkGreen),
                               filled({30, 30}, QImage::Format_RGB32, Qt::darkRed),
                               filled({30, 30}, QImage::Format_ARGB32, QColor(0, 0, 255, 100)),
                               filled({30, 30}, QImage::Format_ARGB32, QColor(0, 0, 255, 200)),
                               filled({90, 90}, QImage::Format_RGB32, Qt::darkBlue),
                               filled({90, 90}, QImage::Format_RGB32, Qt::darkYellow)};
    // The picture sits in the header only, so the files differ from each other by nothing but the
    // logo.
    const auto saved = [&](const QImage& logo) {
        QByteArray bytes = render({pdfHeader(logo, "Table 4", "Pictures")}, PdfPageFormat::roll(80, 8));
        const qsizetype date = bytes.indexOf("/CreationDate (D:");
        return bytes.left(date) + bytes.mid(bytes.indexOf(')', date));
    };
    QList<QByteArray> first;
    for (const QImage& logo : logos)
        first << saved(logo);
    for (qsizetype i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        // A translucent logo counts twice because its mask is a picture too.
        EXPECT_EQ(test::readPdf(first[i]).images, logos[i].hasAlphaChannel() ? 2 : 1);
        // Compares every pair, so an encoded picture reused for another of the same size but a
        // different colour would show up as two equal files.
        for (qsizetype j = 0; j < i; ++j)
            EXPECT_NE(first[i], first[j]) << j;
    }
    // Again in the other order, with the same pixels in new images and in
    // the very same ones.
    for (qsizetype i = logos.size() - 1; i >= 0; --i) {
        SCOPED_TRACE(i);
        // copy() gives equal pixels in a separate image, while the next line passes the original
        // object. Both must match the first file, whether the picture was still kept or had to be
        // encoded again.
        EXPECT_TRUE(saved(logos[i].copy()) == first[i]);
        EXPECT_TRUE(saved(logos[i]) == first[i]);
    }
}

TEST_F(PdfDocumentTest, FontsAreSubsetAndPicturesKeepTheirTransparency)
{
    QImage opaque(30, 30, QImage::Format_RGB32);
    opaque.fill(Qt::darkGreen);
    QImage translucent(30, 30, QImage::Format_ARGB32);
    translucent.fill(QColor(0, 0, 255, 100));
    struct Case {
        QImage logo;
        int pictures; // a soft mask is read as a picture of its own
    };
    // No logo, an opaque one and a translucent one should read back as 0, 1 and 2 pictures.
    for (const Case& c : {Case {QImage(), 0}, Case {opaque, 1}, Case {translucent, 2}}) {
        const QByteArray bytes = render({pdfHeader(c.logo, "Table 4", "Café Ōsaka")}, PdfPageFormat::roll(80, 8));
        const test::PdfReading pdf = test::readPdf(bytes);
        ASSERT_TRUE(pdf.loaded);
        // simplified() turns line ends into single spaces, so the title is found even if it wraps
        // on the narrow roll.
        EXPECT_TRUE(pdf.text.simplified().contains("Café Ōsaka"));
        EXPECT_EQ(pdf.images, c.pictures);
        // Only the drawn glyphs travel: the whole two fonts are a megabyte.
        EXPECT_LT(bytes.size(), 60 * 1024);
        // A subset font's name carries a tag and a plus sign before the real name, so searching
        // with the plus finds subsets only.
        for (const char* font : {"+NotoSans-Regular", "+NotoSans-Bold"}) {
            const QString line = pdf.fonts.section(QString::fromUtf8(font), 1, 1).section('\n', 0, 0);
            // The three flags in a row stand for embedded, subset and mapped to Unicode; the last
            // is what lets the text be read back.
            EXPECT_TRUE(line.contains(" yes yes yes ")) << font << ": " << pdf.fonts.toStdString();
        }
    }
}

} // namespace
} // namespace kobu

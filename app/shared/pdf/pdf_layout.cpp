/*
 * Turns a tree of PDF elements into pages in three stages: measuring, cutting and painting. Engine
 * measures an element at a given width into a Laid record, Paginator walks those records and notes
 * in Placements which part goes on which page, and Engine then paints the placed parts into page
 * streams. PdfDocument::write drives the stages in batches, spreading layout and drawing over
 * threads while the pages reach the canvas in order. Laid records point into the elements and into
 * the text caches of the engine that made them, so both must outlive the layouts. The engines of
 * one save share a single DocumentFonts.
 */
#include "app/shared/pdf/pdf_layout.h"

#include "app/shared/pdf/pdf_canvas.h"
#include "app/shared/pdf/pdf_font.h"
#include "app/shared/pdf/pdf_threads.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QScopeGuard>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <deque>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

namespace kobu {
namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so 80 mm is about 226.77 points.
constexpr double pointsPerMillimetre = 72.0 / 25.4;
// Slack in points for sums of rounded heights and widths: without it an element that exactly fills
// a page could be pushed to the next one by a rounding error.
constexpr double epsilon = 0.01;
// Serves as the height of a roll's endless page and as the band of a painter that hides nothing.
// Comparisons and subtractions with infinity work as they are, so neither case needs a branch of
// its own.
const double unlimited = std::numeric_limits<double>::infinity();

// Lines of text and their widths, in points.
struct TextLines {
    // One width for each line, at the same index.
    QStringList lines;
    std::vector<double> widths;
};

// Row heights run parallel to the table's rows. The cells themselves are in Laid::children, row
// after row, so cell c of row r is at r * columns + c.
struct TableGrid {
    std::vector<double> rowHeights;
    std::vector<double> columnWidths;
};

// An element measured at a given width: its size and where its children sit.
// A report table has a record for each of its cells, so a record holds no
// containers of its own for text: its lines are the engine's, and a box
// around one text (a table cell) lays the text out in place.
struct Laid {
    // Points into the element that was measured, which has to stay alive for as long as the
    // layout. Null for an absent element, and painting, cutting and placing all pass over such a
    // record.
    const PdfNode* node = nullptr;
    QSizeF size;
    std::vector<Laid> children;
    // One offset for each child at the same index, from the top left corner of this element with
    // its margin included.
    std::vector<QPointF> offsets;
    // A text's lines; for a box, those of its text child when laid in place.
    const TextLines* text = nullptr;
    // Distance from one line's top to the next, and from a line's top to its baseline; both are
    // copied up to the box when its text is laid in place.
    double lineAdvance = 0;
    double baseline = 0;
    // A box's text child laid in place: the text, its size and offset.
    const PdfText* boxText = nullptr;
    // The text's own size is kept because its lines are aligned within that width, not within the
    // box.
    QSizeF boxTextSize;
    QPointF boxTextOffset;
    // Set by the table's layoutOf; the painting and cutting of a table use it without a check.
    std::unique_ptr<TableGrid> grid;
    // What a deferred element made, alive as long as its layout.
    PdfElement made;

    qsizetype lineCount() const { return text ? text->lines.size() : 0; }
};

// How far to move something when `free` points are left over: with 114 free, Start gives 0, Center
// 57 and End 114. A negative `free`, from content larger than its space, moves Center and End back
// by the same rule.
double alignOffset(PdfAlign align, double free)
{
    switch (align) {
    case PdfAlign::Start:
        return 0;
    case PdfAlign::Center:
        return free / 2;
    case PdfAlign::End:
        return free;
    }
    return 0;
}

// A document uses a handful of sizes in two weights: their metrics are
// made once for all the engines of a document. Qt's font metrics are read
// on the thread that saves the document (the styles of its content are
// prepared there); a style first met on a worker is read under the lock.
struct FontData {
    double ascent;
    double descent;
    const PdfFontFile* file;
    double size; // as drawn
    double scale; // points per font unit
};

// Shared by all engines of one save, possibly from several threads, so get() takes a lock. Entries
// are never erased and sit behind unique_ptr, so the references it hands out stay valid until this
// object goes.
class DocumentFonts {
public:
    DocumentFonts(PdfTheme theme, std::array<const PdfFontFile*, 2> files)
        : m_theme(std::move(theme))
        , m_files(files)
    {
    }

    const std::array<const PdfFontFile*, 2>& files() const { return m_files; }

    // The key is the style's point size and its bold flag; family and font file follow from the
    // flag, index 0 being regular and 1 bold. verticalMetrics takes its own lock inside this one
    // and never the other way round, so the two cannot block each other.
    const FontData& get(std::pair<double, bool> key)
    {
        const std::lock_guard lock(m_mutex);
        auto found = m_fonts.find(key);
        if (found == m_fonts.end()) {
            const auto [pointSize, bold] = key;
            const auto [ascent, descent] = verticalMetrics(bold ? m_theme.boldFamily : m_theme.baseFamily, pointSize, bold);
            const PdfFontFile* file = m_files[bold ? 1 : 0];
            // Text is drawn at whole points, as the documents always were
            // (and as the vertical metrics are read).
            const double size = std::max(1.0, std::floor(pointSize + 0.5));
            found = m_fonts.emplace(key, std::make_unique<FontData>(FontData {ascent, descent, file, size, size / file->unitsPerEm()}))
                        .first;
        }
        return *found->second;
    }

private:
    // Finding a font costs more than laying out a whole short document, so
    // a style's metrics are read once for the process, not once a document.
    static std::pair<double, double> verticalMetrics(const QString& family, double pointSize, bool bold)
    {
        // The map outlives the document and is shared by all of them, so it needs a lock apart
        // from the one of a DocumentFonts. The family is part of the key because themes may
        // differ.
        static std::mutex mutex;
        static std::map<std::tuple<QString, double, bool>, std::pair<double, double>> known;
        const std::lock_guard lock(mutex);
        const auto key = std::make_tuple(family, pointSize, bold);
        if (const auto found = known.find(key); found != known.end())
            return found->second;
        // Vertical metrics are read at 72 dots per inch, one point a pixel.
        QImage device(1, 1, QImage::Format_RGB32);
        // QImage takes dots per metre: 2835 * 0.0254 is about 72 dots per inch.
        device.setDotsPerMeterX(2835);
        device.setDotsPerMeterY(2835);
        QFont font(family);
        font.setPointSizeF(pointSize);
        font.setWeight(bold ? QFont::Bold : QFont::Normal);
        // Hinting would fit the metrics to the pixel grid of this tiny image, while the page is
        // drawn without one.
        font.setHintingPreference(QFont::PreferNoHinting);
        const QFontMetricsF metrics(font, &device);
        return known.emplace(key, std::pair {metrics.ascent(), metrics.descent()}).first->second;
    }

    PdfTheme m_theme;
    std::array<const PdfFontFile*, 2> m_files;
    std::mutex m_mutex;
    std::map<std::pair<double, bool>, std::unique_ptr<FontData>> m_fonts;
};

// Lays out and paints. An engine is used by one thread at a time: its
// caches are its own, and what it lays out points into them, so it lives
// as long as its layouts.
class Engine {
public:
    explicit Engine(DocumentFonts& fonts)
        : m_documentFonts(fonts)
    {
    }

    // Reads the metrics of every style of the element on this thread.
    void prepareFonts(const PdfElement& element) const
    {
        // Deferred elements are not entered, since their content does not exist before layout;
        // their styles are met by the engine that lays them out.
        if (!element)
            return;
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, PdfText>) {
                    fontData(value.style);
                } else if constexpr (std::is_same_v<T, PdfBox> || std::is_same_v<T, PdfKeep> || std::is_same_v<T, PdfExpanded>) {
                    prepareFonts(value.child);
                } else if constexpr (std::is_same_v<T, PdfRow> || std::is_same_v<T, PdfColumn> || std::is_same_v<T, PdfWrap>) {
                    for (const PdfElement& child : value.children)
                        prepareFonts(child);
                } else if constexpr (std::is_same_v<T, PdfTable>) {
                    // Both kinds of table content are visited: the shared cell templates used by
                    // rows of plain texts, and the cells of rows that bring their own elements.
                    for (const PdfElement& cell : value.textCells)
                        prepareFonts(cell);
                    for (const PdfTableRow& row : value.rows)
                        for (const PdfElement& cell : row.cells)
                            prepareFonts(cell);
                }
            },
            element->value);
    }

    // Measures an element at the width it is offered. The width is an offer, not a clip: a box
    // with a fixed width or an image can come out wider.
    Laid layout(const PdfElement& element, double maxWidth) const
    {
        if (!element)
            return {};
        Laid laid = std::visit([&](const auto& value) { return layoutOf(value, maxWidth); }, element->value);
        // The node is set here and not in the layoutOf overloads, so a caller that goes straight
        // to layoutBox has to set it itself, as the table does.
        laid.node = element.get();
        return laid;
    }

    void paint(PdfPageStream& painter, const Laid& laid, QPointF origin) const
    {
        // An element wholly outside the visible band is skipped with everything inside it. The
        // layout may come from another engine: painting reads its lines through the record and
        // uses this engine just for the band and the fonts.
        if (laid.node && visible(origin.y(), laid.size.height()))
            std::visit([&](const auto& value) { paintOf(painter, value, laid, origin); }, laid.node->value);
    }

    // Heights inside a laid element where a page may end without cutting
    // through a line of text, a table row or an image.
    void cutLines(const Laid& laid, double top, std::vector<double>& out) const
    {
        if (!laid.node)
            return;
        const auto& value = laid.node->value;
        if (std::holds_alternative<PdfText>(value)) {
            // Starts at 1 because a cut at the element's own top would gain nothing: three lines
            // of 12 points at top 0 give cuts at 12 and 24.
            for (qsizetype i = 1; i < laid.lineCount(); ++i)
                out.push_back(top + double(i) * laid.lineAdvance);
        } else if (std::holds_alternative<PdfTable>(value)) {
            // Adds the lower edge of each row but the last: rows of 20, 30 and 25 at top 100 give
            // 120 and 150. Cells are not entered, so lines inside a row offer no cut.
            double y = top;
            for (size_t i = 0; i + 1 < laid.grid->rowHeights.size(); ++i)
                out.push_back(y += laid.grid->rowHeights[i]);
        } else if (std::holds_alternative<PdfRow>(value) || std::holds_alternative<PdfImage>(value)) {
            // Children of a row stand side by side, and a line boundary in one could run through
            // the text of another, so a row offers no cut inside. Without a usable cut the
            // paginator slices at the end of the page.
            return;
        } else {
            // In columns and wraps the top of a child is a good place to cut. Children in the same
            // run of a wrap give the same height more than once, which does no harm to the search
            // in Paginator.
            const bool between = std::holds_alternative<PdfColumn>(value) || std::holds_alternative<PdfWrap>(value);
            for (size_t i = 0; i < laid.children.size(); ++i) {
                const double childTop = top + laid.offsets[i].y();
                if (between && laid.offsets[i].y() > 0)
                    out.push_back(childTop);
                cutLines(laid.children[i], childTop, out);
            }
            // A text laid in place is not among the children, so its lines are added here in the
            // same way as for a text element.
            if (laid.boxText) {
                const double textTop = top + laid.boxTextOffset.y();
                for (qsizetype i = 1; i < laid.lineCount(); ++i)
                    out.push_back(textTop + double(i) * laid.lineAdvance);
            }
        }
    }

    // A long document would otherwise keep every text it ever shaped. What
    // repeats (statuses, units, amounts, names) comes back within a few
    // pages: a larger cache saved no work and held a report's unique texts
    // on every thread.
    bool large() const { return m_wrapped.size() + m_ownLines.size() >= 5000; }

    // Drops the shaped lines once no layout of this engine is left.
    void forgetIfLarge()
    {
        if (!large())
            return;
        m_wrapped.clear();
        m_ownLines.clear();
    }

    // Only what lies in this band of the page is painted, so that a sliced
    // element does not leave hidden copies of its text on other pages.
    void setVisibleBand(double top, double bottom)
    {
        // The band is state of the engine and stays until it is set again, so the caller has to
        // put it back to unlimited after a slice.
        m_visibleTop = top;
        m_visibleBottom = bottom;
    }

private:
    bool visible(double top, double height) const
    {
        return top < m_visibleBottom - epsilon && top + height > m_visibleTop + epsilon;
    }

    // Looks in three places, cheapest first: the last style used, this engine's map, then the
    // shared DocumentFonts with its lock. Keeping plain pointers is sound because DocumentFonts
    // erases nothing.
    const FontData& fontData(const PdfTextStyle& style) const
    {
        const auto key = std::make_pair(style.size, style.bold);
        // Table cells ask for the same style over and over.
        if (m_lastFont && m_lastFontKey == key)
            return *m_lastFont;
        auto found = m_fonts.find(key);
        if (found == m_fonts.end())
            found = m_fonts.emplace(key, &m_documentFonts.get(key)).first;
        m_lastFontKey = key;
        m_lastFont = found->second;
        return *found->second;
    }

    // How one paragraph wraps at one width: the same text in the same font
    // and column (statuses, payment modes, amounts) is shaped once.
    using Wrapped = TextLines;

    // Advances of each UTF-16 position of the text, in points: what the
    // canvas draws with, so measured and drawn widths agree.
    static void advances(const FontData& font, QStringView text, std::vector<double>& out)
    {
        // One entry for each UTF-16 unit, so that indexes match positions in the string. Units
        // that draw nothing keep 0, as does the second half of a surrogate pair.
        out.assign(size_t(text.size()), 0);
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text[i].unicode();
            // Remembers the first half of a pair, since `i` moves on to the second half below and
            // the whole advance belongs to the first.
            const qsizetype at = i;
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
            if (c == '\t')
                c = ' ';
            // Control characters, the soft hyphen, zero-width and direction marks and the byte
            // order mark take no room, whatever glyph the font may have for them.
            if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD || (c >= 0x200B && c <= 0x200F) || c == 0xFEFF)
                continue;
            out[size_t(at)] = font.file->advance(font.file->glyph(c)) * font.scale;
        }
    }

    double measure(const FontData& font, QStringView text) const
    {
        // Overwrites the m_advances scratch, so no caller may rely on its contents after
        // measuring.
        advances(font, text, m_advances);
        double width = 0;
        for (double advance : m_advances)
            width += advance;
        return width;
    }

    // Lines break at word boundaries, and anywhere inside a word wider than
    // the line; spaces at the end of a line take no room.
    const Wrapped& wrapped(const PdfTextStyle& style, const FontData& font, const QString& paragraph, double width) const
    {
        // The key holds all that decides the breaks: colour and alignment do not, and the font
        // follows from size and weight. `font` must be the one of `style`, or the cache would hand
        // out wrong widths.
        WrapKey key {style.size, style.bold, width, paragraph};
        auto found = m_wrapped.find(key);
        if (found != m_wrapped.end())
            return found->second;
        Wrapped result;
        advances(font, paragraph, m_advances);
        const qsizetype length = paragraph.size();
        // prefix[i] is the width of the first i units, so the width of any range is one
        // subtraction. With 5 points a character, "ab cd" gives 0, 5, 10, 15, 20, 25.
        std::vector<double> prefix(size_t(length) + 1, 0);
        for (qsizetype i = 0; i < length; ++i)
            prefix[size_t(i) + 1] = prefix[size_t(i)] + m_advances[size_t(i)];
        // The width of [from, to) without its trailing spaces.
        const auto span = [&](qsizetype from, qsizetype to) {
            while (to > from && paragraph.at(to - 1).isSpace())
                --to;
            // Returns the end without trailing spaces along with the width, so addLine cuts the
            // string at the place it measured.
            return std::make_pair(to, prefix[size_t(to)] - prefix[size_t(from)]);
        };
        const auto addLine = [&](qsizetype from, qsizetype to) {
            const auto [end, lineWidth] = span(from, to);
            result.lines << paragraph.mid(from, end - from);
            // A single character wider than the column still gets a line; its width is capped so
            // that the text never claims more than it was offered.
            result.widths.push_back(std::min(width, lineWidth));
        };
        // Most short texts fit on one line and need no search for word boundaries.
        if (span(0, length).second <= width) {
            addLine(0, length);
            return m_wrapped.emplace(std::move(key), std::move(result)).first->second;
        }
        // Offsets after which a line may end, in ascending order. The loop ends at the finder's
        // -1, and the text's own end is added if it did not come, so the loop below always has a
        // last break to reach.
        std::vector<qsizetype> breaks;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph);
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
            breaks.push_back(at);
        if (breaks.empty() || breaks.back() != length)
            breaks.push_back(length);
        // `start` is where the current line begins and `fitted` the last break known to fit on it.
        // At 5 points a character and width 28, "ab cd ef" has breaks 3, 6 and 8: 3 and 6 fit (10
        // and 25 points without the trailing space), 8 needs 40. The first line is therefore "ab
        // cd", and the text from 6 on becomes the second.
        qsizetype start = 0;
        qsizetype fitted = 0;
        for (size_t b = 0; b < breaks.size();) {
            const qsizetype at = breaks[b];
            // A cut inside a long word can end exactly at this break, which then has nothing left
            // before it.
            if (at <= start) {
                ++b;
                continue;
            }
            if (span(start, at).second <= width) {
                fitted = at;
                ++b;
                // The rest of the text fits; it is added after the loop.
                if (at == length)
                    break;
                continue;
            }
            if (fitted > start) {
                // `b` stays where it is, so the break that did not fit is tried again from the
                // start of the new line.
                addLine(start, fitted);
                start = fitted;
                continue;
            }
            // One word wider than the line: cut it where it no longer fits,
            // keeping at least one character and never splitting a pair.
            qsizetype cut = start + 1;
            while (cut < at) {
                qsizetype next = cut;
                while (next < at && (paragraph.at(next).isLowSurrogate() || paragraph.at(next).isMark()))
                    ++next;
                if (next == cut)
                    ++next;
                if (span(start, next).second > width)
                    break;
                cut = next;
            }
            // The loop can stop just before the second half of a pair or a combining mark. Those
            // go with their character even when the line then exceeds the width.
            while (cut < at && (paragraph.at(cut).isLowSurrogate() || paragraph.at(cut).isMark()))
                ++cut;
            addLine(start, cut);
            start = fitted = cut;
        }
        // Nothing is left when the last cut fell on the end of the text.
        if (start < length)
            addLine(start, length);
        // The returned reference stays valid while the map grows: an unordered_map does not move
        // its elements when it rehashes, and layouts point at them.
        return m_wrapped.emplace(std::move(key), std::move(result)).first->second;
    }

    Laid layoutOf(const PdfText& text, double maxWidth) const { return layoutText(text, text.text, maxWidth); }

    // A text of these is one paragraph, shaped as it is.
    static bool plainCharacter(QChar c) { return c.unicode() < 0x300 && c != QLatin1Char('\r') && c != QLatin1Char('\n'); }

    // The text in the style of `text` (its own text unused).
    Laid layoutText(const PdfText& text, const QString& content, double maxWidth) const
    {
        Laid laid;
        const FontData& fonts = fontData(text.style);
        const double natural = fonts.ascent + fonts.descent;
        // With a line height set, the advance comes from the style's size; otherwise from the
        // font's ascent and descent. The spare room is shared equally above and below: ascent 10,
        // descent 3, size 10 and line height 1.5 give an advance of 15 and a baseline at (15 - 13)
        // / 2 + 10 = 11.
        laid.lineAdvance = text.style.lineHeight > 0 ? text.style.size * text.style.lineHeight : natural;
        laid.baseline = (laid.lineAdvance - natural) / 2 + fonts.ascent;
        // A column without width still wraps, one character to a line, instead of measuring
        // against zero.
        const double width = std::max(maxWidth, 1.0);
        // Zero or a negative maxLines means no limit.
        const int limit = text.maxLines > 0 ? text.maxLines : std::numeric_limits<int>::max();

        bool truncated = false;
        // Lines of their own only when the text is not one shaped paragraph.
        TextLines own;
        // Adds one paragraph and returns false once the line limit is passed, which ends the loop
        // over paragraphs. The first paragraph may be taken as a pointer to the cached lines; when
        // a second one follows, those lines are copied to `own`, so the cache itself is not
        // changed.
        const auto addParagraph = [&](const QString& paragraph) {
            if (laid.text) {
                own = *laid.text;
                laid.text = nullptr;
            }
            if (own.lines.size() >= limit) {
                truncated = true;
                return false;
            }
            // Blank paragraphs, and an empty text too, count as one empty line, so they keep a
            // line's height and use up the limit like any other.
            if (std::all_of(paragraph.cbegin(), paragraph.cend(), [](QChar c) { return c.isSpace(); })) {
                own.lines << QString();
                own.widths.push_back(0);
                return true;
            }
            const Wrapped& wrap = wrapped(text.style, fonts, paragraph, width);
            if (own.lines.isEmpty() && wrap.lines.size() <= limit) {
                // The usual one-paragraph cell takes the shaped lines whole.
                laid.text = &wrap;
                return true;
            }
            for (qsizetype i = 0; i < wrap.lines.size(); ++i) {
                if (own.lines.size() >= limit) {
                    truncated = true;
                    return false;
                }
                own.lines << wrap.lines[i];
                own.widths.push_back(wrap.widths[size_t(i)]);
            }
            return true;
        };
        // Accents typed as separate marks are drawn with the font's composed letters.
        if (std::all_of(content.cbegin(), content.cend(), plainCharacter)) {
            // The result does not matter here, as no paragraph follows.
            addParagraph(content);
        } else {
            QString source = content;
            // CRLF goes first; replacing single CRs before it would turn each CRLF into two line
            // breaks.
            source.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
            if (std::any_of(source.cbegin(), source.cend(), [](QChar c) { return c.unicode() >= 0x300; }))
                source = source.normalized(QString::NormalizationForm_C);
            for (const QString& paragraph : source.split(QLatin1Char('\n'))) {
                if (!addParagraph(paragraph))
                    break;
            }
        }
        // `truncated` is set when `own` has reached the limit, which is at least 1, so there is a
        // last line to change. With another overflow setting the extra lines are just left out.
        if (truncated && text.overflow == PdfOverflow::Ellipsis) {
            const QString ellipsis(QChar(0x2026));
            QString last = own.lines.back().trimmed();
            while (!last.isEmpty() && measure(fonts, QString(last + ellipsis)) > width)
                last.chop(1);
            own.lines.back() = last + ellipsis;
            own.widths.back() = std::min(width, measure(fonts, own.lines.back()));
        }
        if (!laid.text)
            laid.text = &m_ownLines.emplace_back(std::move(own));
        const std::vector<double>& widths = laid.text->widths;
        // The size is that of the widest line, not of the width offered, so boxes and rows around
        // a text can shrink to it.
        const double widest = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
        laid.size = QSizeF(widest, double(laid.lineCount()) * laid.lineAdvance);
        return laid;
    }

    Laid layoutOf(const PdfBox& box, double maxWidth) const { return layoutBox(box, maxWidth, nullptr); }

    // With `text`, a box around a text shows that text instead of its child's.
    Laid layoutBox(const PdfBox& box, double maxWidth, const QString* text) const
    {
        Laid laid;
        const double marginX = box.margin.left() + box.margin.right();
        const double paddingX = box.padding.left() + box.padding.right();
        const double paddingY = box.padding.top() + box.padding.bottom();
        const double outerWidth = std::max(0.0, maxWidth - marginX);
        // A box's width covers its padding but not its margin. It is the given width, or all that
        // the margin leaves for a full-width box, or -1 while it still depends on the child.
        double width = box.width >= 0 ? box.width : (box.fullWidth ? outerWidth : -1);
        QSizeF childSize;
        const auto* childText = box.child ? std::get_if<PdfText>(&box.child->value) : nullptr;
        if (box.child) {
            // With 200 points offered, margins of 5 and paddings of 8 on both sides, the child is
            // offered 190 - 16 = 174. If it comes out 60 wide, the box is 76 and the record 86
            // with the margins; a full-width box stays at 190 and 200.
            const double childWidth = std::max(0.0, (width >= 0 ? width : outerWidth) - paddingX);
            // A replacement text counts just for a child that is a text; other children are laid
            // out as they are.
            Laid child = childText && text ? layoutText(*childText, *text, childWidth) : layout(box.child, childWidth);
            childSize = child.size;
            if (childText) {
                // The child's record is dropped after these copies. Its lines survive, since they
                // live in the engine, and boxText still gives the style and alignment to paint
                // with.
                laid.boxText = childText;
                laid.boxTextSize = child.size;
                laid.text = child.text;
                laid.lineAdvance = child.lineAdvance;
                laid.baseline = child.baseline;
            } else {
                laid.children.push_back(std::move(child));
            }
        }
        if (width < 0)
            width = childSize.width() + paddingX;
        // A fixed height wins over both the minimum and the child's height; without one the box
        // grows with its content and never falls below minHeight.
        const double height = box.height >= 0 ? box.height : std::max(box.minHeight, childSize.height() + paddingY);
        if (box.child) {
            // In the full-width case above, a centred child has 190 - 16 - 60 = 114 points free
            // and lands at 5 + 8 + 57 = 70.
            const QPointF offset(box.margin.left() + box.padding.left() + alignOffset(box.alignX, width - paddingX - childSize.width()),
                box.margin.top() + box.padding.top() + alignOffset(box.alignY, height - paddingY - childSize.height()));
            if (childText)
                laid.boxTextOffset = offset;
            else
                laid.offsets.push_back(offset);
        }
        laid.size = QSizeF(width + marginX, height + box.margin.top() + box.margin.bottom());
        return laid;
    }

    // Children without flex are measured first, each offered what those before it left. The others
    // share the rest by weight: with 300 points, fixed children of 60 and 40 and weights 1 and 3,
    // the shares of the remaining 200 are 50 and 150.
    Laid layoutOf(const PdfRow& row, double maxWidth) const
    {
        Laid laid;
        const size_t count = row.children.size();
        // Sized up front because the two passes fill the slots out of order, while their index
        // must match the row's children.
        laid.children.resize(count);
        double fixed = 0;
        double totalFlex = 0;
        for (size_t i = 0; i < count; ++i) {
            const PdfElement& child = row.children[i];
            if (const auto* expanded = child ? std::get_if<PdfExpanded>(&child->value) : nullptr) {
                totalFlex += std::max(0.0, expanded->flex);
                continue;
            }
            laid.children[i] = layout(child, std::max(0.0, maxWidth - fixed));
            fixed += laid.children[i].size.width();
        }
        const double free = std::max(0.0, maxWidth - fixed);
        double used = fixed;
        double height = 0;
        for (size_t i = 0; i < count; ++i) {
            const PdfElement& child = row.children[i];
            if (const auto* expanded = child ? std::get_if<PdfExpanded>(&child->value) : nullptr) {
                // If all weights are zero there is nothing to divide by, and the expanded children
                // get no width.
                laid.children[i] = layout(child, totalFlex > 0 ? free * std::max(0.0, expanded->flex) / totalFlex : 0);
                used += laid.children[i].size.width();
            }
            height = std::max(height, laid.children[i].size.height());
        }
        // Three children of 50 in a row of 300 leave 150, so the gap is 75 and they start at 0,
        // 125 and 250. A lone child gets no gap, which also avoids dividing by zero.
        const double gap = row.spaceBetween && count > 1 ? std::max(0.0, maxWidth - used) / double(count - 1) : 0;
        double x = 0;
        for (const Laid& child : laid.children) {
            laid.offsets.emplace_back(x, alignOffset(row.crossAlign, height - child.size.height()));
            x += child.size.width() + gap;
        }
        // A row that stretches or spreads its children takes the whole width; otherwise it is as
        // wide as they are together.
        laid.size = QSizeF(totalFlex > 0 || row.spaceBetween ? maxWidth : used, height);
        return laid;
    }

    Laid layoutOf(const PdfColumn& column, double maxWidth) const
    {
        Laid laid;
        double width = 0;
        for (const PdfElement& child : column.children) {
            laid.children.push_back(layout(child, maxWidth));
            width = std::max(width, laid.children.back().size.width());
        }
        double y = 0;
        // A second pass, because alignment needs the width of the widest child. The column itself
        // is no wider than that.
        for (const Laid& child : laid.children) {
            laid.offsets.emplace_back(alignOffset(column.crossAlign, width - child.size.width()), y);
            y += child.size.height();
        }
        laid.size = QSizeF(width, y);
        return laid;
    }

    Laid layoutOf(const PdfWrap& wrap, double maxWidth) const
    {
        Laid laid;
        double x = 0;
        double y = 0;
        double runHeight = 0;
        double widest = 0;
        for (const PdfElement& child : wrap.children) {
            laid.children.push_back(layout(child, maxWidth));
            const QSizeF size = laid.children.back().size;
            // A child that does not fit starts a new run. At x = 0 it stays even if too wide, or
            // it would leave an empty run behind. At width 100 with spacing 10, children of 40, 40
            // and 30 put the third at 100 + 30, so it moves to the next run.
            if (x > 0 && x + size.width() > maxWidth + epsilon) {
                y += runHeight + wrap.runSpacing;
                x = 0;
                runHeight = 0;
            }
            laid.offsets.emplace_back(x, y);
            widest = std::max(widest, x + size.width());
            x += size.width() + wrap.spacing;
            runHeight = std::max(runHeight, size.height());
        }
        laid.size = QSizeF(widest, laid.children.empty() ? 0 : y + runHeight);
        return laid;
    }

    Laid layoutOf(const PdfTable& table, double maxWidth) const
    {
        Laid laid;
        laid.grid = std::make_unique<TableGrid>();
        std::vector<double>& columnWidths = laid.grid->columnWidths;
        std::vector<double>& rowHeights = laid.grid->rowHeights;
        double totalFlex = 0;
        for (double flex : table.columnFlex)
            totalFlex += std::max(0.0, flex);
        const size_t columns = table.columnFlex.size();
        // Weights 2, 1 and 1 over 400 points give 200, 100 and 100; if no weight is positive, the
        // columns are equal.
        for (double flex : table.columnFlex)
            columnWidths.push_back(totalFlex > 0 ? maxWidth * std::max(0.0, flex) / totalFlex : maxWidth / double(columns));
        laid.children.reserve(table.rows.size() * columns);
        laid.offsets.reserve(table.rows.size() * columns);
        rowHeights.reserve(table.rows.size());
        double height = 0;
        for (const PdfTableRow& row : table.rows) {
            double rowHeight = row.minHeight;
            const size_t first = laid.children.size();
            // Each row adds exactly one record for each column, even where the row has fewer
            // cells. The index r * columns + c used in painting depends on that.
            for (size_t c = 0; c < columns; ++c) {
                if (row.texts.isEmpty()) {
                    laid.children.push_back(layout(c < row.cells.size() ? row.cells[c] : PdfElement(), columnWidths[c]));
                } else {
                    // A row of plain texts borrows the table's cell templates: one box for each
                    // column gives style and padding, and the row gives just the string. noElement
                    // is a member so that this can be a reference and not a copy.
                    const PdfElement& cell = c < table.textCells.size() ? table.textCells[c] : noElement;
                    const PdfBox* box = cell ? std::get_if<PdfBox>(&cell->value) : nullptr;
                    if (box) {
                        // A column without a text shows an empty one, not the text inside the
                        // template.
                        laid.children.push_back(layoutBox(*box, columnWidths[c], qsizetype(c) < row.texts.size() ? &row.texts[qsizetype(c)] : &noText));
                        // layoutBox does not set the node, and without it the cell would not be
                        // painted.
                        laid.children.back().node = cell.get();
                    } else {
                        laid.children.push_back(layout(cell, columnWidths[c]));
                    }
                }
                rowHeight = std::max(rowHeight, laid.children.back().size.height());
            }
            double x = 0;
            for (size_t c = first; c < laid.children.size(); ++c) {
                // Cells are centred in the row's height, which is known once the whole row is
                // measured.
                laid.offsets.emplace_back(x, (rowHeight - laid.children[c].size.height()) / 2);
                x += columnWidths[c - first];
            }
            rowHeights.push_back(rowHeight);
            height += rowHeight;
        }
        laid.size = QSizeF(maxWidth, height);
        return laid;
    }

    Laid layoutOf(const PdfImage& image, double) const
    {
        Laid laid;
        laid.size = QSizeF(image.width, image.height);
        return laid;
    }

    Laid layoutOf(const PdfSpacer& spacer, double) const
    {
        Laid laid;
        laid.size = QSizeF(spacer.width, spacer.height);
        return laid;
    }

    // Takes the whole width offered, which is its share of the row; the child may be narrower.
    Laid layoutOf(const PdfExpanded& expanded, double maxWidth) const
    {
        Laid laid;
        laid.children.push_back(layout(expanded.child, maxWidth));
        laid.offsets.emplace_back(0, 0);
        laid.size = QSizeF(maxWidth, laid.children.back().size.height());
        return laid;
    }

    // No size or look of its own: its kind tells the paginator to keep the child on one page if it
    // can.
    Laid layoutOf(const PdfKeep& keep, double maxWidth) const
    {
        Laid laid;
        laid.children.push_back(layout(keep.child, maxWidth));
        laid.offsets.emplace_back(0, 0);
        laid.size = laid.children.back().size;
        return laid;
    }

    Laid layoutOf(const PdfPageBreak&, double) const { return {}; }

    // Runs `make` during layout, so possibly on a worker thread, and once for each time the
    // element is laid out. The result is stored in the record before it is measured, because the
    // child records point into it.
    Laid layoutOf(const PdfDeferred& deferred, double maxWidth) const
    {
        Laid laid;
        laid.made = deferred.make ? deferred.make() : PdfElement();
        laid.children.push_back(layout(laid.made, maxWidth));
        laid.offsets.emplace_back(0, 0);
        laid.size = laid.children.back().size;
        return laid;
    }

    void paintChildren(PdfPageStream& painter, const Laid& laid, QPointF origin) const
    {
        for (size_t i = 0; i < laid.children.size(); ++i)
            paint(painter, laid.children[i], origin + laid.offsets[i]);
    }

    // Taken for the kinds with no overload of their own, which draw nothing but their children.
    // The overloads below win for texts, boxes, tables and images.
    template <typename T>
    void paintOf(PdfPageStream& painter, const T&, const Laid& laid, QPointF origin) const
    {
        paintChildren(painter, laid, origin);
    }

    void paintOf(PdfPageStream& painter, const PdfText& text, const Laid& laid, QPointF origin) const
    {
        paintText(painter, text, laid, laid.size.width(), origin);
    }

    // Lines are aligned within `width`, which both callers give as the text's own measured width.
    // A short line thus lines up with the widest one, and placing the text in a wider column is up
    // to the box around it.
    void paintText(PdfPageStream& painter, const PdfText& text, const Laid& laid, double width, QPointF origin) const
    {
        if (!laid.text)
            return;
        const double size = fontData(text.style).size;
        const QStringList& lines = laid.text->lines;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Each line is checked against the band, so a text cut over two pages draws its lines
            // on one page or the other.
            if (!visible(origin.y() + double(i) * laid.lineAdvance, laid.lineAdvance))
                continue;
            const double x = origin.x() + alignOffset(text.align, width - laid.text->widths[size_t(i)]);
            painter.text(QPointF(x, origin.y() + double(i) * laid.lineAdvance + laid.baseline), lines[i], text.style.bold, size,
                text.style.color);
        }
    }

    // A box's children, or its text laid in place (painted as its child was).
    void paintBoxContent(PdfPageStream& painter, const Laid& laid, QPointF origin) const
    {
        paintChildren(painter, laid, origin);
        if (!laid.boxText)
            return;
        const QPointF at = origin + laid.boxTextOffset;
        if (visible(at.y(), laid.boxTextSize.height()))
            paintText(painter, *laid.boxText, laid, laid.boxTextSize.width(), at);
    }

    void paintOf(PdfPageStream& painter, const PdfBox& box, const Laid& laid, QPointF origin) const
    {
        const QRectF rect(origin + QPointF(box.margin.left(), box.margin.top()),
            QSizeF(laid.size.width() - box.margin.left() - box.margin.right(),
                laid.size.height() - box.margin.top() - box.margin.bottom()));
        // A radius over half the shorter side would make the corners overlap, so it is capped
        // there.
        const double radius = std::min(box.radius, std::min(rect.width(), rect.height()) / 2);
        if (box.fill.isValid())
            painter.fill(rect, radius, box.fill);
        if (box.clip) {
            painter.save();
            painter.clip(rect, radius);
            // The clip covers the content alone; the border is drawn after restore(), over the
            // content's edges.
            paintBoxContent(painter, laid, origin);
            painter.restore();
        } else {
            paintBoxContent(painter, laid, origin);
        }
        if (box.borderWidth > 0 && box.borderColor.isValid()) {
            const double half = box.borderWidth / 2;
            // A stroke lies half on each side of its path, so the path is moved in by half the
            // width to keep the border inside the box: a border of 2 is moved in by 1 and a radius
            // of 6 becomes 5.
            const QRectF inner = rect.adjusted(half, half, -half, -half);
            painter.stroke(inner, std::min(std::max(0.0, box.radius - half), std::min(inner.width(), inner.height()) / 2),
                box.borderWidth, box.borderColor);
        }
    }

    void paintOf(PdfPageStream& painter, const PdfTable& table, const Laid& laid, QPointF origin) const
    {
        const std::vector<double>& rowHeights = laid.grid->rowHeights;
        const std::vector<double>& columnWidths = laid.grid->columnWidths;
        const size_t columns = columnWidths.size();
        double y = origin.y();
        for (size_t r = 0; r < rowHeights.size(); ++r) {
            const double height = rowHeights[r];
            if (!visible(y, height)) {
                // Hidden rows still count in `y`, or those after them would move up.
                y += height;
                continue;
            }
            if (table.rows[r].fill.isValid())
                painter.fill(QRectF(origin.x(), y, laid.size.width(), height), 0, table.rows[r].fill);
            for (size_t c = 0; c < columns; ++c) {
                const size_t index = r * columns + c;
                paint(painter, laid.children[index], QPointF(origin.x(), y) + laid.offsets[index]);
            }
            y += height;
        }
        // Rules run between rows and between columns, not around the table. They are drawn after
        // the fills and cells so that no row's fill covers them, and they are not checked against
        // the band: the clip of a slice cuts them.
        if (table.ruleWidth <= 0 || !table.ruleColor.isValid())
            return;
        y = origin.y();
        for (size_t r = 0; r + 1 < rowHeights.size(); ++r) {
            y += rowHeights[r];
            painter.line(QPointF(origin.x(), y), QPointF(origin.x() + laid.size.width(), y), table.ruleWidth, table.ruleColor);
        }
        double x = origin.x();
        for (size_t c = 0; c + 1 < columns; ++c) {
            x += columnWidths[c];
            painter.line(QPointF(x, origin.y()), QPointF(x, origin.y() + laid.size.height()), table.ruleWidth, table.ruleColor);
        }
    }

    void paintOf(PdfPageStream& painter, const PdfImage& image, const Laid& laid, QPointF origin) const
    {
        if (image.image.isNull() || image.image.width() <= 0 || image.image.height() <= 0)
            return;
        // Fits the whole picture into its frame without distorting it and centres it: 200 by 100
        // pixels in 60 by 60 points gives a scale of 0.3, drawn as 60 by 30 and moved down by 15.
        const double scale = std::min(laid.size.width() / image.image.width(), laid.size.height() / image.image.height());
        const QSizeF drawn(image.image.width() * scale, image.image.height() * scale);
        const QPointF at = origin + QPointF((laid.size.width() - drawn.width()) / 2, (laid.size.height() - drawn.height()) / 2);
        painter.image(QRectF(at, drawn), image.image);
    }

    // Identifies one wrapped paragraph. A new setting that affects line breaks has to be added
    // here and in the hash, or texts would share lines that do not suit them.
    struct WrapKey {
        double size;
        bool bold;
        double width;
        QString paragraph;
        bool operator==(const WrapKey&) const = default;
    };
    struct WrapKeyHash {
        size_t operator()(const WrapKey& key) const
        {
            return qHashMulti(0, key.size, key.bold, key.width, key.paragraph);
        }
    };

    const PdfElement noElement;
    const QString noText;
    DocumentFonts& m_documentFonts;
    // Scratch reused between texts to save allocations. Like the caches below it changes inside
    // const methods, so even const calls on one engine must not run on two threads at once.
    mutable std::vector<double> m_advances;
    mutable std::map<std::pair<double, bool>, const FontData*> m_fonts;
    mutable std::pair<double, bool> m_lastFontKey;
    mutable const FontData* m_lastFont = nullptr;
    // Laid::text points at values in this map, so entries may be dropped only when no layout of
    // this engine is left.
    mutable std::unordered_map<WrapKey, Wrapped, WrapKeyHash> m_wrapped;
    // Lines that are not one shaped paragraph; a deque keeps them in place.
    mutable std::deque<TextLines> m_ownLines;
    double m_visibleTop = -unlimited;
    double m_visibleBottom = unlimited;
};

// Where a part of the flow's content goes: a part is named by its piece of
// content and the children taken from there down to it.
struct Placement {
    int page = 0;
    QPointF position;
    // Index of the piece over all flows of the document. Piece and path are numbers instead of a
    // pointer because the layout is moved to another container after it has been placed.
    size_t piece = 0;
    std::vector<uint32_t> path;
    double sliceTop = 0;
    double sliceHeight = -1; // -1: the whole element
};

// An empty path is the piece itself; {2, 0} is the first child of its third child.
const Laid& laidAt(const Laid& top, const std::vector<uint32_t>& path)
{
    const Laid* laid = &top;
    for (const uint32_t child : path)
        laid = &laid->children[child];
    return *laid;
}

// Cuts a flow into pages: columns are cut between their children, kept
// blocks move to the next page whole, and anything taller than a page is
// sliced, at row or line boundaries where it has them.
class Paginator {
public:
    Paginator(const Engine& engine, double top, double areaHeight)
        : m_engine(engine)
        , m_top(top)
        , m_area(areaHeight)
    {
    }

    // Places one piece of the flow's content.
    void placePiece(const Laid& laid, double x, size_t piece)
    {
        m_piece = piece;
        m_path.clear();
        place(laid, x);
    }

    std::vector<Placement> placements;
    int pages = 1;
    // Height used on the current page. On a roll, which has one page, it ends as the height of the
    // whole flow.
    double cursor = 0;

private:
    void placeChild(const Laid& laid, size_t child, double x)
    {
        // The path follows the recursion down and back up, so put() can copy it as the address of
        // the current element.
        m_path.push_back(uint32_t(child));
        place(laid.children[child], x);
        m_path.pop_back();
    }

    void place(const Laid& laid, double x)
    {
        if (!laid.node)
            return;
        const auto& value = laid.node->value;
        // Goes straight to what was made, so that a deferred column or break is handled like one
        // given directly.
        if (std::holds_alternative<PdfDeferred>(value)) {
            placeChild(laid, 0, x);
            return;
        }
        if (const auto* pageBreak = std::get_if<PdfPageBreak>(&value)) {
            // Never starts a new page on an empty one. On a roll the free space is infinite, so
            // the break has no effect there.
            if (cursor > 0 && m_area - cursor < pageBreak->minFreeSpace)
                newPage();
            return;
        }
        const double height = laid.size.height();
        if (height <= m_area - cursor + epsilon) {
            put(laid, x, 0, -1);
            return;
        }
        if (std::holds_alternative<PdfColumn>(value)) {
            // Each child goes to the cursor, so just its sideways offset is used. Children may be
            // columns themselves and are cut the same way.
            for (size_t i = 0; i < laid.children.size(); ++i)
                placeChild(laid, i, x + laid.offsets[i].x());
            return;
        }
        const bool keep = std::holds_alternative<PdfKeep>(value);
        // The block did not fit in the rest of this page but fits in a whole one, so something is
        // already on the page and no empty page is left behind.
        if (keep && height <= m_area + epsilon) {
            newPage();
            put(laid, x, 0, -1);
            return;
        }
        if (keep) {
            // Taller than a page, so it cannot stay whole: its child is placed from the current
            // position as if it were not kept.
            placeChild(laid, 0, x);
            return;
        }
        std::vector<double> cuts;
        m_engine.cutLines(laid, 0, cuts);
        std::sort(cuts.begin(), cuts.end());
        // Takes one slice for each page. With an area of 100, the cursor at 40, a height of 250
        // and cuts at 50, 120 and 200, the slices are 0-50, 50-120, 120-200 and 200-250, on four
        // pages.
        double start = 0;
        while (true) {
            const double room = m_area - cursor;
            if (height - start <= room + epsilon) {
                put(laid, x, start, height - start);
                return;
            }
            // Finds the last cut that still fits. This relies on the cuts being sorted.
            const auto last = std::upper_bound(cuts.begin(), cuts.end(), start + room + epsilon);
            double cut = last == cuts.begin() ? start : *std::prev(last);
            if (cut <= start + epsilon) {
                // No cut fits in what is left of this page; a whole page may have room for one, so
                // that is tried first.
                if (cursor > 0) {
                    newPage();
                    continue;
                }
                // Even an empty page reaches no cut, so the element is cut at the page's end. The
                // area is at least 1 point, so each pass moves on and the loop ends.
                cut = start + room;
            }
            put(laid, x, start, cut - start);
            newPage();
            start = cut;
        }
    }

    void newPage()
    {
        ++pages;
        cursor = 0;
    }

    void put(const Laid& laid, double x, double sliceTop, double sliceHeight)
    {
        // The page number counts from 0 within this flow; write() shifts it to the document's
        // numbering.
        placements.push_back({pages - 1, QPointF(x, m_top + cursor), m_piece, m_path, sliceTop, sliceHeight});
        cursor += sliceHeight >= 0 ? sliceHeight : laid.size.height();
    }

    const Engine& m_engine;
    size_t m_piece = 0;
    std::vector<uint32_t> m_path;
    double m_top;
    double m_area;
};

// The theme's two fonts as files, read once: the resources are registered
// with the theme, and the parsed fonts are never changed after.
const PdfFontFile& bundledFont(bool bold)
{
    const auto load = [](const char* resource) {
        QFile file(QString::fromLatin1(resource));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(std::string("Could not load the font ") + resource);
        return std::make_unique<const PdfFontFile>(file.readAll());
    };
    // Both fonts are loaded at the first call, whichever is asked for. If loading throws, the
    // static stays uninitialised and the next call tries again.
    static const std::unique_ptr<const PdfFontFile> regular = load(":/fonts/NotoSans-Regular.ttf");
    static const std::unique_ptr<const PdfFontFile> boldFont = load(":/fonts/NotoSans-Bold.ttf");
    return bold ? *boldFont : *regular;
}

} // namespace

PdfPageFormat PdfPageFormat::a4(double margin)
{
    // 210 by 297 mm is about 595.28 by 841.89 points. The margin is already in points.
    return {210 * pointsPerMillimetre, 297 * pointsPerMillimetre, QMarginsF(margin, margin, margin, margin)};
}

PdfPageFormat PdfPageFormat::roll(double widthMillimetres, double margin)
{
    // Height 0 marks a roll: write() then makes a single page as long as its content. The width is
    // in millimetres, the margin in points.
    return {widthMillimetres * pointsPerMillimetre, 0, QMarginsF(margin, margin, margin, margin)};
}

PdfDocument::PdfDocument(PdfTheme theme)
    : m_theme(std::move(theme))
{
}

void PdfDocument::addMultiPage(const PdfPageFormat& format, PdfElements content, PdfFooterBuilder footer)
{
    // Nothing is measured or drawn before save().
    m_flows.push_back({format, std::move(content), std::move(footer)});
}

QByteArray PdfDocument::save() const
{
    return write(nullptr);
}

void PdfDocument::save(QIODevice& out) const
{
    write(&out);
}

QByteArray PdfDocument::write(QIODevice* sink) const
{
    if (m_flows.empty())
        throw std::runtime_error("The PDF document has no pages.");
    // Declared before everything that uses it, so the fonts outlive the engines and layouts below.
    // Index 0 is the regular font and 1 the bold one.
    DocumentFonts fonts(m_theme, {&bundledFont(false), &bundledFont(true)});
    Engine engine(fonts);

    // Every element is laid out at its flow's width, independently of the
    // others, once: its layout cuts the pages and is kept until the last
    // page it is on is drawn. Pages are drawn as soon as the flow has moved
    // past them, so a long document holds the layouts of a few pages at a
    // time; until the page count is known, their footers wait, and each is
    // written after the last page as the rest of its page.
    struct Piece {
        const PdfElement* element;
        double width;
    };
    std::vector<Piece> pieces;
    std::vector<double> footerHeights;
    for (const Flow& flow : m_flows) {
        const QMarginsF& margins = flow.format.margins;
        const double width = std::max(0.0, flow.format.width - margins.left() - margins.right());
        // Room for the footer is reserved from a trial with page 1 of 1. The real footer is set
        // against the bottom margin, so its height must not depend on the numbers, or it would
        // grow up into the content.
        footerHeights.push_back(flow.footer ? engine.layout(flow.footer({1, 1}), width).size.height() : 0);
        for (const PdfElement& element : flow.content) {
            engine.prepareFonts(element);
            // Pointers into m_flows, which does not change during a save.
            pieces.push_back({&element, width});
        }
    }
    const int layoutThreads = pdfThreadsFor(pieces.size());
    // A layout points into the caches of the engine that made it, which
    // lives as long as its layouts: an engine whose caches grew large gives
    // way to a new one rather than forgetting them.
    std::vector<std::shared_ptr<Engine>> layouters;
    for (int slot = 0; slot < layoutThreads; ++slot)
        layouters.push_back(std::make_shared<Engine>(fonts));
    struct Kept {
        Laid laid;
        // Holds the engine whose caches the layout points into, even after write() has replaced it
        // in `layouters`.
        std::shared_ptr<const Engine> engine;
        int lastPage; // -1: on no page
    };
    std::deque<Kept> kept;
    // Kept pieces follow each other without gaps, so piece p is at kept[p - keptFrom]. Every piece
    // is therefore kept, even one that is on no page.
    size_t keptFrom = 0; // the piece of kept.front()
    // Where the parts of pages not drawn yet go, numbered across the document.
    std::deque<Placement> placements;
    struct PageShape {
        const Flow* flow;
        double height;
        double contentWidth;
    };
    // One entry for each page of the document. A page needs its entry before it is drawn.
    std::vector<PageShape> shapes;
    std::vector<int> footersLater;
    int drawnPages = 0;

    const auto drawFooter = [&](Engine& painter, PdfPageStream& stream, int page, int pagesCount) {
        const PageShape& shape = shapes[size_t(page)];
        const PdfPageFormat& format = shape.flow->format;
        {
            // The laid footer points into its element, kept until painted.
            const PdfElement element = shape.flow->footer({page + 1, pagesCount});
            const Laid footer = painter.layout(element, shape.contentWidth);
            painter.paint(stream, footer, QPointF(format.margins.left(), shape.height - format.margins.bottom() - footer.size.height()));
        }
        // Allowed here because the footer's layout is gone and the kept layouts belong to the
        // layouters, not to the engine that paints.
        painter.forgetIfLarge();
    };
    struct PageJob {
        int page;
        size_t begin; // in placements
        size_t end;
    };
    // pagesCount: 0 while it is not known.
    const auto drawPage = [&](Engine& painter, PdfPageStream& stream, const PageJob& job, int pagesCount) {
        const PageShape& shape = shapes[size_t(job.page)];
        const PdfPageFormat& format = shape.flow->format;
        stream.beginPage(format.width, shape.height);
        for (size_t i = job.begin; i < job.end; ++i) {
            const Placement& placed = placements[i];
            const Laid& laid = laidAt(kept[placed.piece - keptFrom].laid, placed.path);
            if (placed.sliceHeight < 0) {
                painter.paint(stream, laid, placed.position);
                continue;
            }
            stream.save();
            stream.clip(QRectF(placed.position, QSizeF(format.width, placed.sliceHeight)));
            painter.setVisibleBand(placed.position.y(), placed.position.y() + placed.sliceHeight);
            // Paints the element as if it began above its slice: with sliceTop 120 and the slice
            // at y 40, the origin is -80, and what lies 120 down appears at 40. The clip cuts what
            // sticks out, and the band leaves out what would be hidden.
            painter.paint(stream, laid, placed.position - QPointF(0, placed.sliceTop));
            painter.setVisibleBand(-unlimited, unlimited);
            stream.restore();
        }
        if (pagesCount > 0 && shape.flow->footer)
            drawFooter(painter, stream, job.page, pagesCount);
        return stream.takePage();
    };

    const std::array<const PdfFontFile*, 2>& files = fonts.files();
    PdfCanvas canvas(files, sink);
    std::vector<std::unique_ptr<Engine>> painters;
    const auto paintersFor = [&](int threads) {
        while (painters.size() < size_t(threads))
            painters.push_back(std::make_unique<Engine>(fonts));
    };
    const auto addPage = [&](const PageJob& job, PdfPageStream::Page page, int pagesCount) {
        // A count of 0 means that more pages may follow, so the footer waits and the canvas is
        // told that the page will be completed later.
        const bool footerLater = pagesCount == 0 && shapes[size_t(job.page)].flow->footer;
        if (footerLater)
            footersLater.push_back(job.page);
        canvas.addPage(std::move(page), footerLater);
    };
    const auto drawJobs = [&](const std::vector<PageJob>& jobs, int pagesCount) {
        const int paintThreads = pdfThreadsFor(jobs.size());
        // The calling thread's own engine is enough here, with no pool or window.
        if (paintThreads == 1) {
            PdfPageStream stream(files);
            for (const PageJob& job : jobs)
                addPage(job, drawPage(engine, stream, job, pagesCount), pagesCount);
            return;
        }
        // Workers draw ahead of the pages written by a bounded window; this
        // thread writes each page as soon as it and those before are drawn.
        paintersFor(paintThreads);
        constexpr size_t window = 48;
        std::vector<std::optional<PdfPageStream::Page>> drawn(jobs.size());
        std::mutex mutex;
        std::condition_variable pageDrawn;
        std::condition_variable roomMade;
        constexpr size_t nothing = std::numeric_limits<size_t>::max();
        size_t awaited = nothing; // the page this thread waits for
        int blocked = 0; // workers waiting for room in the window
        size_t written = 0;
        bool stop = false;
        std::exception_ptr error;
        std::atomic<size_t> next {0};
        // Call with the mutex held: `stop` is a plain flag that both sides read under it.
        const auto stopAll = [&] {
            stop = true;
            pageDrawn.notify_all();
            roomMade.notify_all();
        };
        QThreadPool pool;
        pool.setMaxThreadCount(paintThreads);
        const auto work = [&](Engine& painter) {
            PdfPageStream stream(files);
            try {
                // Pages are handed out in ascending order, so the next page to be written has
                // always been taken before any later one.
                for (size_t i = next++; i < jobs.size(); i = next++) {
                    {
                        std::unique_lock lock(mutex);
                        ++blocked;
                        // With 10 pages written, pages up to index 57 may be drawn. The next page
                        // to be written is always inside the window, so the workers cannot all
                        // wait while the writer waits for them.
                        roomMade.wait(lock, [&] { return stop || i < written + window; });
                        --blocked;
                        if (stop)
                            return;
                    }
                    PdfPageStream::Page page = drawPage(painter, stream, jobs[i], pagesCount);
                    // Done before the lock is taken, so that workers do not hold each other up
                    // while packing.
                    canvas.pack(page);
                    const std::lock_guard lock(mutex);
                    drawn[i] = std::move(page);
                    // The writer sets `awaited` under the same lock before it waits, so a page
                    // finished just before is seen by its check and one finished later wakes it.
                    if (awaited == i)
                        pageDrawn.notify_one();
                }
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!error)
                    error = std::current_exception();
                stopAll();
            }
        };
        // Whatever happens here, the workers are stopped before the state
        // they share goes away.
        const auto finishWorkers = qScopeGuard([&] {
            {
                const std::lock_guard lock(mutex);
                stopAll();
            }
            pool.waitForDone();
        });
        for (int slot = 0; slot < paintThreads; ++slot)
            pool.start([&work, painter = painters[size_t(slot)].get()] { work(*painter); });
        for (size_t i = 0; i < jobs.size(); ++i) {
            PdfPageStream::Page page;
            {
                std::unique_lock lock(mutex);
                // Pages are written in the order of the jobs, whatever order they were drawn in.
                awaited = i;
                pageDrawn.wait(lock, [&] { return stop || drawn[i].has_value(); });
                awaited = nothing;
                // A worker's error is thrown again on this thread. Unwinding releases the lock
                // before finishWorkers takes it.
                if (error)
                    std::rethrow_exception(error);
                if (!drawn[i])
                    throw std::runtime_error("The PDF pages were not drawn.");
                page = std::move(*drawn[i]);
                drawn[i].reset();
                written = i + 1;
                if (blocked > 0)
                    roomMade.notify_all();
            }
            // Outside the lock, so the workers go on drawing while the page is written.
            addPage(jobs[i], std::move(page), pagesCount);
        }
    };
    // Draws the pages before `end` and frees what only they needed.
    const auto drawUpTo = [&](int end, int pagesCount) {
        if (end <= drawnPages)
            return;
        std::vector<PageJob> jobs;
        jobs.reserve(size_t(end - drawnPages));
        size_t next = 0;
        for (int page = drawnPages; page < end; ++page) {
            // Placements are in page order, so the parts of each page form one range. A page
            // without any gets an empty range and is still drawn.
            const size_t begin = next;
            while (next < placements.size() && placements[next].page == page)
                ++next;
            jobs.push_back({page, begin, next});
        }
        drawJobs(jobs, pagesCount);
        // After drawing, because the jobs refer to placements by index.
        placements.erase(placements.begin(), placements.begin() + qsizetype(next));
        drawnPages = end;
        std::vector<Kept> done;
        // Stops at the first piece that reaches a page not drawn yet. With `end` 5 and last pages
        // 3, -1, 4 and 5, the first three go and keptFrom rises by 3.
        while (!kept.empty() && kept.front().lastPage < end) {
            done.push_back(std::move(kept.front()));
            kept.pop_front();
            ++keptFrom;
        }
        // Freed on several threads, as they were made.
        pdfParallelFor(pdfThreadsFor(done.size()), done.size(), [&](int, size_t i) { done[i] = Kept {}; });
    };

    int pagesBefore = 0;
    size_t pieceIndex = 0;
    constexpr size_t batch = 256;
    for (size_t f = 0; f < m_flows.size(); ++f) {
        const Flow& flow = m_flows[f];
        const QMarginsF& margins = flow.format.margins;
        const double width = std::max(0.0, flow.format.width - margins.left() - margins.right());
        const double footerHeight = footerHeights[f];
        const bool rolled = flow.format.height <= 0;
        // A4 with margins of 40 and a footer of 20 leaves about 741.89 points. The lower bound of
        // 1 keeps the paginator moving when margins and footer fill the page.
        const double area = rolled ? unlimited
                                   : std::max(1.0, flow.format.height - margins.top() - margins.bottom() - footerHeight);
        const auto shapesUpTo = [&](int pages, double height) {
            while (shapes.size() < size_t(pagesBefore + pages))
                shapes.push_back({&flow, height, width});
        };
        Paginator paginator(engine, margins.top(), area);
        const size_t flowEnd = pieceIndex + flow.content.size();
        // Layout runs in parallel within a batch; placing stays on this thread and in order,
        // because each position depends on the pieces before it.
        for (size_t first = pieceIndex; first < flowEnd; first += batch) {
            const size_t count = std::min(batch, flowEnd - first);
            std::vector<Laid> laid(count);
            std::vector<int> madeBy(count);
            pdfParallelFor(layoutThreads, count, [&](int slot, size_t i) {
                laid[i] = layouters[size_t(slot)]->layout(*pieces[first + i].element, pieces[first + i].width);
                // Remembers which engine made the layout, so that the right one is kept alive with
                // it.
                madeBy[i] = slot;
            });
            for (size_t i = 0; i < count; ++i) {
                const size_t placed = paginator.placements.size();
                paginator.placePiece(laid[i], margins.left(), first + i);
                // Pieces that placed nothing, such as page breaks, get -1 and are freed as soon as
                // they reach the front.
                const int lastPage = paginator.placements.size() > placed ? pagesBefore + paginator.placements.back().page : -1;
                kept.push_back({std::move(laid[i]), layouters[size_t(madeBy[i])], lastPage});
            }
            for (Placement& placement : paginator.placements) {
                placement.page += pagesBefore;
                placements.push_back(std::move(placement));
            }
            paginator.placements.clear();
            for (std::shared_ptr<Engine>& layouter : layouters) {
                // After the batch was stored in `kept`, so each layout already holds its own
                // engine. The old one goes when the last of its layouts does.
                if (layouter->large())
                    layouter = std::make_shared<Engine>(fonts);
            }
            // A roll's one page is as tall as its whole flow.
            if (!rolled && kept.size() >= batch) {
                shapesUpTo(paginator.pages, std::max(1.0, flow.format.height));
                // Leaves out the last page, which the next batch may still add to. The count 0
                // says that the total is not known.
                drawUpTo(pagesBefore + paginator.pages - 1, 0);
            }
        }
        pieceIndex = flowEnd;
        // The cursor holds the height of all content on a roll, so the page is that plus margins
        // and footer.
        const double pageHeight = rolled ? margins.top() + paginator.cursor + footerHeight + margins.bottom() : flow.format.height;
        shapesUpTo(paginator.pages, std::max(1.0, pageHeight));
        pagesBefore += paginator.pages;
    }
    // From here the kept layouts alone hold these engines, which are freed along with them.
    layouters.clear();
    const int pagesCount = pagesBefore;
    // These pages get their footers at once, as the count is known. A short document draws all its
    // pages here.
    drawUpTo(pagesCount, pagesCount);

    // The footers that waited for the page count, each the rest of its page.
    const int restThreads = pdfThreadsFor(footersLater.size());
    paintersFor(restThreads);
    std::vector<std::unique_ptr<PdfPageStream>> streams;
    while (streams.size() < size_t(restThreads))
        streams.push_back(std::make_unique<PdfPageStream>(files));
    // Works in batches so that the finished footers of a long document are not all in memory at
    // once.
    for (size_t from = 0; from < footersLater.size(); from += batch) {
        std::vector<PdfPageStream::Page> rests(std::min(batch, footersLater.size() - from));
        pdfParallelFor(restThreads, rests.size(), [&](int slot, size_t i) {
            const int page = footersLater[from + i];
            const PageShape& shape = shapes[size_t(page)];
            PdfPageStream& stream = *streams[size_t(slot)];
            stream.continuePage(shape.flow->format.width, shape.height);
            drawFooter(restThreads == 1 ? engine : *painters[size_t(slot)], stream, page, pagesCount);
            rests[i] = stream.takePage();
        });
        // In the order in which the pages were added: the canvas is given no page number to match
        // them by.
        for (PdfPageStream::Page& rest : rests)
            canvas.endPage(std::move(rest));
    }
    return canvas.finish();
}

} // namespace kobu

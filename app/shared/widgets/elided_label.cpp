/*
 * Breaks text into lines for a given width and ends it with an ellipsis where it has to stop, both
 * as a free function and behind a label. kobuWrappedLines answers from a cache and leaves misses
 * to wrappedLines, which does the shaping. The label keeps the full text in m_text and hands
 * QLabel only the wrapped result, so a new text, line limit, font or width has to pass through
 * relayout. heightForWidth wraps with the same function, which keeps the reserved height in step
 * with the lines drawn.
 */
#include "app/shared/widgets/elided_label.h"

#include "app/shared/widgets/measure_memo.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>

namespace kobu {

namespace {

// Text that no line break or tab can split.
bool isOneRun(const QString& text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x20 || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

} // namespace

namespace {

struct WrapKey {
    QString text;
    QString font;
    double width;
    int maxLines;
    KobuTextWrap wrap;

    bool operator==(const WrapKey&) const = default;
};

// Mixes the same five fields that operator== compares, so equal keys hash alike; a field added to
// WrapKey has to be added here as well if it should help spread the entries.
size_t qHash(const WrapKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width, key.maxLines, int(key.wrap));
}

QStringList wrappedLines(const QString& text, const QFont& font, double width, int maxLines, KobuTextWrap wrap);

} // namespace

QStringList kobuWrappedLines(const QString& text, const QFont& font, double width, int maxLines, KobuTextWrap wrap)
{
    // The page is drawn again on every change of its state, with mostly the
    // same texts at the same widths; shaping them again was much of it.
    static QHash<WrapKey, QStringList> cache;
    WrapKey key {text, kobuFontKey(font), width, maxLines, wrap};
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    // Emptied whole instead of entry by entry: the miss that finds 4096 entries clears them and
    // then stores its own, so the size stays bounded.
    if (cache.size() >= 4096)
        cache.clear();
    QStringList lines = wrappedLines(text, font, width, maxLines, wrap);
    cache.insert(std::move(key), lines);
    return lines;
}

namespace {

QStringList wrappedLines(const QString& text, const QFont& font, double width, int maxLines, KobuTextWrap wrap)
{
    const QFontMetricsF metrics(font);
    // Most cells fit on one line: that needs no line breaking at all. The
    // pixel of room covers rounding between the two measures.
    if (maxLines != 1 && isOneRun(text) && metrics.horizontalAdvance(text) <= width - 1)
        return {text.trimmed()};
    QString flat = text;
    // QTextLayout breaks at a line separator, not at a newline. One character replaces one, so
    // positions in flat still match the layout's.
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(wrap == KobuTextWrap::words ? QTextOption::WordWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line must have its width before its length can be read or the next one created. The
        // floor of 1 covers a label narrower than its margins.
        line.setLineWidth(std::max(1.0, width));
        // The last allowed line takes all the remaining text, not just its own share, so
        // elidedText can tell whether something is left over. With maxLines 2, "a\nb\nc" gives "a"
        // and "b c". With 0 this branch is never taken.
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            const QString rest = flat.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' ')).simplified();
            lines << metrics.elidedText(rest, Qt::ElideRight, std::max(1.0, width));
            break;
        }
        QString shown = flat.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
        // In words mode a word too wide for the line stays whole and overhangs it, so it is cut
        // here.
        if (wrap == KobuTextWrap::words && line.naturalTextWidth() > width)
            shown = metrics.elidedText(shown, Qt::ElideRight, std::max(1.0, width));
        lines << shown;
    }
    layout.endLayout();
    return lines;
}

} // namespace

KobuElidedLabel::KobuElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent)
    , m_text(text)
    , m_maxLines(maxLines)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The wrapping measures plain characters; text read as markup would be drawn at other widths.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    QLabel::setText(text);
}

void KobuElidedLabel::setFullText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_heightFor = {-1, 0};
    m_cut = false;
    // relayout returns early while the label has no width, so the new text is set here first.
    QLabel::setText(text);
    relayout();
    updateGeometry();
}

void KobuElidedLabel::setMaxLines(int maxLines)
{
    m_maxLines = maxLines;
    m_heightFor = {-1, 0};
    relayout();
    updateGeometry();
}

int KobuElidedLabel::heightForWidth(int width) const
{
    // Layouts ask again and again for the same width.
    if (m_heightFor.first == width)
        return m_heightFor.second;
    const QStringList lines = kobuWrappedLines(m_text, font(), width - contentsMargins().left() - contentsMargins().right(),
                                                    m_maxLines);
    // At least one line is counted, and rounding comes after multiplying: 3 lines of 16.5 give 50,
    // not 51.
    const int count = std::max<qsizetype>(1, lines.size());
    const int height =
        int(std::ceil(count * QFontMetricsF(font()).lineSpacing())) + contentsMargins().top() + contentsMargins().bottom();
    m_heightFor = {width, height};
    return height;
}

QSize KobuElidedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Only the first paragraph is measured. The extra 2 pixels leave more than the 1 pixel
    // wrappedLines wants for its shortcut: an advance of 99.4 gives 102.
    const int natural = int(std::ceil(metrics.horizontalAdvance(m_text.section(QLatin1Char('\n'), 0, 0)))) + 2;
    const int width = std::min(natural, 320) + contentsMargins().left() + contentsMargins().right();
    return QSize(width, heightForWidth(width));
}

QSize KobuElidedLabel::minimumSizeHint() const
{
    return QSize(0, int(std::ceil(QFontMetricsF(font()).lineSpacing())));
}

void KobuElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    relayout();
}

void KobuElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange) {
        m_heightFor = {-1, 0};
        relayout();
        updateGeometry();
    }
}

void KobuElidedLabel::relayout()
{
    const int width = contentsRect().width();
    if (width <= 0)
        return;
    const QStringList lines = kobuWrappedLines(m_text, font(), width, m_maxLines);
    const QString shown = lines.join(QLatin1Char('\n'));
    // QLabel::setText can ask for a new layout, so an unchanged result is not set again.
    if (shown != text())
        QLabel::setText(shown);
    // Wrapping only moves blanks; a cut text lost letters.
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    const auto letters = [](QString text) { return text.remove(blanks); };
    // "one two" wrapped to "one\ntwo" is "onetwo" on both sides, so not cut; "one t…" becomes
    // "onet…" and differs.
    m_cut = letters(shown) != letters(m_text);
    setToolTip(m_cut ? m_text : QString());
}

} // namespace kobu

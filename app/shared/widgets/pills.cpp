/*
 * Paints rounded pills, either one per widget or several wrapped into rows inside one widget,
 * through the same measuring and painting helpers. Text widths are remembered per font and label,
 * and the widgets keep their own copies until the font or the pills change. Padding turns a text
 * width into a size hint, and at paint time the label is elided to the room left. The row takes
 * both its height and its painted rectangles from arrange, so layout and painting agree.
 */
#include "app/shared/widgets/pills.h"

#include "app/shared/widgets/centred_text.h"
#include "app/shared/widgets/measure_memo.h"
#include "app/shared/widgets/themed_widget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace kobu {

namespace {
constexpr int kPadX = 10;
constexpr int kPadY = 6;

// A list's cards show the same few labels ("Available", a price, a stage)
// in one font, and a layout pass asks for every pill's size many times.
using Widths = MeasureMemo<QPair<QString, QString>, int>;

// The drawn text is measured in fractions of a pixel: a width rounded down
// would cut the label it was meant to hold.
int measuredTextWidth(const QFont& font, const QString& label)
{
    // The font is part of the key, so the same label in two fonts gets two entries. A measured
    // 40.2 is stored as 41.
    static Widths widths;
    return widths.value({kobuFontKey(font), label}, [&] { return int(std::ceil(QFontMetricsF(font).horizontalAdvance(label))); });
}

int pillHeight(const QFont& font)
{
    return QFontMetrics(font).height() + 2 * kPadY;
}

// The narrowest pill still holds an ellipsis between its paddings: an ellipsis 8 wide gives 28.
int leastPillWidth(const QFont& font)
{
    static Widths widths;
    const QString ellipsis = QStringLiteral("…");
    return 2 * kPadX + widths.value({kobuFontKey(font), ellipsis}, [&] { return QFontMetrics(font).horizontalAdvance(ellipsis); });
}

// A label that fits comes back whole from elidedText too.
QString fittedLabel(const QFont& font, const QString& label, int textWidth, int pillWidth)
{
    // A pill 60 wide leaves 40 for text; one narrower than both paddings leaves 0, not a negative
    // width.
    const int room = std::max(0, pillWidth - 2 * kPadX);
    if (textWidth <= room)
        return label;
    return QFontMetrics(font).elidedText(label, Qt::ElideRight, room);
}

} // namespace

void kobuPaintStatusPill(QPainter& painter, const QRect& rect, const QString& shownText, const QColor& background,
    const QColor& foreground)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    // Half the height makes the ends semicircles. It is kept fractional, so a height of 29 gives
    // 14.5.
    const double radius = rect.height() / 2.0;
    painter.drawRoundedRect(rect, radius, radius);
    // The pen was switched off to fill the shape without an outline, and text would not show
    // without setting it again. The painter's pen, brush and hint are not restored for the caller.
    painter.setPen(foreground);
    const QRect textRect = rect.adjusted(kPadX, 0, -kPadX, 0);
    kobuDrawCentredText(painter, textRect, shownText);
}

StatusPill::StatusPill(const QString& label, const QColor& background, const QColor& foreground,
    QWidget* parent)
    : StatusPill(label, background, foreground, 0, parent)
{
}

// A fixedHeight of 0 or less lets the height follow the font.
StatusPill::StatusPill(const QString& label, const QColor& background, const QColor& foreground,
    int fixedHeight, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_background(background)
    , m_foreground(foreground)
    , m_fixedHeight(fixedHeight)
{
    setFont(kobuWindowsFont(800, 12));
    if (fixedHeight > 0)
        setFixedHeight(fixedHeight);
    // The pill may shrink below its hint but does not grow past it, which is why the label may
    // need eliding.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize StatusPill::sizeHint() const
{
    const int height = m_fixedHeight > 0 ? m_fixedHeight : pillHeight(font());
    return QSize(textWidth() + 2 * kPadX, height);
}

int StatusPill::textWidth() const
{
    // A negative width means not measured yet; changeEvent puts it back to -1 when the font
    // changes.
    if (m_textWidth < 0)
        m_textWidth = measuredTextWidth(font(), m_label);
    return m_textWidth;
}

void StatusPill::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_textWidth = -1;
    QWidget::changeEvent(event);
}

QSize StatusPill::minimumSizeHint() const
{
    return QSize(leastPillWidth(font()), sizeHint().height());
}

QString StatusPill::shownText() const
{
    return fittedLabel(font(), m_label, textWidth(), width());
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    kobuPaintStatusPill(painter, rect(), shownText(), m_background, m_foreground);
}

KobuHeaderPill::KobuHeaderPill(const QString& label, const QColor& background, const QColor& foreground,
    QWidget* parent)
    : StatusPill(label, background, foreground, 29, parent)
{
}

StatusPillRow::StatusPillRow(int spacing, int runSpacing, QWidget* parent)
    : QWidget(parent)
    , m_spacing(spacing)
    , m_runSpacing(runSpacing)
{
    setFont(kobuWindowsFont(800, 12));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StatusPillRow::setPills(QList<Pill> pills)
{
    m_pills = std::move(pills);
    // Cleared by hand because pillSize compares only the counts: a new list of the same length
    // would otherwise keep the old widths.
    m_textWidths.clear();
    updateGeometry();
    update();
}

QStringList StatusPillRow::labels() const
{
    QStringList labels;
    for (const Pill& pill : m_pills)
        labels << pill.label;
    return labels;
}

void StatusPillRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_textWidths.clear();
    QWidget::changeEvent(event);
}

QSize StatusPillRow::pillSize(int index) const
{
    // Refills the widths together with the least width and the height, so clearing the widths is
    // enough to renew all three after a font change.
    if (m_textWidths.size() != m_pills.size()) {
        m_textWidths.clear();
        for (const Pill& pill : m_pills)
            m_textWidths << measuredTextWidth(font(), pill.label);
        m_leastWidth = leastPillWidth(font());
        m_pillHeight = pillHeight(font());
    }
    // As a StatusPill's layout item asks: its hint, never under its minimum.
    return QSize(std::max(m_textWidths.at(index) + 2 * kPadX, m_leastWidth), m_pillHeight);
}

// Places pills left to right and starts a new row when the next one does not fit. With width 100,
// spacing 8, run spacing 6 and pills 60, 50 and 30 wide, each 26 high, the second would end at 118
// and moves to y 32; the third fits beside it at x 58, and the height is 58.
QList<QRect> StatusPillRow::arrange(int width, int* height) const
{
    QList<QRect> rects;
    rects.reserve(m_pills.size());
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (int i = 0; i < m_pills.size(); ++i) {
        // Never wider than the row itself.
        const QSize hint = pillSize(i).boundedTo(QSize(std::max(1, width), QWIDGETSIZE_MAX));
        // The test on x keeps a row's first pill in place. At width 0 a pill is still 1 wide and
        // would otherwise wrap, leaving an empty row above.
        if (x > 0 && x + hint.width() > width) {
            x = 0;
            y += rowHeight + m_runSpacing;
            rowHeight = 0;
        }
        rects << QRect(QPoint(x, y), hint);
        x += hint.width() + m_spacing;
        rowHeight = std::max(rowHeight, hint.height());
    }
    if (height)
        *height = rects.isEmpty() ? 0 : y + rowHeight;
    return rects;
}

int StatusPillRow::heightForWidth(int width) const
{
    int height = 0;
    arrange(width, &height);
    return height;
}

QSize StatusPillRow::sizeHint() const
{
    // One row when there is room for it.
    int width = 0;
    int height = 0;
    for (int i = 0; i < m_pills.size(); ++i) {
        const QSize hint = pillSize(i);
        // Spacing goes only between pills: 60 and 50 with spacing 8 give 118, a width at which
        // arrange keeps both on one row.
        width += (width > 0 ? m_spacing : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    return QSize(width, height);
}

QSize StatusPillRow::minimumSizeHint() const
{
    // Room for one ellipsis pill is enough, since arrange narrows pills to the row and adds rows
    // as needed.
    return m_pills.isEmpty() ? QSize(0, 0) : QSize(leastPillWidth(font()), pillHeight(font()));
}

void StatusPillRow::paintEvent(QPaintEvent*)
{
    // Must run before the loop: for a non-empty list it calls pillSize, which refills
    // m_textWidths. A missing width would read as 0 there, and a label too long for its pill would
    // pass as fitting.
    const QList<QRect> rects = arrange(width(), nullptr);
    QPainter painter(this);
    for (int i = 0; i < m_pills.size(); ++i) {
        const Pill& pill = m_pills.at(i);
        const QRect& rect = rects.at(i);
        kobuPaintStatusPill(painter, rect, fittedLabel(font(), pill.label, m_textWidths.value(i), rect.width()),
            pill.background, pill.foreground);
    }
}

} // namespace kobu

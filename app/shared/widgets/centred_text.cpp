/*
 * Draws one line of text centred in a rectangle from a table of finished layouts, so that repeated
 * labels are shaped once. kobuDrawCentredText tries drawCentredLine first and falls back to
 * QPainter::drawText when that returns false, which it does before painting anything. The position
 * is worked out on every draw, so one stored layout serves rectangles of any size.
 */
#include "app/shared/widgets/centred_text.h"

#include <QPainter>
#include <QTextLayout>

#include <memory>
#include <unordered_map>

namespace kobu {

namespace {

// Texts that drawText changes before laying them out (line breaks, tabs,
// length variants) are left to it.
bool drawCentredLine(QPainter& painter, const QRect& rect, const QString& text)
{
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\t' || c == u'\x9c' || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return false;
    }
    struct Key {
        QFont font;
        QString text;
        Qt::LayoutDirection direction;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key, size_t seed = 0) const { return qHashMulti(seed, key.font, key.text, int(key.direction)); }
    };
    // Font, text and direction decide the shaping, so they form the key. The pen colour is left
    // out because it is applied when the line is drawn. The table has no lock: callers must paint
    // from one thread.
    static std::unordered_map<Key, std::shared_ptr<QTextLayout>, KeyHash> layouts;
    const Key key {painter.font(), text, painter.layoutDirection()};
    auto found = layouts.find(key);
    if (found == layouts.end()) {
        // Keeps the table bounded: at 1024 entries it is emptied whole and fills again as texts
        // are painted.
        if (layouts.size() >= 1024)
            layouts.clear();
        auto layout = std::make_shared<QTextLayout>(text, key.font);
        QTextOption option;
        option.setTextDirection(key.direction);
        option.setAlignment(Qt::AlignLeft);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        // Far wider than a label, so the text stays on the single line that lineAt(0) reads back.
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        layout->endLayout();
        found = layouts.emplace(key, std::move(layout)).first;
    }
    const QTextLine line = found->second->lineAt(0);
    const qreal height = line.ascent() + line.descent();
    const QRectF bounds(rect.x() + (rect.width() - line.naturalTextWidth()) / 2, rect.y() + (rect.height() - height) / 2,
                        line.naturalTextWidth(), height);
    // Text that fits skips the cost of saving and restoring the painter; only text reaching past
    // rect is clipped to it.
    const bool clip = !QRectF(rect).contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    // In a rect at x 10 and 100 wide, a line advancing 60 starts at 10 + 40 / 2 = 30.
    line.draw(&painter, QPointF(rect.x() + (rect.width() - line.horizontalAdvance()) / 2, bounds.y()));
    if (clip)
        painter.restore();
    return true;
}

} // namespace

void kobuDrawCentredText(QPainter& painter, const QRect& rect, const QString& text)
{
    if (text.isEmpty() || !drawCentredLine(painter, rect, text))
        painter.drawText(rect, Qt::AlignCenter, text);
}

} // namespace kobu

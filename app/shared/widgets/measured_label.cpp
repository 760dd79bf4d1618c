#include "app/shared/widgets/measured_label.h"

#include "app/shared/widgets/measure_memo.h"

#include <QTextDocument>

namespace kobu {

namespace {

// Which answer: a height at a width (width >= 0) or one of the hints.
constexpr int kSizeHint = -1;
constexpr int kMinimumSizeHint = -2;

// Everything QLabel's measure of its text reads.
struct MeasureKey {
    QString text;
    QString font;
    int dpi = 0;
    int format = 0;
    int alignment = 0;
    bool wordWrap = false;
    int direction = 0;
    int margin = 0;
    int indent = 0;
    int frameWidth = 0;
    QMargins contents;
    QSize minimum;
    int maximumWidth = 0;
    int asked = 0;

    bool operator==(const MeasureKey&) const = default;
};

size_t qHash(const MeasureKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.dpi, key.format, key.alignment, key.wordWrap, key.direction, key.margin,
                      key.indent, key.frameWidth, key.contents.left(), key.contents.top(), key.contents.right(),
                      key.contents.bottom(), key.minimum.width(), key.minimum.height(), key.maximumWidth, key.asked);
}

// Text and markup whose measure reads nothing but the key: selectable text
// goes through a text control, a picture has no text to measure and a
// markup image is sized by a file that may change.
bool measurable(const QLabel* label)
{
    if (!label->pixmap().isNull() || label->movie() || !label->picture().isNull())
        return false;
    if (label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable))
        return false;
    switch (label->textFormat()) {
    case Qt::PlainText:
        return true;
    case Qt::RichText:
    case Qt::AutoText:
        return !label->text().contains(QLatin1String("<img"), Qt::CaseInsensitive);
    default:
        return false;
    }
}

template <typename Measure>
QSize remembered(const QLabel* label, int asked, Measure measure)
{
    if (!measurable(label))
        return measure();
    MeasureKey key {label->text(),
                    kobuFontKey(label->font()),
                    label->logicalDpiY(),
                    int(label->textFormat()),
                    int(label->alignment()),
                    label->wordWrap(),
                    int(label->layoutDirection()),
                    label->margin(),
                    label->indent(),
                    label->frameWidth(),
                    label->contentsMargins(),
                    label->minimumSize(),
                    label->maximumWidth(),
                    asked};
    static MeasureMemo<MeasureKey, QSize> sizes;
    return sizes.value(std::move(key), measure);
}

} // namespace

MeasuredLabel::MeasuredLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
}

QSize MeasuredLabel::sizeHint() const
{
    // As QLabel does first: polishing may set the font and the text format.
    ensurePolished();
    return remembered(this, kSizeHint, [this] { return QLabel::sizeHint(); });
}

QSize MeasuredLabel::minimumSizeHint() const
{
    ensurePolished();
    return remembered(this, kMinimumSizeHint, [this] { return QLabel::minimumSizeHint(); });
}

int MeasuredLabel::heightForWidth(int width) const
{
    if (width < 0)
        return QLabel::heightForWidth(width);
    return remembered(this, width, [this, width] { return QSize(0, QLabel::heightForWidth(width)); }).height();
}

} // namespace kobu

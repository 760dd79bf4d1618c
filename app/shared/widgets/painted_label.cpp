/*
 * Draws plain text directly on a widget and answers size questions through one hidden label shared
 * by all instances. Each question first loads that label with the widget's own text, font and
 * wrapping, so no answer depends on the one before. An accessibility factory, installed with the
 * first instance, exposes the text as the widget's name.
 */
#include "app/shared/widgets/painted_label.h"

#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/measured_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyle>

namespace kobu {

namespace {

// A label with this text, font and wrapping, to ask its sizes: one hidden
// label kept for the application's life, whose answers are remembered
// for every label alike.
const QLabel* measuring(const QString& text, const QFont& font, bool wordWrap)
{
    // The QPointer turns null if the label is destroyed, and the next call then makes a new one.
    // The returned label holds these settings only until the next call, so ask it at once and do
    // not keep it.
    static QPointer<MeasuredLabel> label;
    if (!label) {
        label = new MeasuredLabel(QString());
        label->setAttribute(Qt::WA_DontShowOnScreen);
        label->setTextFormat(Qt::PlainText);
        label->ensurePolished();
    }
    label->setFont(font);
    label->setWordWrap(wordWrap);
    label->setText(text);
    return label;
}

class PaintedLabelAccessible : public QAccessibleWidget {
public:
    explicit PaintedLabelAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // A name set explicitly on the widget wins over its text. The cast relies on the factory
        // below creating this class only for KobuPaintedLabel objects.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const KobuPaintedLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* paintedLabelAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(KobuPaintedLabel::staticMetaObject.className()) && object && object->isWidgetType())
        return new PaintedLabelAccessible(static_cast<QWidget*>(object));
    // Null lets Qt go on to its other factories.
    return nullptr;
}

} // namespace

KobuPaintedLabel::KobuPaintedLabel(const QString& text, bool wordWrap, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_wordWrap(wordWrap)
{
    static const bool accessible = [] {
        QAccessible::installFactory(paintedLabelAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    // A label's policy: a wrapped one trades width for height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(wordWrap);
    setSizePolicy(policy);
    // Gives measuring and painting a usable font before setLook is called.
    m_font = font();
}

void KobuPaintedLabel::setLook(const QFont& font, TextTone tone)
{
    // A font that sets only its weight takes family and size from the widget here.
    m_font = font.resolve(this->font());
    m_tone = tone;
    // A new font can change the size hints, so the layout must ask again; a new tone needs only
    // the repaint.
    updateGeometry();
    update();
}

int KobuPaintedLabel::heightForWidth(int width) const
{
    // Without wrapping the height does not depend on the width, and QWidget answers -1 when there
    // is no layout.
    if (!m_wordWrap || width < 0)
        return QWidget::heightForWidth(width);
    return measuring(m_text, m_font, m_wordWrap)->heightForWidth(width);
}

QSize KobuPaintedLabel::sizeHint() const
{
    return measuring(m_text, m_font, m_wordWrap)->sizeHint();
}

QSize KobuPaintedLabel::minimumSizeHint() const
{
    return measuring(m_text, m_font, m_wordWrap)->minimumSizeHint();
}

void KobuPaintedLabel::paintEvent(QPaintEvent*)
{
    // As a label draws plain text: its whole box, left and centred
    // upright, the direction the text itself reads in.
    const Qt::LayoutDirection direction = m_text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // For right-to-left text, visualAlignment turns left into right, so such text sits at the
    // right edge even in a left-to-right window.
    int flags = int(QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter)) | Qt::TextExpandTabs
        | (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    if (m_wordWrap)
        flags |= Qt::TextWordWrap;
    QPainter painter(this);
    painter.setFont(m_font);
    // The colour is looked up at each paint, so after a theme change a repaint is enough.
    painter.setPen(currentToneColor(m_tone));
    painter.drawText(rect(), flags, m_text);
}

} // namespace kobu

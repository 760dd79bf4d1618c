#pragma once

#include "app/shared/widgets/box_shadow.h"
#include "app/shared/widgets/themed_widget.h"

namespace kobu {

// The standard card: surface fill, 1-pixel border, rounded corners and the
// card shadow (desktop only). Subclasses set the look in applyTheme().
class KobuCardFrame : public KobuThemedWidget {
    Q_OBJECT
public:
    explicit KobuCardFrame(QWidget* parent = nullptr);

    QColor fillColor() const { return m_fill; }
    QColor borderColor() const { return m_border; }
    double radius() const { return m_radius; }
    // The shadow it casts now (none on the mobile layout).
    const QList<KobuBoxShadow>& shadows() const { return m_shadow.shadows(); }

protected:
    // Fill, border and radius; the shadow follows kobuWindowsCardShadow.
    void setCardLook(const QColor& fill, const QColor& border, double radius, bool shadow = true);
    // The same for a card painted by this class's paintEvent, which always
    // starts with the fill: an opaque fill hides the shadow's middle, so
    // that is not painted (a list of cards paints much less).
    void setFilledCardLook(const QColor& fill, const QColor& border, double radius);
    // For a card whose paint always starts with its opaque fill: the shadow
    // under it is then left out.
    void setFillCoversShadow(bool covers) { m_shadow.setOpaqueFill(covers); }
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    KobuShadowCaster m_shadow{this};
    QColor m_fill;
    QColor m_border;
    double m_radius = 0;
};

// Fill and 1-pixel border of a rounded card, drawn inside rect.
void kobuPaintRoundedCard(QPainter& painter, const QRectF& rect, const QColor& fill,
    const QColor& border, double radius);

} // namespace kobu

#pragma once

#include "app/shared/theme/ui/theme_access.h"

#include <QList>
#include <QPointer>
#include <QRectF>

class QPainter;
class QWidget;

namespace kobu {

// Paints the shadows of a rounded box whose rect is given (the box itself
// is painted afterwards, over them), each shadow a gaussian blur as the
// shadow list describes it.
// Pieces inside `covered` (painted over opaquely afterwards) are left out.
void kobuPaintBoxShadows(QPainter& painter, const QRectF& box, double radius, const QList<KobuBoxShadow>& shadows,
                         const QList<QRectF>& covered = {});

// How far around a box its shadows reach.
QMarginsF kobuBoxShadowReach(const QList<KobuBoxShadow>& shadows);

// A widget that casts a shadow around itself. The shadow is painted by an
// ancestor under all its children (the page of the scroll area it lies in,
// or its window), not by the widget: a shadow drawn by the widget would be
// cut at the edges of whatever container holds it.
class KobuShadowCaster {
public:
    explicit KobuShadowCaster(QWidget* widget);
    ~KobuShadowCaster();
    KobuShadowCaster(const KobuShadowCaster&) = delete;
    KobuShadowCaster& operator=(const KobuShadowCaster&) = delete;

    // An empty list casts none.
    void setShadow(const QList<KobuBoxShadow>& shadows, double radius);
    const QList<KobuBoxShadow>& shadows() const { return m_shadows; }
    double radius() const { return m_radius; }
    QWidget* widget() const { return m_widget; }
    // The widget calls this from its event(): moves, resizes, showing,
    // hiding and new parents repaint the shadow where it was and is.
    void widgetEvent(int eventType);
    // The ancestor that paints this shadow, if any.
    QWidget* host() const { return m_host; }
    // The widget fills its rounded box opaquely wherever it is drawn, so
    // the shadow under its middle need not be painted.
    void setOpaqueFill(bool opaque) { m_opaqueFill = opaque; }
    bool opaqueFill() const { return m_opaqueFill; }

    // Where its shadow lies in the host now (empty while not shown there).
    QRect shadowArea() const;
    // Repaints the host where the shadow was last known and where it is now,
    // if that moved since: a container can move the widget without it
    // hearing, so the host's paint checks this for every shadow it draws.
    void repaintWhereMoved();

private:
    void attach();
    void repaintHost();

    QWidget* m_widget;
    QPointer<QWidget> m_host;
    // Where the shadow was when last checked, in the host.
    QRect m_area;
    QList<KobuBoxShadow> m_shadows;
    double m_radius = 0;
    bool m_opaqueFill = false;
};

// Paints, with the painter of `host`, the shadows of the casters whose
// shadows it hosts and that intersect `area`. A host that paints its own
// background calls this after it.
void kobuPaintHostedShadows(QWidget* host, QPainter& painter, const QRect& area);

} // namespace kobu

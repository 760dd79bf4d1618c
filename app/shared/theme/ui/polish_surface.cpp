/*
 * Wraps a page in a layout without margins, turns on drag scrolling for it and sets the theme's
 * body font on it, which the widgets inside inherit. The font is set once on construction and
 * again each time the theme controller reports a change.
 */
#include "app/shared/theme/ui/polish_surface.h"

#include "app/shared/theme/ui/drag_scroll.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/theme/typography.h"

#include <QApplication>
#include <QVBoxLayout>

namespace kobu {

KobuWindowsPolishSurface::KobuWindowsPolishSurface(QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    // Content can be dragged with the mouse to scroll, on every page.
    new KobuDragScroll(this);
    connect(&KobuThemeController::instance(), &KobuThemeController::changed, this,
        &KobuWindowsPolishSurface::applyTypography);
    applyTypography();
}

void KobuWindowsPolishSurface::applyTypography()
{
    const auto& body = kobuCurrentTheme().textTheme[TextRole::BodyMedium];
    const auto style = kobuApplyWindowsFont(body, 400);
    // Without a body style the font already in use stays.
    if (style)
        setFont(style->toFont(QApplication::font()));
}

} // namespace kobu

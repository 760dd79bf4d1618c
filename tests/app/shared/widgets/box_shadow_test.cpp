// Box shadows leave out what the box paints over opaquely afterwards.
#include "app/shared/theme/theme_mode.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/box_shadow.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cmath>

#include <gtest/gtest.h>

namespace kobu {
namespace {

// With the covered areas painted over, the picture is the same whether
// the shadow left them out or not: both themes' shadows, boxes of several
// sizes and radii, and a cover cut short by a smaller container.
TEST(BoxShadowTest, LeavingOutCoveredPartsChangesNoPixel)
{
    installKobuTheme();
    struct Case {
        const char* name;
        QRectF box;
        double radius;
        int shownBottom; // where a container cuts the box off; 0: nowhere
    };
    const Case cases[] = {
        {"card", QRectF(80, 70, 457, 232), 20, 0},
        {"small", QRectF(60, 90, 120, 60), 16, 0},
        {"odd radius", QRectF(81, 71, 300, 41), 17.5, 0},
        {"cut off", QRectF(80, 70, 457, 232), 20, 200},
    };
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        koBuThemeModeNotifier().setValue(mode);
        const QList<KobuBoxShadow> shadows = kobuSoftShadow(static_cast<const QWidget*>(nullptr));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == ThemeMode::Light ? " light" : " dark"));
            const double r = std::ceil(c.radius);
            QRectF shown(0, 0, 700, c.shownBottom ? c.shownBottom : 420);
            const QList<QRectF> covered {c.box.adjusted(r, 1, -r, -1) & shown, c.box.adjusted(1, r, -1, -r) & shown};
            const auto picture = [&](const QList<QRectF>& leftOut) {
                QImage image(700, 420, QImage::Format_ARGB32_Premultiplied);
                image.fill(QColor(0xF4, 0xF4, 0xF5));
                QPainter painter(&image);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                kobuPaintBoxShadows(painter, c.box, c.radius, shadows, leftOut);
                for (const QRectF& area : covered)
                    painter.fillRect(area, QColor(0x20, 0x30, 0x40));
                return image;
            };
            EXPECT_EQ(picture(covered), picture({}));
        }
    }
    koBuThemeModeNotifier().setValue(ThemeMode::System);
}

} // namespace
} // namespace kobu

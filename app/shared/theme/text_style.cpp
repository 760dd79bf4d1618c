/*
 * Turns a theme's text style into a Qt font and computes its line height.
 */
#include "app/shared/theme/text_style.h"

#include <QFontMetricsF>

#include <cmath>

namespace kobu {

QFont TextStyle::toFont(const QFont& base) const
{
    QFont font(base);
    // Fallback families count only when a main family is named; otherwise the families of base
    // stay.
    if (!fontFamily.isEmpty()) {
        QStringList families { fontFamily };
        families << fontFamilyFallback;
        font.setFamilies(families);
    }
    if (weight)
        font.setWeight(QFont::Weight(*weight));
    // Qt takes whole pixels above zero, so 13.5 becomes 14 and 0 becomes 1.
    if (fontSize)
        font.setPixelSize(std::max(1, int(std::lround(*fontSize))));
    if (letterSpacing)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    for (const FontFeature& feature : fontFeatures) {
        if (feature.tag == QLatin1String("kern"))
            font.setKerning(feature.value != 0);
    }
    return font;
}

double TextStyle::lineHeightPx(const QFont& font) const
{
    const QFontMetricsF metrics(font);
    if (!height)
        return metrics.lineSpacing();
    // pixelSize() is -1 for a font sized in points, so the measured height stands in.
    const double size = font.pixelSize() > 0 ? font.pixelSize() : metrics.height();
    return size * *height;
}

} // namespace kobu

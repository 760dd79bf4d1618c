#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kobu {

struct FontFeature {
    QString tag;
    int value = 1;
    bool operator==(const FontFeature&) const = default;
};

struct FontVariation {
    QString axis;
    double value = 0;
    bool operator==(const FontVariation&) const = default;
};

// A text style as the themes describe it; unset attributes inherit.
// Sizes are logical pixels, line height a multiple of the size.
struct TextStyle {
    std::optional<int> weight;
    std::optional<double> fontSize;
    std::optional<double> letterSpacing;
    std::optional<double> height;
    std::optional<QColor> color;
    QString fontFamily;
    QStringList fontFamilyFallback;
    QList<FontFeature> fontFeatures;
    QList<FontVariation> fontVariations;

    // The style as a widget font; attributes it leaves unset come from base.
    QFont toFont(const QFont& base = QFont()) const;
    // Pixel distance between baselines (size times height, or the font's own).
    double lineHeightPx(const QFont& font) const;

    bool operator==(const TextStyle&) const = default;
};

} // namespace kobu

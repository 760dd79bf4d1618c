#pragma once

#include "app/shared/theme/text_tone.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

namespace kobu {

// Icons drawn by the shared components (bundled SVG assets).
inline const QString kKobuIconInbox = QStringLiteral(":/icons/inbox.svg");
inline const QString kKobuIconBrokenImage = QStringLiteral(":/icons/broken_image.svg");
inline const QString kKobuIconArrowDown = QStringLiteral(":/icons/keyboard_arrow_down_rounded.svg");
inline const QString kKobuIconChevronRight = QStringLiteral(":/icons/chevron_right_rounded.svg");

// "assets/x.svg" and ":/x.svg" both name the bundled resource.
QString kobuAssetResourcePath(const QString& assetPath);

// The SVG rendered at logicalSize for the device pixel ratio, optionally
// tinted with one colour. A missing or broken asset gives a null pixmap.
QPixmap kobuSvgPixmap(const QString& assetPath, const QSizeF& logicalSize,
    const std::optional<QColor>& tint, qreal devicePixelRatio);

// An SVG asset in a box of exactly its (snapped) size.
class KobuSharpSvgIcon : public QWidget {
    Q_OBJECT
public:
    KobuSharpSvgIcon(const QString& assetPath, const std::optional<QColor>& colorFilter,
        double width, double height, QWidget* parent = nullptr);

    QString assetPath() const { return m_assetPath; }
    std::optional<QColor> colorFilter() const { return m_colorFilter; }
    void setColorFilter(const std::optional<QColor>& color);
    // Tinted with the role's colour in the theme in use, whatever the theme
    // becomes later; replaces the colour filter.
    void setColorTone(TextTone tone);
    // Clockwise turn in fractions of a full turn, about the centre.
    void setTurns(double turns);
    double turns() const { return m_turns; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_assetPath;
    std::optional<QColor> m_colorFilter;
    std::optional<TextTone> m_tone;
    QSizeF m_logicalSize;
    double m_turns = 0;
    QPixmap m_cache;
};

KobuSharpSvgIcon* kobuWindowsSharpIcon(const QWidget* context, const QString& icon,
    const QColor& color, double size, QWidget* parent = nullptr);
KobuSharpSvgIcon* kobuWindowsSharpIcon(const QWidget* context, const QString& icon,
    TextTone tone, double size, QWidget* parent = nullptr);

struct KobuSvgAssetOptions {
    std::optional<QColor> colorFilter;
    double size = 22;
    std::optional<double> width;
    std::optional<double> height;
};

KobuSharpSvgIcon* kobuWindowsSharpSvgAsset(const QWidget* context, const QString& assetPath,
    const KobuSvgAssetOptions& options = {}, QWidget* parent = nullptr);

} // namespace kobu

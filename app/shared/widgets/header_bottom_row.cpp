/*
 * Builds a fixed-size holder for an SVG icon and a header row that puts its controls into a
 * sideways scrolling strip.
 */
#include "app/shared/widgets/header_bottom_row.h"

#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/widgets/horizontal_strip.h"

#include <QHBoxLayout>

namespace kobu {

SafeSvgAssetIcon::SafeSvgAssetIcon(const QString& assetPath, double size, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    KobuSvgAssetOptions options;
    options.size = size;
    m_icon = kobuWindowsSharpSvgAsset(this, assetPath, options, this);
    layout->addWidget(m_icon, 0, Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

KobuMainHeaderBottomRow::KobuMainHeaderBottomRow(const QList<QWidget*>& children, QWidget* parent)
    : KobuThemedWidget(parent)
{
    // Made without a parent because the strip's setWidget takes ownership of it; the layout in
    // turn moves the controls under it.
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QWidget* child : children) {
        // Null entries are skipped, so a caller can leave a control out without building another
        // list.
        if (child)
            row->addWidget(child, 0, Qt::AlignVCenter);
    }
    // The strip stretches its content to the full width; the stretch takes the spare room and
    // keeps the controls at the left.
    row->addStretch(1);
    // Transparent: the row lies on the dark hero card.
    m_scroll = new KobuHorizontalStrip(content, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refreshTheme();
}

void KobuMainHeaderBottomRow::applyTheme()
{
    setFixedHeight(isDesktop() ? 42 : 32);
}

} // namespace kobu

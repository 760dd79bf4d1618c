#include "app/shared/widgets/header_bottom_row.h"

#include "app/shared/theme/ui/sharp_icon.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>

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
    , m_scroll(new QScrollArea(this))
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QWidget* child : children) {
        if (child)
            row->addWidget(child, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    m_scroll->setWidget(content);
    // setWidget turns the fill on; the row sits on the dark header card.
    content->setAutoFillBackground(false);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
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

bool KobuMainHeaderBottomRow::eventFilter(QObject* watched, QEvent* event)
{
    // A plain mouse wheel scrolls the row sideways.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()));
        return true;
    }
    return KobuThemedWidget::eventFilter(watched, event);
}

} // namespace kobu

#include "app/features/menu/ui/menu_item_card.h"

#include "app/features/menu/menu_shown_items.h"
#include "app/features/menu/ui/menu_cards.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/theme/theme_colors.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/image_smart.h"
#include "app/shared/widgets/pills.h"
#include "app/shared/widgets/wrap_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

struct PillColors {
    quint32 background;
    quint32 foreground;
};

constexpr PillColors kAvailable{0xFFD1FAE5, 0xFF065F46};
constexpr PillColors kUnavailable{0xFFFEE2E2, 0xFF991B1B};
constexpr PillColors kStock{0xFFE0F2FE, 0xFF075985};
constexpr PillColors kVelorMapped{0xFFEDE9FE, 0xFF5B21B6};
constexpr PillColors kVelorUnmapped{0xFFFEF3C7, 0xFF92400E};

QPushButton* actionButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    // Drawn by the application sheet's choice-button rules.
    button->setProperty("kobuChoice", "plain");
    return button;
}

} // namespace

bool MenuItemCardInputs::sameLook(const MenuItemCardInputs& other) const
{
    return item == other.item && inHouseCategoryName == other.inHouseCategoryName && canManage == other.canManage
        && hidePrices == other.hidePrices && velorStatus == other.velorStatus && showStockMarker == other.showStockMarker
        && busy == other.busy;
}

MenuItemCard::MenuItemCard(MenuItemCardInputs inputs, QWidget* parent)
    : KobuCardFrame(parent)
    , m_inputs(std::move(inputs))
    , m_name(new QLabel(m_inputs.item.name.isEmpty() ? QStringLiteral("Unnamed item") : m_inputs.item.name, this))
    , m_description(new QLabel(m_inputs.item.description.isEmpty() ? QStringLiteral("No description") : m_inputs.item.description,
                               this))
{
    setObjectName(QStringLiteral("menu-internal-item-card-") + m_inputs.item.id);
    m_name->setWordWrap(true);
    m_name->setTextFormat(Qt::PlainText);
    m_description->setWordWrap(true);
    m_description->setTextFormat(Qt::PlainText);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(new ImagePreviewBox(m_inputs.item.image_url, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_name);
    texts->addWidget(m_description);
    texts->addStretch(1);
    top->addLayout(texts, 1);
    column->addLayout(top);
    auto* pills = new QWidget(this);
    pills->setObjectName(QStringLiteral("menu-item-pills"));
    pills->setLayout(new KobuWrapLayout(6, 6));
    column->addWidget(pills);

    if (m_inputs.canManage) {
        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        m_edit = actionButton(QStringLiteral("Edit"), this);
        setToneIcon(m_edit, kMenuIconEdit, 16, TextTone::Body);
        const bool available = m_inputs.item.is_available;
        m_toggle = actionButton(available ? QStringLiteral("Disable") : QStringLiteral("Enable"), this);
        setToneIcon(m_toggle, available ? QStringLiteral(":/icons/visibility_off_rounded.svg") : QStringLiteral(":/icons/visibility_rounded.svg"),
                    16, TextTone::Body);
        m_delete = menuIconButton(kMenuIconDelete, QStringLiteral("Delete item"), TextTone::Danger, this);
        for (QPushButton* button : {m_edit, m_toggle, m_delete})
            button->setEnabled(!m_inputs.busy || button == m_toggle);
        connect(m_edit, &QPushButton::clicked, this, [this] {
            if (m_inputs.onEdit)
                m_inputs.onEdit();
        });
        connect(m_toggle, &QPushButton::clicked, this, [this] {
            if (m_inputs.onToggleAvailability)
                m_inputs.onToggleAvailability();
        });
        connect(m_delete, &QPushButton::clicked, this, [this] {
            if (m_inputs.onDelete)
                m_inputs.onDelete();
        });
        actions->addWidget(m_edit);
        actions->addWidget(m_toggle);
        actions->addStretch(1);
        actions->addWidget(m_delete);
        column->addLayout(actions);
    }
    if (m_inputs.showStockMarker)
        new OutOfStockMarkerDot(this);
    refreshTheme();
}

QStringList MenuItemCard::pillLabels() const
{
    QStringList labels;
    for (const StatusPill* pill : m_pills)
        labels << pill->label();
    return labels;
}

void MenuItemCard::applyTheme()
{
    setCardLook(kobuSurface(this), kobuBorder(this), 20);
    kobuStyleLabel(m_name, kobuWindowsFont(900, 17), TextTone::Strong);
    kobuStyleLabel(m_description, kobuWindowsFont(500), TextTone::Muted);
    m_description->setMaximumHeight(m_description->fontMetrics().lineSpacing() * 2 + 2);

    // The variant pills take the theme's muted surface, so the row is drawn again.
    auto* row = findChild<QWidget*>(QStringLiteral("menu-item-pills"));
    qDeleteAll(m_pills);
    m_pills.clear();
    const MenuItemSummary& item = m_inputs.item;
    const auto add = [&](const QString& label, const QColor& background, const QColor& foreground) {
        auto* pill = new StatusPill(label, background, foreground, row);
        row->layout()->addWidget(pill);
        m_pills << pill;
    };
    const auto addFixed = [&](const QString& label, PillColors colors) {
        add(label, kobuArgb(colors.background), kobuArgb(colors.foreground));
    };
    if (!m_inputs.hidePrices)
        add(formatMenuPrice(item), kobuSurfaceMuted(this), kobuTextStrong(this));
    addFixed(item.is_available ? QStringLiteral("Available") : QStringLiteral("Unavailable"),
             item.is_available ? kAvailable : kUnavailable);
    addFixed(isInHouseMenuItem(item, m_inputs.inHouseCategoryName) ? QStringLiteral("In house")
                                                                    : QStringLiteral("Stock ") + QString::number(item.stock_count),
             kStock);
    if (!m_inputs.velorStatus.trimmed().isEmpty())
        addFixed(m_inputs.velorStatus, m_inputs.velorStatus == QLatin1String("Velor mapped") ? kVelorMapped : kVelorUnmapped);
    for (const MenuVariantSummary& variant : item.variants) {
        const QString label = m_inputs.hidePrices ? variant.name : variant.name + QStringLiteral(" - ") + formatCurrency(variant.price);
        if (variant.is_available)
            add(label, kobuSurfaceMuted(this), kobuText(this));
        else
            addFixed(label, kUnavailable);
    }
}

} // namespace kobu

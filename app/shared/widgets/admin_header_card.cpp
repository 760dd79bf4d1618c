/*
 * Builds a card from a name, a title and optional parts, stacked in one column that the
 * constructor fills once. A part whose input is missing is not created and its pointer stays null;
 * applyTheme() tests the switcher and subtitle pointers to pick heights and styles for the narrow
 * and desktop looks. The logo stands outside the column: resizeEvent() pins it to the corner, and
 * applyTheme() shows it only on the narrow card.
 */
#include "app/shared/widgets/admin_header_card.h"

#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "app/shared/widgets/header_bottom_row.h"
#include "app/shared/widgets/measured_label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kobu {

AdminHeaderCard::AdminHeaderCard(const UserAccess& access, const RestaurantSummary& selected,
    SelectRestaurant onSelect, const QString& title, const QString& restaurantDisplayName, const QString& subtitle,
    const QList<QWidget*>& bottomRowItems, QWidget* parent)
    : KobuCardFrame(parent)
    , m_displayName(new QLabel(restaurantDisplayName, this))
    , m_title(new QLabel(title, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 22);
    column->setSpacing(6);
    column->addWidget(m_displayName);
    column->addWidget(m_title);
    if (!subtitle.trimmed().isEmpty()) {
        m_subtitle = new MeasuredLabel(subtitle.trimmed(), this);
        m_subtitle->setWordWrap(true);
        column->addWidget(m_subtitle);
    }
    if (access.restaurants.size() > 1) {
        QList<KobuDropdownItem> items;
        for (const RestaurantSummary& restaurant : access.restaurants)
            items.append({restaurant.id, restaurant.name});
        // The handler below can run long after the constructor has returned, when the `access`
        // reference may no longer be valid, so it keeps its own copy of the list.
        const QList<RestaurantSummary> restaurants = access.restaurants;
        KobuDropdownOptions options;
        // Its own label, so it reads on the hero background.
        m_switcherLabel = new QLabel(QStringLiteral("Switch Restaurant"), this);
        options.label = m_switcherLabel;
        m_switcher = new KobuDropdownFormField(selected.id, items,
            [restaurants, onSelect](const QVariant& value) {
                // The dropdown reports only an id, so the full summary is looked up here; an id
                // that matches no restaurant calls nothing.
                for (const RestaurantSummary& restaurant : restaurants) {
                    if (restaurant.id == value.toString()) {
                        onSelect(restaurant);
                        return;
                    }
                }
            },
            options, this);
        column->addSpacing(8);
        column->addWidget(m_switcher);
    }
    if (!bottomRowItems.isEmpty()) {
        m_bottomRow = new KobuMainHeaderBottomRow(bottomRowItems, this);
        column->addSpacing(8);
        column->addWidget(m_bottomRow);
    }
    column->addStretch(1);
    KobuSvgAssetOptions logoOptions;
    logoOptions.size = 58;
    m_logo = kobuWindowsSharpSvgAsset(this, QStringLiteral(":/icons/kobu_logo.svg"), logoOptions, this);
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Stays last: applyTheme() uses m_logo without a null check, and that pointer has no default
    // value.
    refreshTheme();
}

QString AdminHeaderCard::restaurantDisplayName() const { return m_displayName->text(); }
QString AdminHeaderCard::title() const { return m_title->text(); }

void AdminHeaderCard::applyTheme()
{
    const bool desktop = isDesktop();
    const bool dark = kobuIsDark(this);
    setCardLook(kobuHeroBackground(this), dark ? kobuBorder(this) : kobuHeroBackground(this), desktop ? 30 : 28);
    // With a switcher the narrow card sets no minimum of its own and leaves the height to its
    // content.
    setMinimumHeight(desktop ? 172 : (m_switcher ? 0 : 204));
    kobuStyleLabel(m_displayName, kobuWindowsFont(desktop ? 700 : 800, desktop ? 13.5 : 14), TextTone::HeroMuted);
    kobuStyleLabel(m_title, kobuWindowsFont(desktop ? 800 : 900, desktop ? 30 : 32), TextTone::HeroStrong);
    if (m_switcherLabel)
        kobuStyleLabel(m_switcherLabel, kobuWindowsFont(800), TextTone::HeroMuted);
    if (m_subtitle) {
        kobuStyleLabel(m_subtitle, kobuWindowsFont(600, 14), TextTone::Hero);
        // QWIDGETSIZE_MAX lifts the cap again, since an earlier run for the desktop look may have
        // left it at 44.
        m_subtitle->setMaximumHeight(desktop ? 44 : (m_switcher ? QWIDGETSIZE_MAX : 132));
    }
    // The narrow card carries the logo in its top right corner.
    m_logo->setVisible(!desktop);
    // The logo covers the last 58 + 18 = 76 pixels of the width; the column's margin of 24 plus 72
    // ends the text 96 pixels from the edge.
    const int logoClearance = desktop ? 0 : 72;
    m_displayName->setContentsMargins(0, 0, logoClearance, 0);
    m_title->setContentsMargins(0, 0, logoClearance, 0);
}

void AdminHeaderCard::resizeEvent(QResizeEvent* event)
{
    KobuCardFrame::resizeEvent(event);
    m_logo->setGeometry(width() - 58 - 18, 18, 58, 58);
}

} // namespace kobu

/*
 * Builds a form field from an optional label and a combo box, and dresses both in the current
 * theme. The constructor fills the list and selects the starting value; from then on a user's
 * choice is reported through the callback with the item's data. The theme step sets fonts, colours
 * and the menu's height and makes a new arrow icon, which is laid over the combo box and put back
 * in place on each resize.
 */
#include "app/shared/widgets/dropdown_form_field.h"

#include "app/shared/theme/application_style.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QStylePainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace kobu {

// The builder may show a chosen item differently from its entry in the list. Without a selection
// there is no data to give it, so the combo box's own text is used.
QString KobuDropdownComboBox::shownText() const
{
    if (selectedItemBuilder && currentIndex() >= 0)
        return selectedItemBuilder(currentData());
    return currentText();
}

void KobuDropdownComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Only the painted text is replaced; the item itself keeps its label in the menu.
    option.currentText = shownText();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void KobuDropdownComboBox::wheelEvent(QWheelEvent* event)
{
    // Scrolling a long form over a field used to change what it held without
    // the user noticing.
    event->ignore();
}

KobuDropdownFormField::KobuDropdownFormField(const QVariant& value, const QList<KobuDropdownItem>& items,
    OnChanged onChanged, const KobuDropdownOptions& options, QWidget* parent)
    : KobuThemedWidget(parent)
    , m_onChanged(std::move(onChanged))
    , m_options(options)
    , m_combo(new KobuDropdownComboBox(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // A label widget handed in takes precedence over labelText. Only the label made from text is
    // restyled in applyTheme.
    if (options.label) {
        column->addWidget(options.label);
    } else if (!options.labelText.isEmpty()) {
        m_labelText = new QLabel(options.labelText, this);
        column->addWidget(m_labelText);
    }
    column->addWidget(m_combo);
    // Every screen asks for a full-width field; the field is always expanded.
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focus by click or Tab only: a wheel passing over it leaves it alone.
    m_combo->setFocusPolicy(Qt::StrongFocus);
    m_combo->selectedItemBuilder = options.selectedItemBuilder;
    for (const KobuDropdownItem& item : items)
        m_combo->addItem(item.label, item.value);
    // findData gives -1 for a value not among the items, which leaves the field without a
    // selection.
    m_combo->setCurrentIndex(m_combo->findData(value));
    // activated is sent for a choice by the user, not for setCurrentIndex, so setting a value in
    // code doesn't call back.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (m_onChanged)
            m_onChanged(m_combo->itemData(index));
    });
    refreshTheme();
}

QVariant KobuDropdownFormField::value() const
{
    return m_combo->currentIndex() >= 0 ? m_combo->currentData() : QVariant();
}

void KobuDropdownFormField::applyTheme()
{
    const KobuThemeColors& colors = kobuColors(this);
    const bool dark = kobuIsDark(this);
    const QColor fill = dark ? colors.surfaceMuted : QColor(Qt::white);
    const QColor border = dark ? colors.border : kobuArgb(0xFFE7E7EC);
    const QColor focused = dark ? colors.primary : kobuArgb(0xFF141417);
    const QFont valueFont = kobuWindowsFont(800, 14);
    m_combo->setFont(valueFont);
    // The sheet's own arrow is turned off in favour of the icon made below. The 40 pixels of right
    // padding keep the text clear of it: the icon takes 24 and stands 12 from the edge.
    m_combo->setStyleSheet(QStringLiteral(
        "QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 18px;"
        " padding: 12px 40px 12px 16px; }\n"
        "QComboBox:focus { border: 1px solid %4; }\n"
        "QComboBox::drop-down { border: none; width: 36px; }\n"
        "QComboBox::down-arrow { image: none; }\n"
        "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
        " border-radius: 22px; padding: 6px; outline: none; }\n")
        .arg(kobuCssColor(fill), kobuCssColor(colors.textStrong), kobuCssColor(border), kobuCssColor(focused)));
    // With a font height of 19 a row takes 35, so a menu limit of 300 shows 8 rows. At least one
    // is kept however low the limit is.
    const int rowHeight = QFontMetrics(valueFont).height() + 16;
    m_combo->setMaxVisibleItems(std::max(1, int(m_options.menuMaxHeight / rowHeight)));
    m_combo->view()->setMaximumHeight(int(m_options.menuMaxHeight));
    if (m_labelText) {
        // The label floats above the field once a value is chosen.
        if (m_combo->currentIndex() >= 0)
            kobuStyleLabel(m_labelText, kobuWindowsFont(800), TextTone::Strong);
        else
            kobuStyleLabel(m_labelText, kobuWindowsFont(700), TextTone::Muted);
    }
    // The icon is made in a fixed colour, so a theme change needs a new one.
    delete m_arrow;
    m_arrow = kobuWindowsSharpIcon(this, kKobuIconArrowDown, colors.textStrong, 24, m_combo);
    // The icon lies on top of the combo box; letting clicks through means pressing the arrow still
    // opens the menu.
    m_arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_arrow->show();
    placeArrow();
}

void KobuDropdownFormField::resizeEvent(QResizeEvent* event)
{
    KobuThemedWidget::resizeEvent(event);
    placeArrow();
}

void KobuDropdownFormField::placeArrow()
{
    if (!m_arrow)
        return;
    // In a combo box 300 wide and 48 high, a 24 pixel arrow goes to 264, 12.
    m_arrow->move(m_combo->width() - m_arrow->width() - 12, (m_combo->height() - m_arrow->height()) / 2);
}

} // namespace kobu

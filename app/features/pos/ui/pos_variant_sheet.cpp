/*
 * Shows a modal sheet listing an item's variants with add and remove buttons, above a cart bar
 * leading to checkout. Clicks go straight to the POS state and change nothing in the sheet itself;
 * the state's changed signal then runs rebuild(), which replaces the cards with ones showing the
 * new quantities. The item is a copy taken at opening, so names and prices stay as they were then,
 * while quantities and bar figures are read from the state on each rebuild.
 */
#include "app/features/pos/ui/pos_variant_sheet.h"

#include "app/shared/widgets/orders_page_parts.h"
#include "app/features/pos/pos_tab_state.h"
#include "app/features/pos/ui/pos_parts.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/themed_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

// The sheet's bar moves a little quicker than the menu's.
constexpr PosCartBarMotion kVariantSheetBarMotion{
    .slideFactor = 1.25, .showSlideMs = 420, .showFadeMs = 240, .hideSlideMs = 300, .hideFadeMs = 180};

} // namespace

PosVariantSheet::PosVariantSheet(POSTabState* state, MenuItemSummary item, QWidget* parent)
    : QDialog(parent)
    , m_state(state)
    , m_item(std::move(item))
    , m_list(new QWidget)
    , m_listLayout(new QVBoxLayout(m_list))
    , m_cartBar(new PosCartBar(kVariantSheetBarMotion, this))
{
    setObjectName(QStringLiteral("pos-variant-sheet"));
    setWindowTitle(m_item.name);
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    QWidget* window = parent ? parent->window() : nullptr;
    // Sized from the parent's window: one of 1000 by 800 gives a sheet of 720 by 656. A window 380
    // high would give 311, which is lifted to 320. Without a parent the sheet is 560 by 600.
    const int height = window ? int(window->height() * 0.82) : 600;
    resize(window ? std::min(720, window->width() - 32) : 560, std::max(320, height));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 0);
    layout->setSpacing(10);
    auto* handle = new QFrame(this);
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(kobuBorder(this).name()));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(styledLabel(m_item.name, 800, 22, TextTone::Strong, this), 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("pos-variant-close"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    setToneIcon(close, QStringLiteral(":/icons/menu/close_rounded.svg"), 24, TextTone::Strong);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_listLayout->setContentsMargins(0, 0, 0, 8);
    m_listLayout->setSpacing(10);
    scroll->setWidget(m_list);
    layout->addWidget(scroll, 1);

    // The state pointer is copied to a local first, because reject() closes a sheet that deletes
    // itself. Closing comes before goToCheckout(), so the modal sheet no longer blocks the tab
    // when the view changes.
    m_cartBar->setOnNext([this] {
        QPointer<POSTabState> state = m_state;
        reject();
        if (state)
            state->goToCheckout();
    });
    if (m_state)
        connect(m_state, &POSTabState::changed, this, &PosVariantSheet::rebuild);
    rebuild();
}

// Throws away the whole list and draws it again from the state, so no card has to be matched to
// its earlier self.
void PosVariantSheet::rebuild()
{
    if (!m_state)
        return;
    while (QLayoutItem* old = m_listLayout->takeAt(0)) {
        // Deletion is deferred because this can run inside the click of a button on one of these
        // cards, when the state signals a change at once; that button has to outlive its own
        // signal.
        if (old->widget())
            old->widget()->deleteLater();
        // takeAt() hands over the layout item, and deleting it does not delete its widget. The
        // closing stretch has no widget, hence the check above.
        delete old;
    }
    QPointer<POSTabState> guard = m_state;
    for (const MenuVariantSummary& variant : m_item.variants) {
        auto* card = new QFrame(m_list);
        card->setObjectName(QStringLiteral("pos-variant-") + variant.id);
        setSurfaceTone(card, SurfaceTone::Card);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 10, 12, 10);
        auto* text = new QVBoxLayout;
        text->addWidget(styledLabel(variant.name.trimmed().isEmpty() ? QStringLiteral("Variant") : variant.name, 800, 15,
                                    TextTone::Strong, card));
        text->addWidget(styledLabel(formatCurrency(variant.price), 600, 13, TextTone::Muted, card));
        row->addLayout(text, 1);
        // The key joins item and variant, so each variant has its own count, and the remove button
        // and figure appear only above zero.
        const qint64 quantity = m_state->cartQuantityForKey(posCartKey(m_item.id, variant.id));
        const MenuItemSummary item = m_item;
        if (quantity > 0) {
            QToolButton* remove = posFilledIconButton(kPosIconRemove, 34, QStringLiteral("Remove"), card);
            remove->setObjectName(QStringLiteral("pos-variant-remove"));
            const QString key = posCartKey(item.id, variant.id);
            connect(remove, &QToolButton::clicked, this, [guard, key] {
                if (guard)
                    guard->decreaseCartItem(key);
            });
            row->addWidget(remove);
            QLabel* count = styledLabel(QString::number(quantity), 800, 15, TextTone::Strong, card);
            count->setObjectName(QStringLiteral("pos-variant-quantity"));
            row->addWidget(count);
        }
        auto* add = new QPushButton(QStringLiteral("Add"), card);
        add->setObjectName(QStringLiteral("pos-variant-add"));
        add->setCursor(Qt::PointingHandCursor);
        add->setMinimumHeight(36);
        add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; "
                                          "font-weight: 800; padding: 0 18px; }")
                               .arg(kobuPrimary(this).name(), kobuOnPrimary(this).name()));
        // Item and variant are captured by value, as the loop's reference must not be relied on
        // once the click arrives.
        connect(add, &QPushButton::clicked, this, [guard, item, variant] {
            if (guard)
                guard->addVariantToCart(item, variant);
        });
        row->addWidget(add);
        m_listLayout->addWidget(card);
    }
    // Takes up the spare height, so a short list stays at the top with its cards unstretched.
    m_listLayout->addStretch(1);
    // Looks at the whole cart, so lines from other items bring the bar up too. The bar takes 76
    // plus a 16 gap at the foot; the margin of 108 leaves another 16 clear above it.
    const bool hasCart = !m_state->cartItems().isEmpty();
    // Room below the last variant while the bar covers the foot.
    m_listLayout->setContentsMargins(0, 0, 0, hasCart ? 108 : 8);
    m_cartBar->setCart(hasCart, m_state->cartBarItemCount(), m_state->cartBarSubtotal());
    m_cartBar->place(760);
}

void PosVariantSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The bar is in no layout, so each resize has to place it again; the sheet's width less 32
    // applies when that is under 760.
    m_cartBar->place(760);
}

} // namespace kobu

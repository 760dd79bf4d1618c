/*
 * Builds the checkout screen of the POS from the current POSTabState and sends the user's edits
 * straight back to it. buildContent makes a fresh widget tree from the state, and the signal
 * handlers in that tree call setters on the state or start tasks such as submitOrder. The widgets
 * are a view of the order, which itself lives in the state. What would be lost with an old tree is
 * held by the page: beforeRebuild saves the open sections and the address cursor, buildContent
 * reads the first and afterRebuild the second. Section titles and object names link old widgets to
 * new ones, so they must stay stable.
 */
#include "app/features/pos/ui/pos_checkout_page.h"

#include "app/shared/widgets/orders_page_parts.h"
#include "app/features/pos/pos_tab_state.h"
#include "app/features/pos/ui/pos_parts.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/character_limit.h"
#include "app/shared/widgets/mobile_section.h"
#include "app/shared/widgets/page_scroll.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/themed_widget.h"
#include "backend/client/text_limits.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

// Goes along with the tasks handed to runDetached on this page, for Reset and for Place Order.
const QString kPosTag = QStringLiteral("[Kobu POS]");

// A labelled field; its object name is its label, so a redraw finds it again.
QLineEdit* labelledField(const QString& label, const QString& hint, const QString& value, bool numeric, QWidget* parent,
                         QVBoxLayout* into, const QString& name = {})
{
    // The caption is a separate label above the field, so the field gets the same text as its
    // accessible name further down.
    auto* caption = new QLabel(label, parent);
    kobuStyleLabel(caption, kobuWindowsFont(700, 13), TextTone::Muted);
    into->addWidget(caption);
    auto* field = new QLineEdit(value, parent);
    // Callers pass their own name when the label is not unique or changes between redraws. Without
    // one the label serves, so the phone field is named "Phone Number".
    field->setObjectName(name.isEmpty() ? label : name);
    field->setAccessibleName(label);
    field->setPlaceholderText(hint);
    field->setMinimumHeight(40);
    // This is a hint for on-screen keyboards and not a validator. A hardware keyboard can still
    // enter letters, so handlers of numeric fields pass on the text as typed.
    if (numeric)
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    into->addWidget(field);
    return field;
}

// Makes an empty body for a section. The widget is returned for the section card, while its layout
// comes back through the pointer, which must not be null, so that the caller can fill it first.
QWidget* column(QWidget* parent, QVBoxLayout** layout, int spacing = 10)
{
    auto* widget = new QWidget(parent);
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return widget;
}

} // namespace

PosCheckoutPage::PosCheckoutPage(POSTabState* state, QWidget* parent)
    : PosPage(state, QStringLiteral("pos-checkout-view"), parent)
{
    // The keys are the section titles that buildContent passes to its section helper. They have to
    // be in place before rebuildNow, because a title that is not found counts as closed.
    m_sectionOpen = {{QStringLiteral("Order Details"), true},
                     {QStringLiteral("Cart"), true},
                     {QStringLiteral("Charges"), false},
                     {QStringLiteral("Discounts"), false}};
    // Called from this constructor's body, where virtual calls already reach this class's
    // overrides. From the base constructor they would not.
    rebuildNow();
}

// Takes what the user would miss from the old widgets while they still exist. The order's own
// values need no saving here, as the edit handlers have already passed them to the state.
void PosCheckoutPage::beforeRebuild()
{
    // The address is the one multi-line editor this page builds, so the cast is enough to tell it
    // from the single-line fields. A null focus widget also gives null here.
    const auto* focusedText = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    // The focus may be in an editor elsewhere in the application, so it counts only when it lies
    // inside this page's scroll area.
    m_addressFocused = focusedText && scrollArea()->isAncestorOf(focusedText);
    m_addressCursor = m_addressFocused ? focusedText->textCursor().position() : 0;
    // Overwrites the starting values with what the user last opened or closed. The title is read
    // from the property set in buildContent.
    for (MobileSection* section : scrollArea()->findChildren<MobileSection*>())
        m_sectionOpen.insert(section->property("posSection").toString(), section->isOpen());
}

void PosCheckoutPage::afterRebuild()
{
    if (!m_addressFocused)
        return;
    // The new tree has an address editor just for Delivery. After a switch to Pickup the search
    // gives null, and the focus is left alone.
    if (auto* address = scrollArea()->widget()->findChild<QPlainTextEdit*>(QStringLiteral("Delivery address"))) {
        address->setFocus();
        QTextCursor textCursor = address->textCursor();
        // The text may have become shorter since the position was saved, and QTextCursor does not
        // accept a position past the end. A saved 12 with 5 characters left becomes 5.
        textCursor.setPosition(std::min<int>(m_addressCursor, int(address->toPlainText().size())));
        address->setTextCursor(textCursor);
    }
}

// Builds the whole page anew from the state and returns it without a parent, so the caller has to
// take it over. Nothing is updated in place: a changed order type, cart or charge list shows up
// with the next build.
QWidget* PosCheckoutPage::buildContent()
{
    POSTabState* state = m_state;
    // The handlers below outlive this call, so they hold a QPointer, which turns null when the
    // state is destroyed. The state is also the context object of the connections, which ends them
    // along with it.
    QPointer<POSTabState> guard(state);
    const bool dark = kobuIsDark(this);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(kobuPageListPadding(this));
    layout->setSpacing(12);
    // Wraps a finished body in a collapsible card and adds it to the page, so the order of the
    // calls is the order on screen. The captures by reference are fine as the helper runs only
    // during this build.
    const auto section = [&](const QString& title, const QString& subtitle, QWidget* body) {
        auto* card = new MobileSection(title, subtitle, body, m_sectionOpen.value(title), true, false, content);
        card->setObjectName(QStringLiteral("pos-section-") + title);
        // beforeRebuild reads this property to learn which entry of m_sectionOpen the card belongs
        // to.
        card->setProperty("posSection", title);
        layout->addWidget(card);
    };

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(styledLabel(QStringLiteral("Checkout"), 800, 26, TextTone::Strong, content), 1);
    auto* reset = new QPushButton(QStringLiteral("Reset"), content);
    reset->setObjectName(QStringLiteral("pos-checkout-reset"));
    reset->setFlat(true);
    reset->setCursor(Qt::PointingHandCursor);
    setToneIcon(reset, kPosIconRefresh, 18, TextTone::Strong);
    setTextTone(reset, TextTone::Strong);
    connect(reset, &QPushButton::clicked, state, [guard] {
        // refreshPos gives back a task, and runDetached lets it go on without the click handler
        // waiting for it.
        if (guard)
            runDetached(guard->refreshPos(), kPosTag);
    });
    titleRow->addWidget(reset);
    layout->addLayout(titleRow);

    // Order details.
    QVBoxLayout* details = nullptr;
    QWidget* detailsBody = column(content, &details);
    auto* types = new QHBoxLayout;
    types->setSpacing(8);
    for (const QString& type : {QStringLiteral("Dine In"), QStringLiteral("Delivery"), QStringLiteral("Pickup")}) {
        auto* chip = new QPushButton(type, detailsBody);
        chip->setObjectName(QStringLiteral("pos-order-type-") + type);
        chip->setCheckable(true);
        // The state decides which chip is marked. The same comparison drives both the checked flag
        // and the style property, so the two agree after a rebuild.
        chip->setChecked(state->orderType() == type);
        chip->setProperty("kobuChoice", state->orderType() == type ? "selected" : "plain");
        chip->setCursor(Qt::PointingHandCursor);
        // The type is copied into the handler, since the loop variable is gone by the time of the
        // click.
        connect(chip, &QPushButton::clicked, state, [guard, type] {
            if (guard)
                guard->setOrderType(type);
        });
        types->addWidget(chip);
    }
    types->addStretch(1);
    details->addLayout(types);
    const bool dineIn = state->orderType() == QLatin1String("Dine In");
    // The label depends on the order type, so this field gets a fixed object name. It can then be
    // found again after a switch from "Table name" to "Order/customer name", and both share the
    // same stored value.
    QLineEdit* name = labelledField(dineIn ? QStringLiteral("Table name") : QStringLiteral("Order/customer name"),
                                    dineIn ? QStringLiteral("Table 1 / Room 2") : QStringLiteral("Customer name"), state->orderName(),
                                    false, detailsBody, details, QStringLiteral("pos-order-name"));
    keepNameLine(name, textlimit::name);
    // textEdited reports typing by the user and not text set by code, so filling the field from
    // the state does not call the setter.
    connect(name, &QLineEdit::textEdited, state, [guard](const QString& text) {
        if (guard)
            guard->setOrderName(text);
    });
    // A phone number is asked for with Delivery and Pickup, but not with Dine In.
    if (!dineIn) {
        QLineEdit* phone = labelledField(QStringLiteral("Phone Number"), QStringLiteral("Customer phone number"), state->phone(), false,
                                         detailsBody, details);
        // Set after labelledField, which was told the field is not numeric and so left the hints
        // alone. The dial hint leaves room for signs such as + that a phone number may need.
        phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        connect(phone, &QLineEdit::textEdited, state, [guard](const QString& text) {
            if (guard)
                guard->setPhone(text);
        });
    }
    if (state->orderType() == QLatin1String("Delivery")) {
        auto* caption = new QLabel(QStringLiteral("Delivery address"), detailsBody);
        kobuStyleLabel(caption, kobuWindowsFont(700, 13), TextTone::Muted);
        details->addWidget(caption);
        auto* address = new QPlainTextEdit(state->address(), detailsBody);
        // afterRebuild looks for this exact name, so the two strings have to match.
        address->setObjectName(QStringLiteral("Delivery address"));
        address->setAccessibleName(QStringLiteral("Delivery address"));
        const int line = address->fontMetrics().lineSpacing();
        // The editor shows between two and four lines, with 16 pixels on top. At a line spacing of
        // 18 that is 52 to 88 pixels, and longer text scrolls inside it.
        address->setMinimumHeight(line * 2 + 16);
        address->setMaximumHeight(line * 4 + 16);
        // QPlainTextEdit has no signal for user edits alone. The text was already set in the
        // constructor, before this connection, so the first fill does not write back to the state.
        connect(address, &QPlainTextEdit::textChanged, state, [guard, address] {
            if (guard)
                guard->setAddress(address->toPlainText());
        });
        details->addWidget(address);
    }
    section(QStringLiteral("Order Details"), QStringLiteral("Choose the order type and enter the table/customer detail."), detailsBody);

    // Cart lines.
    QVBoxLayout* cartLayout = nullptr;
    QWidget* cartBody = column(content, &cartLayout);
    // With no items the loop below adds nothing, and this card fills the section instead.
    if (state->cartItems().isEmpty())
        cartLayout->addWidget(new EmptyStateCard(QStringLiteral("Cart is empty"), QStringLiteral("Go back and add items to continue."), cartBody));
    for (const PosCartItem& line : state->cartItems()) {
        auto* row = new QFrame(cartBody);
        row->setObjectName(QStringLiteral("pos-cart-line-") + line.key);
        setSurfaceTone(row, SurfaceTone::Soft);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(14, 10, 10, 10);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(styledLabel(line.itemName, 800, 15, TextTone::Strong, row));
        QLabel* price = styledLabel(formatCurrency(line.unitPrice) + QStringLiteral(" x ") + QString::number(line.quantity), 600, 13,
                                    TextTone::Muted, row);
        keepPlainLetters(price);
        text->addWidget(price);
        rowLayout->addLayout(text, 1);
        // The handlers need the key long after this loop has ended, so they capture a copy and not
        // the line itself. The state then looks up the line by key at the time of the click.
        const QString key = line.key;
        QToolButton* decrease = posFilledIconButton(kPosIconRemove, 34, QStringLiteral("Decrease"), row);
        decrease->setObjectName(QStringLiteral("pos-cart-decrease"));
        connect(decrease, &QToolButton::clicked, state, [guard, key] {
            if (guard)
                guard->decreaseCartItem(key);
        });
        rowLayout->addWidget(decrease);
        auto* quantity = styledLabel(QString::number(line.quantity), 800, 15, TextTone::Strong, row);
        // Room for a short number, so that the buttons beside it stay put when the count goes from
        // 9 to 10.
        quantity->setMinimumWidth(28);
        quantity->setAlignment(Qt::AlignCenter);
        rowLayout->addWidget(quantity);
        QToolButton* increase = posFilledIconButton(kPosIconAdd, 34, QStringLiteral("Increase"), row);
        increase->setObjectName(QStringLiteral("pos-cart-increase"));
        connect(increase, &QToolButton::clicked, state, [guard, key] {
            if (guard)
                guard->increaseCartItem(key);
        });
        rowLayout->addWidget(increase);
        cartLayout->addWidget(row);
    }
    section(QStringLiteral("Cart"), QStringLiteral("Review items and quantities before placing the order."), cartBody);

    // Charges.
    QVBoxLayout* chargesLayout = nullptr;
    QWidget* chargesBody = column(content, &chargesLayout);
    // With a single charge line there is no remove button, and with two or more each line has one.
    // This page thus never takes away the last line.
    const bool canRemove = state->chargeLines().size() >= 2;
    for (const OrderChargeLine& charge : state->chargeLines()) {
        auto* editor = new QFrame(chargesBody);
        editor->setObjectName(QStringLiteral("pos-charge-editor"));
        setSurfaceTone(editor, SurfaceTone::Soft);
        auto* editorLayout = new QVBoxLayout(editor);
        editorLayout->setContentsMargins(12, 10, 12, 12);
        editorLayout->setSpacing(6);
        const QString id = charge.id;
        // The captions are the same in each charge editor, so the object names are made from the
        // charge id. A charge with id c1 has the fields c1-label and c1-amount.
        QLineEdit* label = labelledField(QStringLiteral("Charge Label"), QStringLiteral("Packaging"), charge.label, false, editor,
                                         editorLayout, id + QStringLiteral("-label"));
        keepNameLine(label, textlimit::label);
        // Passes the new label and leaves the amount argument empty, as amounts go through
        // setChargeAmountText below.
        connect(label, &QLineEdit::textEdited, state, [guard, id](const QString& text) {
            if (guard)
                guard->updateChargeLine(id, text, std::nullopt);
        });
        // The text comes from the state and not from formatting the amount here, which pairs with
        // the handler that hands back the typed text unparsed.
        QLineEdit* amount = labelledField(QStringLiteral("Charge Amount"), QString(), state->chargeAmountText(charge), true, editor,
                                          editorLayout, id + QStringLiteral("-amount"));
        connect(amount, &QLineEdit::textEdited, state, [guard, id](const QString& text) {
            if (guard)
                guard->setChargeAmountText(id, text);
        });
        if (canRemove) {
            auto* remove = new QPushButton(QStringLiteral("Remove Charge"), editor);
            makeOutlined(remove, kOrdersIconDelete);
            connect(remove, &QPushButton::clicked, state, [guard, id] {
                if (guard)
                    guard->removeChargeLine(id);
            });
            editorLayout->addWidget(remove, 0, Qt::AlignLeft);
        }
        // Added last, once the editor has its fields and, where allowed, its remove button.
        chargesLayout->addWidget(editor);
    }
    auto* addCharge = new QPushButton(QStringLiteral("Add Charge"), chargesBody);
    makeOutlined(addCharge, kOrdersIconAdd);
    connect(addCharge, &QPushButton::clicked, state, [guard] {
        if (guard)
            guard->addChargeLine();
    });
    chargesLayout->addWidget(addCharge, 0, Qt::AlignLeft);
    section(QStringLiteral("Charges"), QStringLiteral("Add packaging, delivery, or other extra charges."), chargesBody);

    // Discounts.
    const PosBill bill = state->bill();
    QVBoxLayout* discountsLayout = nullptr;
    QWidget* discountsBody = column(content, &discountsLayout, 6);
    // Makes one discount field tied to the given setter of the state. The outer lambda is used
    // only during this build and may capture by reference, while the inner one runs later and
    // copies the guard and the setter.
    const auto discountField = [&](const QString& label, const QString& value, bool numeric, void (POSTabState::*setter)(const QString&)) {
        QLineEdit* field = labelledField(label, QString(), value, numeric, discountsBody, discountsLayout);
        if (!numeric)
            keepNameLine(field, textlimit::label);
        // QPointer offers -> but not ->*, so the raw pointer is fetched before the member function
        // is called through it.
        connect(field, &QLineEdit::textEdited, state, [guard, setter](const QString& text) {
            if (guard)
                (guard.data()->*setter)(text);
        });
    };
    discountField(QStringLiteral("Discount % name"), state->discountLabel(), false, &POSTabState::setDiscountLabel);
    discountField(QStringLiteral("Discount %"), state->discountPercentText(), true, &POSTabState::setDiscountPercentText);
    // Shows what the percentage comes to in money, as worked out by the bill, so it is a label and
    // not a field.
    QLabel* autoAmount = styledLabel(QStringLiteral("Auto amount: ") + formatCurrency(bill.discountPercentAmount), 600, 13,
                                     TextTone::Muted, discountsBody);
    autoAmount->setObjectName(QStringLiteral("pos-discount-auto-amount"));
    discountsLayout->addWidget(autoAmount);
    discountField(QStringLiteral("Flat discount name"), state->flatDiscountLabel(), false, &POSTabState::setFlatDiscountLabel);
    discountField(QStringLiteral("Flat discount amount"), state->flatDiscountText(), true, &POSTabState::setFlatDiscountText);
    section(QStringLiteral("Discounts"), QStringLiteral("Apply percentage or flat discounts to this POS order."), discountsBody);

    // The bill summary: near-black in the light theme, the surface in the dark.
    auto* panel = new QFrame(content);
    panel->setObjectName(QStringLiteral("pos-bill-summary"));
    // The selector names this one frame. A bare background and border rule would also be applied
    // to the labels and rows inside it.
    panel->setStyleSheet(dark ? QStringLiteral("QFrame#pos-bill-summary { background: %1; border: 1px solid %2; border-radius: 20px; }")
                                    .arg(kobuSurface(this).name(), kobuBorder(this).name())
                              : QStringLiteral("QFrame#pos-bill-summary { background: #141417; border-radius: 20px; }"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(18, 16, 18, 16);
    panelLayout->setSpacing(8);
    // The panel is dark in both themes, so the light theme needs the hero tones here in place of
    // its usual text tones.
    const TextTone strong = dark ? TextTone::Strong : TextTone::HeroStrong;
    panelLayout->addWidget(styledLabel(QStringLiteral("Bill Summary"), 800, 18, strong, panel));
    // Adds one line with its label on the left and its value on the right. Only the closing Total
    // is emphasised, with a larger, heavier font and the strong tone on both sides.
    const auto totalLine = [&](const QString& label, const QString& value, bool emphasised) {
        auto* row = new QWidget(panel);
        row->setObjectName(QStringLiteral("pos-total-line"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        const QFont font = emphasised ? kobuWindowsFont(900, 18) : kobuWindowsFont(600, 14);
        auto* left = new QLabel(label, row);
        left->setObjectName(QStringLiteral("pos-total-label"));
        auto* right = new QLabel(value, row);
        right->setObjectName(QStringLiteral("pos-total-value"));
        kobuStyleLabel(left, font, emphasised ? strong : (dark ? TextTone::Muted : TextTone::Hero));
        kobuStyleLabel(right, font, strong);
        right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The stretch of 1 gives the label the spare width, which pushes the values to the right
        // edge of the panel.
        rowLayout->addWidget(left, 1);
        rowLayout->addWidget(right);
        panelLayout->addWidget(row);
    };
    totalLine(QStringLiteral("Total Items"), QString::number(bill.totalItems), false);
    totalLine(QStringLiteral("Subtotal"), formatCurrency(bill.subtotal), false);
    // These are the charges the bill picked for display, not the full list the editors show. A
    // blank label falls back to "Charge".
    for (const OrderChargeLine& charge : bill.visibleCharges)
        totalLine(posLabelOr(charge.label, QStringLiteral("Charge")), posChargeAmountText(charge.amount), false);
    // Both values must be above zero. A discount of 5 % whose amount comes to 0 adds no line,
    // though the percentage stays in its field.
    if (bill.discountPercent > 0 && bill.discountPercentAmount > 0)
        totalLine(posPercentDiscountLabel(posLabelOr(state->discountLabel(), QStringLiteral("Discount")), bill.discountPercent),
                  QStringLiteral("- ") + formatCurrency(bill.discountPercentAmount), false);
    // The minus sign is part of the text. The bill holds discounts as positive amounts, which is
    // also why the test is for more than zero.
    if (bill.flatDiscount > 0)
        totalLine(posLabelOr(state->flatDiscountLabel(), QStringLiteral("Discount")), QStringLiteral("- ") + formatCurrency(bill.flatDiscount),
                  false);
    if (bill.gstTotal > 0)
        totalLine(QStringLiteral("GST"), formatCurrency(bill.gstTotal), false);
    auto* rule = new QFrame(panel);
    rule->setFixedHeight(1);
    rule->setStyleSheet(dark ? QStringLiteral("background: %1;").arg(kobuBorderSoft(this).name())
                             : QStringLiteral("background: rgba(255, 255, 255, 60);"));
    panelLayout->addWidget(rule);
    totalLine(QStringLiteral("Total"), formatCurrency(bill.grandTotal), true);
    layout->addWidget(panel);

    const bool placing = state->isPlacingOrder();
    auto* place = new QPushButton(placing ? QStringLiteral("Placing Order...") : QStringLiteral("Place Order"), content);
    place->setObjectName(QStringLiteral("pos-place-order"));
    // Needs at least one cart line and no order on its way. While an order is being placed the
    // button takes no clicks, so it cannot send the same order a second time.
    place->setEnabled(!placing && !state->cartItems().isEmpty());
    place->setMinimumHeight(48);
    place->setCursor(Qt::PointingHandCursor);
    // The disabled colours serve both the empty cart and the order in progress.
    place->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px; font-weight: 800; }"
                                        "QPushButton:disabled { background: %3; color: %4; }")
                             .arg(kobuPrimary(this).name(), kobuOnPrimary(this).name(), kobuSurfaceMuted(this).name(),
                                  kobuTextMuted(this).name()));
    if (placing) {
        // The button still draws its own centred text, and this layout puts the spinner on top of
        // it.
        auto* inner = new QHBoxLayout(place);
        inner->setContentsMargins(0, 0, 0, 0);
        auto* spinner = new KobuSpinner(16, 2, place);
        spinner->setColor(Qt::white);
        inner->addStretch(1);
        inner->addWidget(spinner);
        // Reserves the width of the text plus 32, which moves the spinner to the left of the text.
        // For a text of 120 and a spinner of 16 the group is 168 wide, so the spinner ends 68 left
        // of the centre and the text starts at 60.
        inner->addSpacing(place->fontMetrics().horizontalAdvance(place->text()) + 32);
        inner->addStretch(1);
    } else {
        place->setIconSize(QSize(18, 18));
        // Drawn for the screen's pixel ratio, so the icon stays sharp on scaled displays.
        place->setIcon(QIcon(kobuSvgPixmap(kOrdersIconCheck, QSizeF(18, 18), kobuOnPrimary(this), devicePixelRatioF())));
    }
    // Starts submitOrder without waiting for it. The waiting look above comes from isPlacingOrder
    // at the next build, not from this handler.
    connect(place, &QPushButton::clicked, state, [guard] {
        if (guard)
            runDetached(guard->submitOrder(), kPosTag);
    });
    layout->addWidget(place);
    layout->addStretch(1);
    return content;
}

} // namespace kobu

/*
 * Draws the edit form of one order: its items, its charges and discounts, the running bill and the
 * save button. The widgets hold no data of their own: each redraw builds a new content tree from
 * OrdersTabState, and clicks and typing go straight back to that state. Redraws are asked for
 * through rebuild(), while rebuildNow() does the work and keeps the focused field and, for the
 * same opening of an order, the scroll place. The amounts in the bill panel come from one
 * orderEditFigures() result, which also supplies the tax shown on the automatic GST line.
 */
#include "app/features/orders/ui/order_editor.h"

#include "app/shared/widgets/page_scroll.h"
#include "app/shared/bill/bill_tax.h"
#include "app/features/orders/order_documents.h"
#include "app/features/orders/order_edit_figures.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/widgets/orders_page_parts.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/character_limit.h"
#include "app/shared/widgets/field_focus.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/themed_widget.h"
#include "app/shared/widgets/scroll_place.h"
#include "backend/client/text_limits.h"
#include "backend/client/bill_rule.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

QString lineAmount(double amount)
{
    return formatCurrency(amount);
}

// A titled card of the editor; its layout holds the title first.
QFrame* sectionCard(const QString& objectName, const QString& title, QWidget* parent)
{
    // The layout must stay a QVBoxLayout, because buildContent() casts card->layout() to that type
    // to add its rows below the title.
    auto* card = new QFrame(parent);
    card->setObjectName(objectName);
    setSurfaceTone(card, SurfaceTone::Card);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(styledLabel(title, 900, 17, TextTone::Strong, card));
    return card;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("orders-edit-divider"));
    line->setFixedHeight(1);
    // The colour is fixed when the line is made; a theme change reaches it through the rebuild
    // that the view asks for.
    line->setStyleSheet(QStringLiteral("background: %1;").arg(kobuBorderSoft(parent).name(QColor::HexArgb)));
    return line;
}

// A round icon button; its name is what it does.
QAbstractButton* iconButton(const QString& icon, TextTone tone, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(34, 34);
    setToneIcon(button, icon, 24, tone);
    return button;
}

} // namespace

OrderEditView::OrderEditView(OrdersTabState* state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("orders-edit-view"));
    // Drawn from the state with the colours of the theme in use.
    redrawOnThemeChange(this, [this] { rebuild(); });
    fillWithScrollArea(this, m_scroll);
    m_place = new KobuScrollPlace(m_scroll);
}

// Hands the request to m_rebuild and draws nothing itself, so a caller must not expect the new
// widgets to be there when this returns.
void OrderEditView::rebuild()
{
    m_rebuild.request();
}

// The order of steps matters. The focus is noted while the old fields still exist, the key is
// stored before buildContent() uses it as the object name, and the focus is restored only once the
// new content is in place.
void OrderEditView::rebuildNow()
{
    // The totals follow the typing, so the field typed in keeps the cursor.
    const ScrollFieldFocus focus(m_scroll);
    const std::optional<OrderSummary> order = m_state->editingOrder();
    // The key names one opening of the editor, not just one order: open count 3 and id 7 give
    // orders-edit-view-3-7. Typing leaves it unchanged, so the scroll place is kept, while opening
    // the same order again gives orders-edit-view-4-7 and resets it.
    const QString key = order ? QStringLiteral("orders-edit-view-%1-%2").arg(m_state->editOpenCount()).arg(order->id)
                              : QStringLiteral("orders-edit-empty-view-%1").arg(m_state->viewOpenCount());
    if (key != m_scrollKey)
        m_place->reset();
    m_scrollKey = key;
    m_place->setWidget(buildContent());
    focus.restore(m_scroll);
}

// Returns a widget without a parent, which rebuildNow() passes to m_place. It reads the order from
// the state again and falls back to a single card when there is none to edit.
QWidget* OrderEditView::buildContent()
{
    auto* content = new QWidget;
    content->setObjectName(m_scrollKey);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(kobuPageListPadding(this));
    layout->setSpacing(12);
    const std::optional<OrderSummary> order = m_state->editingOrder();
    if (!order) {
        layout->addWidget(new EmptyStateCard(QStringLiteral("Order not found"), QStringLiteral("This order cannot be edited right now."), content));
        layout->addStretch(1);
        return content;
    }
    OrdersTabState* state = m_state;
    layout->addWidget(styledLabel(QStringLiteral("Edit ") + order->order_number, 900, 24, TextTone::Strong, content));

    auto* items = sectionCard(QStringLiteral("orders-edit-items"), QStringLiteral("Items"), content);
    auto* itemsLayout = static_cast<QVBoxLayout*>(items->layout());
    if (state->editItems().isEmpty())
        itemsLayout->addWidget(new WarningCard(QStringLiteral("No items"), QStringLiteral("An order must keep at least one item before saving."), items));
    // Dividers go between lines only, so three items get two of them and a single item gets none.
    bool firstLine = true;
    for (const OrderItemSummary& line : state->editItems()) {
        if (!firstLine)
            itemsLayout->addWidget(divider(items));
        firstLine = false;
        auto* row = new QWidget(items);
        row->setObjectName(QStringLiteral("orders-edit-item"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        rowLayout->setSpacing(6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* name = styledLabel(line.item_name, 800, 14, TextTone::Strong, row);
        name->setObjectName(QStringLiteral("orders-edit-item-name"));
        texts->addWidget(name);
        // The total after the equals sign comes from billLineTotal() and is not multiplied out
        // here, so any change to how a line is totalled belongs in that function.
        QLabel* figures = styledLabel(lineAmount(line.unit_price) + QStringLiteral(" x ") + QString::number(line.quantity)
                                          + QStringLiteral(" = ") + lineAmount(billLineTotal(line.unit_price, line.quantity)),
                                      600, 12, TextTone::Muted, row);
        figures->setObjectName(QStringLiteral("orders-edit-item-figures"));
        keepPlainLetters(figures);
        texts->addWidget(figures);
        rowLayout->addLayout(texts, 1);
        QAbstractButton* minus = iconButton(kOrdersIconRemoveCircle, TextTone::Strong, QStringLiteral("Decrease"), row);
        QLabel* quantity = styledLabel(QString::number(line.quantity), 900, 15, TextTone::Strong, row);
        quantity->setWordWrap(false);
        quantity->setAlignment(Qt::AlignCenter);
        quantity->setMinimumWidth(24);
        QAbstractButton* plus = iconButton(kOrdersIconAddCircle, TextTone::Strong, QStringLiteral("Increase"), row);
        QAbstractButton* remove = iconButton(kOrdersIconDelete, TextTone::Danger, QStringLiteral("Remove"), row);
        // The handlers run long after this loop has ended, so they capture a copy of the id and
        // not the line. The state is the context object, which ends the connections if it is
        // destroyed before the buttons.
        const QString id = line.id;
        connect(minus, &QAbstractButton::clicked, state, [state, id] { state->decreaseEditItem(id); });
        connect(plus, &QAbstractButton::clicked, state, [state, id] { state->increaseEditItem(id); });
        connect(remove, &QAbstractButton::clicked, state, [state, id] { state->removeEditItem(id); });
        // The casts give the list one element type; buttons and a label together would not let the
        // compiler deduce it.
        for (QWidget* widget : {static_cast<QWidget*>(minus), static_cast<QWidget*>(quantity), static_cast<QWidget*>(plus),
                                static_cast<QWidget*>(remove)})
            rowLayout->addWidget(widget);
        itemsLayout->addWidget(row);
    }
    layout->addWidget(items);

    auto* charges = sectionCard(QStringLiteral("orders-edit-charges"), QStringLiteral("Charges & Discounts"), content);
    auto* chargesLayout = static_cast<QVBoxLayout*>(charges->layout());
    const OrderEditFields& fields = state->editFields();
    // Worked out once per build and used both for the GST line and for the bill panel, so the two
    // cannot show different taxes.
    const OrderEditFigures figures = orderEditFigures(state->editItems(), state->editCharges(), fields);
    for (const OrderChargeLine& charge : state->editCharges()) {
        // The automatic GST line shows the tax of the lines as they now are,
        // the amount the totals count and the save writes.
        double shownAmount = charge.amount;
        if (kobuIsAutoGstCharge(charge)) {
            // Starts from 0 so that a GST line missing from keptCharges shows no tax. With a
            // stored amount of 18 and a kept amount of 9 the row shows 9, and with no kept line of
            // that id it shows 0.
            shownAmount = 0;
            for (const OrderChargeLine& kept : figures.keptCharges) {
                if (kept.id == charge.id)
                    shownAmount = kept.amount;
            }
        }
        auto* row = new QFrame(charges);
        row->setObjectName(QStringLiteral("orders-edit-charge"));
        setSurfaceTone(row, SurfaceTone::Soft);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 4, 4, 4);
        rowLayout->addWidget(styledLabel(charge.label + QStringLiteral(": ") + lineAmount(shownAmount), 700, 14, TextTone::Body, row), 1);
        // While the bill adds GST its line follows the items; taking it off
        // would save a total every bill puts the tax back on.
        if (state->canRemoveEditCharge(charge)) {
            QAbstractButton* close = iconButton(kOrdersIconClose, TextTone::Muted, QStringLiteral("Remove charge"), row);
            const QString id = charge.id;
            connect(close, &QAbstractButton::clicked, state, [state, id] { state->removeChargeLine(id); });
            rowLayout->addWidget(close);
        } else {
            // The row keeps the height of one with its button.
            rowLayout->addSpacing(34);
            // 34 is the height of the missing button and 8 the layout's margins, 4 above and 4
            // below, which makes 42.
            row->setMinimumHeight(34 + 8);
        }
        chargesLayout->addWidget(row);
    }
    // Makes one input bound to a member of OrderEditFields. The redraw flag is passed on to
    // setEditFields(): the two discount values send true, because the bill below depends on them,
    // and the labels and the charge amount send false. The numeric hint only suggests a keyboard
    // layout and does not reject letters, so the state can receive text that is not a number.
    auto field = [&](const QString& placeholder, const QString& value, bool numeric, QString OrderEditFields::*member, bool redraw) {
        auto* edit = new QLineEdit(value, charges);
        edit->setPlaceholderText(placeholder);
        edit->setObjectName(placeholder);
        if (numeric)
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        else
            keepNameLine(edit, textlimit::label);
        // textEdited fires for the user's typing but not for text set by code, so filling the
        // field during a rebuild does not write back to the state and ask for another one.
        connect(edit, &QLineEdit::textEdited, state, [state, member, redraw](const QString& text) {
            // Starts from the fields as they are now and not as they were when the form was built.
            // After typing a charge label, which asks for no redraw, typing the amount would
            // otherwise put the old label back.
            OrderEditFields next = state->editFields();
            next.*member = text;
            state->setEditFields(next, redraw);
        });
        return edit;
    };
    auto* chargeRow = new QWidget(charges);
    auto* chargeRowLayout = new QHBoxLayout(chargeRow);
    chargeRowLayout->setContentsMargins(0, 0, 0, 0);
    chargeRowLayout->addWidget(field(QStringLiteral("Charge Label"), fields.chargeLabel, false, &OrderEditFields::chargeLabel, false));
    chargeRowLayout->addWidget(field(QStringLiteral("Amount"), fields.chargeAmount, true, &OrderEditFields::chargeAmount, false));
    chargesLayout->addWidget(chargeRow);
    auto* addCharge = new QPushButton(QStringLiteral("Add Charge"), charges);
    makeOutlined(addCharge, kOrdersIconAdd);
    // Passes no values, since each keystroke in the two fields above has already gone into the
    // state.
    connect(addCharge, &QPushButton::clicked, state, [state] { state->addChargeLine(); });
    chargesLayout->addWidget(addCharge);
    chargesLayout->addWidget(field(QStringLiteral("Percent Discount Label"), fields.percentDiscountLabel, false, &OrderEditFields::percentDiscountLabel, false));
    chargesLayout->addWidget(field(QStringLiteral("Percent Discount"), fields.percentDiscount, true, &OrderEditFields::percentDiscount, true));
    chargesLayout->addWidget(field(QStringLiteral("Flat Discount Label"), fields.flatDiscountLabel, false, &OrderEditFields::flatDiscountLabel, false));
    chargesLayout->addWidget(field(QStringLiteral("Flat Discount Amount"), fields.flatDiscount, true, &OrderEditFields::flatDiscount, true));
    layout->addWidget(charges);

    auto* bill = new QFrame(content);
    bill->setObjectName(QStringLiteral("orders-edit-bill"));
    const bool dark = kobuIsDark(this);
    // The selector names the panel by its id because QLabel is itself a QFrame; a plain QFrame
    // rule would give every label in the panel the background and the border too.
    bill->setStyleSheet(dark ? QStringLiteral("QFrame#orders-edit-bill { background: %1; border: 1px solid %2; border-radius: 16px; }")
                                   .arg(kobuSurface(this).name(), kobuBorder(this).name())
                             : QStringLiteral("QFrame#orders-edit-bill { background: #141417; border-radius: 16px; }"));
    auto* billLayout = new QVBoxLayout(bill);
    billLayout->setContentsMargins(16, 14, 16, 14);
    billLayout->setSpacing(6);
    // Adds one row to the bill, so the order of the calls below is the order on screen. The value
    // is already formatted text, which lets the discount carry its minus sign.
    auto totalLine = [&](const QString& label, const QString& value, bool emphasised) {
        auto* row = new QWidget(bill);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        // Sizes in pixels, as the application font is: a point size taken
        // from it would be -1 and the line a few pixels high.
        const QFont font = emphasised ? kobuWindowsFont(900, 18) : kobuWindowsFont(600, 14);
        auto* left = new QLabel(label, row);
        auto* right = new QLabel(value, row);
        // On the near-black panel of the light theme the hero colours read;
        // on the dark theme's surface the ordinary ones.
        const TextTone strong = dark ? TextTone::Strong : TextTone::HeroStrong;
        kobuStyleLabel(left, font, emphasised ? strong : (dark ? TextTone::Muted : TextTone::Hero));
        kobuStyleLabel(right, font, strong);
        right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rowLayout->addWidget(left, 1);
        rowLayout->addWidget(right);
        billLayout->addWidget(row);
    };
    totalLine(QStringLiteral("Subtotal"), formatCurrency(figures.subtotal), false);
    totalLine(QStringLiteral("Charges"), formatCurrency(figures.chargesTotal), false);
    // Both discounts are shown as one sum: 50 from the percentage and 20 flat appear as 70 after
    // the minus sign.
    totalLine(QStringLiteral("Discount"), QStringLiteral("- ") + formatCurrency(figures.percentAmount + figures.flatDiscount), false);
    QFrame* rule = divider(bill);
    // Replaces the divider's own colour, which is chosen for the theme's surfaces, with a faint
    // white that shows on the near-black panel.
    if (!dark)
        rule->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 60);"));
    billLayout->addWidget(rule);
    totalLine(QStringLiteral("Total"), formatCurrency(figures.grandTotal), true);
    layout->addWidget(bill);

    auto* save = new QPushButton(state->isSaving() ? QStringLiteral("Saving...") : QStringLiteral("Save Order"), content);
    save->setObjectName(QStringLiteral("orders-edit-save"));
    // A disabled button sends no clicks, so this one cannot ask for a second save while the first
    // is running. The label and this flag are read only at build time, so a change in isSaving()
    // shows after the next rebuild.
    save->setEnabled(!state->isSaving());
    save->setMinimumHeight(44);
    save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 12px; font-weight: 700; }")
                            .arg(kobuPrimary(this).name(), kobuOnPrimary(this).name()));
    if (state->isSaving()) {
        // A small spinner where the icon was, just before the centred label.
        auto* inner = new QHBoxLayout(save);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(0);
        auto* spinner = new KobuSpinner(16, 2, save);
        spinner->setColor(kobuOnPrimary(this));
        inner->addStretch(1);
        inner->addWidget(spinner);
        // The gap reserves the room of the centred label, so the spinner ends 8 pixels before it.
        // In a button 300 wide with a text of 60, spinner and gap take 16 + 92 = 108, each stretch
        // gets 96, the spinner covers 96 to 112 and the label starts at 120.
        inner->addSpacing(save->fontMetrics().horizontalAdvance(save->text()) + 32);
        inner->addStretch(1);
    } else {
        save->setIconSize(QSize(18, 18));
        // The device pixel ratio is passed along so that the icon can be drawn at the screen's
        // real resolution.
        save->setIcon(QIcon(kobuSvgPixmap(kOrdersIconSave, QSizeF(18, 18), kobuOnPrimary(this), devicePixelRatioF())));
    }
    connect(save, &QPushButton::clicked, state, [state] { state->requestSaveEditedOrder(); });
    layout->addWidget(save);
    // Takes up the spare height, so a short order keeps its cards at the top instead of having
    // them stretched.
    layout->addStretch(1);
    return content;
}

} // namespace kobu

/*
 * Works out the figures of an order edit and draws the page on which it is made. The page keeps no
 * order data of its own: buttons and fields call OrdersTabState, and each rebuild reads everything
 * back from it. rebuild() queues a single rebuildNow(), which has buildContent() make a whole new
 * widget tree, swaps it into the scroll area and then puts back scroll position, focus and cursor.
 * One orderEditFigures result per build feeds both the automatic GST rows and the bill panel, so
 * the two agree.
 */
#include "app/features/orders/order_editor.h"

#include "app/features/orders/bill_tax.h"
#include "app/features/orders/order_documents.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/theme/theme_access.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/state_cards.h"
#include "platform/clock.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

QString lineAmount(double amount)
{
    return QStringLiteral("INR ") + indianGroupedAmount(std::max(0.0, amount));
}

} // namespace

// The sums are added up without rounding; only the automatic GST amount is rounded. With items of
// 250, charges of 20, a 10 percent discount and a flat 15, percentAmount is 25 and grandTotal is
// 250 + 20 - 25 - 15 = 230.
OrderEditFigures orderEditFigures(const QList<OrderItemSummary>& items, const QList<OrderChargeLine>& charges,
                                  const OrderEditFields& fields)
{
    OrderEditFigures figures;
    for (const OrderItemSummary& line : items)
        figures.subtotal += line.unit_price * double(line.quantity);
    const KobuBillTaxBreakdown tax = kobuBuildBillTaxBreakdown(true, items);
    for (OrderChargeLine charge : charges) {
        if (kobuIsAutoGstCharge(charge))
            charge.amount = kobuRoundBillMoney(tax.totalTax);
        // Testing after the recalculation drops an automatic GST line once the items bear no tax,
        // and drops any charge of 0 or less.
        if (charge.amount > 0) {
            figures.keptCharges.append(charge);
            figures.chargesTotal += charge.amount;
        }
    }
    figures.percent = clampPercent(fields.percentDiscount);
    // The percentage is taken on the items alone, without the charges.
    figures.percentAmount = figures.percent > 0 ? figures.subtotal * figures.percent / 100 : 0;
    figures.flatDiscount = doubleValue(fields.flatDiscount);
    // Discounts larger than the bill bring the total to 0, not below; percentAmount and
    // flatDiscount still keep their full values.
    figures.grandTotal = std::max(0.0, figures.subtotal + figures.chargesTotal - figures.percentAmount - figures.flatDiscount);
    return figures;
}

QString cleanNumber(double number)
{
    // NaN is unequal to itself and infinity fails the 1e15 bound, so neither reaches the integer
    // cast, which would be undefined for them.
    if (number == std::floor(number) && std::abs(number) < 1e15)
        return QString::number(qint64(number));
    return QString::number(number, 'f', 2);
}

QString localId(const QString& prefix)
{
    const qint64 micros = clock().nowUtc().toMSecsSinceEpoch() * 1000;
    return QStringLiteral("%1-%2-%3").arg(prefix).arg(micros).arg(QUuid::createUuid().toString(QUuid::Id128));
}

// Only the names are lower-cased; ids are compared with their case as stored. The unit price
// enters with two decimals, so prices that print alike, such as 99.501 and 99.50, give one key.
QString orderEditItemKey(const OrderItemSummary& line)
{
    QString item = line.menu_item_id.trimmed();
    if (item.isEmpty())
        item = line.item_name.trimmed().toLower();
    QString variant = line.variant_id.trimmed();
    if (variant.isEmpty())
        variant = line.variant_name.trimmed().toLower();
    return item + QLatin1Char('|') + variant + QLatin1Char('|') + QString::number(line.unit_price, 'f', 2);
}

QString orderEditItemLabel(const OrderItemSummary& line)
{
    const QString variant = line.variant_name.trimmed();
    return variant.isEmpty() ? line.item_name : line.item_name + QStringLiteral(" (") + variant + QLatin1Char(')');
}

// line_total is the unrounded product, the same one orderEditFigures adds to the subtotal, so the
// rows sum to that figure.
QVariantList orderItemsAuditRows(const QList<OrderItemSummary>& lines)
{
    QVariantList rows;
    for (const OrderItemSummary& line : lines) {
        rows.append(QVariantMap{{QStringLiteral("name"), line.item_name},
                                {QStringLiteral("variant_name"), line.variant_name},
                                {QStringLiteral("price"), line.unit_price},
                                {QStringLiteral("quantity"), line.quantity},
                                {QStringLiteral("line_total"), line.unit_price * double(line.quantity)},
                                {QStringLiteral("sac_code"), line.sac_code},
                                {QStringLiteral("gst_percent"), line.gst_percent},
                                {QStringLiteral("cgst_percent"), line.cgst_percent},
                                {QStringLiteral("sgst_percent"), line.sgst_percent}});
    }
    return rows;
}

QString orderEditAuditSummary(const OrderSummary& order, const QList<OrderItemSummary>& editedLines,
                              const OrderEditFigures& figures)
{
    QHash<QString, OrderItemSummary> before;
    QHash<QString, OrderItemSummary> after;
    QStringList keys;
    for (const OrderItemSummary& line : order.items) {
        const QString key = orderEditItemKey(line);
        // The key is tested before the insert; afterwards contains() would be true for every line
        // and no stored key would be listed.
        if (!before.contains(key))
            keys.append(key);
        before.insert(key, line);
    }
    for (const OrderItemSummary& line : editedLines) {
        const QString key = orderEditItemKey(line);
        if (!before.contains(key) && !after.contains(key))
            keys.append(key);
        after.insert(key, line);
    }
    auto label = [&](const QString& key) {
        return orderEditItemLabel(after.contains(key) ? after.value(key) : before.value(key)).toLower();
    };
    std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) {
        const QString left = label(a);
        const QString right = label(b);
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                            [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
    });

    QStringList entries;
    for (const QString& key : keys) {
        const bool wasThere = before.contains(key);
        const bool isThere = after.contains(key);
        if (wasThere && !isThere) {
            entries << QStringLiteral("removed %1 x %2").arg(QString::number(before.value(key).quantity), orderEditItemLabel(before.value(key)));
        } else if (!wasThere && isThere) {
            entries << QStringLiteral("added %1 x %2").arg(QString::number(after.value(key).quantity), orderEditItemLabel(after.value(key)));
        } else if (before.value(key).quantity != after.value(key).quantity) {
            // A price that prints differently makes another key, so it shows as one removed and
            // one added entry instead of coming here.
            entries << QStringLiteral("%1 quantity changed from %2 to %3")
                           .arg(orderEditItemLabel(after.value(key)), QString::number(before.value(key).quantity),
                                QString::number(after.value(key).quantity));
        }
    }

    auto differs = [](double a, double b) { return std::abs(a - b) > 0.001; };
    if (differs(order.charges_total, figures.chargesTotal))
        entries << QStringLiteral("charges changed from %1 to %2").arg(formatCurrency(order.charges_total), formatCurrency(figures.chargesTotal));
    if (differs(order.discount_percent, figures.percent))
        entries << QStringLiteral("discount percent changed from %1% to %2%").arg(cleanNumber(order.discount_percent), cleanNumber(figures.percent));
    if (differs(order.flat_discount, figures.flatDiscount))
        entries << QStringLiteral("flat discount changed from %1 to %2").arg(formatCurrency(order.flat_discount), formatCurrency(figures.flatDiscount));
    if (differs(order.grand_total, figures.grandTotal))
        entries << QStringLiteral("total changed from %1 to %2").arg(formatCurrency(order.grand_total), formatCurrency(figures.grandTotal));
    if (entries.isEmpty())
        return QStringLiteral("saved without item or total changes");
    return entries.mid(0, 8).join(QStringLiteral("; "));
}

OrderEditView::OrderEditView(OrdersTabState* state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("orders-edit-view"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
}

// Several requests in one turn of the event loop end in one rebuild, as m_rebuildPending turns
// away the later ones. The queued call also lets a button or field whose signal led here finish
// its handler before rebuildNow deletes it.
void OrderEditView::rebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the build, so a request that comes in during it queues another pass and
        // is not lost.
        m_rebuildPending = false;
        rebuildNow();
    }, Qt::QueuedConnection);
}

// What must survive is read first, because setWidget deletes the old page with its fields; the
// restoring follows once the new page is in place.
void OrderEditView::rebuildNow()
{
    // The totals follow the typing, so the field typed in keeps the cursor.
    const auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // The field is remembered by object name, as its pointer dies with the old page. Focus
    // elsewhere in the application gives an empty name and is left alone.
    const QString focusedName = focused && m_scroll->isAncestorOf(focused) ? focused->objectName() : QString();
    const int cursor = focused ? focused->cursorPosition() : 0;
    const std::optional<OrderSummary> order = m_state->editingOrder();
    // A changed open count or order id makes another key: going from "orders-edit-view-3-A" to
    // "orders-edit-view-4-A" starts at the top, while an unchanged key keeps its scroll position.
    const QString key = order ? QStringLiteral("orders-edit-view-%1-%2").arg(m_state->editOpenCount()).arg(order->id)
                              : QStringLiteral("orders-edit-empty-view-%1").arg(m_state->viewOpenCount());
    const int position = key == m_scrollKey ? m_scroll->verticalScrollBar()->value() : 0;
    // Set before buildContent(), which takes the content's object name from it.
    m_scrollKey = key;
    m_scroll->setWidget(buildContent());
    m_scroll->verticalScrollBar()->setValue(position);
    if (!focusedName.isEmpty()) {
        // The new page may no longer hold the field, for instance when the order is gone; then no
        // focus is set.
        if (auto* field = m_scroll->widget()->findChild<QLineEdit*>(focusedName)) {
            field->setFocus();
            field->setCursorPosition(cursor);
        }
    }
}

// The result has no parent yet; setWidget in rebuildNow takes ownership of it and deletes the tree
// before it. Without an order to edit, the page is just the message card.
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
    auto* title = new QLabel(QStringLiteral("Edit ") + order->order_number, content);
    QFont titleFont = title->font();
    titleFont.setPointSize(22);
    titleFont.setWeight(QFont::Black);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto* items = new QFrame(content);
    items->setObjectName(QStringLiteral("orders-edit-items"));
    auto* itemsLayout = new QVBoxLayout(items);
    itemsLayout->addWidget(new QLabel(QStringLiteral("Items"), items));
    if (state->editItems().isEmpty())
        itemsLayout->addWidget(new WarningCard(QStringLiteral("No items"), QStringLiteral("An order must keep at least one item before saving."), items));
    for (const OrderItemSummary& line : state->editItems()) {
        auto* row = new QWidget(items);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* text = new QLabel(line.item_name + QLatin1Char('\n') + lineAmount(line.unit_price) + QStringLiteral(" x ")
                                    + QString::number(line.quantity) + QStringLiteral(" = ") + lineAmount(line.unit_price * double(line.quantity)),
                                row);
        rowLayout->addWidget(text, 1);
        auto* minus = new QPushButton(QStringLiteral("\u2212"), row);
        auto* quantity = new QLabel(QString::number(line.quantity), row);
        auto* plus = new QPushButton(QStringLiteral("+"), row);
        auto* remove = new QPushButton(QStringLiteral("Remove"), row);
        remove->setStyleSheet(QStringLiteral("color: #B91C1C;"));
        // The id is copied because the click comes long after this loop, when a reference to line
        // could dangle.
        const QString id = line.id;
        connect(minus, &QPushButton::clicked, state, [state, id] { state->decreaseEditItem(id); });
        connect(plus, &QPushButton::clicked, state, [state, id] { state->increaseEditItem(id); });
        connect(remove, &QPushButton::clicked, state, [state, id] { state->removeEditItem(id); });
        // The casts give the list a single element type; a mix of QPushButton and QLabel pointers
        // would not deduce.
        for (QWidget* widget : {static_cast<QWidget*>(minus), static_cast<QWidget*>(quantity), static_cast<QWidget*>(plus),
                                static_cast<QWidget*>(remove)})
            rowLayout->addWidget(widget);
        itemsLayout->addWidget(row);
    }
    layout->addWidget(items);

    auto* charges = new QFrame(content);
    auto* chargesLayout = new QVBoxLayout(charges);
    chargesLayout->addWidget(new QLabel(QStringLiteral("Charges & Discounts"), charges));
    const OrderEditFields& fields = state->editFields();
    const OrderEditFigures figures = orderEditFigures(state->editItems(), state->editCharges(), fields);
    // The loop runs over the edit's charges and not over keptCharges, so a line that counts for
    // nothing still has a row and can be removed.
    for (const OrderChargeLine& charge : state->editCharges()) {
        // The automatic GST line shows the tax of the lines as they now are,
        // the amount the totals count and the save writes.
        double shownAmount = charge.amount;
        if (kobuIsAutoGstCharge(charge)) {
            // Stays 0 when the automatic line is not among keptCharges, which happens when the
            // items' tax comes to 0.
            shownAmount = 0;
            for (const OrderChargeLine& kept : figures.keptCharges) {
                if (kept.id == charge.id)
                    shownAmount = kept.amount;
            }
        }
        auto* row = new QWidget(charges);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(new QLabel(charge.label + QStringLiteral(": ") + lineAmount(shownAmount), row), 1);
        auto* close = new QPushButton(QStringLiteral("\u00D7"), row);
        const QString id = charge.id;
        connect(close, &QPushButton::clicked, state, [state, id] { state->removeChargeLine(id); });
        rowLayout->addWidget(close);
        chargesLayout->addWidget(row);
    }
    // The placeholder doubles as the object name by which rebuildNow finds the field again, so it
    // must be unique on the page. member picks the text to write, and redraw is handed to the
    // state with it.
    auto field = [&](const QString& placeholder, const QString& value, bool numeric, QString OrderEditFields::*member, bool redraw) {
        auto* edit = new QLineEdit(value, charges);
        edit->setPlaceholderText(placeholder);
        edit->setObjectName(placeholder);
        // This is a hint for input methods such as on-screen keyboards and not a validator, so
        // other characters can still be typed.
        if (numeric)
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // textEdited fires on the user's typing and not on setText, so filling the field does not
        // feed back into the state. member and redraw are captured by value because they are gone
        // by the time the user types.
        connect(edit, &QLineEdit::textEdited, state, [state, member, redraw](const QString& text) {
            // The fields are read afresh at each edit, so text typed into the other fields since
            // the page was built is not overwritten.
            OrderEditFields next = state->editFields();
            next.*member = text;
            state->setEditFields(next, redraw);
        });
        return edit;
    };
    auto* chargeRow = new QWidget(charges);
    auto* chargeRowLayout = new QHBoxLayout(chargeRow);
    chargeRowLayout->setContentsMargins(0, 0, 0, 0);
    // The two charge fields pass false for redraw, as their text enters no figure on the page.
    chargeRowLayout->addWidget(field(QStringLiteral("Charge Label"), fields.chargeLabel, false, &OrderEditFields::chargeLabel, false));
    chargeRowLayout->addWidget(field(QStringLiteral("Amount"), fields.chargeAmount, true, &OrderEditFields::chargeAmount, false));
    chargesLayout->addWidget(chargeRow);
    auto* addCharge = new QPushButton(QStringLiteral("+ Add Charge"), charges);
    connect(addCharge, &QPushButton::clicked, state, [state] { state->addChargeLine(); });
    chargesLayout->addWidget(addCharge);
    chargesLayout->addWidget(field(QStringLiteral("Percent Discount Label"), fields.percentDiscountLabel, false, &OrderEditFields::percentDiscountLabel, false));
    // The discounts pass true, since the bill panel depends on them; their labels do not.
    chargesLayout->addWidget(field(QStringLiteral("Percent Discount"), fields.percentDiscount, true, &OrderEditFields::percentDiscount, true));
    chargesLayout->addWidget(field(QStringLiteral("Flat Discount Label"), fields.flatDiscountLabel, false, &OrderEditFields::flatDiscountLabel, false));
    chargesLayout->addWidget(field(QStringLiteral("Flat Discount Amount"), fields.flatDiscount, true, &OrderEditFields::flatDiscount, true));
    layout->addWidget(charges);

    auto* bill = new QFrame(content);
    bill->setObjectName(QStringLiteral("orders-edit-bill"));
    const bool dark = kobuIsDark(this);
    // In the light theme the panel has a dark background of its own, so the labels are white in
    // both cases. The id selector keeps the border off the divider, which is a QFrame too.
    bill->setStyleSheet(dark ? QStringLiteral("QFrame#orders-edit-bill { background: %1; border: 1px solid %2; border-radius: 16px; } QLabel { color: white; }")
                                   .arg(kobuSurface(this).name(), kobuBorder(this).name())
                             : QStringLiteral("QFrame#orders-edit-bill { background: #141417; border-radius: 16px; } QLabel { color: white; }"));
    auto* billLayout = new QVBoxLayout(bill);
    auto totalLine = [&](const QString& label, const QString& value, bool emphasised) {
        auto* row = new QWidget(bill);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* left = new QLabel(label, row);
        auto* right = new QLabel(value, row);
        if (emphasised) {
            QFont font = right->font();
            font.setBold(true);
            font.setPointSize(font.pointSize() + 3);
            left->setFont(font);
            right->setFont(font);
        }
        rowLayout->addWidget(left, 1);
        rowLayout->addWidget(right);
        billLayout->addWidget(row);
    };
    totalLine(QStringLiteral("Subtotal"), formatCurrency(figures.subtotal), false);
    totalLine(QStringLiteral("Charges"), formatCurrency(figures.chargesTotal), false);
    // The discount is shown in full even where the total stops at 0: a subtotal of 100 with a flat
    // discount of 150 and no charges shows 150 off and a total of 0.
    totalLine(QStringLiteral("Discount"), QStringLiteral("- ") + formatCurrency(figures.percentAmount + figures.flatDiscount), false);
    auto* divider = new QFrame(bill);
    divider->setFrameShape(QFrame::HLine);
    billLayout->addWidget(divider);
    totalLine(QStringLiteral("Total"), formatCurrency(figures.grandTotal), true);
    layout->addWidget(bill);

    auto* save = new QPushButton(state->isSaving() ? QStringLiteral("Saving...") : QStringLiteral("Save Order"), content);
    save->setObjectName(QStringLiteral("orders-edit-save"));
    // The button is off while a save runs, so a second click cannot ask for another; it comes back
    // with the next rebuild after isSaving() turns false.
    save->setEnabled(!state->isSaving());
    save->setMinimumHeight(44);
    save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 12px; font-weight: 700; }")
                            .arg(kobuPrimary(this).name(), kobuOnPrimary(this).name()));
    connect(save, &QPushButton::clicked, state, [state] { state->requestSaveEditedOrder(); });
    layout->addWidget(save);
    layout->addStretch(1);
    return content;
}

} // namespace kobu

#include "backend/client/bill_rule.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/order_figures.h"
#include "backend/embedded/settled_bills.h"
#include "backend/embedded/order_stock.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace kobu {

namespace {

// A line as the editor names it: its item, variant and price.
QString lineKey(const QVariantMap& line)
{
    return QStringList{line.value(QStringLiteral("menu_item_id")).toString().trimmed(),
                       line.value(QStringLiteral("variant_id")).toString().trimmed(),
                       QString::number(std::llround(line.value(QStringLiteral("unit_price")).toDouble() * 100))}
        .join(QChar(0x1F));
}

// The columns of a line an edit keeps as placed (its quantity and total
// are the edit's).
const QStringList kEditedLineColumns{
    QStringLiteral("menu_item_id"),      QStringLiteral("variant_id"),           QStringLiteral("item_name"),
    QStringLiteral("variant_name"),      QStringLiteral("unit_price"),           QStringLiteral("sac_code_snapshot"),
    QStringLiteral("gst_percent_snapshot"), QStringLiteral("cgst_percent_snapshot"), QStringLiteral("sgst_percent_snapshot")};

qint64 lineQuantity(const QVariant& value)
{
    if (const std::optional<qint64> units = wholeUnits(value))
        return *units;
    throw refusal(QStringLiteral("Each order line needs a whole quantity of at least 1."));
}

QSet<QString> textSet(const QVariant& list)
{
    QSet<QString> values;
    for (const QVariant& value : list.toList())
        values.insert(value.toString());
    return values;
}

// The order's money columns and lines in one step. Answers an empty list when
// the order no longer is what the editor loaded (closed, cancelled, or its
// lines or total changed), so the caller can reload instead of overwriting.
QVariant replaceOrderItems(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("order edit"), params,
                    {QStringLiteral("p_order_id"), QStringLiteral("p_order"), QStringLiteral("p_items"),
                     QStringLiteral("p_expected_item_ids"), QStringLiteral("p_expected_grand_total")});
    const QString orderId = params.value(QStringLiteral("p_order_id")).toString().trimmed();
    const Rows found = selectRows(transaction, QStringLiteral("orders"),
                                  QStringLiteral("id, restaurant_id, order_number, status, order_completed, payment_completed, grand_total, charges"),
                                  {{QStringLiteral("id"), orderId}});
    if (found.isEmpty())
        throw refusal(QStringLiteral("Order not found."));
    const Row order = found.first();
    const QString restaurantId = order.value(QStringLiteral("restaurant_id")).toString();
    if (!callerHolds(transaction.caller(), restaurantId, role::admin | role::manager))
        throw refusal(QStringLiteral("Only admins and managers can edit orders."));
    // A bill that was paid or put on an owner's tab stays as it was settled,
    // whatever the editor was shown.
    const bool tabbed = !selectRows(transaction, QStringLiteral("kobu_owner_tabs"), QStringLiteral("id"),
                                    {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("order_id"), orderId}})
                             .isEmpty();
    if (order.value(QStringLiteral("payment_completed")).toBool() || tabbed)
        throw refusal(QStringLiteral("This order is %1; its items can no longer change.")
                          .arg(tabbed ? QStringLiteral("on an owner tab") : QStringLiteral("paid")));

    const QVariantList items = params.value(QStringLiteral("p_items")).toList();
    if (items.isEmpty())
        throw refusal(QStringLiteral("An order must have at least one item."));

    QSet<QString> storedIds;
    const Rows storedLines = selectRows(transaction, QStringLiteral("order_items"), QStringLiteral("*"), {{QStringLiteral("order_id"), orderId}});
    for (const Row& line : storedLines)
        storedIds.insert(line.value(QStringLiteral("id")).toString());
    const bool unchanged = !order.value(QStringLiteral("order_completed")).toBool()
        && order.value(QStringLiteral("status")).toString() != QLatin1String("cancelled")
        && storedIds == textSet(params.value(QStringLiteral("p_expected_item_ids")))
        && std::abs(order.value(QStringLiteral("grand_total")).toDouble()
                    - params.value(QStringLiteral("p_expected_grand_total")).toDouble()) <= 0.001;
    if (!unchanged)
        return QVariantList{};

    // The editor changes quantities: each line is one the order holds, at
    // its price and tax rates as placed.
    QList<Row> edited;
    QList<FiguredLine> figured;
    for (const QVariant& value : items) {
        const QVariantMap sent = value.toMap();
        const auto same = std::find_if(storedLines.cbegin(), storedLines.cend(), [&](const Row& stored) {
            return lineKey(stored) == lineKey(sent);
        });
        if (same == storedLines.cend())
            throw refusal(QStringLiteral("An order edit keeps each line at its price: only quantities change."));
        Row line{{QStringLiteral("order_id"), orderId}, {QStringLiteral("restaurant_id"), restaurantId}};
        for (const QString& column : kEditedLineColumns)
            line.insert(column, same->value(column));
        const qint64 quantity = lineQuantity(sent.value(QStringLiteral("quantity")));
        line.insert(QStringLiteral("quantity"), quantity);
        line.insert(QStringLiteral("line_total"), billLineTotal(same->value(QStringLiteral("unit_price")).toDouble(), quantity));
        edited.append(line);
        FiguredLine& taxed = figured.emplace_back();
        taxed.menuItemId = line.value(QStringLiteral("menu_item_id")).toString();
        taxed.unitPrice = line.value(QStringLiteral("unit_price")).toDouble();
        taxed.quantity = quantity;
        taxed.sacCode = line.value(QStringLiteral("sac_code_snapshot"));
        taxed.gstPercent = line.value(QStringLiteral("gst_percent_snapshot"));
        taxed.cgstPercent = line.value(QStringLiteral("cgst_percent_snapshot"));
        taxed.sgstPercent = line.value(QStringLiteral("sgst_percent_snapshot"));
    }
    const QVariantMap sent = params.value(QStringLiteral("p_order")).toMap();
    Row patch = orderFiguresFor(transaction, restaurantId, figured, sent, order.value(QStringLiteral("charges")));

    // Added units come out of stock as at the till; units taken off go back
    // only while the kitchen has not accepted the order.
    const bool pending = order.value(QStringLiteral("status")).toString() == QLatin1String("pending");
    QList<MenuStockChange> stock;
    for (const MenuStockChange& was : orderLineUnits(transaction, restaurantId, orderId))
        stock.append({was.menuItemId, -was.units});
    for (const Row& line : std::as_const(edited)) {
        if (!line.value(QStringLiteral("menu_item_id")).isNull())
            stock.append({line.value(QStringLiteral("menu_item_id")).toString(), line.value(QStringLiteral("quantity")).toLongLong()});
    }
    QList<MenuStockChange> moved = netStockChanges(stock);
    if (!pending)
        moved.removeIf([](const MenuStockChange& change) { return change.units < 0; });
    moveOrderStock(transaction, restaurantId, orderId, order.value(QStringLiteral("order_number")), OrderStockReason::edited, moved);

    patch.insert(QStringLiteral("payment_completed"), false);
    patch.insert(QStringLiteral("updated_at"), transaction.now());
    updateRows(transaction, QStringLiteral("orders"), patch, {{QStringLiteral("id"), orderId}});

    QueryRequest removal;
    removal.kind = QueryRequest::Kind::Delete;
    removal.table = QStringLiteral("order_items");
    QueryFilter sameOrder;
    sameOrder.op = QueryFilter::Op::Eq;
    sameOrder.column = QStringLiteral("order_id");
    sameOrder.value = orderId;
    removal.filters = {sameOrder};
    transaction.runAsService(removal);
    for (const Row& row : std::as_const(edited))
        insertRow(transaction, QStringLiteral("order_items"), row);
    return QVariantList{QVariantMap{{QStringLiteral("id"), orderId}}};
}

// A merged bill with the next "MO-yyyyMMdd-NNN" number of its restaurant and
// day, counted and written in one step so two devices never share a number.
// Its figures are the store's, made from the sources named.
QVariant createMergedOrder(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("merged order"), params,
                    {QStringLiteral("p_restaurant_id"), QStringLiteral("p_day"), QStringLiteral("p_merged_order")});
    const QString restaurantId = params.value(QStringLiteral("p_restaurant_id")).toString().trimmed();
    if (!callerHolds(transaction.caller(), restaurantId, role::admin | role::manager))
        throw refusal(QStringLiteral("Only admins and managers can merge orders."));
    const QString day = params.value(QStringLiteral("p_day")).toString().trimmed();
    static const QRegularExpression dayPattern(QStringLiteral("^\\d{8}$"));
    // The terminal's local day: today somewhere on earth, never another.
    const QDate today = QDateTime::fromString(transaction.now(), Qt::ISODateWithMs).date();
    const QDate asked = QDate::fromString(day, QStringLiteral("yyyyMMdd"));
    if (!dayPattern.match(day).hasMatch() || !asked.isValid() || asked < today.addDays(-1) || asked > today.addDays(1))
        throw refusal(QStringLiteral("The merged bill needs today's day as yyyyMMdd."));

    QStringList sourceIds;
    for (const QVariant& source : params.value(QStringLiteral("p_merged_order")).toMap().value(QStringLiteral("source_orders")).toList())
        sourceIds.append(source.toMap().value(QStringLiteral("id")).toString());
    Row row = mergedBillFromSources(transaction, restaurantId, sourceIds);

    const QString prefix = QStringLiteral("MO-") + day + QLatin1Char('-');
    StoreStatement numbers = transaction.sql(
        QStringLiteral("SELECT merged_order_number FROM merged_orders WHERE restaurant_id = ? AND merged_order_number LIKE ?"),
        {restaurantId, prefix + QLatin1Char('%')});
    qint64 highest = 0;
    while (numbers.next()) {
        bool ok = false;
        const qint64 counter = numbers.value(0).toString().trimmed().mid(prefix.size()).toLongLong(&ok);
        if (ok && counter > highest)
            highest = counter;
    }
    const QString number = prefix + QStringLiteral("%1").arg(highest + 1, 3, 10, QLatin1Char('0'));

    const QString now = transaction.now();
    row.insert(QStringLiteral("restaurant_id"), restaurantId);
    row.insert(QStringLiteral("merged_order_number"), number);
    row.insert(QStringLiteral("status"), QStringLiteral("pending"));
    row.insert(QStringLiteral("order_completed"), false);
    row.insert(QStringLiteral("payment_completed"), false);
    row.insert(QStringLiteral("created_at"), now);
    row.insert(QStringLiteral("updated_at"), now);
    const Row inserted = insertRow(transaction, QStringLiteral("merged_orders"), row);
    return QVariantList{QVariantMap{{QStringLiteral("id"), inserted.value(QStringLiteral("id"))},
                                    {QStringLiteral("merged_order_number"), number},
                                    {QStringLiteral("grand_total"), row.value(QStringLiteral("grand_total"))}}};
}

Row pickColumns(const QVariantMap& sent, const QStringList& columns)
{
    Row picked;
    for (const QString& column : columns) {
        if (sent.contains(column))
            picked.insert(column, sent.value(column));
    }
    return picked;
}

// An order put on an owner's tab together with the owner's ledger row: both
// or neither. Answers an empty list when the order no longer is what the
// manager's screen showed (its status, completion, or paid meanwhile). The
// ledger row is the order's own figures at the store's time; p_tab, which
// older terminals send, is not read.
QVariant markOrderOwnerTab(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("owner tab"), params,
                    {QStringLiteral("p_order_id"), QStringLiteral("p_shown_status"), QStringLiteral("p_order_completed"),
                     QStringLiteral("p_owner_id")},
                    {QStringLiteral("p_bill"), QStringLiteral("p_tab")});
    const QString orderId = params.value(QStringLiteral("p_order_id")).toString().trimmed();
    const Rows found = selectRows(transaction, QStringLiteral("orders"), QStringLiteral("*"), {{QStringLiteral("id"), orderId}});
    const QString restaurantId = found.value(0).value(QStringLiteral("restaurant_id")).toString();
    if (found.isEmpty() || !callerHolds(transaction.caller(), restaurantId, role::member))
        throw refusal(QStringLiteral("Order not found."));
    if (!callerHolds(transaction.caller(), restaurantId, role::manager))
        throw refusal(QStringLiteral("Only a manager can move an order to an owner tab."));

    const Row& order = found.first();
    const QString stored = order.value(QStringLiteral("status")).toString().toLower();
    const bool asShown = shownOrderStatus(stored) == params.value(QStringLiteral("p_shown_status")).toString()
        && stored != QLatin1String("cancelled") && stored != QLatin1String("tabbed")
        && !order.value(QStringLiteral("payment_completed")).toBool()
        && order.value(QStringLiteral("order_completed")).toBool() == params.value(QStringLiteral("p_order_completed")).toBool();
    if (!asShown)
        return QVariantList{};

    const QString at = transaction.now();
    Row patch = pickColumns(params.value(QStringLiteral("p_bill")).toMap(),
                            {QStringLiteral("grand_total"), QStringLiteral("charges"), QStringLiteral("charges_total")});
    patch.insert(QStringLiteral("status"), QStringLiteral("tabbed"));
    patch.insert(QStringLiteral("order_completed"), true);
    patch.insert(QStringLiteral("updated_at"), at);
    // The tab writes the bill down as the bill rule makes it, never other
    // figures (a wrong one refused in the direct write's words); an order
    // completed only now takes the store's time.
    checkBillValues(QStringLiteral("orders"), patch);
    Row asSent = patch;
    patch = orderPatchFigures(transaction, order, patch, ChargesForm::given);
    // The bill as sent, with the figures the rule made of it (a GST line
    // the order was not placed with gone), written down as it stands.
    for (const QString& column : {QStringLiteral("charges"), QStringLiteral("charges_total"), QStringLiteral("grand_total")}) {
        if (asSent.contains(column))
            asSent.insert(column, patch.value(column));
    }
    checkOrderBillChange(order, asSent, transaction.factsOf(QStringLiteral("orders"), order, asSent));
    updateRows(transaction, QStringLiteral("orders"), patch, {{QStringLiteral("id"), orderId}});

    // The ledger row last: when it cannot be written, the transaction takes
    // the order's change back with it.
    const QString ownerId = params.value(QStringLiteral("p_owner_id")).toString().trimmed();
    if (selectRows(transaction, QStringLiteral("kobu_restaurant_owners"), QStringLiteral("id"),
                   {{QStringLiteral("id"), ownerId}, {QStringLiteral("restaurant_id"), restaurantId},
                    {QStringLiteral("is_active"), true}})
            .isEmpty())
        throw refusal(QStringLiteral("Owner not found."));
    const QString userId = transaction.caller().actor.userId;
    Row tab = ownerTabEntry(transaction, orderId);
    tab.insert(QStringLiteral("restaurant_id"), restaurantId);
    tab.insert(QStringLiteral("owner_id"), ownerId);
    tab.insert(QStringLiteral("tabbed_by_user_id"), userId.isEmpty() ? QVariant() : QVariant(userId));
    tab.insert(QStringLiteral("tabbed_at"), at);
    const Row sameOrder{{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("order_id"), orderId}};
    if (selectRows(transaction, QStringLiteral("kobu_owner_tabs"), QStringLiteral("id"), sameOrder).isEmpty())
        insertRow(transaction, QStringLiteral("kobu_owner_tabs"), tab);
    else
        updateRows(transaction, QStringLiteral("kobu_owner_tabs"), tab, sameOrder);
    return QVariantList{QVariantMap{{QStringLiteral("id"), orderId}}};
}

} // namespace

void registerOrderEditProcedures(EmbeddedBackend& backend)
{
    backend.registerProcedure(QStringLiteral("kobu_replace_order_items"), replaceOrderItems);
    backend.registerProcedure(QStringLiteral("kobu_create_merged_order"), createMergedOrder);
    backend.registerProcedure(QStringLiteral("kobu_mark_order_owner_tab"), markOrderOwnerTab);
}

} // namespace kobu

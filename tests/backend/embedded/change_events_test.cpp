/*
 * Checks the change events that the embedded backend sends to its realtime channels: when they
 * arrive, what rows they carry and which user hears them. A test signs a user in, subscribes a
 * channel, writes through a query, a procedure or the store itself, then drains the events and
 * compares them with the answer or with a later read. The handler that listen() installs feeds two
 * shared lists, log with short text and received with whole events, so tests with several rounds
 * clear or consume them in between. Draining has to stand between the write and the comparison,
 * because events come only after the writing call has returned.
 */
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QSet>

namespace kobu::test {
namespace {

// The signed-in user is an admin of restaurant A only, so a row of restaurant B stands for one
// that the listener may not see. Tests that need another role call actAs() again before they
// subscribe.
class ChangeEventsTest : public BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurantA = createRestaurant(QStringLiteral("A"));
        restaurantB = createRestaurant(QStringLiteral("B"));
        actAs(createMember(restaurantA, QStringLiteral("admin")));
    }

    // Records "<EVENT> <table> <note>" for every change it hears.
    RealtimeChannel* listen(const QString& table, const QString& filter = {})
    {
        // The name joins table and filter, so two listeners on one table with different filters
        // get separate channels. channel() gives back the existing object for a name already in
        // use, so a second listen() with equal arguments would add a handler to the same channel.
        RealtimeChannel* channel = backend().channel(QStringLiteral("test-") + table + filter);
        channel->onChange(QStringLiteral("*"), table, filter, [this](const ChangeEvent& change) {
            // A DELETE event has an empty new row, so its text has to come from the old one.
            const Row& row = change.event == QLatin1String("DELETE") ? change.oldRow : change.newRow;
            // The last part falls back from customer_note to item_name, which lets order lines be
            // logged too: a deleted line named Tea gives "DELETE order_items Tea". A row with
            // neither column gives an empty last part.
            log.append(QStringLiteral("%1 %2 %3").arg(change.event, change.table,
                                                      row.value(QStringLiteral("customer_note"), row.value(QStringLiteral("item_name"))).toString()));
            received.append(change);
        });
        channel->subscribe();
        return channel;
    }

    // An empty restaurantId means restaurant A. The id, the status and the payment flags are left
    // out on purpose, so the store has to fill them in.
    Row order(const QString& note, const QString& restaurantId = {})
    {
        return {{"restaurant_id", restaurantId.isEmpty() ? restaurantA : restaurantId}, {"customer_note", note}};
    }

    QString restaurantA;
    QString restaurantB;
    QStringList log;
    // Holds the same events as log in the same order, but whole, for checks on old rows, new rows
    // and the kinds of their values.
    QList<ChangeEvent> received;
};

// The coroutine keeps only pointers to the query and the log, so both must outlive the task. The
// rows are taken by value, which keeps them valid while the coroutine is suspended.
QCoro::Task<> insertThenNote(Query* query, Rows rows, QStringList* log)
{
    co_await query->insert(rows);
    log->append(QStringLiteral("returned"));
}

TEST_F(ChangeEventsTest, EventsArriveAfterTheCallReturnsOnePerRow)
{
    listen(QStringLiteral("orders"));
    Query orders = backend().from(QStringLiteral("orders"));
    await(insertThenNote(&orders, {order("one"), order("two")}, &log));
    drainEvents();
    // "returned" goes into the same list as the events, so this one comparison proves both that
    // the caller resumed first and that the rows kept their order.
    EXPECT_EQ(log, QStringList({"returned", "INSERT orders one", "INSERT orders two"}));
    ASSERT_EQ(received.size(), 2);
    // order() never sets this column and SQLite has no boolean type of its own, so a Bool here
    // shows that the event carries the default, converted as in a normal read, and not a raw
    // integer.
    EXPECT_EQ(received.at(0).newRow.value("payment_completed").typeId(), QMetaType::Bool);
    EXPECT_TRUE(received.at(0).oldRow.isEmpty());
}

// Rows of one insert with different columns go in by groups; the answer
// and the events still follow the input, with the rows as stored.
TEST_F(ChangeEventsTest, RowsWithDifferentColumnsKeepTheirOrderInAnswerAndEvents)
{
    listen(QStringLiteral("orders"));
    Row named = order("two");
    // Only the second row has a customer_name. One, three and four share a set of columns while
    // two stands apart in the middle, so writing by groups without restoring the order would show
    // up.
    named.insert(QStringLiteral("customer_name"), QStringLiteral("Asha"));
    const Rows input{order("one"), named, order("three"), order("four")};
    // The same input is written first as the signed-in admin and then as the store. Orders of the
    // first round stay in the table, so the stored row is looked up by its returned id and not by
    // its note.
    for (const bool asStore : {false, true}) {
        log.clear();
        received.clear();
        Query orders = asStore ? service(QStringLiteral("orders")) : backend().from(QStringLiteral("orders"));
        const Rows returned = await(orders.insert(input));
        drainEvents();
        QStringList notes;
        for (const Row& row : returned)
            notes.append(row.value(QStringLiteral("customer_note")).toString());
        EXPECT_EQ(notes, QStringList({"one", "two", "three", "four"})) << (asStore ? "store" : "member");
        EXPECT_EQ(log, QStringList({"INSERT orders one", "INSERT orders two", "INSERT orders three", "INSERT orders four"}))
            << (asStore ? "store" : "member");
        // This must be an ASSERT, since at(1) below may not be called on a shorter list.
        ASSERT_EQ(received.size(), 4);
        const Row stored = await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), returned.at(1).value(QStringLiteral("id"))).single());
        EXPECT_EQ(received.at(1).newRow, stored);
        EXPECT_EQ(returned.at(1), stored);
        EXPECT_EQ(stored.value(QStringLiteral("customer_name")), QStringLiteral("Asha"));
        EXPECT_EQ(stored.value(QStringLiteral("payment_completed")).typeId(), QMetaType::Bool);
    }
}

TEST_F(ChangeEventsTest, EventsFollowCommitOrderWithOldRows)
{
    listen(QStringLiteral("orders"));
    const QString id = await(backend().from(QStringLiteral("orders")).insert(order("first"))).value(0).value("id").toString();
    // Started together, committed in the order they were called.
    QCoro::Task<Rows> update = backend().from(QStringLiteral("orders")).eq(QStringLiteral("id"), id).update({{"customer_note", "renamed"}});
    QCoro::Task<Rows> second = backend().from(QStringLiteral("orders")).insert(order("second"));
    // Orders are deleted only by the store's own procedures.
    QCoro::Task<Rows> removal = service(QStringLiteral("orders")).eq(QStringLiteral("id"), id).remove();
    // The tasks are awaited in another order than they were started (update, insert, removal), so
    // the order in the log cannot come from the order of waiting.
    await(std::move(removal));
    await(std::move(update));
    await(std::move(second));
    drainEvents();
    // The DELETE line says "renamed", not "first": the removal saw the row as the update before it
    // had left it.
    EXPECT_EQ(log, QStringList({"INSERT orders first", "UPDATE orders renamed", "INSERT orders second", "DELETE orders renamed"}));
    ASSERT_EQ(received.size(), 4);
    EXPECT_EQ(received.at(1).oldRow.value("customer_note"), "first");
    // The old row of a removal has to be complete, not just the key: access rules and filters on
    // restaurant_id have no new row to look at.
    EXPECT_EQ(received.at(3).oldRow.value("id"), id);
    EXPECT_EQ(received.at(3).oldRow.value("restaurant_id"), restaurantA);
    EXPECT_TRUE(received.at(3).newRow.isEmpty());
}

TEST_F(ChangeEventsTest, DeletingAnOrderReportsItsCascadedLines)
{
    const QString id = seedOne(QStringLiteral("orders"), order("o")).value("id").toString();
    seed(QStringLiteral("order_items"), {{{"order_id", id}, {"restaurant_id", restaurantA}, {"item_name", "Tea"}}});
    // The events of the seeding are drained before anyone listens, so the log can hold only what
    // the removal causes.
    drainEvents();
    // A deleted line leaves no new row, so this filter can match only through the restaurant_id in
    // the old row.
    listen(QStringLiteral("order_items"), QStringLiteral("restaurant_id=eq.") + restaurantA);
    // The call names only the order. The event for the line therefore comes from the cascade, and
    // a listener on order_items has to be told all the same.
    await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), id).remove());
    drainEvents();
    EXPECT_EQ(log, QStringList{"DELETE order_items Tea"});
    EXPECT_TRUE(await(service(QStringLiteral("order_items")).execute()).isEmpty());
}

TEST_F(ChangeEventsTest, FiltersAndAccessRulesChooseWhoHears)
{
    listen(QStringLiteral("orders"));
    listen(QStringLiteral("orders"), QStringLiteral("customer_note=eq.wanted"));
    // Both channels write to one log. "other" reaches only the unfiltered channel, "wanted"
    // reaches both and is logged twice, and "hidden" belongs to restaurant B and reaches neither,
    // which makes three entries.
    seed(QStringLiteral("orders"), {order("other"), order("wanted"), order("hidden", restaurantB)});
    drainEvents();
    EXPECT_EQ(log, QStringList({"INSERT orders other", "INSERT orders wanted", "INSERT orders wanted"}));
}

// One row of every published table in the restaurant, written by the store
// (the restaurant itself is updated); gives the ids by table.
QHash<QString, QStringList> writeEveryPublishedTable(BackendFixture& fixture, const QString& restaurantId)
{
    QHash<QString, QStringList> written;
    // Puts the restaurant on the row, writes it as the store and records its id. The id is also
    // returned, because later rows need it as a reference.
    const auto add = [&](const QString& table, Row row) {
        row.insert(QStringLiteral("restaurant_id"), restaurantId);
        const QString id = fixture.seedOne(table, row).value(QStringLiteral("id")).toString();
        written[table].append(id);
        return id;
    };
    // An insert here would make another restaurant, so the existing row is updated instead, which
    // is enough to cause an event.
    await(fixture.service(QStringLiteral("restaurants")).eq(QStringLiteral("id"), restaurantId).update({{"app_appearance", "dark"}}));
    written[QStringLiteral("restaurants")].append(restaurantId);
    // Parents are written before the rows that refer to them: the order before its line, the menu
    // item before its variant, and both menu item and stock item before the recipe that joins
    // them.
    const QString order = add(QStringLiteral("orders"), {});
    add(QStringLiteral("order_items"), {{"order_id", order}, {"item_name", "Tea"}});
    add(QStringLiteral("merged_orders"), {});
    add(QStringLiteral("menu_categories"), {{"name", "Drinks"}});
    const QString item = add(QStringLiteral("menu_items"), {{"name", "Tea"}});
    add(QStringLiteral("menu_variants"), {{"menu_item_id", item}, {"name", "Large"}});
    const QString stock = add(QStringLiteral("inventory_items"), {{"name", "Milk"}, {"base_unit", "ml"}});
    add(QStringLiteral("menu_inventory_recipes"), {{"menu_item_id", item}, {"inventory_item_id", stock}});
    add(QStringLiteral("inventory_movements"), {{"inventory_item_id", stock}, {"movement_type", "low_stock_report"}});
    add(QStringLiteral("audit_logs"), {{"action", "workforce.salary.paid"}, {"summary", "Paid Asha 18000."}});
    add(QStringLiteral("restaurant_branding"), {{"restaurant_name", "Kitchen"}});
    add(QStringLiteral("restaurant_order_settings"), {});
    return written;
}

// For every role and every published table, the rows a session hears are
// exactly the rows it may read: a cook hears no audit entry, a waiter no
// stock movement.
TEST_F(ChangeEventsTest, EachRoleHearsExactlyTheRowsItMayRead)
{
    const QStringList roles{QStringLiteral("admin"), QStringLiteral("owner"), QStringLiteral("manager"), QStringLiteral("waiter"),
                            QStringLiteral("cook"), QStringLiteral("platform admin")};
    for (const QString& role : roles) {
        SCOPED_TRACE(role.toStdString());
        // Each role gets its own pair of restaurants and a new user, so no membership or row from
        // an earlier role affects what this one hears.
        const QString own = createRestaurant(QStringLiteral("Own"));
        const QString other = createRestaurant(QStringLiteral("Other"));
        QString user;
        // A platform admin is made without a membership in either restaurant, so whatever is heard
        // rests on that standing alone. The restaurant id in the address keeps it unique.
        if (role == QLatin1String("platform admin")) {
            user = createUser(QStringLiteral("pa-%1@example.test").arg(own));
            addPlatformAdmin(user);
        } else {
            user = createMember(own, role);
        }
        actAs(user);
        QHash<QString, QSet<QString>> heard;
        RealtimeChannel* channel = backend().channel(QStringLiteral("everything-") + role);
        for (const char* table : {"restaurants", "orders", "order_items", "merged_orders", "menu_categories", "menu_items",
                                  "menu_variants", "inventory_items", "menu_inventory_recipes", "inventory_movements",
                                  "audit_logs", "restaurant_branding", "restaurant_order_settings"}) {
            // One channel carries a handler for each table, all filling the same hash. Reading the
            // new row is enough, since the writes below are inserts and one kind of update, never
            // removals.
            channel->onChange(QStringLiteral("*"), QLatin1String(table), {}, [&heard](const ChangeEvent& change) {
                heard[change.table].insert(change.newRow.value(QStringLiteral("id")).toString());
            });
        }
        channel->subscribe();

        QHash<QString, QStringList> written = writeEveryPublishedTable(*this, own);
        // Called on a temporary, asKeyValueRange() moves the hash into the range, so the loop can
        // run over the result of the call directly.
        for (auto [table, ids] : writeEveryPublishedTable(*this, other).asKeyValueRange())
            written[table] += ids;
        drainEvents();
        // The updated restaurant plus the twelve tables filled by add() make thirteen, the same
        // tables as in the subscription list above. A newly published table has to be added in
        // both places and counted here.
        EXPECT_EQ(written.size(), 13);
        for (auto [table, ids] : written.asKeyValueRange()) {
            QSet<QString> readable;
            // The expected set is asked of the backend as the same user, limited to the ids just
            // written, so the test needs no list of rights per role. It follows the read rules
            // when they change.
            for (const Row& row : await(backend().from(table).select(QStringLiteral("id")).in(QStringLiteral("id"), QVariant(ids).toList()).execute()))
                readable.insert(row.value(QStringLiteral("id")).toString());
            // value() gives an empty set for a table from which nothing was heard. That equals an
            // empty readable set, which is the right result for a role without access.
            EXPECT_EQ(heard.value(table), readable) << table.toStdString() << " heard " << heard.value(table).size() << " readable "
                                                    << readable.size();
        }
        // The handlers hold a reference to heard, which ends with this round, so the channel has
        // to be removed before then.
        backend().removeChannel(channel);
    }
}

// What a cook may read, a cook hears: the stock ledger's purchases with
// their cost and supplier, never the audit trail.
TEST_F(ChangeEventsTest, ACookHearsStockPurchasesWithTheirCostAndSupplier)
{
    for (const QString& role : {QStringLiteral("cook"), QStringLiteral("waiter")}) {
        SCOPED_TRACE(role.toStdString());
        actAs(createMember(restaurantA, role));
        received.clear();
        // Both listeners feed received, so its size tells at once whether an audit entry came
        // through besides the purchase. The new stock item is not counted, as nobody listens to
        // its table.
        RealtimeChannel* movements = listen(QStringLiteral("inventory_movements"));
        RealtimeChannel* audit = listen(QStringLiteral("audit_logs"));
        const QString milk = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantA}, {"name", "Milk"}, {"base_unit", "ml"}})
                                 .value("id")
                                 .toString();
        seedOne(QStringLiteral("inventory_movements"), {{"restaurant_id", restaurantA}, {"inventory_item_id", milk}, {"movement_type", "purchase"},
                                                        {"unit_cost", 0.06}, {"total_cost", 300.0}, {"supplier_name", "Nandini Dairy"}});
        seedOne(QStringLiteral("audit_logs"), {{"restaurant_id", restaurantA}, {"action", "stock.purchase"}, {"summary", "Bought milk."}});
        drainEvents();
        if (role == QLatin1String("cook")) {
            // Two rows were written to tables the cook listens to, but only the purchase may
            // arrive.
            ASSERT_EQ(received.size(), 1);
            EXPECT_EQ(received.at(0).table, QStringLiteral("inventory_movements"));
            EXPECT_EQ(received.at(0).newRow.value("supplier_name"), QStringLiteral("Nandini Dairy"));
            EXPECT_DOUBLE_EQ(received.at(0).newRow.value("total_cost").toDouble(), 300.0);
        } else {
            EXPECT_TRUE(received.isEmpty());
        }
        // Without the removal the next role's listen() would get these channels back by name and
        // add a second handler, so an event could be recorded twice.
        backend().removeChannel(movements);
        backend().removeChannel(audit);
    }
}

TEST_F(ChangeEventsTest, RemovedChannelHearsNothingMore)
{
    RealtimeChannel* channel = listen(QStringLiteral("orders"));
    // QCoro tasks start when called, not when awaited, so the insert is already under way when the
    // channel is removed. The test covers a write whose event is still to come.
    QCoro::Task<Rows> insert = backend().from(QStringLiteral("orders")).insert(order("late"));
    backend().removeChannel(channel);
    await(std::move(insert));
    drainEvents();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ChangeEventsTest, FailedTransactionChangesNothingAndSaysNothing)
{
    listen(QStringLiteral("orders"));
    Row broken = order("broken");
    // A status left out gets its default, but an explicit null stays null and makes the row fail.
    // The key also gives this row a different set of columns from "fine", so the two go in by
    // separate groups.
    broken.insert(QStringLiteral("status"), QVariant());
    EXPECT_THROW(await(backend().from(QStringLiteral("orders")).insert({order("fine"), broken})), BackendError);
    drainEvents();
    EXPECT_TRUE(log.isEmpty());
    // Read as the store, so an empty answer means that "fine" was undone as well, not that a rule
    // hides it.
    EXPECT_TRUE(await(service(QStringLiteral("orders")).execute()).isEmpty());
}

// A call that changes its caller's own rights is heard by the rights it
// leaves: a manager who leaves the restaurant in the call that writes an
// order hears nothing of it, however the leaving was written.
TEST_F(ChangeEventsTest, CallerHearsItsWriteByTheRightsTheWriteLeaves)
{
    const QString manager = createMember(restaurantA, QStringLiteral("manager"));
    actAs(manager);
    // The order is written before the membership is switched off, so the insert itself happens
    // with full rights. Only the check on who hears it can tell the cases apart.
    store().registerProcedure(QStringLiteral("test_order_then_leave"), [this](StoreTransaction& transaction, const QVariantMap& params) {
        insertRow(transaction, QStringLiteral("orders"), order(params.value(QStringLiteral("note")).toString()));
        const QString how = params.value(QStringLiteral("leave")).toString();
        const QString user = transaction.caller().actor.userId;
        // Both ways leave the same inactive membership, one through the helper and one as plain
        // SQL that names no changed row to the caller. "stay" matches neither and leaves the
        // membership alone.
        if (how == QLatin1String("typed"))
            updateRows(transaction, QStringLiteral("restaurant_members"), {{"is_active", false}},
                       {{"user_id", user}, {"restaurant_id", restaurantA}});
        else if (how == QLatin1String("raw"))
            transaction.sql(QStringLiteral("UPDATE restaurant_members SET is_active = 0 WHERE user_id = ? AND restaurant_id = ?"),
                            {user, restaurantA});
        return QVariant();
    });
    listen(QStringLiteral("orders"));
    const struct {
        const char* leave;
        bool heard;
    } cases[] = {{"stay", true}, {"typed", false}, {"raw", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leave);
        // The "typed" round ends with the membership switched off. Unless it is restored, the
        // "raw" round would start without rights and prove nothing about leaving.
        if (!c.heard)
            await(service(QStringLiteral("restaurant_members")).eq(QStringLiteral("user_id"), manager).update({{"is_active", true}}));
        log.clear();
        await(backend().rpc(QStringLiteral("test_order_then_leave"), {{"note", QLatin1String(c.leave)}, {"leave", QLatin1String(c.leave)}}));
        drainEvents();
        EXPECT_EQ(log, c.heard ? QStringList{QStringLiteral("INSERT orders %1").arg(QLatin1String(c.leave))} : QStringList());
    }
}

// Once a table holds SQLite's largest rowid, new rows are numbered at
// random: rows written then are still answered and heard whole.
TEST_F(ChangeEventsTest, RowsNumberedOutOfTurnAreAnsweredAndHeardWhole)
{
    if (!qEnvironmentVariableIsEmpty("KOBU_TEST_POSTGRES"))
        GTEST_SKIP() << "rowids are SQLite's";
    const QString restaurant = restaurantA;
    store().runAsStoreNow([restaurant](StoreTransaction& transaction, const QVariantMap&) {
        // Only plain SQL can set the rowid here. The value is 2^63 - 1, so no higher number is
        // left for the next insert. The row is written before anyone listens.
        transaction.sql(QStringLiteral("INSERT INTO orders (rowid, id, restaurant_id, customer_note) VALUES (9223372036854775807, ?, ?, 'last')"),
                        {QStringLiteral("last-order"), restaurant});
        return QVariant();
    });
    listen(QStringLiteral("orders"));
    Query orders = backend().from(QStringLiteral("orders"));
    const Rows answered = await(orders.insert({order("one"), order("two"), order("three")}));
    drainEvents();
    QStringList notes;
    for (const Row& row : answered) {
        notes.append(row.value("customer_note").toString());
        EXPECT_EQ(row.value("status").toString(), QStringLiteral("pending"));
        EXPECT_EQ(row.value("payment_completed").typeId(), QMetaType::Bool);
    }
    QStringList heard;
    for (const ChangeEvent& change : std::as_const(received)) {
        heard.append(change.newRow.value("customer_note").toString());
        // The whole row is compared, so an event that pairs one row's id with another row's
        // columns would fail even if all the notes were present.
        EXPECT_TRUE(answered.contains(change.newRow));
    }
    // Random rowids give no order to rely on, so both lists are sorted before they are compared;
    // "one", "three", "two" is simply alphabetical.
    notes.sort();
    heard.sort();
    EXPECT_EQ(notes, QStringList({"one", "three", "two"}));
    EXPECT_EQ(heard, notes);
}

// A value with the kind of every part, so rows equal only by conversion
// (an int and a qint64 in a map) tell apart.
QString described(const QVariant& value)
{
    // An invalid variant has no type name and is written as "null". A map holding the int 5 under
    // a gives "QVariantMap a=int 5;", while a qint64 gives "QVariantMap a=qlonglong 5;".
    QString text = QString::fromLatin1(value.typeName() ? value.typeName() : "null") + QLatin1Char(' ');
    if (value.typeId() == QMetaType::QVariantMap) {
        // QVariantMap iterates in key order, so equal maps give equal text however they were
        // filled.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            text += it.key() + QLatin1Char('=') + described(it.value()) + QLatin1Char(';');
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : value.toList())
            text += described(item) + QLatin1Char(';');
    } else {
        text += value.toString();
    }
    return text;
}

// The store's own rows are answered and heard as a later read gives them,
// whatever they were written with: JSON of any values, columns left out or
// given as null, no id.
TEST_F(ChangeEventsTest, StoreRowsAreHeardAsALaterReadGivesThem)
{
    if (served())
        GTEST_SKIP() << "the wire writes a whole fraction as a whole number";
    // The action serves as both the label of the case and a stored value. The long number is 2^53
    // + 1, which would come back as 9007199254740992 if it passed through a double, and 2.0 would
    // lose its kind if it were stored as 2.
    const struct {
        const char* action;
        Row values;
    } cases[] = {
        {"whole numbers", {{"metadata", QVariantMap{{"int", 5}, {"long", Q_INT64_C(9007199254740993)},
                                                    {"list", QVariantList{1, true, QStringLiteral("x"), QVariantMap{}, QVariantList{}}}}}}},
        {"any text", {{"metadata", QVariantMap{{"text", QStringLiteral("Caf\u00e9 \"\u2615\"\n")}, {"key \u00fc", 1}}},
                      {"summary", QStringLiteral("plain")}}},
        {"fractions", {{"metadata", QVariantMap{{"real", 2.5}, {"whole real", 2.0}, {"nothing", QVariant()}}},
                       {"old_data", QVariantMap{}}}},
        {"nulls", {{"id", QVariant()}, {"summary", QVariant()}, {"user_id", QVariant()}, {"metadata", QVariant()}}},
        {"ids", {{"id", QStringLiteral("given-id")}, {"entity_type", QStringLiteral("menu_item")}, {"created_at", QStringLiteral("2024-05-01T10:00:00.000Z")}}},
    };
    listen(QStringLiteral("audit_logs"));
    Rows rows;
    for (const auto& c : cases) {
        Row row = c.values;
        row.insert(QStringLiteral("restaurant_id"), restaurantA);
        row.insert(QStringLiteral("action"), QString::fromUtf8(c.action));
        rows.append(row);
    }
    const Rows answered = seed(QStringLiteral("audit_logs"), rows);
    drainEvents();
    ASSERT_EQ(answered.size(), rows.size());
    // The loop below pairs input, answer and event by index, so the three lists must have the same
    // length and order.
    ASSERT_EQ(received.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows.at(i).value("action").toString().toStdString());
        const Row stored = await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("id"), answered.at(i).value("id")).single());
        EXPECT_EQ(received.at(i).newRow, stored);
        // The comparison above may accept values that are equal only by conversion. Comparing the
        // descriptions also holds answer and event to the same kinds, down to nested lists and
        // maps.
        EXPECT_EQ(described(answered.at(i)).toStdString(), described(stored).toStdString());
        EXPECT_EQ(described(received.at(i).newRow).toStdString(), described(stored).toStdString());
    }
    // Indexes 4 and 3 are the "ids" and "nulls" cases: a given id is kept, and a null id is
    // replaced by a generated one. A case inserted before them would shift these numbers.
    EXPECT_EQ(answered.at(4).value("id"), QStringLiteral("given-id"));
    EXPECT_FALSE(answered.at(3).value("id").toString().isEmpty());
}

// A write may start from a row as its transaction read it, unless anything
// was written since: then the row is read again, and the event's old row is
// the row as it stood.
TEST_F(ChangeEventsTest, AWriteStartsFromAKnownRowOnlyWhileNothingWasWrittenSince)
{
    const QString id = seedOne(QStringLiteral("menu_items"),
                               {{"restaurant_id", restaurantA}, {"name", "Tea"}, {"base_price", 20.0}, {"stock_count", 5}})
                           .value("id")
                           .toString();
    const auto read = [&] { return await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), id).single()); };
    store().registerProcedure(QStringLiteral("test_known_row"), [id](StoreTransaction& transaction, const QVariantMap& params) {
        StoreStatement rows = transaction.sql(
            QStringLiteral("SELECT %1 FROM menu_items AS m WHERE m.id = ?").arg(transaction.wholeRowColumns(QStringLiteral("menu_items"), QStringLiteral("m"))),
            {id});
        if (!rows.next())
            return QVariant();
        const StoreTransaction::KnownRow known = transaction.knownRow(QStringLiteral("menu_items"), rows, 0, true);
        // This plain UPDATE makes the row read above out of date within the same transaction,
        // which is the situation in which it must be read again.
        if (params.value(QStringLiteral("between")).toBool())
            transaction.sql(QStringLiteral("UPDATE menu_items SET name = 'Chai' WHERE id = ?"), {id});
        // The new count is worked out from the row as first read, which is still right after the
        // write in between, since that changes only the name.
        transaction.updateKnownRow(known, {{QStringLiteral("stock_count"), known.row.value("stock_count").toLongLong() - 1}});
        return QVariant(known.row);
    });
    listen(QStringLiteral("menu_items"));
    for (const bool writtenBetween : {false, true}) {
        SCOPED_TRACE(writtenBetween);
        const Row before = read();
        const QVariant known = await(backend().rpc(QStringLiteral("test_known_row"), {{"between", writtenBetween}}));
        EXPECT_EQ(known.toMap(), before);
        drainEvents();
        ASSERT_FALSE(received.isEmpty());
        // The last event is the one from updateKnownRow(). In the second round the plain UPDATE
        // may have reported a change of its own before it, so the list is not held to one entry.
        const ChangeEvent change = received.takeLast();
        // In the second round the row was Tea with a count of 4 before the call. The old row of
        // the event must be Chai with 4, the new one Chai with 3.
        Row expectedBefore = before;
        if (writtenBetween)
            expectedBefore.insert(QStringLiteral("name"), QStringLiteral("Chai"));
        EXPECT_EQ(change.oldRow, expectedBefore);
        EXPECT_EQ(change.newRow, read());
        EXPECT_EQ(change.newRow.value("name"), writtenBetween ? "Chai" : "Tea");
    }
    // Each of the two rounds takes one from the original 5, so a lost or repeated update would
    // show here.
    EXPECT_EQ(read().value("stock_count"), 3);
}

TEST_F(ChangeEventsTest, MalformedSubscriptionsAreRefused)
{
    RealtimeChannel* channel = backend().channel(QStringLiteral("bad"));
    // Each call has one fault: an event name that is not known here, then a filter operator other
    // than the eq used elsewhere. Both are refused at registration, before subscribe() is ever
    // called.
    EXPECT_THROW(channel->onChange(QStringLiteral("TRUNCATE"), QStringLiteral("orders"), {}, {}), BackendError);
    EXPECT_THROW(channel->onChange(QStringLiteral("*"), QStringLiteral("orders"), QStringLiteral("restaurant_id=gt.1"), {}), BackendError);
    // A refused registration does not drop the channel: the same name still gives the same object.
    EXPECT_EQ(backend().channel(QStringLiteral("bad")), channel);
}

} // namespace
} // namespace kobu::test

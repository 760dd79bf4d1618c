// Times the embedded store on a file: (a) a day's orders with their lines
// out of 1,000 days of 100 orders a day (the day's orders times the scale),
// read by column as the app reads a day (and, for comparison, as a map per
// row), and one order with its lines written, each beside the same SQL run
// straight through sqlite3; (b) orders placed through the POS procedure one
// after another (500 times the scale), beside the floor every acknowledged
// write pays: one committed transaction of one small row with the store's
// durability settings, on the same disk; and beside both, the statements
// the store runs for such an order, straight through sqlite3.
#include "backend/client/column_table.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/schema_migrations.h"
#include "backend/embedded/store.h"
#include "backend/embedded/values.h"
#include "bench/bench_support.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using namespace kobu;
using kobu::bench::firstId;
using Clock = std::chrono::steady_clock;

constexpr int dayCount = 1000;
constexpr int linesPerOrder = 4;
int ordersPerDay = 100;
// Worked out here from the unscaled day, so main must compute it again after scaling ordersPerDay.
// At scale 2 there are 200 orders a day and 200,000 in all.
int orderCount = dayCount * ordersPerDay;
// Shared by the store's query and the direct SQL so that both read the same columns. The id has to
// stay first, because the direct read collects the order ids from column 0.
const char* const orderColumns =
    "id, restaurant_id, order_number, order_type, customer_note, customer_name, customer_phone, delivery_address, "
    "customer_request, status, subtotal, charges, charges_total, discount_percent, discount_percent_amount, "
    "discount_percent_label, flat_discount, flat_discount_label, grand_total, payment_method, payment_upi_amount, "
    "payment_cash_amount, payment_completed, order_completed, completed_at, created_at, updated_at";
const char* const lineColumns =
    "id, order_id, restaurant_id, menu_item_id, variant_id, item_name, variant_name, unit_price, quantity, line_total, "
    "sac_code_snapshot, gst_percent_snapshot";

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Fixed-width UTC text, such as 2023-01-01T00:00:00.000Z, so that comparing two stamps as text in
// SQL gives the same result as comparing the instants. The day's range query on created_at relies
// on this.
QString stamp(const QDateTime& instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

double millisecondsSince(Clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// Takes its own copy, so sorting leaves the caller's samples in order. For an even count it gives
// the upper of the two middle values: with 30 samples the sixteenth smallest. No samples give 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// A thin wrapper over one sqlite3 connection with the store's durability
// and cache settings and its SQL functions (its tables' checks call them),
// failing loudly.
class Direct {
public:
    // The default flags do not create a file, so the path must already hold a database unless the
    // caller adds SQLITE_OPEN_CREATE, as the floor's file does.
    explicit Direct(const QString& path, int flags = SQLITE_OPEN_READWRITE)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        addStoreSqlFunctions(m_db);
        exec("PRAGMA journal_mode=WAL");
        // In WAL mode FULL syncs the journal on every commit, and that sync is the cost the floor
        // is there to measure. Foreign keys, like this setting, apply to the connection and not to
        // the file, so each Direct sets them again.
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA foreign_keys=ON");
        // A negative size is in KiB rather than pages: 32 MiB.
        exec("PRAGMA cache_size=-32768");
        sqlite3_busy_timeout(m_db, 5000);
    }
    // The v2 close puts off the real closing while statements are still open, where the plain
    // close would refuse.
    ~Direct() { sqlite3_close_v2(m_db); }
    Direct(const Direct&) = delete;
    Direct& operator=(const Direct&) = delete;

    void exec(const char* text)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, text, nullptr, nullptr, &error) != SQLITE_OK) {
            // The message is copied before sqlite3_free releases the buffer it lives in.
            const std::string message = error ? error : "sqlite3_exec failed";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }

    // The caller owns the statement and has to finalize it.
    sqlite3_stmt* prepare(const QByteArray& text)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return statement;
    }

    // For statements that finish in one step, such as writes, BEGIN and COMMIT. The reset makes
    // the statement ready to be bound and run again, but also gives up a row it may have stood on,
    // so results are read through readAll or sqlite3_step instead. Bound values survive the reset.
    void step(sqlite3_stmt* statement)
    {
        const int result = sqlite3_step(statement);
        if (result != SQLITE_DONE && result != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(statement);
    }

private:
    sqlite3* m_db = nullptr;
};

void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because bytes is gone when
    // this function returns. Parameter indexes start at 1.
    sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// A consistent copy of a database file, taken while nothing writes to it.
void copyDatabase(const QString& from, const QString& to)
{
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    sqlite3_open_v2(from.toUtf8().constData(), &source, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open(to.toUtf8().constData(), &target);
    // The backup reads through SQLite and so includes commits that are still only in the
    // write-ahead log, which a plain copy of the main file would miss. A step of -1 copies all
    // pages in one go and ends with SQLITE_DONE. Both handles are closed before the result is
    // tested, so the throw leaves neither open.
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    const int result = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    sqlite3_backup_finish(backup);
    sqlite3_close(target);
    sqlite3_close(source);
    if (result != SQLITE_DONE)
        throw std::runtime_error("could not copy the store's file");
}

// An order's lines of one unit at 120, written through a prepared lineInsert.
const char* const lineInsert =
    "INSERT INTO order_items (id, order_id, restaurant_id, item_name, unit_price, quantity, line_total, created_at) "
    "VALUES (?, ?, ?, ?, 120, 1, 120, ?)";

// The caller owns the statement and the transaction around it; this only binds the five parameters
// afresh for each line. Four lines at 120 match the orders' subtotal of 480.
void insertLines(Direct& direct, sqlite3_stmt* line, const QString& orderId, const QString& restaurantId, const QString& created)
{
    for (int l = 0; l < linesPerOrder; ++l) {
        bindText(line, 1, newId());
        bindText(line, 2, orderId);
        bindText(line, 3, restaurantId);
        bindText(line, 4, QStringLiteral("Item %1").arg(l));
        bindText(line, 5, created);
        direct.step(line);
    }
}

// Every value of every row read, as a reader would take it.
int readAll(sqlite3_stmt* statement, QStringList* firstColumn)
{
    int rows = 0;
    // Starts from wherever the statement stands, so a caller that has already stepped onto a row
    // gets the rest counted, not that row. It neither resets nor finalizes the statement; the
    // caller does. Text is turned into a QString so that the direct figure includes the conversion
    // an application would pay for.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER: (void)sqlite3_column_int64(statement, i); break;
            case SQLITE_FLOAT: (void)sqlite3_column_double(statement, i); break;
            case SQLITE_TEXT: {
                const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                                                       sqlite3_column_bytes(statement, i));
                if (i == 0 && firstColumn)
                    firstColumn->append(text);
                break;
            }
            default: break;
            }
        }
    }
    return rows;
}

// Who and where the bench acts as. seedMember leaves firstDay unset; only seedFile fills it in.
struct Seeded {
    QString restaurantId;
    QString userId;
    QDateTime firstDay;
};

// A restaurant with one member of this role, through the store's service entry.
Seeded seedMember(ServiceAccess& service, const QString& email, const QString& slug, const QString& role)
{
    Seeded seeded;
    // The user and the restaurant come first, because the membership row refers to both by the ids
    // their inserts return.
    seeded.userId = firstId(QCoro::waitFor(service.from(QStringLiteral("auth_users")).insert(Row{{QStringLiteral("email"), email}})));
    seeded.restaurantId = firstId(QCoro::waitFor(
        service.from(QStringLiteral("restaurants")).insert(Row{{QStringLiteral("name"), slug}, {QStringLiteral("slug"), slug}})));
    QCoro::waitFor(service.from(QStringLiteral("restaurant_members"))
                       .insert(Row{{QStringLiteral("restaurant_id"), seeded.restaurantId},
                                   {QStringLiteral("user_id"), seeded.userId},
                                   {QStringLiteral("email"), email},
                                   {QStringLiteral("role"), role},
                                   {QStringLiteral("is_active"), true}}));
    return seeded;
}

// The restaurant and its manager through the store, then 100,000 orders of
// four lines straight into the migrated file in one transaction.
Seeded seedFile(const QString& path)
{
    Seeded seeded;
    {
        // The store creates the schema and the member, and the block closes it before the bulk
        // load opens the same file through its own connection.
        EmbeddedBackend store(path);
        seeded = seedMember(store.service(), QStringLiteral("bench@example.test"), QStringLiteral("bench-kitchen"),
                            QStringLiteral("manager"));
    }
    seeded.firstDay = QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC);
    Direct direct(path);
    // One transaction for all 500,000 rows at scale one. With synchronous FULL, leaving each
    // insert to commit by itself would cost a sync per row.
    direct.exec("BEGIN IMMEDIATE");
    sqlite3_stmt* order = direct.prepare(
        "INSERT INTO orders (id, restaurant_id, order_number, order_type, customer_note, status, subtotal, charges, "
        "grand_total, created_at, updated_at) VALUES (?, ?, ?, 'dine_in', 'Table 4', 'served', 480, '[]', 480, ?, ?)");
    sqlite3_stmt* line = direct.prepare(lineInsert);
    // Spreads a day's orders evenly, 864 seconds apart at 100 a day. Order i = 250 is on the third
    // day in slot 50, so 43,200 seconds in: noon on 3 January 2023. Rounding down keeps the last
    // order within its day.
    const qint64 spacing = 86400 / ordersPerDay;
    for (int i = 0; i < orderCount; ++i) {
        const QString orderId = newId();
        const QString created = stamp(seeded.firstDay.addSecs(qint64(i / ordersPerDay) * 86400 + (i % ordersPerDay) * spacing));
        bindText(order, 1, orderId);
        bindText(order, 2, seeded.restaurantId);
        sqlite3_bind_int64(order, 3, i + 1);
        bindText(order, 4, created);
        bindText(order, 5, created);
        direct.step(order);
        insertLines(direct, line, orderId, seeded.restaurantId, created);
    }
    sqlite3_finalize(order);
    sqlite3_finalize(line);
    direct.exec("COMMIT");
    // Gathers statistics on the filled tables, so that the query planner chooses its indexes by
    // the real sizes. It has to come after the load to be of use.
    direct.exec("ANALYZE");
    return seeded;
}

// Runs one timed action a number of times and gives the median.
double timed(int runs, const std::function<void()>& action)
{
    // Left out of the samples, but its effects stay: an action that inserts an order leaves one
    // more order than there are samples.
    action(); // warm
    std::vector<double> samples;
    for (int run = 0; run < kobu::bench::benchRuns(runs); ++run) {
        const auto begin = Clock::now();
        action();
        samples.push_back(millisecondsSince(begin));
    }
    return median(samples);
}

// The store's figure beside its floor, and their ratio against its target
// where it has one.
void printPair(const char* what, double store, const char* floorName, double floor, double target = 0, const char* storeName = "store")
{
    // A floor of 0 gives a ratio of 0 rather than a division by zero.
    const double ratio = floor > 0 ? store / floor : 0.0;
    std::printf("%-36s %s median %8.3f ms   %s %8.3f ms   ratio %.2fx", what, storeName, store, floorName, floor, ratio);
    // Both wordings share one format: a ratio of 1.80 against 2.0 prints "target 2.0x", and one of
    // 2.30 prints "over the target of 2.0x". The verdict is only printed and does not reach the
    // exit status. A target of 0 means there is none.
    if (target > 0)
        std::printf(" (%s %.1fx)", ratio <= target ? "target" : "over the target of", target);
    std::printf("\n");
    std::fflush(stdout);
    kobu::bench::recordFigure(QString::fromLatin1(what) + QStringLiteral(", ") + QString::fromLatin1(storeName), store, {});
    kobu::bench::recordFigure(QString::fromLatin1(what) + QStringLiteral(", ") + QString::fromLatin1(floorName), floor, {});
}

// Seeds the file, then opens it twice, through the store and through a bare connection, so that
// both sides read and write the same data. The reads come before the inserts.
int benchReadAndInsert(const QString& folder)
{
    const QString path = folder + QStringLiteral("/orders.sqlite3");
    const auto seedBegin = Clock::now();
    const Seeded seeded = seedFile(path);
    std::printf("seeded %d orders of %d lines in %.1f s\n", orderCount, linesPerOrder, millisecondsSince(seedBegin) / 1000.0);

    EmbeddedBackend store(path);
    // The queries below go through backend(), so the store has to be installed before any of them
    // runs. It is a local object, which is why the pointer is cleared again before the function
    // returns.
    setBackend(&store);
    store.actAsUser(seeded.userId, QStringLiteral("bench@example.test"));
    Direct direct(path);

    // A day from the middle of the data, so that neither end of an index is favoured: 500 days in,
    // 15 May 2024. The range takes in its start and leaves out its end, so midnight of the next
    // day is not counted twice.
    const QDateTime day = seeded.firstDay.addDays(orderCount / ordersPerDay / 2);
    const QString dayStart = stamp(day);
    const QString dayEnd = stamp(day.addDays(1));
    int storeRows = 0;
    int directRows = 0;

    const auto dayOrders = [&] {
        Query orders = backend().from(QStringLiteral("orders"));
        orders.select(QString::fromLatin1(orderColumns))
            .eq(QStringLiteral("restaurant_id"), seeded.restaurantId)
            .gte(QStringLiteral("created_at"), dayStart)
            .lt(QStringLiteral("created_at"), dayEnd)
            .order(QStringLiteral("created_at"), false)
            .limit(ordersPerDay);
        return orders;
    };
    // The second of two queries, keyed by the ids the first returned. The direct read also works
    // in two steps, which keeps the comparison even.
    const auto linesOf = [](const QVariantList& ids) {
        Query lines = backend().from(QStringLiteral("order_items"));
        lines.select(QString::fromLatin1(lineColumns)).in(QStringLiteral("order_id"), ids);
        return lines;
    };
    // By column, as the Orders tab and the closing report read a day.
    const double storeRead = timed(30, [&] {
        const ColumnTable found = QCoro::waitFor(dayOrders().executeColumns());
        QVariantList ids;
        ids.reserve(found.rowCount);
        const ColumnTable::Column& id = found.columns.at(found.columnIndex(u"id"));
        for (qsizetype row = 0; row < found.rowCount; ++row)
            ids.append(id.textAt(row));
        // Orders and lines together, 100 + 400 = 500 at scale one. The count is compared with the
        // other two ways of reading at the end.
        storeRows = int(found.rowCount + QCoro::waitFor(linesOf(ids).executeColumns()).rowCount);
    });
    // The same rows as a map each, the form of small reads.
    int mappedRows = 0;
    const double storeMapped = timed(30, [&] {
        const Rows found = QCoro::waitFor(dayOrders().execute());
        QVariantList ids;
        for (const Row& row : found)
            ids.append(row.value(QStringLiteral("id")));
        mappedRows = int(found.size() + QCoro::waitFor(linesOf(ids).execute()).size());
    });
    // Both statements are prepared and finalized inside the timed action, so the direct figure
    // includes parsing and planning on every run.
    const double directRead = timed(30, [&] {
        sqlite3_stmt* orders = direct.prepare(QByteArray("SELECT ") + orderColumns
                                              + " FROM orders WHERE restaurant_id = ? AND created_at >= ? AND created_at < ? "
                                                "ORDER BY created_at DESC LIMIT ?");
        bindText(orders, 1, seeded.restaurantId);
        bindText(orders, 2, dayStart);
        bindText(orders, 3, dayEnd);
        sqlite3_bind_int(orders, 4, ordersPerDay);
        QStringList ids;
        directRows = readAll(orders, &ids);
        sqlite3_finalize(orders);
        // An IN list needs one placeholder for each value, so the SQL text is built to the number
        // of ids found: 100 orders give 100 marks. The ids themselves are still bound, from index
        // 1 while the list counts from 0.
        QStringList marks;
        marks.fill(QStringLiteral("?"), ids.size());
        sqlite3_stmt* lines = direct.prepare(QByteArray("SELECT ") + lineColumns + " FROM order_items WHERE order_id IN ("
                                             + marks.join(QLatin1Char(',')).toLatin1() + ")");
        for (int i = 0; i < ids.size(); ++i)
            bindText(lines, i + 1, ids.at(i));
        directRows += readAll(lines, nullptr);
        sqlite3_finalize(lines);
    });
    printPair("day's orders with lines (read)", storeRead, "direct sqlite3", directRead, 2.0);
    printPair("the same, as a map per row", storeMapped, "direct sqlite3", directRead);
    std::printf("  rows read: store %d, as maps %d, direct %d\n", storeRows, mappedRows, directRows);

    // Continues after the seeded numbers 1 to orderCount. The store's inserts and the direct ones
    // both advance it, so that neither repeats a number the other has used.
    qint64 nextNumber = orderCount + 1;
    const auto lineRows = [&](const QString& orderId) {
        Rows lines;
        for (int l = 0; l < linesPerOrder; ++l) {
            lines << Row{{QStringLiteral("order_id"), orderId},
                         {QStringLiteral("restaurant_id"), seeded.restaurantId},
                         {QStringLiteral("item_name"), QStringLiteral("Item %1").arg(l)},
                         {QStringLiteral("unit_price"), 120.0},
                         {QStringLiteral("quantity"), 1},
                         {QStringLiteral("line_total"), 120.0}};
        }
        return lines;
    };
    // Two calls, each waited for: the second needs the id that the first returns, which is why the
    // query selects that column.
    const double storeInsert = timed(50, [&] {
        Query orders = backend().from(QStringLiteral("orders"));
        orders.select(QStringLiteral("id"));
        const Rows created = QCoro::waitFor(orders.insert(Row{{QStringLiteral("restaurant_id"), seeded.restaurantId},
                                                              {QStringLiteral("order_number"), nextNumber++},
                                                              {QStringLiteral("order_type"), QStringLiteral("dine_in")},
                                                              {QStringLiteral("customer_note"), QStringLiteral("Table 4")},
                                                              {QStringLiteral("subtotal"), 480.0},
                                                              {QStringLiteral("grand_total"), 480.0}}));
        Query lines = backend().from(QStringLiteral("order_items"));
        QCoro::waitFor(lines.insert(lineRows(firstId(created))));
    });
    // The same two writes, each its own transaction as the client's two calls are.
    const double directInsert = timed(50, [&] {
        const QString orderId = newId();
        const QString now = stamp(kobu::clock().nowUtc());
        direct.exec("BEGIN IMMEDIATE");
        sqlite3_stmt* order = direct.prepare(
            "INSERT INTO orders (id, restaurant_id, order_number, order_type, customer_note, subtotal, grand_total, "
            "created_at, updated_at) VALUES (?, ?, ?, 'dine_in', 'Table 4', 480, 480, ?, ?)");
        bindText(order, 1, orderId);
        bindText(order, 2, seeded.restaurantId);
        sqlite3_bind_int64(order, 3, nextNumber++);
        bindText(order, 4, now);
        bindText(order, 5, now);
        direct.step(order);
        sqlite3_finalize(order);
        direct.exec("COMMIT");
        direct.exec("BEGIN IMMEDIATE");
        // Prepared afresh on every run, like the order's statement above, so preparation counts
        // towards the direct figure. The placing bench differs here: it prepares its statements
        // once.
        sqlite3_stmt* line = direct.prepare(lineInsert);
        insertLines(direct, line, orderId, seeded.restaurantId, now);
        sqlite3_finalize(line);
        direct.exec("COMMIT");
    });
    printPair("one order with 4 lines (insert)", storeInsert, "direct sqlite3", directInsert);
    setBackend(nullptr);
    // Succeeds only if the three ways of reading found the same number of rows and that number is
    // the full day, 100 × (1 + 4) = 500 at scale one. Agreement alone would also hold if all three
    // found nothing.
    return storeRows == directRows && mappedRows == directRows && storeRows == ordersPerDay * (1 + linesPerOrder) ? 0 : 1;
}

// Measures in three phases whose order matters: the journals are filled, then store orders and
// floor commits are timed in turn, and last the bare statements run on a copy taken after the
// store's orders. There is no check of the results; a failure shows itself as an exception that
// main catches.
int benchPlacingOrders(const QString& folder)
{
    EmbeddedBackend store(folder + QStringLiteral("/pos.sqlite3"));
    setBackend(&store);
    ServiceAccess& service = store.service();
    const Seeded seeded = seedMember(service, QStringLiteral("pos@example.test"), QStringLiteral("pos-kitchen"), QStringLiteral("waiter"));
    const QString& restaurantId = seeded.restaurantId;
    // Tea has a stock count and Dosa has stock switched off. The direct version below likewise
    // writes one stock update and one audit row per order.
    const QString tea = firstId(QCoro::waitFor(service.from(QStringLiteral("menu_items"))
                                                   .insert(Row{{QStringLiteral("restaurant_id"), restaurantId},
                                                               {QStringLiteral("name"), QStringLiteral("Tea")},
                                                               {QStringLiteral("base_price"), 20.0},
                                                               {QStringLiteral("stock_count"), 999999}})));
    const QString dosa = firstId(QCoro::waitFor(service.from(QStringLiteral("menu_items"))
                                                    .insert(Row{{QStringLiteral("restaurant_id"), restaurantId},
                                                                {QStringLiteral("name"), QStringLiteral("Dosa")},
                                                                {QStringLiteral("base_price"), 90.0},
                                                                {QStringLiteral("stock_enabled"), false}})));
    store.actAsUser(seeded.userId, QStringLiteral("pos@example.test"));
    // Two teas at 20 and one dosa at 90 make 130. The direct SQL below has these names, prices,
    // quantities and totals written into it as literals, so a change to the cart has to be made
    // there as well.
    const QVariantMap params{
        {QStringLiteral("p_restaurant_id"), restaurantId},
        {QStringLiteral("p_order_type"), QStringLiteral("dine_in")},
        {QStringLiteral("p_customer_note"), QStringLiteral("Table 4")},
        {QStringLiteral("p_customer_name"), QVariant()},
        {QStringLiteral("p_customer_phone"), QVariant()},
        {QStringLiteral("p_delivery_address"), QVariant()},
        {QStringLiteral("p_items"), QVariantList{QVariantMap{{QStringLiteral("menu_item_id"), tea}, {QStringLiteral("quantity"), 2}},
                                                 QVariantMap{{QStringLiteral("menu_item_id"), dosa}, {QStringLiteral("quantity"), 1}}}},
        {QStringLiteral("p_charges"), QVariantList{}},
        {QStringLiteral("p_discount_percent"), 0},
        {QStringLiteral("p_discount_percent_label"), QStringLiteral("Discount")},
        {QStringLiteral("p_flat_discount"), 0},
        {QStringLiteral("p_flat_discount_label"), QStringLiteral("Discount")}};
    const QString name = QStringLiteral("create_pos_order_with_stock");
    // The floor: the smallest write that survives a power cut, on another
    // file beside the store's with its settings (WAL, synchronous FULL).
    Direct floor(folder + QStringLiteral("/floor.sqlite3"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A single row that is updated in place, so the table stays the same size however many commits
    // are made.
    floor.exec("CREATE TABLE mark (n INTEGER NOT NULL)");
    floor.exec("INSERT INTO mark VALUES (0)");
    const auto commitFloor = [&floor] {
        floor.exec("BEGIN IMMEDIATE");
        floor.exec("UPDATE mark SET n = n + 1");
        floor.exec("COMMIT");
    };
    // Both journals are first filled past SQLite's automatic checkpoint at
    // 1,000 pages, after which each commit writes over a journal of its full
    // size, as in a store in use: while a journal still grows, each sync
    // also records the file's new size, which here costs more than the
    // write itself (a growing floor took 0.25 to 0.32 ms, a full one 0.16).
    for (int order = 0; order < 100; ++order)
        QCoro::waitFor(backend().rpc(name, params));
    // Each commit adds at least one page to the journal, so 1,100 of them are enough to pass the
    // 1,000-page mark.
    for (int commit = 0; commit < 1100; ++commit)
        commitFloor();
    // One after the other, so that both meet the same load on the machine.
    const int orders = kobu::bench::benchRuns(500) * kobu::bench::benchScale();
    std::vector<double> samples;
    std::vector<double> floors;
    double placing = 0;
    for (int i = 0; i < orders; ++i) {
        const auto one = Clock::now();
        QCoro::waitFor(backend().rpc(name, params));
        samples.push_back(millisecondsSince(one));
        // Adds up the store's time alone, so the floor commits in between do not lower the orders
        // per second. 500 orders in 250 ms would print as 2,000 orders/s.
        placing += samples.back();
        const auto bare = Clock::now();
        commitFloor();
        floors.push_back(millisecondsSince(bare));
    }
    std::printf("%-36s %8.0f orders/s   median latency %.3f ms (%d orders, 2 lines each)\n", "POS orders placed (procedure)",
                orders * 1000.0 / placing, median(samples), orders);
    printPair("POS order placed (procedure)", median(samples), "one committed row", median(floors), 1.5);
    // The statements the store runs for such an order, prepared once and run
    // straight through sqlite3 on a copy of the store's file (on the file
    // itself, each write would empty the store's page cache): what the order
    // costs SQLite without the store around it. No target: it shows how much
    // of the distance to the floor is the store's and how much the statements'.
    const QString copy = folder + QStringLiteral("/statements.sqlite3");
    // Copied once the loop above has ended and each order was waited for, so nothing is writing.
    // The copy then holds all the orders placed so far and is as large as the store's own file.
    copyDatabase(folder + QStringLiteral("/pos.sqlite3"), copy);
    Direct direct(copy);
    // Even BEGIN and COMMIT are prepared, so no SQL is parsed while the orders are timed.
    sqlite3_stmt* begin = direct.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = direct.prepare("COMMIT");
    // One round trip fetches all about the caller, each row tagged in its first column: the id
    // itself, the email, any platform role and the active memberships.
    sqlite3_stmt* caller = direct.prepare(
        "SELECT 's', CAST(?1 AS TEXT), CAST(NULL AS TEXT) UNION ALL SELECT 'u', u.email, NULL FROM auth_users AS u WHERE u.id = ?1 "
        "UNION ALL SELECT 'p', a.role, CAST(a.is_active AS TEXT) FROM platform_admins AS a WHERE a.user_id = ?1 "
        "UNION ALL SELECT 'm', m.restaurant_id, m.role FROM restaurant_members AS m WHERE m.user_id = ?1 AND m.is_active = 1");
    // The next number and the dishes come from one statement. COALESCE makes the first order of a
    // restaurant number 1, and the LEFT JOIN keeps that row even when no dish matches.
    sqlite3_stmt* cart = direct.prepare(
        "SELECT n.next_number, m.stock_count, m.rowid, m.* FROM (SELECT COALESCE(MAX(order_number), 0) + 1 AS next_number FROM orders "
        "WHERE restaurant_id = ?1) AS n LEFT JOIN menu_items AS m ON m.restaurant_id = ?1 AND m.is_active = 1 AND m.id IN (?2, ?3) "
        "LEFT JOIN menu_categories AS c ON c.id = m.category_id");
    sqlite3_stmt* stock = direct.prepare("UPDATE menu_items SET is_available = 1, stock_count = ?2 WHERE rowid IN (?1)");
    sqlite3_stmt* audit = direct.prepare(
        "INSERT INTO audit_logs (id, restaurant_id, user_id, actor_email, actor_role, action, entity_type, entity_id, entity_label, "
        "summary, old_data, new_data, metadata, created_at) VALUES (?1, ?2, ?3, 'pos@example.test', 'waiter', "
        "'menu.item.stock_count_changed', 'menu_item', ?4, 'Tea', 'Stock of Tea taken', ?5, ?6, ?7, ?8)");
    // Numbered parameters let one bound value serve twice: ?4 fills both created_at and
    // updated_at.
    sqlite3_stmt* order = direct.prepare(
        "INSERT INTO orders (id, restaurant_id, order_number, order_type, customer_note, customer_name, customer_phone, "
        "delivery_address, status, subtotal, charges, charges_total, discount_percent, discount_percent_amount, "
        "discount_percent_label, flat_discount, flat_discount_label, grand_total, payment_completed, order_completed, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, 'dine_in', 'Table 4', NULL, NULL, NULL, 'pending', 130, '[]', 0, 0, 0, 'Discount', 0, "
        "'Discount', 130, 0, 0, ?4, ?4)");
    sqlite3_stmt* lastLine = direct.prepare("SELECT max(rowid) FROM order_items");
    // Both lines go in as one insert. They share the order, the restaurant and the time through
    // ?3, ?4 and ?7, and differ in their ids and dishes.
    sqlite3_stmt* lines = direct.prepare(
        "INSERT INTO order_items (id, order_id, restaurant_id, menu_item_id, variant_id, item_name, variant_name, unit_price, "
        "quantity, line_total, created_at) VALUES (?1, ?3, ?4, ?5, NULL, 'Tea', NULL, 20, 2, 40, ?7), "
        "(?2, ?3, ?4, ?6, NULL, 'Dosa', NULL, 90, 1, 90, ?7)");
    // Does the reads and the writes in one transaction. BEGIN IMMEDIATE takes the write lock
    // before the next order number is read, so no other connection can insert an order between
    // that read and this insert.
    const auto placeDirect = [&] {
        direct.step(begin);
        bindText(caller, 1, seeded.userId);
        readAll(caller, nullptr);
        sqlite3_reset(caller);
        bindText(cart, 1, restaurantId);
        bindText(cart, 2, tea);
        bindText(cart, 3, dosa);
        if (sqlite3_step(cart) != SQLITE_ROW)
            throw std::runtime_error("no cart");
        // These have to be taken before readAll steps on, because column values belong to the
        // current row. readAll then goes through the remaining rows, and the reset ends the read.
        const qint64 number = sqlite3_column_int64(cart, 0);
        const qint64 left = sqlite3_column_int64(cart, 1);
        const qint64 row = sqlite3_column_int64(cart, 2);
        readAll(cart, nullptr);
        sqlite3_reset(cart);
        const QString orderId = newRowId();
        const QString now = canonicalTimestamp(kobu::clock().nowUtc());
        sqlite3_bind_int64(stock, 1, row);
        // The order takes two teas, so the count drops by 2. The audit row below records the
        // counts before and after from the same value.
        sqlite3_bind_int64(stock, 2, left - 2);
        direct.step(stock);
        bindText(audit, 1, newRowId());
        bindText(audit, 2, restaurantId);
        bindText(audit, 3, seeded.userId);
        bindText(audit, 4, tea);
        bindText(audit, 5, QStringLiteral("{\"stock_count\":%1}").arg(left));
        bindText(audit, 6, QStringLiteral("{\"stock_count\":%1}").arg(left - 2));
        bindText(audit, 7, QStringLiteral("{\"operation\":\"order_placed\",\"order_id\":\"%1\",\"order_number\":%2}").arg(orderId).arg(number));
        bindText(audit, 8, now);
        direct.step(audit);
        bindText(order, 1, orderId);
        bindText(order, 2, restaurantId);
        sqlite3_bind_int64(order, 3, number);
        bindText(order, 4, now);
        direct.step(order);
        readAll(lastLine, nullptr);
        sqlite3_reset(lastLine);
        bindText(lines, 1, newRowId());
        bindText(lines, 2, newRowId());
        bindText(lines, 3, orderId);
        bindText(lines, 4, restaurantId);
        bindText(lines, 5, tea);
        bindText(lines, 6, dosa);
        bindText(lines, 7, now);
        direct.step(lines);
        direct.step(commit);
    };
    // Its journal filled as the store's was; timed on its own after the
    // store's orders, since run between them it slowed the store's by emptying
    // the processor's caches.
    for (int warm = 0; warm < 100; ++warm)
        placeDirect();
    std::vector<double> statements;
    std::vector<double> floorsBeside;
    // The floor is measured again beside these orders instead of reusing the earlier samples, so
    // that each ratio compares figures taken under the same load.
    for (int i = 0; i < orders; ++i) {
        const auto straight = Clock::now();
        placeDirect();
        statements.push_back(millisecondsSince(straight));
        const auto bare = Clock::now();
        commitFloor();
        floorsBeside.push_back(millisecondsSince(bare));
    }
    printPair("POS order, its statements (no store)", median(statements), "one committed row", median(floorsBeside), 0, "direct");
    // Finalized while their connection is still open, since direct is closed only when the
    // function ends.
    for (sqlite3_stmt* statement : {begin, commit, caller, cart, stock, audit, order, lastLine, lines})
        sqlite3_finalize(statement);
    setBackend(nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Has to happen before either part runs, since both the seeding and the queries read these two
    // globals.
    ordersPerDay *= kobu::bench::benchScale(argc, argv);
    orderCount = dayCount * ordersPerDay;
    // Removes the folder and the databases in it when main returns.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // "placing" or "reading" runs only that part (for a profiler).
    const QStringList parts = application.arguments().mid(1);
    // Arguments other than the two names do not narrow the choice, so a scale option alone still
    // runs both parts, and so does naming both.
    const bool all = !parts.contains(QStringLiteral("placing")) && !parts.contains(QStringLiteral("reading"));
    try {
        const int placing = all || parts.contains(QStringLiteral("placing")) ? benchPlacingOrders(folder.path()) : 0;
        const int reading = all || parts.contains(QStringLiteral("reading")) ? benchReadAndInsert(folder.path()) : 0;
        // Non-zero as soon as one part fails; the first part's failure result does not stop the
        // second from running. An exception does, and ends the bench with 1.
        return placing | reading;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "backend bench failed: %s\n", error.what());
        return 1;
    }
}

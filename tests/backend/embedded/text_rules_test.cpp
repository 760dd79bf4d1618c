// What the store takes as text, whoever writes it and by whichever path
// (a direct write, the till's procedure, the menu import, an upsert): each
// column's length bound, refused naming the field, and no U+0000 at all.
#include "backend/client/backend.h"
#include "backend/client/text_limits.h"
#include "backend/embedded/store.h"
#include "backend/embedded/text_bounds.h"
#include "tests/backend/remote/pos_order.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <functional>

namespace kobu::test {
namespace {

class TextRulesTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        tea = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 20.0}, {"stock_count", 100}})
                  .value("id")
                  .toString();
        order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"order_number", 1}, {"grand_total", 0.0}})
                    .value("id")
                    .toString();
        actAs(createMember(restaurant, QStringLiteral("manager")));
    }

    // The refusal's message; empty when the write went in.
    static QString refusalOf(const std::function<void()>& write)
    {
        try {
            write();
        } catch (const BackendError& error) {
            return error.message();
        }
        return {};
    }
    QVariantMap posOrder(const QString& customerName)
    {
        QVariantMap params = posOrderParams(restaurant, tea, QStringLiteral("Table 4"));
        params.insert(QStringLiteral("p_customer_name"), customerName);
        return params;
    }
    QVariantMap menuImport(const QString& category, const QString& name)
    {
        const QVariantMap item{{"name", name},  {"base_price", 90.0},  {"stock_enabled", true}, {"stock_count", 4},
                               {"is_available", true}, {"vavu_type", "veg"}, {"sac_code", "996331"}, {"gst_percent", 5.0},
                               {"is_active", true}, {"sort_order", 1}};
        return {{"p_restaurant_id", restaurant},
                {"p_replace", false},
                {"p_items", QVariantList{QVariantMap{{"category", category}, {"item", item}, {"variants", QVariantList{}}}}}};
    }
    // The ways a text reaches the store, each writing text into one field.
    struct Path {
        const char* name;
        int bound;
        const char* field;
        std::function<void(const QString&)> write;
    };
    QList<Path> paths()
    {
        return {
            {"insert", textlimit::description, "The menu item's description",
             [this](const QString& text) {
                 await(backend().from(QStringLiteral("menu_items"))
                           .insert({{"restaurant_id", restaurant}, {"name", "Chai"}, {"base_price", 10.0}, {"description", text}}));
             }},
            {"update", textlimit::name, "The order's customer name",
             [this](const QString& text) {
                 const Rows changed =
                     await(backend().from(QStringLiteral("orders")).eq(QStringLiteral("id"), order).update({{"customer_name", text}}));
                 EXPECT_EQ(changed.size(), 1);
             }},
            {"upsert", textlimit::note, "The branding's hero tagline",
             [this](const QString& text) {
                 await(backend().from(QStringLiteral("restaurant_branding"))
                           .upsert({{{"restaurant_id", restaurant}, {"hero_tagline", text}}}, QStringLiteral("restaurant_id")));
             }},
            {"till", textlimit::name, "The order's customer name",
             [this](const QString& text) { await(backend().rpc(QStringLiteral("create_pos_order_with_stock"), posOrder(text))); }},
            {"import item", textlimit::name, "The menu item's name",
             [this](const QString& text) { await(backend().rpc(QStringLiteral("kobu_import_menu_csv"), menuImport("Drinks", text))); }},
            {"import category", textlimit::name, "The menu category's name",
             [this](const QString& text) { await(backend().rpc(QStringLiteral("kobu_import_menu_csv"), menuImport(text, "Lassi"))); }},
        };
    }

    QString restaurant, tea, order;
};

// 1.9 MB descriptions once filled a server's disk in seconds. Every path
// takes text up to its column's bound and refuses one character more, saying
// which field; a character is a code point, so 200 emoji are a name of 200.
TEST_F(TextRulesTest, EachTextIsRefusedBeyondItsColumnsBoundNamingTheField)
{
    for (const Path& path : paths()) {
        SCOPED_TRACE(path.name);
        EXPECT_EQ(refusalOf([&] { path.write(QString(path.bound, QLatin1Char('x'))); }).toStdString(), "");
        EXPECT_EQ(refusalOf([&] { path.write(QString(path.bound + 1, QLatin1Char('x'))); }).toStdString(),
                  QStringLiteral("%1 is too long: at most %2 characters (it has %3).")
                      .arg(QLatin1String(path.field))
                      .arg(path.bound)
                      .arg(path.bound + 1)
                      .toStdString());
    }
    QString emoji;
    for (int i = 0; i < textlimit::name; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x8D\xB5");
    EXPECT_EQ(refusalOf([&] { paths().value(1).write(emoji); }), QString());
    EXPECT_EQ(await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order).single()).value("customer_name").toString(), emoji);

    // A list is bounded as the JSON it is stored as.
    const QVariantList charges{QVariantMap{{"id", "c1"}, {"label", QString(textlimit::json, QLatin1Char('x'))}, {"amount", 1.0}}};
    const QString refusal = refusalOf([&] {
        await(backend().from(QStringLiteral("orders")).eq(QStringLiteral("id"), order).update({{"charges", charges}}));
    });
    EXPECT_TRUE(refusal.startsWith(QLatin1String("The order's charges is too long: at most 100000 characters"))) << refusal.toStdString();
}

// PostgreSQL cut "Tea\0 (free today)" to "Tea" and SQLite kept it whole:
// both refuse it, with one message, whatever the path, a list's text or a
// filter included.
TEST_F(TextRulesTest, TextHoldingUPlus0000IsRefusedAlikeOnEveryPath)
{
    const QString nul = QStringLiteral("Tea") + QChar(0) + QStringLiteral(" (free today)");
    const QString message = QStringLiteral("The text holds a null character (U+0000), which cannot be stored. Remove it and try again.");
    for (const Path& path : paths()) {
        SCOPED_TRACE(path.name);
        EXPECT_EQ(refusalOf([&] { path.write(nul); }), message);
    }
    EXPECT_EQ(refusalOf([&] {
                  await(backend().from(QStringLiteral("orders")).eq(QStringLiteral("id"), order).update({{"charges", QVariantList{QVariantMap{{"id", "c1"}, {"label", nul}, {"amount", 1.0}}}}}));
              }),
              message);
    EXPECT_EQ(refusalOf([&] {
                  await(backend().rpc(QStringLiteral("kobu_write_audit_log"),
                                      {{"p_restaurant_id", restaurant}, {"p_action", "menu.item.updated"}, {"p_entity_type", "menu_item"},
                                       {"p_entity_id", QVariant()}, {"p_entity_label", "Tea"}, {"p_summary", "Renamed."},
                                       {"p_old_data", QVariant()}, {"p_new_data", QVariantMap{{"name", nul}}},
                                       {"p_metadata", QVariantMap{}}}));
              }),
              message);
    EXPECT_EQ(refusalOf([&] { await(backend().from(QStringLiteral("menu_items")).eq(QStringLiteral("name"), nul).execute()); }), message);

    // Nothing of it went in, cut or whole.
    for (const Row& item : await(service(QStringLiteral("menu_items")).execute()))
        EXPECT_EQ(item.value("name").toString(), QStringLiteral("Tea"));
    EXPECT_EQ(await(service(QStringLiteral("orders")).execute()).size(), 1);
    EXPECT_TRUE(await(service(QStringLiteral("restaurant_branding")).execute()).isEmpty());
    EXPECT_TRUE(await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), QStringLiteral("menu.item.updated")).execute()).isEmpty());
}

// An older database may hold longer texts: they stay and read whole, and
// the rest of their row can still change; a longer text is only refused
// when written again.
TEST_F(TextRulesTest, TextsStoredBeforeTheBoundsStayAndTheirRowsStillChange)
{
    const QString long_ = QString(textlimit::description * 3, QLatin1Char('d'));
    store().runAsStoreNow(
        [](StoreTransaction& transaction, const QVariantMap& args) -> QVariant {
            transaction.sql(QStringLiteral("UPDATE menu_items SET description = ? WHERE id = ?"), {args.value("text"), args.value("id")});
            return {};
        },
        {{"text", long_}, {"id", tea}});
    const Rows changed = await(backend().from(QStringLiteral("menu_items")).eq(QStringLiteral("id"), tea).update({{"base_price", 25.0}}));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().value("description").toString(), long_);
    EXPECT_EQ(await(backend().from(QStringLiteral("menu_items")).eq(QStringLiteral("id"), tea).single()).value("base_price").toDouble(), 25.0);
    EXPECT_EQ(refusalOf([&] {
                  await(backend().from(QStringLiteral("menu_items")).eq(QStringLiteral("id"), tea).update({{"description", long_}}));
              }).toStdString(),
              "The menu item's description is too long: at most 10000 characters (it has 30000).");
}

// Every text and list column of the store has a bound chosen for it, so a
// column added later cannot go unbounded by oversight.
TEST(TextBounds, EveryTextColumnOfTheStoreHasItsOwnBound)
{
    Store schema(QStringLiteral(":memory:"));
    QStringList unchosen;
    int bounded = 0;
    for (const QString& tableName : schema.schema().tableNames()) {
        for (const ColumnInfo& column : schema.schema().table(tableName)->columns) {
            if (column.kind != ColumnKind::Text && column.kind != ColumnKind::Json)
                continue;
            if (tableName == QLatin1String("migration_rejects")) {
                EXPECT_EQ(column.maxCharacters, 0) << column.name.toStdString();
                continue;
            }
            if (!chosenTextBound(tableName, column.name, column.kind))
                unchosen << tableName + QLatin1Char('.') + column.name;
            EXPECT_GT(column.maxCharacters, 0) << tableName.toStdString() << "." << column.name.toStdString();
            ++bounded;
        }
    }
    EXPECT_EQ(unchosen.join(QStringLiteral(", ")), QString());
    EXPECT_GT(bounded, 150);
}

} // namespace
} // namespace kobu::test

/*
 * Checks how stored audit rows become the words a person reads: values, change lines, sentences,
 * reasons, actor names, times and the text the search runs on. Most tests are tables that pass one
 * input to one function and compare the exact result. Rows come from JSON text, as the store
 * returns them, or are built in memory with types JSON cannot give. The last test gathers the
 * action keys from the program's own sources and checks that none of them falls back to a bare
 * label, so a newly written action without a sentence is noticed here.
 */
#include "app/features/audit_log/audit_log_summary.h"
#include "app/features/audit_log/audit_text.h"
#include "app/shared/utils/audit_writer.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <iterator>

namespace kobu::test {
namespace {

// A row written as JSON, as the store hands it back.
Row row(const char* json)
{
    // Text that does not parse gives an empty map and no error, so a slip in a test row shows as
    // an empty row further on.
    return QJsonDocument::fromJson(QByteArray(json)).toVariant().toMap();
}

TEST(AuditValueTexts, CleanTextCollapsesBlanksAndCuts)
{
    // One character over the limit and exactly at it: 221 characters are cut to 220 and get three
    // dots, while 220 stay as they are.
    const QString long221(221, QLatin1Char('x'));
    const QString exact220(220, QLatin1Char('y'));
    // Blanks and line breaks shrink to single blanks and the ends are trimmed. Values that would
    // mean nothing to a reader, such as an object, JSON object text or the word null in any case,
    // become empty text. A plain number is kept as its digits.
    const struct {
        QVariant value;
        QString expected;
    } cases[] = {
        {long221, QString(220, QLatin1Char('x')) + QStringLiteral("...")},
        {exact220, exact220},
        {QStringLiteral("  a \n\t b  "), QStringLiteral("a b")},
        {QStringLiteral("{\"a\": 1}"), QString()},
        {QStringLiteral("NULL"), QString()},
        {QStringLiteral("{}"), QString()},
        {QVariantMap {{"a", 1}}, QString()},
        {QVariant(), QString()},
        {12, QStringLiteral("12")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(auditCleanText(c.value), c.expected) << c.value.toString().left(30).toStdString();
}

TEST(AuditValueTexts, MapsReadOnlyObjects)
{
    // Whatever is not an object gives an empty map: a list, broken JSON, a number, or null with
    // blanks around it. Callers can thus look up keys without checking the kind of the column
    // first.
    EXPECT_TRUE(auditMap(QStringLiteral("[1,2]")).isEmpty());
    EXPECT_TRUE(auditMap(QStringLiteral("{not json")).isEmpty());
    EXPECT_TRUE(auditMap(5).isEmpty());
    EXPECT_TRUE(auditMap(QStringLiteral(" null ")).isEmpty());
    EXPECT_EQ(auditMap(QStringLiteral("{\"reason\":\"late\"}")).value("reason").toString(), QStringLiteral("late"));
    // Of the three members one remains, since the empty object and the number 3 are dropped.
    EXPECT_EQ(auditMapList(QStringLiteral("[{\"a\":1},{},3]")).size(), 1);
}

TEST(AuditValueTexts, NumbersQuantitiesPricesAndPercents)
{
    const struct {
        // A plain function pointer, so one table can hold all the formatters. The quantity
        // function takes a second argument with a default, and defaults are not part of a
        // pointer's type; the small lambdas without captures supply it.
        QString (*format)(const QVariant&);
        QVariant value;
        QString expected;
    } cases[] = {
        {[](const QVariant& v) { return auditQuantityText(v); }, 2.5, QStringLiteral("2.5")},
        {[](const QVariant& v) { return auditQuantityText(v); }, 3, QStringLiteral("3")},
        {[](const QVariant& v) { return auditQuantityText(v); }, 0.12345, QStringLiteral("0.123")},
        {[](const QVariant& v) { return auditQuantityText(v); }, -1.25, QStringLiteral("-1.25")},
        {[](const QVariant& v) { return auditQuantityText(v, true); }, -0.5, QStringLiteral("0.5")},
        {[](const QVariant& v) { return auditQuantityText(v, true); }, -0.0, QStringLiteral("0")},
        {[](const QVariant& v) { return auditQuantityText(v); }, QStringLiteral("abc"), QStringLiteral("abc")},
        {[](const QVariant& v) { return auditQuantityText(v); }, QStringLiteral(" 4.500 "), QStringLiteral("4.5")},
        {[](const QVariant& v) { return auditQuantityText(v); }, QVariant(), QString()},
        {auditPriceText, 250, QStringLiteral("₹250")},
        {auditPriceText, 12.5, QStringLiteral("₹12.5")},
        {auditPriceText, 0, QStringLiteral("₹0")},
        {auditPriceText, -5.25, QStringLiteral("₹-5.25")},
        // Exact halves round away from zero; near halves by their true value.
        {auditPriceText, 0.125, QStringLiteral("₹0.13")},
        {auditPriceText, -0.125, QStringLiteral("₹-0.13")},
        {auditPriceText, 2.675, QStringLiteral("₹2.67")},
        {auditPriceText, 99.995, QStringLiteral("₹100")},
        {auditPriceText, -0.001, QStringLiteral("₹0")},
        {auditPriceText, 1e16, QStringLiteral("₹10000000000000000")},
        {[](const QVariant& v) { return auditQuantityText(v); }, 0.0625, QStringLiteral("0.063")},
        {auditPriceText, QStringLiteral("free"), QStringLiteral("free")},
        {auditPercentText, 18, QStringLiteral("18%")},
        {auditPercentText, 2.5, QStringLiteral("2.5%")},
        {auditTaxPercentValueText, QVariant(), QStringLiteral("blank")},
        {auditCodeValueText, QStringLiteral(""), QStringLiteral("blank")},
        {auditOnOffLabel, true, QStringLiteral("On")},
        {auditOnOffLabel, QStringLiteral("inactive"), QStringLiteral("Off")},
        {auditAvailabilityLabel, QStringLiteral("0"), QStringLiteral("unavailable")},
        {auditVavuTypeLabel, QStringLiteral("non veg"), QStringLiteral("Non-Veg")},
        {auditPaymentLabel, QStringLiteral("split"), QStringLiteral("Split payment")},
        {auditPaymentLabel, QStringLiteral("bank_transfer"), QStringLiteral("Bank Transfer")},
        {auditPaymentLabel, QString(), QStringLiteral("payment method")},
        {auditAppearanceLabel, QStringLiteral("system"), QStringLiteral("System default")},
        {auditPaperSizeLabel, QStringLiteral("58"), QStringLiteral("58mm")},
        {auditTimeValue, QStringLiteral("09:30:00"), QStringLiteral("09:30")},
        {auditDateValue, QStringLiteral("2026-01-05"), QStringLiteral("05/01/2026")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format(c.value), c.expected) << c.value.toString().toStdString();
}

TEST(AuditValueTexts, ChangesNeedBothSidesAndMoreThanLetterCase)
{
    // A change needs a value on both sides. The old map has no stock, so a new stock of 3 is no
    // change, and neither is a null name. Texts are compared trimmed and without regard to case.
    // The capital İ becomes two characters in lower case, i and a combining dot, so it equals that
    // pair but not a plain i.
    const QVariantMap old {{"name", "Tea"}, {"price", 10}, {"title", QStringLiteral("Çay")}, {"label", QStringLiteral("İ")}};
    const struct {
        QVariantMap fresh;
        QString key;
        bool changed;
    } cases[] = {
        {{{"name", "Coffee"}}, "name", true},
        {{{"name", "TEA"}}, "name", false},
        {{{"name", QVariant()}}, "name", false},
        {{{"stock", 3}}, "stock", false},
        // Compared as stored text: 10 and 10.0 differ.
        {{{"price", 10.5}}, "price", true},
        {{{"price", QStringLiteral(" 10 ")}}, "price", false},
        {{{"price", 12}}, "price", true},
        {{{"name", "Teas"}}, "name", true},
        // Letter case beyond ASCII, also where the lower case is longer.
        {{{"title", QStringLiteral("çAY")}}, "title", false},
        {{{"title", QStringLiteral("Çai")}}, "title", true},
        {{{"label", QStringLiteral("i\u0307")}}, "label", false},
        {{{"label", QStringLiteral("i")}}, "label", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(auditValueChanged(old, c.fresh, c.key), c.changed) << c.key.toStdString();
    // Values that differ in case alone give an empty line, which a sentence can leave out.
    EXPECT_EQ(auditChangeLine(QStringLiteral("Name"), QStringLiteral("a"), QStringLiteral("A")), QString());
}

// One row per family, each with the sentence a person reads.
TEST(AuditSentences, EveryFamilyReadsAsItsSentence)
{
    // The order and stock rows show how missing or odd parts are handled. An order number "15"
    // gains the word and the sign, while "#41" does not get a second sign. A stored change of -2
    // reads as "Reduced 2 kg", since the verb already gives the direction. The role chef reads as
    // Cook. An action with no sentence of its own falls back to its label, a bullet and the
    // entity's label or, without one, its type.
    const struct {
        // Recipe rows compare ingredients one by one. When the unit is the same, an increase names
        // the difference, 150 - 100 = 50g, while a decrease names both amounts. When the units
        // differ, as with oil going from 1kg to 900g, no difference is worked out and the line
        // says "changed". In the larger example the added ingredient comes first, although it
        // stands last in the new list.
        const char* json;
        // Times are compared in their short form, so 21:00 against 21:00:00 is no change, and when
        // nothing differs the stored summary is used. The payout row has seven owners and the
        // sentence names the first six; amounts the row does not hold are written as ₹0. A tax
        // update without any values still gets a sentence, saying the details were reviewed.
        const char* expected;
    } cases[] = {
        {R"({"action":"order.payment_method_set","entity_label":"Order #12","new_data":{"payment_method":"split","upi_amount":0,"cash_amount":250}})",
         "Order #12 payment method set to Split payment (Cash ₹250)."},
        {R"({"action":"order.status.accepted","old_data":{"status":"Pending"},"new_data":{"status":"Accepted","order_number":"Order #7"}})",
         "Order #7 status changed from Pending to Accepted."},
        {R"({"action":"order.payment_completed","entity_label":"Order #3","new_data":{"payment_method":"upi","total_amount":420.5}})",
         "Order #3 payment marked paid for ₹420.5 via UPI."},
        {R"({"action":"merged_order.created","new_data":{"merged_order_number":"M-4","source_order_count":3,"grand_total":900}})",
         "Merged bill M-4 created from 3 order(s). Total: ₹900"},
        {R"({"action":"daily_closing_report.shared","new_data":{"report_date":"14 Dec 2026"}})",
         "Daily Closing Report shared for 14 Dec 2026."},
        {R"({"action":"pos.order.created","new_data":{"order_number":"15","item_count":2,"grand_total":300,"order_type":"Dine In"}})",
         "Order #15 created from POS with 2 cart item(s), ₹300, Dine In."},
        {R"({"action":"analytics.report_pdf_generated","new_data":{"mode":"Month","range":"Dec 2026"}})",
         "Analytics PDF report shared for Month • Dec 2026."},
        {R"({"action":"order.owner_tabbed","entity_label":"Order #9","new_data":{"owner_name":"Asha","tab_total":150,"item_count":2}})",
         "Order #9 marked as Owner Tab for Asha. Amount: ₹150. Items: 2. This amount is deducted from that owner during "
         "payout calculation and redistributed to the other owners."},
        {R"({"action":"menu.item.gst_changed","new_data":{"name":"Paneer Tikka","sac_code":"996331","gst_percent":18},"old_data":{"name":"Paneer Tikka","sac_code":"","gst_percent":5}})",
         "Paneer Tikka SAC value changed from blank to 996331; Paneer Tikka GST changed from 5% to 18%."},
        {R"({"action":"menu.item.tax_updated","new_data":{},"old_data":{}})", "This item tax details were reviewed."},
        {R"({"action":"stock.item.hsn_changed","new_data":{"name":"Rice","hsn_code":"1006"},"old_data":{"hsn_code":"1001"}})",
         "Rice HSN value changed from 1001 to 1006."},
        {R"({"action":"settings.opening_hours.updated","old_data":{"opening_time":"09:00:00","closing_time":"21:00"},"new_data":{"opening_time":"10:00","closing_time":"21:00:00"}})",
         "Opening time changed from 09:00 to 10:00."},
        {R"({"action":"settings.opening_hours.updated","summary":"Opening hours saved.","old_data":{"opening_time":"09:00:00"},"new_data":{"opening_time":"09:00"}})",
         "Opening hours saved."},
        {R"({"action":"settings.preassigned_charges.updated","old_data":{"delivery_charge":40,"cgst_split_percent":50},"new_data":{"delivery_charge":45,"cgst_split_percent":60}})",
         "Delivery charge changed from ₹40 to ₹45; CGST share changed from 50% to 60%."},
        {R"({"action":"settings.printer.updated","entity_label":"Kitchen LAN Printer","old_data":{"host":"10.0.0.5","paper_size":"80"},"new_data":{"host":"10.0.0.9","paper_size":"58"}})",
         "Kitchen LAN Printer host changed from 10.0.0.5 to 10.0.0.9; paper size changed from 80mm to 58mm."},
        {R"({"action":"settings.order_data.cleared","new_data":{"start_date":"2026-01-01","end_date":"2026-01-31","deleted_orders":4,"deleted_order_items":9}})",
         "Order data cleared for 01/01/2026 to 31/01/2026: 4 order(s), 9 order item(s)."},
        {R"({"action":"users.role.assigned","new_data":{"role":"chef","email":"cook@example.com"}})",
         "User access assigned: Cook: cook@example.com."},
        {R"({"action":"menu.category.updated","old_data":{"name":"Soups"},"new_data":{"name":"Broths"}})",
         "Category changed from Soups to Broths."},
        {R"({"action":"menu.item.updated","old_data":{"name":"Paneer","price":200},"new_data":{"name":"Paneer Tikka","price":220}})",
         "Paneer Tikka renamed from Paneer to Paneer Tikka; price changed from ₹200 to ₹220."},
        {R"({"action":"menu.item.created","entity_label":"Masala Dosa"})", "Masala Dosa added to menu."},
        {R"({"action":"velor.recipe.updated","entity_label":"Pasta","old_data":{"recipes":[{"inventory_item_id":"t","ingredient_name":"Tomato","quantity":100,"unit":"g"}]},"new_data":{"recipes":[{"inventory_item_id":"t","ingredient_name":"Tomato","quantity":150,"unit":"g"}]}})",
         "Pasta Velor ingredients: increased usage of Tomato by 50g."},
        {R"({"action":"velor.recipe.updated","entity_label":"Pasta","old_data":{"recipes":[{"inventory_item_id":"t","ingredient_name":"Tomato","quantity":150,"unit":"g"},{"inventory_item_id":"o","ingredient_name":"Oil","quantity":1,"unit":"kg"}]},"new_data":{"recipes":[{"inventory_item_id":"t","ingredient_name":"Tomato","quantity":100,"unit":"g"},{"inventory_item_id":"o","ingredient_name":"Oil","quantity":900,"unit":"g"},{"inventory_item_id":"b","ingredient_name":"Basil","quantity":0.25,"unit":"kg"}]}})",
         "Pasta Velor ingredients: added usage of Basil at 0.25kg; changed usage of Oil from 1kg to 900g; decreased usage of Tomato from 150g to 100g."},
        {R"({"action":"stock.movement.reduce","details":{"source_type":"velor","inventory_item_name":"Tomato","base_unit":"kg"},"new_data":{"base_quantity_abs":0.25,"order_number":"41","previous_quantity":5,"new_quantity":4.75,"base_unit":"kg"}})",
         "Deducted 0.25 kg of Tomato for Order #41. Stock: 5 kg → 4.75 kg"},
        {R"({"action":"velor.order.deducted","new_data":{"order_number":"#41"}})",
         "Velor deductions were applied after completing Order #41."},
        {R"({"action":"stock.movement.reduce","new_data":{"movement_type":"reduce","inventory_item_name":"Onion","quantity_delta_base":-2,"base_unit":"kg"}})",
         "Reduced 2 kg of Onion."},
        {R"({"action":"stock.movement.purchase","new_data":{"movement_type":"purchase"}})", "Added stock for ingredient."},
        {R"({"action":"stock.movement.low_stock_report","metadata":{"operation":"low_stock_report"},"new_data":{"inventory_item_name":"Milk","current_quantity":2,"low_stock_quantity":5,"base_unit":"l"}})",
         "Reported low stock for Milk. Current stock: 2 l. Alert level: 5 l."},
        {R"({"action":"stock.item.created","entity_label":"Tomato","metadata":{"operation":"create_ingredient"}})",
         "Created Ingredient for Tomato."},
        {R"({"action":"stock.item.deleted","entity_label":"Tomato"})", "Deleted ingredient Tomato from active Stock Ledger."},
        {R"({"action":"tavin.staff.created","new_data":{"staff_name":"Ravi","role_category":"chef","salary_amount":18000}})",
         "Staff payroll record created for Ravi. Role: Cook. Monthly salary: ₹18000."},
        {R"({"action":"tavin.staff.salary_adjustment_added","new_data":{"staff_name":"Ravi","adjustment_type":"DEDUCTION","amount":500,"reason":"Advance"}})",
         "Salary deduction added for Ravi: ₹500. Reason: Advance."},
        {R"({"action":"tavin.staff.updated","old_data":{"name":"Ravi","salary_amount":18000},"new_data":{"name":"Ravi","salary_amount":19000}})",
         "Ravi staff payroll record changed: Monthly salary changed from ₹18000 to ₹19000."},
        {R"({"action":"tavin.owner.deleted","old_data":{"owner_name":"Asha"}})",
         "Deleted Asha from the active Ownership Ledger. Existing Owner Tab records remain available in reports and Audit Logs."},
        {R"({"action":"tavin.payout.report_generated","new_data":{"profit_pool":1000,"owner_shares":[{"name":"A","final_amount":1},{"name":"B","final_amount":2},{"name":"C","final_amount":3},{"name":"D","final_amount":4},{"name":"E","final_amount":5},{"name":"F","final_amount":6},{"name":"G","final_amount":7}]}})",
         "Ownership payout report generated. Profit pool: ₹1000; owner tabs applied: ₹0; salary paid: ₹0; stock deduction: ₹0. "
         "Final owner shares: A ₹1, B ₹2, C ₹3, D ₹4, E ₹5, F ₹6."},
        {R"({"action":"order.opened","entity_label":"Order #5"})", "Order Opened • Order #5"},
        {R"({"action":"custom.thing","entity_type":"widget"})", "Custom Thing • widget"},
    };
    // The expected texts hold the rupee sign, bullets and arrows, so they are decoded as UTF-8
    // before the comparison.
    for (const auto& c : cases)
        EXPECT_EQ(auditWhatText(row(c.json)), QString::fromUtf8(c.expected)) << c.json;
}

TEST(AuditSentences, ReasonsComeFromStoredNotesThenTheSummary)
{
    // A reason stored in the row's data is used as it is. Without one, the words after "Reason:"
    // in the summary count, and a summary lacking that mark gives nothing. A recipe update gives
    // no reason even when its data has one, and a deduction on serving gets a fixed sentence.
    const struct {
        const char* json;
        const char* expected;
    } cases[] = {
        {R"({"action":"stock.movement.wastage","new_data":{"reason":"Spilled"}})", "Spilled"},
        {R"({"action":"stock.item.updated","summary":"Updated Tomato. Reason: Supplier changed"})", "Supplier changed"},
        {R"({"action":"stock.movement.purchase","summary":"Added 2 kg."})", ""},
        {R"({"action":"velor.recipe.updated","new_data":{"reason":"Chef asked"}})", ""},
        {R"({"action":"stock.movement.reduce","details":{"movement_type":"serve_deduction"}})",
         "Order Complete triggered Velor deduction."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(auditWhyText(row(c.json)), QString::fromUtf8(c.expected)) << c.json;
}

TEST(AuditVisibility, SystemRowsHideButTypedWordsNeverDo)
{
    // Rows are hidden by their action, whatever its case, or by the structured fields source_type
    // and movement_type. Words a person typed into a reason, summary or label do not count, even
    // if they sound like a system entry. A check that searched the whole row for such words would
    // hide real wastage, and the two long rows would catch it.
    const struct {
        const char* json;
        bool visible;
    } cases[] = {
        {R"({"action":"ORDER.OPENED"})", false},
        {R"({"action":"stock.movement.reduce","new_data":{"source_type":"velor"}})", false},
        {R"({"action":"stock.movement.reduce","details":{"movement_type":"serve_deduction"}})", false},
        {R"({"action":"velor.recipe.updated"})", true},
        {R"({"action":"stock.movement.wastage","metadata":{"source":"user_action"},"new_data":{"reason":"velor scale broke, system generated note"}})", true},
        {R"({"action":"stock.movement.wastage","summary":"Wasted 1 kg. Reason: Velor auto-deduction was wrong","entity_label":"Velor sauce"})", true},
        {R"({"action":"order.completed"})", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isUserVisibleAuditRow(row(c.json)), c.visible) << c.json;
}

TEST(AuditSummaries, ActorSearchAndStockFlag)
{
    // Several stored roles share one shown name: owner and platform_admin are both Owner/Admin,
    // chef is Cook and server is Waiter. A blank or absent role is looked for in the metadata,
    // under client_actor_role or actor_role. A role that is not known, or none at all, reads as
    // Staff.
    const struct {
        const char* json;
        const char* actor;
    } actors[] = {
        {R"({"actor_role":"owner"})", "Owner/Admin"},
        {R"({"actor_role":"platform_admin"})", "Owner/Admin"},
        {R"({"actor_role":"chef"})", "Cook"},
        {R"({"actor_role":"server"})", "Waiter"},
        {R"({"actor_role":"  ","metadata":{"client_actor_role":"manager"}})", "Manager"},
        {R"({"metadata":{"actor_role":"cook"}})", "Cook"},
        {R"({"actor_role":"guest"})", "Staff"},
        {R"({})", "Staff"},
    };
    for (const auto& c : actors)
        EXPECT_EQ(auditActorText(row(c.json)), QString::fromUtf8(c.actor)) << c.json;

    // An empty entity type becomes "general". A time that cannot be read leaves createdAt without
    // a value, so code that sorts or shows it has to check first. The stock flag is set for this
    // stock action and not for the completed order below.
    const AuditLogSummary summary = AuditLogSummary::fromRow(
        row(R"({"action":"stock.item.created","user_id":"U-77","actor_email":"Mira@Example.com","entity_type":"",
                "new_data":{"supplier":"Fresh Farms"},"created_at":"not a time"})"));
    EXPECT_EQ(summary.entityType, QStringLiteral("general"));
    EXPECT_FALSE(summary.createdAt.has_value());
    EXPECT_TRUE(summary.isStockLedger);
    // The search text is in lower case, so the needles are too; whoever searches it has to lower
    // the typed words first.
    for (const char* needle : {"mira@example.com", "u-77", "fresh farms"})
        EXPECT_TRUE(summary.searchText.contains(QLatin1String(needle))) << needle;
    // An empty action still gets a word to show.
    EXPECT_EQ(AuditLogSummary::fromRow(row(R"({"action":""})")).action, QStringLiteral("Action"));
    EXPECT_FALSE(AuditLogSummary::fromRow(row(R"({"action":"order.completed"})")).isStockLedger);
}

// An entry's time reads as Qt's ISO reader reads the stored text, in the
// store's own form and in every other; out-of-range parts roll over or
// fail as that reader has them do.
TEST(AuditSummaries, TimesReadAsTheIsoReaderReadsThem)
{
    // The list mixes the store's own form with near misses: 29 February in a leap year and in a
    // common one, hour 24, month 13, minute 60, a letter among the digits, a comma before the
    // milliseconds, an offset, no zone, a date alone and empty text.
    for (const char* text : {"2026-12-15T09:30:00.000Z", "2026-12-31T23:59:59.999Z", "2024-02-29T00:00:00.000Z",
                             "2026-02-29T10:00:00.000Z", "2026-12-15T24:00:00.000Z", "2026-13-01T10:00:00.000Z",
                             "2026-12-15T10:60:00.000Z", "2026-12-15T10:00:00.000+05:30", "2026-12-15T10:00:00Z",
                             "2026-12-15T10:00:00.000", "2026-12-15 10:00:00.000Z", "2026-12-15T1a:00:00.000Z",
                             "0001-01-01T00:00:00.000Z", "2026-12-15T10:00:00,000Z", "2026-12-15", ""}) {
        const QString stored = QString::fromLatin1(text);
        // The expected time is worked out by Qt during the test, not written down, so the check is
        // for agreement with that reader, including where it rejects a text. The form with
        // milliseconds is tried first and the plain ISO form second.
        QDateTime expected = QDateTime::fromString(stored, Qt::ISODateWithMs);
        if (!expected.isValid())
            expected = QDateTime::fromString(stored, Qt::ISODate);
        const AuditLogSummary summary = AuditLogSummary::fromRow(Row {{"action", "order.completed"}, {"created_at", stored}});
        ASSERT_EQ(summary.createdAt.has_value(), expected.isValid()) << text;
        // Both sides agree that there is no time, and an optional without a value must not be
        // dereferenced.
        if (!expected.isValid())
            continue;
        EXPECT_EQ(summary.createdAt->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch()) << text;
        // Two times can be the same instant and still differ in kind. Text with a Z is UTC, +05:30
        // carries an offset of 19800 seconds, and text without a zone is local, which changes how
        // the entry is shown.
        EXPECT_EQ(summary.createdAt->timeSpec(), expected.timeSpec()) << text;
        EXPECT_EQ(summary.createdAt->offsetFromUtc(), expected.offsetFromUtc()) << text;
    }
}

// Stored rows of many kinds: JSON columns as maps and as text, numbers,
// flags, nulls, nested lists, non-ASCII and escaped characters.
const char* const kVariedRows[] = {
    R"({"action":"order.payment_method_set","actor_role":"Manager","actor_email":"Mira@Example.COM","user_id":"U-1",
        "entity_type":"order","entity_label":"Order #12","metadata":{"source":"user_action"},
        "new_data":{"payment_method":"split","upi_amount":0,"cash_amount":250.5,"paid":true,"note":null}})",
    R"({"action":"velor.recipe.updated","actor_role":"owner","entity_label":"Pasta Özel",
        "old_data":"{\"recipes\":[{\"inventory_item_id\":\"T\",\"ingredient_name\":\"Tomato\",\"quantity\":100,\"unit\":\"g\"}]}",
        "new_data":"{ \"recipes\" : [ {\"inventory_item_id\":\"T\",\"ingredient_name\":\"Tomato\",\"quantity\":150.25,\"unit\":\"g\"},
                    {\"inventory_item_id\":\"b\",\"ingredient_name\":\"Basil \\\"fresh\\\"\",\"quantity\":5e-1,\"unit\":\"G\",\"usage_type\":null,\"flags\":[true,false,null,\"x\\u00e9\\n\\t\\\\\"]} ] }"})",
    R"({"action":"stock.movement.wastage","actor_role":"cook","entity_type":"inventory_item",
        "new_data":{"inventory_item_name":"TOMATO İstanbul","base_quantity_abs":1.25,"base_unit":"kg","reason":"  Spoiled\n crate  ",
                    "previous_quantity":10,"new_quantity":8.75,"movement_type":"wastage","nested":{"B":2,"a":[1,2.5,-3,1e21,"ÄÖ"]}},
        "details":"Plain text, not JSON","metadata":"{\"source\":\"user_action\",\"operation\":\"wastage\"}"})",
    R"({"action":"menu.item.updated","entity_label":"Dish\tOne","old_data":{"name":"Dish One","price":200,"is_available":true},
        "new_data":{"name":"Dish One Special","price":220.0,"is_available":false,"empty":"","list":[],"obj":{}},"details":"{}"})",
    R"({"action":"settings.opening_hours.updated","actor_role":"admin","old_data":{"opening_time":"09:00:00"},
        "new_data":{"opening_time":"10:00:00","closing_time":null},"metadata":"null","details":{"message":"Hours <b>&</b> \"quotes\""}})",
    R"({"action":"tavin.staff.salary_adjustment_added","actor_role":"manager","summary":"Salary cut. Reason: Late arrival",
        "new_data":{"staff_name":"Ravi","amount":-150,"adjustment_type":"DEDUCTION","adjustment_date":"2026-12-01","big":9007199254740993}})",
    R"({"action":"users.role.assigned","user_id":"u-9","new_data":{"role":"waiter","email":"NEW@Example.com","ctrl":"a\u0001b\u001fc\u007f"}})",
    R"({"action":"custom.unknown_action","summary":"","details":"   ","entity_type":"Widget","metadata":{"source":"","n":0.1,"m":-0.0,"k":123456789.125}})",
    R"({"action":"order.completed","entity_label":"Order #7","new_data":"not json at all","old_data":"[1,2]","metadata":{"emoji":"🍅 ok","lines":["A","b",{"C":"D"}]}})",
};

// Rows as the program builds them in memory, with value types JSON text
// never gives.
QList<Row> builtRows()
{
    // Holds values JSON text cannot carry as such: not-a-number, infinity, a float, an unsigned
    // number, a string list, raw bytes, dates and a hash, besides both a null pointer and an
    // invalid variant. In the expected search text the last two both read as null. The map
    // iterates in key order, so the values appear from bytes to words and not as listed here.
    const QVariantMap odd {{"nan", std::nan("")}, {"inf", HUGE_VAL}, {"tiny", 1e-7}, {"third", 0.30000000000000004},
                           {"float", QVariant::fromValue(2.5f)}, {"uint", QVariant::fromValue(7u)},
                           {"words", QStringList {"One", "Two"}}, {"bytes", QByteArray("Raw Bytes")},
                           {"day", QDate(2026, 12, 15)}, {"when", QDateTime(QDate(2026, 12, 15), QTime(9, 30), Qt::UTC)},
                           {"hash", QVariantHash {{"Z", 1}}}, {"nothing", QVariant::fromValue(nullptr)}, {"invalid", QVariant()}};
    // The first row has a null among its recipes, which must not upset the reading. The second has
    // no ingredient ids, so Rice and rice are matched by name without regard to case, and kg and
    // KG count as one unit: 2 against 1.5 is a decrease. Dal has its quantity as text and is
    // missing from the new list, so it reads as removed at 1kg.
    return {
        {{"action", "stock.movement.purchase"}, {"actor_role", "Cook"}, {"new_data", odd},
         {"old_data", QVariantMap {{"recipes", QVariantList {QVariantMap {{"quantity", 3}}, QVariant::fromValue(nullptr)}}}},
         {"created_at", "2026-12-15T09:30:00.000Z"}},
        {{"action", "velor.recipe.updated"}, {"entity_label", "Thali"},
         {"old_data", QVariantMap {{"recipes", QVariantList {QVariantMap {{"ingredient_name", "Rice"}, {"quantity", 2}, {"unit", "kg"}},
                                                              QVariantMap {{"ingredient_name", "dal"}, {"quantity", "1"}, {"unit", "kg"}}}}}},
         {"new_data", QVariantMap {{"recipes", QVariantList {QVariantMap {{"ingredient_name", "rice"}, {"quantity", 1.5}, {"unit", "KG"}},
                                                              QVariantMap {{"ingredient_name", "Ghee"}, {"quantity", 10}, {"unit", "ml"}}}}}},
         {"created_at", "2026-12-15T10:00:00Z"}},
    };
}

// What each of those rows reads as and is found by, character for character:
// the log's search and sentences must not drift when their code changes.
TEST(AuditSummaries, VariedRowsKeepTheirSentencesAndSearchTexts)
{
    // The entries pair with the rows by position: nine for kVariedRows and then two for builtRows.
    // A row added to either has to get its entry at the same place.
    const struct {
        bool visible;
        // The sentence keeps the letter case of the stored names; the search text holds the same
        // sentence in lower case.
        const char* what;
        // The reason is cleaned for reading, so "  Spoiled\n crate  " becomes "Spoiled crate",
        // while the search text also holds it with its stored blanks and line break.
        const char* why;
        // Empty parts still get their separating blank, so the double and trailing blanks here
        // count. After the sentence and the reason come the new values, then the old ones, the
        // details and the metadata, each in key order. Nested objects are sorted before they are
        // lowered, which puts "B" ahead of "a". With neither summary nor details, "audit action
        // recorded." fills the place. The literal with control characters is split because \x01
        // followed by b would be read as one longer hex escape.
        const char* search;
    } expected[] = {
    {true, "Order #12 payment method set to Split payment (Cash ₹250.5).",
     "",
     "order.payment_method_set mira@example.com manager u-1 order order #12 audit action recorded. order #12 payment method set to split payment (cash ₹250.5).  250.5 null true split 0  user_action "},
    {true, "Pasta Özel Velor ingredients: added usage of Basil \"fresh\" at 0.5G; increased usage of Tomato by 50.25g.",
     "",
     "velor.recipe.updated  owner   pasta özel audit action recorded. pasta özel velor ingredients: added usage of basil \"fresh\" at 0.5g; increased usage of tomato by 50.25g.  [{\"ingredient_name\":\"tomato\",\"inventory_item_id\":\"t\",\"quantity\":150.25,\"unit\":\"g\"},{\"flags\":[true,false,null,\"xé\\n\\t\\\\\"],\"ingredient_name\":\"basil \\\"fresh\\\"\",\"inventory_item_id\":\"b\",\"quantity\":0.5,\"unit\":\"g\",\"usage_type\":null}] [{\"ingredient_name\":\"tomato\",\"inventory_item_id\":\"t\",\"quantity\":100,\"unit\":\"g\"}]  "},
    {true, "Recorded 1.25 kg wastage for TOMATO İstanbul.",
     "Spoiled crate",
     "stock.movement.wastage  cook  inventory_item  plain text, not json recorded 1.25 kg wastage for tomato i̇stanbul. spoiled crate 1.25 kg tomato i̇stanbul wastage {\"b\":2,\"a\":[1,2.5,-3,1e+21,\"äö\"]} 8.75 10   spoiled\n crate  wastage user_action "},
    {true, "Dish One renamed from Dish One to Dish One Special; price changed from ₹200 to ₹220; marked unavailable.",
     "",
     "menu.item.updated     dish\tone audit action recorded. dish one renamed from dish one to dish one special; price changed from ₹200 to ₹220; marked unavailable.  false [] dish one special {} 220 true dish one 200  "},
    {true, "Opening time changed from 09:00 to 10:00.",
     "",
     "settings.opening_hours.updated  admin    hours <b>&</b> \"quotes\" opening time changed from 09:00 to 10:00.  null 10:00:00 09:00:00  hours <b>&</b> \"quotes\""},
    {true, "Salary deduction added for Ravi: ₹-150 on 01 Dec 2026.",
     "Late arrival",
     "tavin.staff.salary_adjustment_added  manager    salary cut. reason: late arrival salary deduction added for ravi: ₹-150 on 01 dec 2026. late arrival 2026-12-01 deduction -150 9007199254740993 ravi   "},
    {true, "User access assigned: Waiter: NEW@Example.com.",
     "",
     "users.role.assigned   u-9   audit action recorded. user access assigned: waiter: new@example.com.  a\x01" "b\x1f" "c\x7f" " new@example.com waiter   "},
    {true, "Custom Unknown Action • Widget",
     "",
     "custom.unknown_action    widget  audit action recorded. custom unknown action • widget    123456789.125 0 0.1 "},
    {true, "Order #7 completed and marked Served.",
     "",
     "order.completed     order #7 audit action recorded. order #7 completed and marked served.    🍅 ok [\"a\",\"b\",{\"c\":\"d\"}] "},
    {true, "Added Stock for ingredient.",
     "",
     "stock.movement.purchase  cook    audit action recorded. added stock for ingredient.  raw bytes 2026-12-15 2.5 {\"z\":1} infinity null nan null 0.30000000000000004 1e-7 7 2026-12-15t09:30:00.000z [\"one\",\"two\"] [{\"quantity\":3},null]  "},
    {true, "Thali Velor ingredients: removed usage of dal at 1kg; added usage of Ghee at 10ml; decreased usage of rice from 2kg to 1.5KG.",
     "",
     "velor.recipe.updated     thali audit action recorded. thali velor ingredients: removed usage of dal at 1kg; added usage of ghee at 10ml; decreased usage of rice from 2kg to 1.5kg.  [{\"ingredient_name\":\"rice\",\"quantity\":1.5,\"unit\":\"kg\"},{\"ingredient_name\":\"ghee\",\"quantity\":10,\"unit\":\"ml\"}] [{\"ingredient_name\":\"rice\",\"quantity\":2,\"unit\":\"kg\"},{\"ingredient_name\":\"dal\",\"quantity\":\"1\",\"unit\":\"kg\"}]  "},
    };
    QList<Row> rows;
    for (const char* json : kVariedRows)
        rows << row(json);
    rows << builtRows();
    // The loop uses one index for both lists, so a difference in length would read past the end of
    // the table or leave entries unchecked.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Catches a row whose JSON did not parse, which would otherwise fail below with a
        // misleading difference.
        ASSERT_FALSE(rows[i].isEmpty()) << i;
        const AuditLogSummary summary = AuditLogSummary::fromRow(rows[i]);
        EXPECT_EQ(isUserVisibleAuditRow(rows[i]), expected[i].visible) << i;
        EXPECT_EQ(summary.whatText, QString::fromUtf8(expected[i].what)) << i;
        EXPECT_EQ(summary.whyText, QString::fromUtf8(expected[i].why)) << i;
        EXPECT_EQ(summary.searchText, QString::fromUtf8(expected[i].search)) << i;
    }
}

// The action keys the program writes, read from its sources: the audit
// writer's calls in app/ and the store's own user-action entries.
QSet<QString> writtenActions()
{
    // The directory macro has to be a string literal, as it is joined with the rest at compile
    // time. The path climbs four folders, the depth of this test below the program's root, so
    // moving the test means changing it.
    const QDir root(QStringLiteral(KOBU_TEST_SOURCE_DIR "/../../../.."));
    // Matches a quoted key of lower-case words with at least one dot: "order.completed" fits,
    // "order_type" does not. The group captures the key without its quotes.
    static const QRegularExpression key(QStringLiteral("\"([a-z_]+(?:\\.[a-z_]+)+)\""));
    QSet<QString> actions;
    for (const QString& folder : {QStringLiteral("app"), QStringLiteral("backend")}) {
        QDirIterator files(root.filePath(folder), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // The writer's own source is skipped, as is a file that cannot be opened.
            if (!file.open(QIODevice::ReadOnly) || file.fileName().endsWith(QLatin1String("audit_writer.cpp")))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            const QString call = folder == QLatin1String("app") ? QStringLiteral("kobuWriteAuditLog(") : QStringLiteral("insertAuditEntry(");
            // Searching on from the next character finds every call in the file, including one
            // inside another's arguments.
            for (qsizetype at = text.indexOf(call); at >= 0; at = text.indexOf(call, at + 1)) {
                // The call's text up to its closing parenthesis.
                qsizetype end = at + call.size();
                // The depth starts at 1 because the searched text already includes the opening
                // parenthesis. For arguments such as a, g(b)) it goes 1, 2, 1, 0, and the loop
                // then stops with end one past the closing parenthesis. A call that never closes
                // ends with the file.
                for (int depth = 1; end < text.size() && depth > 0; ++end)
                    depth += text[end] == QLatin1Char('(') ? 1 : text[end] == QLatin1Char(')') ? -1 : 0;
                const QString segment = text.mid(at, end - at);
                if (segment.contains(QLatin1String("const Row&")))
                    continue; // the definition
                if (folder == QLatin1String("backend") && !segment.contains(QLatin1String("user_action")))
                    continue; // the store's system entries never reach the pages
                // Takes every dotted key in the call, so one that chooses between two actions with
                // ?: contributes both. The set drops repeats from other calls.
                for (const QRegularExpressionMatch& match : key.globalMatch(segment))
                    actions.insert(match.captured(1));
            }
        }
    }
    return actions;
}

// The two maps share their keys and differ in each value, so a sentence built from a change finds
// one whichever of these fields it looks at. A field added to one has to be added to the other,
// since a value on one side alone is no change.
const QVariantMap kOldFields {{"name", "Old name"}, {"status", "Pending"}, {"is_available", true},
                               {"opening_time", "09:00"}, {"host", "10.0.0.1"}, {"delivery_charge", 40}};
const QVariantMap kNewFields {{"name", "New name"}, {"status", "Accepted"}, {"is_available", false},
                               {"opening_time", "10:00"}, {"host", "10.0.0.2"}, {"delivery_charge", 45}};

TEST(AuditSentences, EveryActionTheProgramWritesReadsAsASentence)
{
    const QSet<QString> actions = writtenActions();
    // Guard against an empty or partial search: if a folder or a call name no longer fitted, the
    // loop below would have little or nothing to check and still pass.
    ASSERT_TRUE(actions.contains(QStringLiteral("order.payment_method_set")));
    ASSERT_TRUE(actions.contains(QStringLiteral("settings.order_data.cleared")));
    for (const QString& action : actions) {
        // No summary to fall back on, and a change of every common field.
        const QString text = auditWhatText({{"action", action},
                                            {"entity_label", "Subject"},
                                            {"old_data", kOldFields},
                                            {"new_data", kNewFields}});
        const QString label = auditHumanActionLabel(action);
        // The raw key with its dots is never meant for a reader.
        EXPECT_FALSE(text.contains(action)) << action.toStdString();
        // These are the two shapes of the fallback, the label alone or the label with a bullet and
        // a subject, such as "Order Opened • Order #5". Either one means that the action has no
        // sentence of its own.
        EXPECT_FALSE(text == label || text.startsWith(label + QStringLiteral(" • "))) << action.toStdString() << " reads "
                                                                                      << text.toStdString();
    }
}

} // namespace
} // namespace kobu::test

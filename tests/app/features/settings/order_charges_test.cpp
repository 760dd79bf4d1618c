/*
 * Drives the pre-assigned charges page of the settings tab through its own fields and buttons and
 * checks what reaches restaurant_order_settings. A typical test opens the panel from its card,
 * types, presses save, and waits for the top notice or for a refusal under a field before it reads
 * the stored row back through the service client. One test swaps the backend for a wrapper under
 * which the charge procedure is unknown, and another calls the save work directly as a waiter,
 * which together mark out when a direct table write may replace the procedure.
 */
#include "app/features/settings/order_charge_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/order_charges_panel.h"
#include "app/shared/widgets/field_refusal.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "backend/client/backend.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kobu::test {
namespace {

// Zero and negative amounts give an empty text, not "0". 39.9996 rounds to 40 and loses its
// decimals, while the inner zero of 12.05 has to stay.
TEST(SettingsMoneyInputText, ChargesShowWithoutNeedlessDecimals)
{
    const struct {
        double amount;
        const char* text;
    } cases[] = {{0, ""}, {-5, ""}, {40, "40"}, {39.9996, "40"}, {12.5, "12.5"}, {12.05, "12.05"}};
    for (const auto& c : cases)
        EXPECT_EQ(settingsMoneyInputText(c.amount), QLatin1String(c.text)) << c.amount;
}

// A store that lacks the charge procedure, as an older one does.
class WithoutChargeProcedure final : public ForwardingBackend {
public:
    using ForwardingBackend::ForwardingBackend;
    QCoro::Task<QVariant> rpc(const QString& name, const QVariantMap& params) override
    {
        // Only the name is changed, so the wrapped store itself answers that the procedure is
        // unknown, and the save code meets a real error of that kind. Other calls go through
        // untouched.
        if (name == QLatin1String("kobu_save_order_charge_settings"))
            return m_inner.rpc(QStringLiteral("kobu_no_such_procedure"), params);
        return m_inner.rpc(name, params);
    }
};

class OrderChargesTest : public SettingsPageFixture {
protected:
    // Gives null when the card did not open the panel, so callers assert on the result before
    // using it.
    SettingsOrderChargesPanel* openPanel(const QString& role = QStringLiteral("manager"))
    {
        showTab(role);
        click(card(tab.get(), QStringLiteral("Pre-assigned Charges")));
        return tab->findChild<SettingsOrderChargesPanel*>();
    }
    // Queries afresh on each call. An empty result means that no save has created the restaurant's
    // row yet.
    Rows stored()
    {
        return await(service(QStringLiteral("restaurant_order_settings")).eq(QStringLiteral("restaurant_id"), restaurantId).execute());
    }
    // Waits for the notice and for the end of the busy state together, so that a following read or
    // second save does not start while this one is still at work.
    void save(SettingsOrderChargesPanel* panel, const QString& expectedNotice)
    {
        click(panel->saveButton());
        EXPECT_TRUE(waitUntil([&] { return shownNotice() == expectedNotice && !tab->state()->isBusy(); }))
            << shownNotice().toStdString();
    }
    // Pressed with a field that does not read: the refusal shows under it.
    void saveRefused(SettingsOrderChargesPanel* panel, QLineEdit* field, const QString& message)
    {
        // A notice left from an earlier save would fail the empty-notice check below, so it is
        // cleared before the press.
        hideKobuTopActivitySnack();
        click(panel->saveButton());
        EXPECT_TRUE(waitUntil([&] { return shownFieldRefusal(field) == message; })) << shownFieldRefusal(field).toStdString();
        EXPECT_EQ(shownNotice(), QString()) << "not as the tab's top message";
    }
};

TEST_F(OrderChargesTest, WithoutARowTheDefaultsShowAndASaveGoesThroughTheStore)
{
    SettingsOrderChargesPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->packagingField()->lineEdit()->text(), QStringLiteral("10"));
    EXPECT_EQ(panel->deliveryField()->lineEdit()->text(), QStringLiteral("40"));
    EXPECT_FALSE(panel->gstSwitch()->isChecked());
    EXPECT_EQ(panel->splitLine()->text(), QStringLiteral("Current split: CGST 50% • SGST 50%"));
    // The preview fits an order of three items: 3 x 10 packaging makes 30.00 for pickup, and
    // adding the 40 delivery charge makes 70.00.
    EXPECT_EQ(panel->pickupAmount()->text(), QStringLiteral("INR 30.00"));
    EXPECT_EQ(panel->deliveryAmount()->text(), QStringLiteral("INR 70.00"));

    typeInto(panel->packagingField()->lineEdit(), QStringLiteral("0"));
    // Kept to the paisa, as the bill charges it.
    typeInto(panel->deliveryField()->lineEdit(), QStringLiteral("35.505"));
    typeInto(panel->cgstField()->lineEdit(), QStringLiteral("60"));
    typeInto(panel->sgstField()->lineEdit(), QStringLiteral("40"));
    // The split line follows the typing; nothing has been saved at this point.
    EXPECT_EQ(panel->splitLine()->text(), QStringLiteral("Current split: CGST 60% • SGST 40%"));
    click(panel->gstSwitch());
    save(panel, QStringLiteral("Pre-assigned charges saved."));

    const Rows rows = stored();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value("packaging_per_item").toDouble(), 0.0);
    // The typed 35.505 is rounded up to two decimals. The comparison is exact, so the stored
    // number must be 35.51 itself and not merely close to it.
    EXPECT_EQ(rows.first().value("delivery_charge").toDouble(), 35.51);
    EXPECT_EQ(rows.first().value("gst_enabled"), QVariant(true));
    EXPECT_EQ(rows.first().value("cgst_split_percent").toDouble(), 60.0);
    EXPECT_EQ(rows.first().value("sgst_split_percent").toDouble(), 40.0);
    // A stored 0 shows as an empty field, also after a reload.
    EXPECT_EQ(panel->packagingField()->lineEdit()->text(), QString());
    await(tab->state()->loadSettings());
    // The load shows its own page; the panel is built anew.
    ASSERT_TRUE(waitUntil([&] { return !shown<SettingsOrderChargesPanel>(tab.get()).isEmpty(); }));
    // The earlier pointer belongs to the replaced page, so the panel is looked up again before it
    // is read.
    panel = shown<SettingsOrderChargesPanel>(tab.get()).first();
    EXPECT_EQ(panel->packagingField()->lineEdit()->text(), QString());
    EXPECT_TRUE(panel->gstSwitch()->isChecked());
    // Three items at a packaging charge of 0 come to 0.00, which shows that the stored 0 was not
    // replaced by the default 10 on loading.
    EXPECT_EQ(panel->pickupAmount()->text(), QStringLiteral("INR 0.00"));
}

// A wrong total is reported under the SGST field, an unreadable or out-of-range share under the
// field that holds it. The pair 150 and -50 adds up to 100, so a check of the sum alone would let
// it pass; both shares are out of range there, and the first field, CGST, gets the message.
TEST_F(OrderChargesTest, SplitsThatAreNotTheWholeGstAreRefusedAndNothingIsStored)
{
    const struct {
        const char* cgst;
        const char* sgst;
        // Tells which field must carry the message; false stands for the SGST field.
        bool atCgst;
        const char* message;
    } cases[] = {
        {"60", "60", false, "CGST and SGST shares must add up to 100%."},
        // Outside 0 to 100: refused, never taken as 100 and 0.
        {"150", "-50", true, "Enter valid CGST and SGST percentages."},
        {"50", "1e999", false, "Enter valid CGST and SGST percentages."},
        {"5e1", "50", true, "Enter valid CGST and SGST percentages."},
        {".", "50", true, "Enter valid CGST and SGST percentages."},
        {"50", "-", false, "Enter valid CGST and SGST percentages."},
    };
    SettingsOrderChargesPanel* panel = openPanel(QStringLiteral("admin"));
    ASSERT_NE(panel, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cgst) + "/" + c.sgst);
        typeInto(panel->cgstField()->lineEdit(), QLatin1String(c.cgst));
        typeInto(panel->sgstField()->lineEdit(), QLatin1String(c.sgst));
        saveRefused(panel, (c.atCgst ? panel->cgstField() : panel->sgstField())->lineEdit(), QLatin1String(c.message));
        // The typed text stays for correcting.
        EXPECT_EQ(panel->cgstField()->lineEdit()->text(), QLatin1String(c.cgst));
    }
    // One check after the loop covers all the cases, since no step in between removes a row.
    EXPECT_TRUE(stored().isEmpty());
    // A blank share counts as 50.
    typeInto(panel->cgstField()->lineEdit(), QString());
    typeInto(panel->sgstField()->lineEdit(), QStringLiteral("50"));
    save(panel, QStringLiteral("Pre-assigned charges saved."));
    // The blank CGST share was filled with 50 before the total was checked, so 50 + 50 passes and
    // 50 is what the row holds.
    EXPECT_EQ(stored().value(0).value("cgst_split_percent").toDouble(), 50.0);
}

// A charge that is no amount of 0 or more is refused, naming its field,
// and nothing is stored; an empty charge field is no charge.
TEST_F(OrderChargesTest, AChargeThatDoesNotReadIsRefusedAndNothingIsStored)
{
    SettingsOrderChargesPanel* panel = openPanel(QStringLiteral("admin"));
    ASSERT_NE(panel, nullptr);
    const QString packaging = QStringLiteral("Enter a valid packaging charge per item.");
    const QString delivery = QStringLiteral("Enter a valid delivery charge.");
    const struct {
        QLineEdit* field;
        const char* text;
        // A reference to one of the two strings above, which therefore have to outlive the table.
        const QString& message;
    } cases[] = {
        {panel->packagingField()->lineEdit(), "-5", packaging},
        {panel->packagingField()->lineEdit(), "1e999", packaging},
        {panel->packagingField()->lineEdit(), ".", packaging},
        {panel->deliveryField()->lineEdit(), "-40", delivery},
        {panel->deliveryField()->lineEdit(), "1e999", delivery},
        {panel->deliveryField()->lineEdit(), "4e1", delivery},
        {panel->packagingField()->lineEdit(), "1 0", packaging},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both fields go back to valid amounts first, so that only the field under test is at
        // fault. Otherwise bad text from the case before could draw the refusal to the wrong
        // field.
        typeInto(panel->packagingField()->lineEdit(), QStringLiteral("10"));
        typeInto(panel->deliveryField()->lineEdit(), QStringLiteral("40"));
        typeInto(c.field, QLatin1String(c.text));
        saveRefused(panel, c.field, c.message);
        EXPECT_EQ(c.field->text(), QLatin1String(c.text));
        EXPECT_TRUE(stored().isEmpty());
    }
    typeInto(panel->packagingField()->lineEdit(), QString());
    typeInto(panel->deliveryField()->lineEdit(), QStringLiteral("40"));
    save(panel, QStringLiteral("Pre-assigned charges saved."));
    EXPECT_EQ(stored().value(0).value("packaging_per_item").toDouble(), 0.0);
    EXPECT_EQ(stored().value(0).value("delivery_charge").toDouble(), 40.0);
}

TEST_F(OrderChargesTest, ADirectWriteStandsInOnlyForAStoreWithoutTheProcedure)
{
    SettingsOrderChargesPanel* panel = openPanel(QStringLiteral("admin"));
    ASSERT_NE(panel, nullptr);
    // Wraps the fixture's own store, so a direct write lands in the same tables that stored()
    // reads.
    WithoutChargeProcedure older(store());
    setBackend(&older);
    typeInto(panel->deliveryField()->lineEdit(), QStringLiteral("25"));
    save(panel, QStringLiteral("Pre-assigned charges saved."));
    // The wrapper is a local object, so the fixture's store is put back before the wrapper goes
    // out of scope.
    setBackend(&store());
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first().value("delivery_charge").toDouble(), 25.0);
    EXPECT_EQ(stored().first().value("gst_percent").toDouble(), 0.0);
    // The audit entry may arrive after the save notice, so it is waited for. Exactly one must
    // exist on this route too.
    EXPECT_TRUE(waitUntil([&] {
        return await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), QStringLiteral("settings.preassigned_charges.updated")).execute())
                   .size() == 1;
    }));
}

TEST_F(OrderChargesTest, AStoreRefusalIsShownAndNoDirectWriteFollows)
{
    // A waiter reaches the procedure only through the state; the store refuses.
    showTab(QStringLiteral("waiter"));
    auto* work = tab->state()->tool<SettingsOrderChargeWork>();
    ASSERT_NE(work, nullptr);
    await(work->saveOrderChargeSettings());
    // Only the fixed start is compared, as the rest is the reason given by the store.
    EXPECT_TRUE(waitUntil([] { return shownNotice().startsWith(QStringLiteral("Could not save pre-assigned charges: ")); }))
        << shownNotice().toStdString();
    // An empty table shows that a refusal by the procedure does not set off the direct write,
    // which is kept for a procedure that does not exist.
    EXPECT_TRUE(stored().isEmpty());
}

} // namespace
} // namespace kobu::test

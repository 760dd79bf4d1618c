/*
 * Pictures the ownership ledger: the owners, one owner's tabs, the payout calculator and two
 * dialogs. SetUp fixes the date and names the restaurant, seedOwners adds the figures, and open
 * leads the shown tab to a view of the ledger. The scenes seed first, then show the tab, then open
 * the view; ownership and open both need the tab to exist. Owners and owner tabs load on their own
 * after a view opens, so the scenes wait for the Loaded state before a picture.
 */
#include "app/features/ledgers/ownership/ownership_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/settings_tab.h"
#include "app/features/ledgers/workforce/ui/workforce_dialogs.h"
#include "app/features/ledgers/workforce/workforce_work.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "platform/share/document_share.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/support/recording_share.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLineEdit>

namespace kobu::gallery {
namespace {

// The ownership ledger of a restaurant with three owners and a month of
// sales, tabs and costs.
class OwnershipScenes : public test::SettingsPageFixture {
protected:
    void SetUp() override
    {
        // The base goes first: the seeding below uses the restaurant it sets up.
        SettingsPageFixture::SetUp();
        // Noon local time on 20 March 2026. The tabs of 3 to 6 March and the sale of 2 March then
        // lie earlier in the current month.
        useManualClock().setNowUtc(QDateTime(QDate(2026, 3, 20), QTime(12, 0)).toUTC());
        seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Lotus by the Lake"}});
    }
    // The format writes the closing Z as plain text, so the time must be turned into UTC first or
    // the stamp would name the wrong moment.
    static QString stamp(const QDateTime& local) { return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")); }
    // Adds three owners whose shares make up 100 (50 + 30 + 20) and returns the id of the first,
    // Asha Rao, who also gets the four tabs.
    QString seedOwners()
    {
        QString first;
        for (const auto& [name, share] : {std::pair {"Asha Rao", 50.0}, std::pair {"Ravi Kumar", 30.0}, std::pair {"Meera", 20.0}}) {
            const QString id = seedOne(QStringLiteral("kobu_restaurant_owners"),
                                       {{"restaurant_id", restaurantId}, {"name", name}, {"share_percent", share}})
                                   .value("id")
                                   .toString();
            if (first.isEmpty())
                first = id;
        }
        // The totals run 850, 1850, 2850 and 3850, or 9400 together, for orders 41 to 44 on the
        // evenings of 3 to 6 March.
        for (int i = 0; i < 4; ++i) {
            seedOne(QStringLiteral("kobu_owner_tabs"),
                    {{"restaurant_id", restaurantId}, {"order_id", QStringLiteral("o%1").arg(i)}, {"owner_id", first},
                     {"order_number", QString::number(41 + i)}, {"tab_total", 850.0 + 1000 * i}, {"item_count", 2 + i},
                     {"tabbed_at", stamp(QDateTime(QDate(2026, 3, 3 + i), QTime(20, 15)))}});
        }
        seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurantId}, {"status", "completed"}, {"grand_total", 3000.0},
                                           {"created_at", stamp(QDateTime(QDate(2026, 3, 2), QTime(13, 0)))}});
        return first;
    }
    SettingsTavinOwnershipWork& ownership() const { return *tab->state()->tool<SettingsTavinOwnershipWork>(); }
    // Opens the operations view first and the wanted view from there, the way the ledger is nested
    // in the settings.
    void open(const QString& view)
    {
        tab->state()->tool<SettingsTavinOperationsWork>()->openTavinOperationsView();
        tab->state()->openView(view);
        test::processEvents();
    }
};

TEST_F(OwnershipScenes, OwnersAndOwnerTabs)
{
    seedOwners();
    showTab(QStringLiteral("admin"));
    open(SettingsTavinOwnershipWork::kOwnersView);
    ASSERT_TRUE(waitUntil([this] { return ownership().ownersLoad() == SettingsTavinOwnershipWork::Load::Loaded; }));
    test::processEvents();
    shoot(tab.get(), QStringLiteral("ownership/owners"), {.height = 1100});
    // Takes the first owner of the loaded list, which is why the wait for Loaded stands before it.
    ownership().openTavinOwnerDetail(ownership().owners().value(0));
    // The tabs of an owner have a load state of their own, apart from that of the owners list.
    ASSERT_TRUE(waitUntil([this] { return ownership().ownerTabs(ownership().selectedOwnerId()).load == SettingsTavinOwnershipWork::Load::Loaded; }));
    test::processEvents();
    shoot(tab.get(), QStringLiteral("ownership/owner-tabs"), {.height = 1000});
}

// No owners are seeded. Waiting for Loaded still matters, as it tells an empty list from one that
// is still loading.
TEST_F(OwnershipScenes, EmptyOwners)
{
    showTab(QStringLiteral("manager"));
    open(SettingsTavinOwnershipWork::kOwnersView);
    ASSERT_TRUE(waitUntil([this] { return ownership().ownersLoad() == SettingsTavinOwnershipWork::Load::Loaded; }));
    test::processEvents();
    shoot(tab.get(), QStringLiteral("ownership/owners-empty"), {.height = 800});
}

TEST_F(OwnershipScenes, PayoutCalculator)
{
    seedOwners();
    showTab(QStringLiteral("admin"));
    open(SettingsTavinOwnershipWork::kPayoutView);
    ownership().setTavinPayoutPeriod(QStringLiteral("monthly"));
    shoot(tab.get(), QStringLiteral("ownership/payout"), {.height = 900});
    // The result card as a run leaves it; the PDF goes to a recorder.
    test::RecordingShare share;
    // The recorder is a local, so it is taken out again straight after the run; the pointer would
    // outlive it otherwise. That happens before the assertion, which can leave the test early.
    setDocumentShare(&share);
    test::await(ownership().calculateAndPrintTavinPayout(kTavinDeductionVelor));
    setDocumentShare(nullptr);
    // Exactly one document shows that the run got as far as sharing, so the result card below
    // belongs to a finished run.
    ASSERT_EQ(share.shared.size(), 1);
    hideKobuTopActivitySnack();
    test::processEvents();
    shoot(tab.get(), QStringLiteral("ownership/payout-result"), {.height = 1500});
}

TEST_F(OwnershipScenes, OwnershipDialogs)
{
    showTab(QStringLiteral("admin"));
    auto* editor = new TavinOwnerEditorDialog(std::nullopt, tab.get());
    editor->nameField()->setText(QStringLiteral("Asha Rao"));
    editor->shareField()->setText(QStringLiteral("150"));
    // 150 is more than a whole share, and accepting before the picture is what puts the error into
    // the dialog. No existing owner is passed, so the fields start without a record behind them.
    editor->accept();
    shootDialog(editor, QStringLiteral("ownership/owner-editor-error"));
    shootDialog(new TavinDeductionModeDialog(tab.get()), QStringLiteral("ownership/deduction-method"));
}

} // namespace
} // namespace kobu::gallery

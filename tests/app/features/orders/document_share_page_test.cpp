/*
 * Shares three kinds of document through a Save As dialog that is replaced by a callback, and
 * compares the file, the audit log and the messages after a cancel and after a save. The fixture
 * owns the answer the callback gives and counts how often it is asked. The test sets that answer,
 * starts a share from the page, waits for the document work to end and then looks at all three
 * results.
 */
#include "app/features/orders/ui/merged_bills_view.h"
#include "app/features/orders/ui/order_document_menu.h"
#include "app/features/orders/ui/orders_list_card.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/shared/bill/orders_day.h"
#include "platform/dialogs/desktop_document_share.h"
#include "tests/app/features/orders/orders_page_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace kobu::test {
namespace {

// Shares through the desktop's Save As, whose dialog answers what the test
// chose: a path, or nothing as when the user cancels.
class DocumentSharePageTest : public OrdersDocumentsPageFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so that the desktop share put in afterwards is the one
        // in use.
        OrdersDocumentsPageFixture::SetUp();
        setDocumentShare(&desktop);
    }

    int entries(const QString& action)
    {
        return int(await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), action).execute()).size());
    }
    // The share menu with this label shown now under the widget.
    OrderDocumentMenuButton* shareMenu(QWidget* within) const
    {
        // Pages that are not on show can hold share menus too. isVisibleTo asks whether the menu
        // would show if the tab did, so the tab itself need not be on screen.
        for (auto* menu : within->findChildren<OrderDocumentMenuButton*>()) {
            if (menu->isVisibleTo(tab.get()) && menu->label() == QStringLiteral("Share"))
                return menu;
        }
        return nullptr;
    }

    QTemporaryDir folder;
    QString chosen;
    int dialogs = 0;
    // The callback reads the chosen path when the dialog is asked for, not when the share is
    // built, so a test can change the answer between shares. An empty string stands for a cancel.
    DesktopDocumentShare desktop {{[this](const QString&) {
                                       ++dialogs;
                                       return chosen;
                                   },
                                   {}}};
};

// A receipt, a merged bill and the day's closing report shared through Save
// As: when the user cancels the dialog, no file is written, nothing is on
// record as shared and nothing says it was; saved, each is both, and the
// message says where the file is.
TEST_F(DocumentSharePageTest, ASaveAsTheUserCancelsIsNotRecordedAsShared)
{
    // The rows are stored before the tab is opened, and the counts checked below confirm that it
    // has loaded them.
    seedOrder(5, QStringLiteral("accepted"), manualClock->nowUtc());
    seedOne(QStringLiteral("merged_orders"),
            {{QStringLiteral("restaurant_id"), restaurantId},
             {QStringLiteral("merged_order_number"), QStringLiteral("MRG-2")},
             {QStringLiteral("items"), QVariantList {QVariantMap {{QStringLiteral("name"), QStringLiteral("Masala Dosa")},
                                                                  {QStringLiteral("price"), 125.0},
                                                                  {QStringLiteral("quantity"), 2}}}},
             {QStringLiteral("grand_total"), 250.0},
             {QStringLiteral("created_at"), isoUtc(manualClock->nowUtc())}});
    OrdersTabState& state = showTab(QStringLiteral("manager"));
    ASSERT_EQ(state.orders().size(), 1);
    ASSERT_EQ(state.mergedOrders().size(), 1);

    // Each share function returns whether its menu was found and the entry chosen. A page without
    // the menu then fails the ASSERT on that result instead of passing as a quiet cancel.
    struct Case {
        const char* name;
        const char* action;
        std::function<bool()> share;
    };
    const Case cases[] = {
        {"receipt", "order.bill_shared",
         [this] {
             auto* card = tab->listView()->findChild<OrdersListCard*>();
             return card && card->documentMenu(QStringLiteral("Share"))->choose(QStringLiteral("Receipt"));
         }},
        {"merged bill", "merged_order.bill_shared",
         [this, &state] {
             click(visibleButton(QStringLiteral("Merged Orders (1)")));
             auto* view = qobject_cast<MergedBillsView*>(tab->currentPage());
             OrderDocumentMenuButton* menu = view ? shareMenu(view) : nullptr;
             const bool chose = menu && menu->choose(QStringLiteral("Receipt"));
             // The document has to be finished before the page is left. Going back then returns to
             // the list, where the next round looks for the "Merged Orders (1)" button again.
             waitForDocuments();
             state.handleShellBackButton();
             return chose;
         }},
        {"daily closing report", "daily_closing_report.shared",
         [this] { return shownReportMenu() && shownReportMenu()->choose(QStringLiteral("Share")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cancel comes first: the file and the audit entry of a save would remain and spoil the
        // check that a cancel leaves neither.
        for (const bool saves : {false, true}) {
            SCOPED_TRACE(saves ? "saved" : "cancelled");
            const QString target = QDir(folder.path()).filePath(QLatin1String(c.name) + QStringLiteral(".pdf"));
            chosen = saves ? target : QString();
            // The counter is never reset, so the check is for one more than before, up to six
            // after all the rounds.
            const int asked = dialogs;
            snacks.clear();
            ASSERT_TRUE(c.share());
            waitForDocuments();
            EXPECT_EQ(dialogs, asked + 1) << "the Save As was not shown";
            EXPECT_EQ(QFile::exists(target), saves);
            EXPECT_TRUE(waitUntil([&] { return entries(QLatin1String(c.action)) == (saves ? 1 : 0); }));
            // After a cancel the wait above is met at once, as there are 0 entries already.
            // Settling and counting again catches an entry that is written late, or a second one
            // after a save.
            settle();
            EXPECT_EQ(entries(QLatin1String(c.action)), saves ? 1 : 0);
            EXPECT_EQ(snacks, saves ? QStringList{QStringLiteral("PDF saved to ") + QDir::toNativeSeparators(target) + QLatin1Char('.')}
                                    : QStringList());
            if (saves) {
                // An existing file could still be empty or hold something else, so its first bytes
                // are checked for the PDF header.
                QFile written(target);
                ASSERT_TRUE(written.open(QIODevice::ReadOnly));
                EXPECT_TRUE(written.readAll().startsWith("%PDF-"));
            }
            EXPECT_EQ(errors, QStringList());
        }
    }
}

} // namespace
} // namespace kobu::test

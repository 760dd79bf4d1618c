/*
 * Drives the GST report page through its buttons and checks the files it makes, the rate review
 * that precedes them and the cap on the date range. The exporting tests seed one stock item with a
 * purchase, open the page, press a generate button, answer the review and wait for a file or a
 * notice. CSV and XLSX exports go through the installed file saver, while PDF bytes are taken from
 * the fixture's recorded shares. The CSV and page size checks run python3 and pdfinfo, so both
 * must be installed.
 */
#include "app/features/settings/gst_report_work.h"
#include "app/features/settings/ui/gst_report_page.h"
#include "platform/file_saver.h"
#include "tests/app/features/settings/workforce_fixture.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

namespace kobu::test {
namespace {

// Writes what it is given into a temporary folder under the suggested name. The title is recorded
// before the cancel check, so a cancelled save still adds a title but no path; a path is added
// only once the file could be opened.
class SavingFolder final : public FileSaver {
public:
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName, QString, QByteArray bytes) override
    {
        titles << title;
        if (cancel)
            co_return std::nullopt;
        const QString path = folder.filePath(suggestedName);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write");
        file.write(bytes);
        paths << path;
        co_return path;
    }
    bool cancel = false;
    QStringList titles;
    QStringList paths;
    QTemporaryDir folder;
};

class GstReportPageTest : public WorkforceFixture {
protected:
    void SetUp() override
    {
        WorkforceFixture::SetUp();
        setFileSaver(&saver);
    }
    void TearDown() override
    {
        // The saver is a member of this fixture and is registered by raw pointer, so it is
        // unregistered before the fixture goes away.
        setFileSaver(nullptr);
        WorkforceFixture::TearDown();
    }

    SettingsTavinGstReportWork* work() const { return tab->state()->tool<SettingsTavinGstReportWork>(); }

    // Reaches the report through the Workforce card and then the report card, waiting for each
    // page to appear. The waits use EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    QWidget* openPage()
    {
        showTab(QStringLiteral("admin"), 1280);
        click(card(tab.get(), QStringLiteral("Workforce & Ownership Ledger")));
        EXPECT_TRUE(waitUntil([&] { return card(tab->currentPage(), QStringLiteral("GST-Ready Report Generator")) != nullptr; }));
        click(card(tab->currentPage(), QStringLiteral("GST-Ready Report Generator")));
        EXPECT_TRUE(waitUntil([&] {
            QWidget* page = tab->currentPage();
            return page && page->objectName().startsWith(QLatin1String("settings-tavin-gst-ready-report-view-"));
        }));
        return tab->currentPage();
    }

    // Saves one code in two spellings and at two rates: "1006.30 10" at 5 % on the item and
    // "10063010" at 12 % on the purchase. Both must end up under the key HSN:10063010, with the
    // second rate reported as another saved value. The purchase is three days old, well inside the
    // default range.
    void seedStock()
    {
        const QString item = seedOne(QStringLiteral("inventory_items"),
                                     {{"restaurant_id", restaurantId}, {"name", "Basmati Rice"}, {"category", "grains"}, {"current_quantity", 10.0},
                                      {"low_stock_quantity", 1.0}, {"hsn_code", "1006.30 10"}, {"gst_percent", 5.0}, {"average_unit_cost", 80.0}})
                                 .value("id")
                                 .toString();
        seedOne(QStringLiteral("inventory_movements"),
                {{"restaurant_id", restaurantId}, {"inventory_item_id", item}, {"movement_type", "purchase"}, {"source_type", "manual"},
                 {"total_cost", 1120.0}, {"hsn_code_snapshot", "10063010"}, {"gst_percent_snapshot", 12.0},
                 {"inventory_item_name_snapshot", "Basmati Rice"},
                 {"created_at", QDateTime(today().addDays(-3), QTime(10, 0)).toUTC().toString(Qt::ISODateWithMs)}});
    }

    // Presses a generate button and answers the rate review with the rates typed.
    void generate(QWidget* page, const QString& label, const QList<std::pair<QString, QString>>& typed)
    {
        button(page, label)->click();
        QDialog* review = awaitDialog(QStringLiteral("Confirm GST rates before report export"));
        ASSERT_NE(review, nullptr);
        auto* dialog = qobject_cast<TavinGstRateReviewDialog*>(review);
        // The lambda copies the dialog pointer and the typed list, so it does not depend on this
        // function's arguments when the event loop runs it.
        fromInsideTheLoop([=] {
            for (const auto& [key, text] : typed)
                typeInto(dialog->field(key), text);
            button(dialog, QStringLiteral("Confirm and Generate"))->click();
        });
    }

    SavingFolder saver;
};

TEST_F(GstReportPageTest, CsvIsReviewedSavedAndAudited)
{
    seedStock();
    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    // The page opens on a range that ends today and starts 185 days earlier.
    EXPECT_NE(button(page, QStringLiteral("Ending Date ") + tavinAuditDateText(today())), nullptr);
    EXPECT_NE(button(page, QStringLiteral("Starting Date ") + tavinAuditDateText(today().addDays(-185))), nullptr);

    // A rate over 100 keeps the review open with the code named.
    generate(page, QStringLiteral("Generate CSV"), {{QStringLiteral("HSN:10063010"), QStringLiteral("100.01")}});
    auto* review = qobject_cast<TavinGstRateReviewDialog*>(shownDialog(QStringLiteral("Confirm GST rates before report export")));
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(waitUntil([&] { return review->errorLabel()->text() == QStringLiteral("Enter a valid GST percentage between 0 and 100 for HSN 10063010."); }));
    // A rejected rate does not end the export: the work stays busy and the button keeps its
    // waiting label until the review is answered.
    EXPECT_TRUE(work()->isBusy());
    EXPECT_EQ(button(page, QStringLiteral("Preparing...")) != nullptr, true);
    fromInsideTheLoop([=] {
        // The spaces around 18 are deliberate: the rate must be read without them.
        typeInto(review->field(QStringLiteral("HSN:10063010")), QStringLiteral(" 18 "));
        button(review, QStringLiteral("Confirm and Generate"))->click();
    });
    ASSERT_TRUE(waitUntil([&] { return !saver.paths.isEmpty(); })) << shownNotice().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !work()->isBusy(); }));
    EXPECT_EQ(shownNotice(), QStringLiteral("GST-Ready Report CSV downloaded."));
    EXPECT_EQ(saver.titles.last(), QStringLiteral("Download GST-Ready Report CSV"));
    EXPECT_TRUE(saver.paths.last().endsWith(QStringLiteral("_gst_ready_report_") + today().addDays(-185).toString("yyyyMMdd") + "_"
                                            + today().toString("yyyyMMdd") + ".csv"));

    // An independent CSV parser reads the file, so quoting and line ends are checked too. Only
    // rows that start with one of the two labels are printed, cut to their first seven cells.
    QProcess python;
    python.start("python3", {"-c",
                             "import csv,sys\n"
                             "for r in csv.reader(open(sys.argv[1],newline='',encoding='utf-8')):\n"
                             "  if r and r[0] in ('STOCK PURCHASE / INWARD REVIEW','HSN'): print('|'.join(r[:7]))\n",
                             saver.paths.last()});
    // 1120 / 1.18 gives 949.1525 and leaves 170.8475 of GST. Each half is 85.42375, written as
    // 85.42, so the two printed halves add up to 170.84 while the total reads 170.85: the total is
    // not the sum of the rounded halves.
    ASSERT_TRUE(python.waitForFinished(30000));
    // 1120 at the confirmed 18 %: taxable 949.15, GST 170.85; the master keeps its code.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed().toStdString(),
              "STOCK PURCHASE / INWARD REVIEW|1|1120.00|949.15|85.42|85.42|170.85\n"
              "HSN|10063010|18%|Basmati Rice|Saved from stock movement snapshot.; another saved value was found, please confirm.|Owner/Manager "
              "confirmed this GST percentage before export.\n"
              "STOCK PURCHASE / INWARD REVIEW|HSN|10063010|18%|1|1120.00|949.15");

    // The audit entry is awaited by itself, since the work being idle does not show that the entry
    // can already be read.
    ASSERT_TRUE(waitUntil([&] { return !rows(QStringLiteral("audit_logs"), QStringLiteral("created_at")).isEmpty(); }));
    const Row entry = rows(QStringLiteral("audit_logs"), QStringLiteral("created_at")).last();
    EXPECT_EQ(entry.value("action").toString(), QStringLiteral("tavin.gst_ready_report.csv_generated"));
    EXPECT_TRUE(entry.value("summary").toString().endsWith(QStringLiteral(" with 1 SAC/HSN rate confirmation(s).")));

    // A cancelled save says so and writes no further entry.
    saver.cancel = true;
    // With nothing typed, the review is confirmed just as it opens.
    generate(page, QStringLiteral("Generate XLSX"), {});
    ASSERT_TRUE(waitUntil([&] { return shownNotice() == QStringLiteral("GST-Ready Report export cancelled."); }));
    ASSERT_TRUE(waitUntil([&] { return !work()->isBusy(); }));
    EXPECT_EQ(rows(QStringLiteral("audit_logs"), QStringLiteral("created_at")).size(), 1);
}

TEST_F(GstReportPageTest, PdfIsSharedOnLandscapePages)
{
    seedStock();
    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    generate(page, QStringLiteral("Generate PDF"), {});
    ASSERT_TRUE(waitUntil([this] { return !documents.shared.isEmpty(); })) << shownNotice().toStdString();
    ASSERT_TRUE(waitUntil([&] { return shownNotice() == QStringLiteral("GST-Ready Report PDF generated."); }));
    EXPECT_TRUE(documents.shared.last().second.endsWith(".pdf"));
    QTemporaryDir dir;
    const QString path = dir.filePath("r.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(documents.shared.last().first);
    // Closing flushes the bytes to disk before pdfinfo opens the file.
    file.close();
    QProcess info;
    info.start("pdfinfo", {path});
    ASSERT_TRUE(info.waitForFinished(30000));
    // This is A4 on its side in points: 297 mm / 25.4 * 72 = 841.89 and 210 mm gives 595.28.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("841.89 x 595.28 pts")));
    PdfReading pdf = readPdf(documents.shared.last().first);
    // Only stock was seeded, so the sales part has to say that it found no rows, while the
    // purchase section must still be there.
    for (const char* expected : {"GST-Ready Report", "For Accountant / CA Review Only", "GSTIN: Not Provided", "Sales Gross",
                                 "Stock Purchase / Inward Review Details", "No sales/order item rows found for the selected period.",
                                 "Menu and Stock Tax Setup Checklist", "This section is NOT added to GST totals"})
        EXPECT_TRUE(pdf.text.contains(QLatin1String(expected))) << expected;
}

TEST_F(GstReportPageTest, NoCodesStopsBeforeTheReview)
{
    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    button(page, QStringLiteral("Generate CSV"))->click();
    ASSERT_TRUE(waitUntil([&] {
        return shownNotice() == QStringLiteral("No SAC/HSN codes were found for this restaurant. Add SAC/HSN and GST values first.");
    }));
    // With no stock seeded there is no code to confirm, so the notice comes in place of the dialog
    // and the work must become idle again.
    EXPECT_EQ(shownDialog(QStringLiteral("Confirm GST rates before report export")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !work()->isBusy(); }));
}

} // namespace
} // namespace kobu::test

namespace kobu::test {
namespace {

TEST_F(GstReportPageTest, PickedDaysDragTheOtherEndWithinTheCap)
{
    ASSERT_NE(openPage(), nullptr);
    SettingsTavinGstReportWork* gst = work();
    const QDate end = gst->to();
    // The range may span 185 days at most, and the end just picked wins. A start at -200 pulls the
    // end to -200 + 185 = -15; the next start, at -30, is only 15 days before that end and leaves
    // it alone.
    gst->pickStart(end.addDays(-200));
    EXPECT_EQ(gst->to(), end.addDays(-15));
    gst->pickStart(end.addDays(-30));
    EXPECT_EQ(gst->to(), end.addDays(-15));
    // An end before the start is not taken as picked: -40 is raised to the start at -30, which
    // leaves a range of one day.
    gst->pickEnd(end.addDays(-40));
    EXPECT_EQ(gst->to(), end.addDays(-30));
    EXPECT_EQ(gst->from(), end.addDays(-30));
    // From -300 the end moves to -115. Picking the end at 0 then drags the start to -185, and the
    // page's button must show that date.
    gst->pickStart(end.addDays(-300));
    EXPECT_EQ(gst->to(), end.addDays(-115));
    gst->pickEnd(end);
    EXPECT_EQ(gst->from(), end.addDays(-185));
    EXPECT_NE(button(tab->currentPage(), QStringLiteral("Starting Date ") + tavinAuditDateText(end.addDays(-185))), nullptr);
}

} // namespace
} // namespace kobu::test

#include "app/features/ledgers/gst_report/gst_report_work.h"
#include "app/features/ledgers/ownership/ownership_work.h"
#include "app/features/ledgers/gst_report/ui/gst_report_page.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "tests/support/accounts_month.h"
#include "tests/support/workforce_fixture.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/saving_folder.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace kobu::test {
namespace {

QJsonArray pythonRows(const char* script, const QString& path)
{
    QProcess python;
    python.start("python3", {"-c", QString::fromUtf8(script), path});
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// The rows Python's csv module reads from the file, blank rows left out.
QJsonArray csvRowsByPython(const QString& path)
{
    return pythonRows("import csv,sys,json\n"
                      "print(json.dumps([r for r in csv.reader(open(sys.argv[1],newline='',encoding='utf-8')) if r]))",
                      path);
}

// The first sheet's rows as its XML holds them: a number cell's value, a
// text cell's text, each at its column.
QJsonArray xlsxRowsByPython(const QString& path)
{
    return pythonRows("import sys,zipfile,json,re\n"
                      "import xml.etree.ElementTree as ET\n"
                      "m='{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'\n"
                      "z=zipfile.ZipFile(sys.argv[1])\n"
                      "rows=[]\n"
                      "for row in ET.fromstring(z.read('xl/worksheets/sheet1.xml')).iter(m+'row'):\n"
                      "  cells={}\n"
                      "  for c in row.iter(m+'c'):\n"
                      "    col=0\n"
                      "    for ch in re.match('[A-Z]+',c.get('r')).group(0): col=col*26+ord(ch)-64\n"
                      "    if c.get('t')=='inlineStr': cells[col-1]=''.join(x.text or '' for x in c.iter(m+'t'))\n"
                      "    else: cells[col-1]=float(c.find(m+'v').text)\n"
                      "  rows.append([cells.get(i,'') for i in range(max(cells)+1)])\n"
                      "print(json.dumps(rows))",
                      path);
}

// The sheet's rows cell by cell the CSV's, a number where the CSV writes
// an amount or a count; how many were numbers.
int numberCellsAlike(const QJsonArray& csv, const QJsonArray& xlsx)
{
    EXPECT_EQ(xlsx.size(), csv.size());
    int numbers = 0;
    for (qsizetype r = 0; r < std::min(csv.size(), xlsx.size()); ++r) {
        const QJsonArray text = csv.at(r).toArray();
        const QJsonArray sheet = xlsx.at(r).toArray();
        for (qsizetype c = 0; c < text.size(); ++c) {
            const QJsonValue cell = sheet.at(c);
            if (cell.isDouble()) {
                ++numbers;
                EXPECT_NEAR(cell.toDouble(), text.at(c).toString().toDouble(), 1e-9) << r << ":" << c;
            } else {
                EXPECT_EQ(cell.toString(""), text.at(c).toString()) << r << ":" << c;
            }
        }
    }
    return numbers;
}

class GstReportPageTest : public WorkforceFixture {
protected:
    void SetUp() override
    {
        WorkforceFixture::SetUp();
        setFileSaver(&saver);
    }
    void TearDown() override
    {
        setFileSaver(nullptr);
        WorkforceFixture::TearDown();
    }

    SettingsTavinGstReportWork* work() const { return tab->state()->tool<SettingsTavinGstReportWork>(); }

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
    EXPECT_NE(button(page, QStringLiteral("Ending Date ") + tavinAuditDateText(today())), nullptr);
    EXPECT_NE(button(page, QStringLiteral("Starting Date ") + tavinAuditDateText(today().addDays(-185))), nullptr);

    // A rate over 100 keeps the review open with the code named.
    generate(page, QStringLiteral("Generate CSV"), {{QStringLiteral("HSN:10063010"), QStringLiteral("100.01")}});
    auto* review = qobject_cast<TavinGstRateReviewDialog*>(shownDialog(QStringLiteral("Confirm GST rates before report export")));
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(waitUntil([&] { return review->errorLabel()->text() == QStringLiteral("Enter a valid GST percentage between 0 and 100 for HSN 10063010."); }));
    // The rate field shows its "%" inside its right edge, clear of the typed text.
    QLineEdit* rateField = review->field(QStringLiteral("HSN:10063010"));
    ASSERT_NE(rateField, nullptr);
    QLabel* unit = nullptr;
    for (QLabel* label : rateField->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("%"))
            unit = label;
    }
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(waitUntil([&] { return unit->isVisible() && unit->width() > 0; }));
    EXPECT_TRUE(rateField->rect().contains(unit->geometry()));
    EXPECT_GE(unit->geometry().left(), rateField->width() - rateField->textMargins().right());
    EXPECT_TRUE(work()->isBusy());
    EXPECT_EQ(button(page, QStringLiteral("Preparing...")) != nullptr, true);
    fromInsideTheLoop([=] {
        typeInto(review->field(QStringLiteral("HSN:10063010")), QStringLiteral(" 18 "));
        button(review, QStringLiteral("Confirm and Generate"))->click();
    });
    ASSERT_TRUE(waitUntil([&] { return !saver.paths.isEmpty(); })) << shownNotice().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !work()->isBusy(); }));
    EXPECT_EQ(shownNotice(), QStringLiteral("GST-Ready Report CSV downloaded."));
    EXPECT_EQ(saver.titles.last(), QStringLiteral("Download GST-Ready Report CSV"));
    EXPECT_TRUE(saver.paths.last().endsWith(QStringLiteral("_gst_ready_report_") + today().addDays(-185).toString("yyyyMMdd") + "_"
                                            + today().toString("yyyyMMdd") + ".csv"));

    QProcess python;
    python.start("python3", {"-c",
                             "import csv,sys\n"
                             "for r in csv.reader(open(sys.argv[1],newline='',encoding='utf-8')):\n"
                             "  if r and r[0] in ('STOCK PURCHASE / INWARD REVIEW','HSN'): print('|'.join(r[:7]))\n",
                             saver.paths.last()});
    ASSERT_TRUE(python.waitForFinished(30000));
    // 1120 at the confirmed 18 %: taxable 949.15, GST 170.85, of it CGST
    // 85.42 and SGST the rest; the master keeps its code.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed().toStdString(),
              "STOCK PURCHASE / INWARD REVIEW|1|1120.00|949.15|85.42|85.43|170.85\n"
              "HSN|10063010|18%|Basmati Rice|Saved from stock movement snapshot; another saved value was found, please confirm.|Owner/Manager "
              "confirmed this GST percentage before export.\n"
              "STOCK PURCHASE / INWARD REVIEW|HSN|10063010|18%|1|1120.00|949.15");

    ASSERT_TRUE(waitUntil([&] { return !rows(QStringLiteral("audit_logs"), QStringLiteral("created_at")).isEmpty(); }));
    const Row entry = rows(QStringLiteral("audit_logs"), QStringLiteral("created_at")).last();
    EXPECT_EQ(entry.value("action").toString(), QStringLiteral("tavin.gst_ready_report.csv_generated"));
    EXPECT_TRUE(entry.value("summary").toString().endsWith(QStringLiteral(" with 1 SAC/HSN rate confirmation(s).")));

    // A cancelled save says so and writes no further entry.
    saver.cancel = true;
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
    file.close();
    QProcess info;
    info.start("pdfinfo", {path});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("841.89 x 595.28 pts")));
    PdfReading pdf = readPdf(documents.shared.last().first);
    for (const char* expected : {"GST-Ready Report", "For Accountant / CA Review Only", "GSTIN: Not Provided", "Sales Gross",
                                 "Stock Purchase / Inward Review Details", "No sales/order item rows found for the selected period.",
                                 "Menu and Stock Tax Setup Checklist", "This section is NOT added to GST totals"})
        EXPECT_TRUE(pdf.text.contains(QLatin1String(expected))) << expected;
}

// A cell too long for its lines ends in "…" where it is cut, never
// mid-sentence without a mark (pdftotext reads it back).
TEST_F(GstReportPageTest, APdfCellCutShortEndsInAnEllipsis)
{
    seedStock();
    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    generate(page, QStringLiteral("Generate PDF"), {});
    ASSERT_TRUE(waitUntil([this] { return !documents.shared.isEmpty(); })) << shownNotice().toStdString();
    const QString note = QStringLiteral("Purchase-side estimate from stock purchases, net of their corrections; opening stock and "
                                        "stock added without a purchase are listed apart and not counted. CA must verify supplier "
                                        "invoice and ITC eligibility.");
    const QString shown = readPdf(documents.shared.last().first).text.simplified();
    const qsizetype at = shown.indexOf(QStringLiteral("Purchase-side estimate from"));
    ASSERT_GE(at, 0) << shown.toStdString();
    const qsizetype mark = shown.indexOf(QChar(0x2026), at);
    ASSERT_GT(mark, at) << "cut without a mark: " << shown.mid(at, 200).toStdString();
    const QString cut = shown.mid(at, mark - at).trimmed();
    EXPECT_TRUE(note.startsWith(cut)) << cut.toStdString();
    EXPECT_LT(cut.size(), note.size());
}

// The save of every format cancelled in turn: each says so, frees the
// buttons and is not on record.
TEST_F(GstReportPageTest, ACancelledSaveOfAnyFormatSaysSoAndIsNotAudited)
{
    seedStock();
    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    saver.cancel = true;
    documents.cancels = true;
    for (const char* label : {"Generate CSV", "Generate PDF"}) {
        SCOPED_TRACE(label);
        snacks.clear();
        generate(page, QLatin1String(label), {});
        ASSERT_TRUE(waitUntil([&] { return !snacks.isEmpty() || !errors.isEmpty(); }));
        ASSERT_TRUE(waitUntil([&] { return !work()->isBusy(); }));
        EXPECT_EQ(snacks, QStringList {QStringLiteral("GST-Ready Report export cancelled.")});
        EXPECT_EQ(errors, QStringList());
        EXPECT_NE(button(page, QLatin1String(label)), nullptr);
        processEvents();
        EXPECT_EQ(rows(QStringLiteral("audit_logs")), Rows());
    }
    EXPECT_EQ(documents.cancelled, 1);
    EXPECT_TRUE(saver.paths.isEmpty());
}

TEST_F(GstReportPageTest, NoCodesStopsBeforeTheReview)
{
    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    button(page, QStringLiteral("Generate CSV"))->click();
    ASSERT_TRUE(waitUntil([&] {
        return shownNotice() == QStringLiteral("No SAC/HSN codes were found for this restaurant. Add SAC/HSN and GST values first.");
    }));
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
    gst->pickStart(end.addDays(-200));
    EXPECT_EQ(gst->to(), end.addDays(-15));
    gst->pickStart(end.addDays(-30));
    EXPECT_EQ(gst->to(), end.addDays(-15));
    gst->pickEnd(end.addDays(-40));
    EXPECT_EQ(gst->to(), end.addDays(-30));
    EXPECT_EQ(gst->from(), end.addDays(-30));
    gst->pickStart(end.addDays(-300));
    EXPECT_EQ(gst->to(), end.addDays(-115));
    gst->pickEnd(end);
    EXPECT_EQ(gst->from(), end.addDays(-185));
    EXPECT_NE(button(tab->currentPage(), QStringLiteral("Starting Date ") + tavinAuditDateText(end.addDays(-185))), nullptr);
}

} // namespace
} // namespace kobu::test

namespace kobu::test {
namespace {

// The tool's tile heads the controls card; every button of the page sits in
// the settings press feedback; while a report is prepared the generate
// buttons turn a ring in place of their icon and nothing can start another.
TEST_F(GstReportPageTest, BusyButtonsTurnARingAndEveryButtonReactsToPress)
{
    seedStock();
    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    auto* controls = page->findChild<QWidget*>(QStringLiteral("tavinGstControlsCard"));
    ASSERT_NE(controls, nullptr);
    ASSERT_EQ(shown<SettingsToolIcon>(controls).size(), 1);
    EXPECT_TRUE(labelTexts(controls).contains(QStringLiteral("GST-Ready Report Generator")));

    struct Shown {
        const char* name;
        const char* idle;
        bool generates;
    };
    const QList<Shown> table {
        {"tavinGstFrom", nullptr, false},
        {"tavinGstTo", nullptr, false},
        {"tavinGstGenerate-csv", "Generate CSV", true},
        {"tavinGstGenerate-xlsx", "Generate XLSX", true},
        {"tavinGstGenerate-pdf", "Generate PDF", true},
    };
    const auto find = [&](const char* name) { return page->findChild<QPushButton*>(QLatin1String(name)); };
    for (const Shown& row : table) {
        QPushButton* control = find(row.name);
        ASSERT_NE(control, nullptr) << row.name;
        EXPECT_TRUE(controls->isAncestorOf(control)) << row.name;
        auto* motion = qobject_cast<SettingsPressable*>(control->parentWidget());
        ASSERT_NE(motion, nullptr) << row.name;
        EXPECT_TRUE(motion->feedbackEnabled()) << row.name;
        if (row.generates) {
            EXPECT_EQ(control->text(), QLatin1String(row.idle));
            EXPECT_FALSE(control->findChild<ButtonProgressRing*>()->isTurning()) << row.name;
        }
    }

    // A press shrinks the PDF button's feedback; the release starts the run.
    QPushButton* pdf = find("tavinGstGenerate-pdf");
    auto* motion = qobject_cast<SettingsPressable*>(pdf->parentWidget());
    QTest::mousePress(pdf, Qt::LeftButton, {}, pdf->rect().center());
    EXPECT_TRUE(motion->isPressed());
    EXPECT_LT(motion->targetScale(), 1.0);
    QTest::mouseRelease(pdf, Qt::LeftButton, {}, pdf->rect().center());
    EXPECT_FALSE(motion->isPressed());
    QDialog* review = awaitDialog(QStringLiteral("Confirm GST rates before report export"));
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(work()->isBusy());
    for (const Shown& row : table) {
        QPushButton* control = find(row.name);
        EXPECT_FALSE(control->isEnabled()) << row.name;
        if (!row.generates)
            continue;
        EXPECT_EQ(control->text(), QStringLiteral("Preparing..."));
        EXPECT_TRUE(control->findChild<ButtonProgressRing*>()->isTurning()) << row.name;
        EXPECT_FALSE(control->icon().isNull()) << row.name;
    }

    // Cancelling the review ends quietly and gives the buttons back.
    const QString before = shownNotice();
    fromInsideTheLoop([review] { button(review, QStringLiteral("Cancel"))->click(); });
    ASSERT_TRUE(waitUntil([&] { return !work()->isBusy(); }));
    for (const Shown& row : table) {
        QPushButton* control = find(row.name);
        EXPECT_TRUE(control->isEnabled()) << row.name;
        if (!row.generates)
            continue;
        EXPECT_EQ(control->text(), QLatin1String(row.idle));
        EXPECT_FALSE(control->findChild<ButtonProgressRing*>()->isTurning()) << row.name;
    }
    EXPECT_EQ(shownNotice(), before);
    EXPECT_TRUE(documents.shared.isEmpty());
}

// A cook never gets a report: the ledger is not offered, and the run itself
// refuses before reading anything, whichever way it is reached.
TEST_F(GstReportPageTest, ACookIsRefusedByTheRunAndTheScreen)
{
    seedStock();
    showTab(QStringLiteral("cook"), 1280);
    EXPECT_EQ(card(tab.get(), QStringLiteral("Workforce & Ownership Ledger")), nullptr);

    const QString refusal = QStringLiteral("GST-Ready Report Generator is available to Owner/Admin and Manager roles only.");
    UnavailableTableBackend watched(store(), QStringLiteral("restaurant_branding"));
    setBackend(&watched);
    await(work()->generateTavinGstReadyReport(TavinGstReportExportFormat::Csv));
    EXPECT_EQ(shownNotice(), refusal);
    EXPECT_TRUE(shownNoticeIsError());
    EXPECT_FALSE(work()->isBusy());
    setBackend(&store());

    // The page reached anyway: its button gives the same refusal, opens no
    // review and saves nothing.
    tab->state()->openView(QStringLiteral("tavinOperations"));
    tab->state()->openView(QStringLiteral("tavinGstReport"));
    ASSERT_TRUE(waitUntil([&] {
        QWidget* page = tab->currentPage();
        return page && page->objectName().startsWith(QLatin1String("settings-tavin-gst-ready-report-view-"));
    }));
    hideKobuTopActivitySnack();
    button(tab->currentPage(), QStringLiteral("Generate XLSX"))->click();
    ASSERT_TRUE(waitUntil([&] { return shownNotice() == refusal; }));
    EXPECT_EQ(shownDialog(QStringLiteral("Confirm GST rates before report export")), nullptr);
    EXPECT_FALSE(work()->isBusy());
    EXPECT_TRUE(saver.titles.isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("audit_logs")).isEmpty());
}

// A read that fails ends the run with the store's error: no review, no file,
// no audit entry, and the page ready again. The CGST/SGST split alone is
// optional and falls back to the even split.
TEST_F(GstReportPageTest, ASalesLineTaxEqualsItsBills)
{
    // A line's stored rate; none when it was placed with GST off.
    constexpr double placedWithoutGst = -1;
    struct Line {
        double price;
        qint64 quantity;
        double menuRate;
        double snapshotRate;
        const char* menuSac = "996331";
    };
    struct Case {
        const char* name;
        bool gstOn;
        QList<Line> lines;
        // Above 0: a paid order that stored this GST line.
        double storedGst;
        // Per line: code, rate, gross, taxable, CGST, SGST, GST.
        QStringList expected;
        TavinGstConfirmedRates confirmed = {};
    };
    const QList<Case> cases {
        {"5 % on 60/40", true, {{240, 1, 5, 5}}, 0, {"996331|5%|252.00|240.00|7.20|4.80|12.00"}},
        {"12 % on 60/40", true, {{240, 1, 12, 12}}, 0, {"996331|12%|268.80|240.00|17.28|11.52|28.80"}},
        {"18 % on 60/40", true, {{120, 2, 18, 18}}, 0, {"996331|18%|283.20|240.00|25.92|17.28|43.20"}},
        // Placed with GST off, no GST on the bill: prices include it, split at
        // its menu item's rate...
        {"GST off", false, {{240, 1, 5, placedWithoutGst}}, 0, {"996331|5%|240.00|228.57|6.86|4.57|11.43"}},
        // ... or at the rate confirmed for its code.
        {"GST off, 12 % confirmed", false, {{240, 1, 5, placedWithoutGst}}, 0, {"996331|12%|240.00|214.29|15.43|10.28|25.71"},
         {{QStringLiteral("SAC:996331"), 12}}},
        // Whatever GST is today: placed with GST off, switched on since...
        {"GST switched on since", true, {{240, 1, 5, placedWithoutGst}}, 0, {"996331|5%|240.00|228.57|6.86|4.57|11.43"}},
        // ... and placed with GST, switched off since, at its stored rate.
        {"GST switched off since", false, {{240, 1, 18, 5}}, 0, {"996331|5%|252.00|240.00|7.20|4.80|12.00"}},
        {"exempt, GST switched off since", false, {{20, 1, 0, 0}}, 0, {"996331|0%|20.00|20.00|0.00|0.00|0.00"},
         {{QStringLiteral("SAC:996331"), 5}}},
        // The receipt still shows the GST line the payment recorded.
        {"paid at 5 %, GST off since", false, {{240, 1, 18, 5}}, 12, {"996331|5%|252.00|240.00|7.20|4.80|12.00"}},
        // The rate the line was placed with, beside the tax it paid, whatever is confirmed.
        {"paid at 5 % while the menu says 18 %", true, {{240, 1, 18, 5}}, 12, {"996331|5%|252.00|240.00|7.20|4.80|12.00"},
         {{QStringLiteral("SAC:996331"), 18}}},
        {"the menu's code changed since", true, {{240, 1, 5, 5, "998877"}}, 0, {"996331|5%|252.00|240.00|7.20|4.80|12.00"}},
        // An exempt line stays at 0 %, beside a taxed one of the same code.
        {"5 % and exempt", true, {{200, 1, 5, 5}, {20, 1, 0, 0}}, 0,
         {"996331|5%|210.00|200.00|6.00|4.00|10.00", "996331|0%|20.00|20.00|0.00|0.00|0.00"}},
        // 1.01 on 20.20, not 0.51 twice.
        {"two lines in one group", true, {{10.10, 1, 5, 5}, {10.10, 1, 5, 5}}, 0,
         {"996331|5%|10.61|10.10|0.31|0.20|0.51", "996331|5%|10.60|10.10|0.30|0.20|0.50"}},
    };
    seedOne(QStringLiteral("restaurant_order_settings"),
            {{"restaurant_id", restaurantId}, {"gst_enabled", true}, {"cgst_split_percent", 60.0}, {"sgst_split_percent", 40.0}});
    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    int number = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        await(service(QStringLiteral("restaurant_order_settings")).eq(QStringLiteral("restaurant_id"), restaurantId).update({{"gst_enabled", c.gstOn}}));
        Row fields {{"restaurant_id", restaurantId}, {"order_number", ++number}, {"status", "completed"},
                    {"created_at", QDateTime(today().addDays(-1), QTime(12, 0)).toUTC().toString(Qt::ISODateWithMs)}};
        if (c.storedGst > 0) {
            double subtotal = 0;
            for (const Line& line : c.lines)
                subtotal += line.price * double(line.quantity);
            fields.insert("subtotal", subtotal);
            fields.insert("grand_total", subtotal + c.storedGst);
            fields.insert("payment_completed", true);
            fields.insert("payment_method", "Cash");
            fields.insert("charges_total", c.storedGst);
            fields.insert("charges", QVariantList {QVariantMap {{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", c.storedGst}}});
        }
        const Row orderRow = seedOne(QStringLiteral("orders"), fields);
        Rows itemRows;
        for (const Line& line : c.lines) {
            const QString menuItem = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurantId}, {"name", "Thali"}, {"base_price", line.price},
                                                                             {"sac_code", QLatin1String(line.menuSac)}, {"gst_percent", line.menuRate}})
                                         .value("id")
                                         .toString();
            Row item{{"restaurant_id", restaurantId}, {"order_id", orderRow.value("id")}, {"menu_item_id", menuItem}, {"item_name", "Thali"},
                     {"unit_price", line.price}, {"quantity", line.quantity}};
            if (line.snapshotRate != placedWithoutGst)
                item.insert({{"sac_code_snapshot", "996331"}, {"gst_percent_snapshot", line.snapshotRate}});
            itemRows << seedOne(QStringLiteral("order_items"), item);
        }

        const TavinGstCalculatorData data = await(work()->loadTavinGstCalculatorData(today().addDays(-5), today()));
        const TavinGstTable table = buildTavinGstCalculatorCsvRows(data, c.confirmed, QStringLiteral("W"), QDateTime({2026, 3, 20}, {9, 0}));
        QStringList shown;
        qint64 gstPaise = 0;
        for (const QVariantList& row : table) {
            if (row.size() != 15 || row.value(1).toString() != QString::number(number))
                continue;
            QStringList cells;
            for (int column : {5, 6, 7, 8, 9, 10, 11})
                cells << row.value(column).toString();
            shown << cells.join('|');
            gstPaise += qRound64(row.value(11).toString().toDouble() * 100);
            // CGST and SGST add up to the line's GST.
            EXPECT_EQ(qRound64((row.value(9).toString().toDouble() + row.value(10).toString().toDouble()) * 100),
                      qRound64(row.value(11).toString().toDouble() * 100));
        }
        EXPECT_EQ(shown, c.expected);
        // A bill that charged GST: its lines add up to the tax every other
        // surface shows for it.
        const OrderBill bill = await(loadOrderBill(OrderSummary::fromRow(orderRow, itemRows), restaurantId));
        double charged = bill.tax;
        for (const OrderChargeLine& stored : bill.storedGstLines)
            charged += stored.amount;
        if (charged > 0)
            EXPECT_EQ(gstPaise, qRound64(charged * 100));
    }
}

// SECTION 2, the review and the PDF say where the sales rates came from:
// a code whose lines all came from bills that charged GST says so; a code
// with lines of bills without GST also lists the confirmed rate.
TEST_F(GstReportPageTest, TheReportSaysWhichRatesItsSalesUsed)
{
    seedStock();
    seedOne(QStringLiteral("restaurant_order_settings"), {{"restaurant_id", restaurantId}, {"gst_enabled", true}});
    const QString created = QDateTime(today().addDays(-1), QTime(12, 0)).toUTC().toString(Qt::ISODateWithMs);
    const auto order = [&](qint64 number, double subtotal, double gst) {
        Row fields {{"restaurant_id", restaurantId}, {"order_number", number}, {"status", "completed"}, {"created_at", created},
                    {"subtotal", subtotal}, {"grand_total", subtotal + gst}, {"payment_completed", true}, {"payment_method", "Cash"}};
        if (gst > 0) {
            fields.insert("charges_total", gst);
            fields.insert("charges", QVariantList {QVariantMap {{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", gst}}});
        }
        return seedOne(QStringLiteral("orders"), fields).value("id");
    };
    const auto line = [&](const QVariant& orderId, const char* name, double price, const QVariant& sac, const QVariant& rate) {
        seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurantId}, {"order_id", orderId}, {"item_name", QLatin1String(name)},
                                                {"unit_price", price}, {"quantity", 1}, {"sac_code_snapshot", sac},
                                                {"gst_percent_snapshot", rate}});
    };
    // Paid with GST at 5 % on SAC 996331 and 12 % on 996332.
    const QVariant taxed = order(1, 300, 22);
    line(taxed, "Thali", 200, "996331", 5.0);
    line(taxed, "Cake", 100, "996332", 12.0);
    // Paid while GST was off: its price included the tax.
    const QVariant untaxed = order(2, 118, 0);
    line(untaxed, "Thali", 118, QVariant(), QVariant());

    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    button(page, QStringLiteral("Generate CSV"))->click();
    QDialog* review = awaitDialog(QStringLiteral("Confirm GST rates before report export"));
    ASSERT_NE(review, nullptr);
    const QStringList lead = labelTexts(review).filter(QStringLiteral("Review every SAC/HSN rate below."));
    ASSERT_EQ(lead.size(), 1);
    EXPECT_TRUE(lead.first().contains(QStringLiteral("for stock purchases and for sales billed without GST (prices include tax). "
                                                     "Sales billed with GST keep the rate stored with each line and the tax the bill "
                                                     "charged.")))
        << lead.first().toStdString();
    auto* dialog = qobject_cast<TavinGstRateReviewDialog*>(review);
    fromInsideTheLoop([=] {
        typeInto(dialog->field(QStringLiteral("SAC:996331")), QStringLiteral("18"));
        button(dialog, QStringLiteral("Confirm and Generate"))->click();
    });
    ASSERT_TRUE(waitUntil([&] { return !saver.paths.isEmpty(); })) << shownNotice().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !work()->isBusy(); }));

    QProcess python;
    python.start("python3", {"-c",
                             "import csv,sys\n"
                             "thalis = []\n"
                             "for r in csv.reader(open(sys.argv[1],newline='',encoding='utf-8')):\n"
                             "  if len(r) == 6 and r[0] in ('SAC','HSN'): print('|'.join([r[0],r[1],r[2],r[5]]))\n"
                             "  if len(r) == 15 and r[2] == 'Thali': thalis.append('|'.join(r[5:12]))\n"
                             "print('\\n'.join(sorted(thalis)))\n",
                             saver.paths.last()});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed().toStdString(),
              "HSN|10063010|12%|Owner/Manager confirmed this GST percentage before export.\n"
              "SAC|996331|5%, 18%|Sales billed with GST keep the rate stored with each line and the tax the bill charged; sales billed "
              "without GST (prices include tax) use the GST % confirmed by the Owner/Manager before export.\n"
              "SAC|996332|12%|Sales billed with GST keep the rate stored with each line and the tax the bill charged.\n"
              // The two sales lines, sorted: their order is the read's, not this test's concern.
              "996331|18%|118.00|100.00|9.00|9.00|18.00\n996331|5%|210.00|200.00|5.00|5.00|10.00");

    // The PDF's note says the same.
    generate(page, QStringLiteral("Generate PDF"), {});
    ASSERT_TRUE(waitUntil([this] { return !documents.shared.isEmpty(); })) << shownNotice().toStdString();
    const QString text = readPdf(documents.shared.last().first).text.simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Sales billed with GST keep the rate stored with each line and the tax the bill charged; "
                                             "sales billed without GST (prices include tax) and stock purchases use the GST % confirmed "
                                             "by the Owner/Manager before export.")))
        << text.toStdString();
}

// Paged reads of the payout and the GST report go by time, then id, so rows
// of one instant keep their place from one page to the next.
TEST_F(GstReportPageTest, PagedReadsGoByTimeThenId)
{
    RecordingBackend recorded(store());
    setBackend(&recorded);
    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    await(work()->loadTavinGstCalculatorData(today().addDays(-5), today()));
    auto* payout = tab->state()->tool<SettingsTavinOwnershipWork>();
    ASSERT_NE(payout, nullptr);
    TavinPayoutInputs inputs;
    inputs.from = inputs.to = today();
    inputs.includeOwnerTabs = inputs.includeSalaryPayments = inputs.includeStockPurchases = true;
    await(payout->loadTavinPayoutSummary(inputs));
    setBackend(&store());

    const QMap<QString, QString> timeColumns {{QStringLiteral("orders"), QStringLiteral("created_at")},
                                              {QStringLiteral("inventory_movements"), QStringLiteral("created_at")},
                                              {QStringLiteral("kobu_owner_tabs"), QStringLiteral("tabbed_at")},
                                              {QStringLiteral("kobu_staff_salary_payments"), QStringLiteral("paid_at")}};
    QSet<QString> seen;
    for (const QueryRequest& request : recorded.requests) {
        if (!timeColumns.contains(request.table) || !request.limit)
            continue;
        SCOPED_TRACE(request.table.toStdString());
        seen.insert(request.table);
        ASSERT_EQ(request.orders.size(), 2);
        EXPECT_EQ(request.orders.at(0).column, timeColumns.value(request.table));
        EXPECT_EQ(request.orders.at(1).column, QStringLiteral("id"));
        EXPECT_EQ(request.orders.at(1).ascending, request.orders.at(0).ascending);
    }
    EXPECT_EQ(seen, QSet<QString>(timeColumns.keyBegin(), timeColumns.keyEnd()));
}

// A period read in pieces still holds every order once, newest first, and
// lists the lines as reads of 200 orders always did: run by run, each
// run's lines in stored order. At 760 orders a day a week fills more than
// one page of orders, and the reads after it take fewer days.
class GstReportPiecesTest : public GstReportPageTest, public testing::WithParamInterface<int> {};

TEST_P(GstReportPiecesTest, APeriodReadInPiecesKeepsEveryOrderAndLine)
{
    const int ordersPerDay = GetParam();
    seedOne(QStringLiteral("restaurant_order_settings"), {{"restaurant_id", restaurantId}, {"gst_enabled", true}});
    QStringList dishes;
    for (const double rate : {5.0, 12.0})
        dishes << seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurantId}, {"name", "Thali"}, {"base_price", 10.0},
                                                         {"sac_code", "996331"}, {"gst_percent", rate}})
                      .value("id")
                      .toString();
    const QDate from = today().addDays(-7);
    const auto at = [](const QDate& day, const QTime& time) { return QDateTime(day, time).toUTC().toString(Qt::ISODateWithMs); };
    struct Seeded {
        QString at;
        bool inPeriod = true;
        bool cancelled = false;
    };
    QList<Seeded> seeded;
    // More orders than one read of lines covers, so bills decided read by
    // read must meet the bills of one pass over everything.
    for (int day = -1; day < 8; ++day)
        for (int i = 0; i < ordersPerDay; ++i)
            seeded.append({at(from.addDays(day), QTime(9, 0).addSecs(i * 60)), day >= 0, i % 25 == 7});
    seeded.append({at(from, QTime(0, 0)), true, false});
    seeded.append({at(from.addDays(-1), QTime(23, 59, 59, 500)), false, false});
    seeded.append({at(today(), QTime(23, 59, 59, 500)), true, false});
    Rows orders;
    for (qsizetype n = 0; n < seeded.size(); ++n)
        orders.append({{"restaurant_id", restaurantId}, {"order_number", n + 1}, {"status", seeded[n].cancelled ? "cancelled" : "completed"},
                       {"subtotal", 20.0}, {"grand_total", 20.0}, {"payment_completed", n % 2 == 0}, {"created_at", seeded[n].at}});
    const Rows written = seed(QStringLiteral("orders"), orders);
    Rows lines;
    for (const Row& order : written)
        for (int twice = 0; twice < 2; ++twice)
            lines.append({{"restaurant_id", restaurantId}, {"order_id", order.value("id")}, {"menu_item_id", dishes.at(lines.size() % 3 % 2)},
                          {"item_name", QStringLiteral("Line %1").arg(lines.size())}, {"unit_price", 10.0 + lines.size() % 7 * 1.15},
                          {"quantity", 1}, {"sac_code_snapshot", "996331"}, {"gst_percent_snapshot", 5.0}});
    const Rows storedLines = seed(QStringLiteral("order_items"), lines);

    QList<qsizetype> expectedOrders;
    for (qsizetype n = 0; n < seeded.size(); ++n)
        if (seeded[n].inPeriod && !seeded[n].cancelled)
            expectedOrders.append(n);
    std::stable_sort(expectedOrders.begin(), expectedOrders.end(), [&](qsizetype a, qsizetype b) { return seeded[a].at > seeded[b].at; });
    QHash<QString, qsizetype> run;
    QStringList expectedIds;
    for (const qsizetype n : std::as_const(expectedOrders)) {
        run.insert(written[n].value("id").toString(), run.size() / 200);
        expectedIds.append(written[n].value("id").toString());
    }
    QList<std::pair<qsizetype, QString>> expectedLines;
    for (const Row& line : storedLines)
        if (run.contains(line.value("order_id").toString()))
            expectedLines.append({run.value(line.value("order_id").toString()), line.value("item_name").toString()});
    std::stable_sort(expectedLines.begin(), expectedLines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_GT(run.value(expectedIds.last()), 1);

    ASSERT_NE(openPage(), nullptr);
    const TavinGstCalculatorData data = await(work()->loadTavinGstCalculatorData(from, today()));
    const TavinGstSales& sales = data.sales;
    // Every order once, and every line in the runs' order.
    QStringList readNumbers, wantNumbers;
    for (const TavinGstSalesOrder& order : sales.orders)
        readNumbers.append(order.number);
    for (const qsizetype n : std::as_const(expectedOrders))
        wantNumbers.append(QString::number(n + 1));
    std::sort(readNumbers.begin(), readNumbers.end());
    std::sort(wantNumbers.begin(), wantNumbers.end());
    EXPECT_EQ(readNumbers, wantNumbers);
    QStringList readLines, wantLines;
    for (const TavinGstSalesRecord& line : sales.lines)
        readLines.append(sales.texts.value(line.name));
    for (const auto& [_, name] : expectedLines)
        wantLines.append(name);
    EXPECT_EQ(readLines, wantLines);

    // The bills decided read by read are those of one pass over every order:
    // each order's lines carry its bill's tax to the paisa.
    const KobuOrderBillGstSetting setting = await(loadOrderBillGstSetting(restaurantId));
    ASSERT_TRUE(setting.enabled);
    Rows periodOrders, periodLines;
    QHash<QString, QString> numberOf;
    for (const qsizetype n : std::as_const(expectedOrders)) {
        periodOrders.append(written[n]);
        numberOf.insert(written[n].value("id").toString(), QString::number(n + 1));
    }
    for (const Row& line : storedLines)
        if (run.contains(line.value("order_id").toString()))
            periodLines.append(line);
    QList<OrderSummary> whole = tavinGstBillOrders(RowTable::fromRows(periodOrders), RowTable::fromRows(periodLines));
    QList<QList<OrderItemSummary>> lineLists;
    for (const OrderSummary& order : std::as_const(whole))
        lineLists.append(order.items);
    const TavinGstSalesBills onePass =
        buildTavinGstSalesBills(whole, await(billLinesForMany(restaurantId, std::move(lineLists), setting)));
    ASSERT_EQ(onePass.size(), sales.orders.size());
    QHash<QString, qint64> gstPaise;
    QHash<QString, qsizetype> billLines;
    for (const TavinGstSalesRecord& line : sales.lines) {
        const QString& number = sales.orders.at(line.order).number;
        gstPaise[number] += qRound64(line.gst * 100);
        billLines[number] += line.fromBill;
    }
    qsizetype taxed = 0;
    for (auto bill = onePass.cbegin(); bill != onePass.cend(); ++bill) {
        const QString number = numberOf.value(bill.key());
        ASSERT_FALSE(number.isEmpty()) << qPrintable(bill.key());
        EXPECT_EQ(gstPaise.value(number), qRound64(tavinGstBillCharged(*bill) * 100)) << qPrintable(number);
        if (tavinGstBillCharged(*bill) > 0)
            EXPECT_EQ(billLines.value(number), bill->lines.size()) << qPrintable(number);
        taxed += bill->tax > 0;
    }
    EXPECT_GT(taxed, onePass.size() / 3);
}

INSTANTIATE_TEST_SUITE_P(OrdersADay, GstReportPiecesTest, testing::Values(300, 760));

TEST_F(GstReportPageTest, AFailingReadIsReportedAndNothingIsSaved)
{
    seedStock();
    const QString order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurantId}, {"order_number", 1}, {"status", "completed"},
                                                             {"grand_total", 105.0},
                                                             {"created_at", QDateTime(today().addDays(-2), QTime(13, 0)).toUTC().toString(Qt::ISODateWithMs)}})
                              .value("id")
                              .toString();
    seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurantId}, {"order_id", order}, {"item_name", "Dosa"}, {"unit_price", 100.0},
                                            {"quantity", 1}, {"sac_code_snapshot", "996331"}, {"gst_percent_snapshot", 5.0}});
    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* table;
        const char* format;
    };
    for (const Case& failing : QList<Case> {{"restaurant_branding", "CSV"},
                                            {"menu_items", "XLSX"},
                                            {"inventory_items", "PDF"},
                                            {"orders", "CSV"},
                                            {"order_items", "XLSX"},
                                            {"inventory_movements", "PDF"}}) {
        SCOPED_TRACE(failing.table);
        UnavailableTableBackend broken(store(), QLatin1String(failing.table));
        setBackend(&broken);
        hideKobuTopActivitySnack();
        button(page, QStringLiteral("Generate ") + QLatin1String(failing.format))->click();
        ASSERT_TRUE(waitUntil([&] { return !shownNotice().isEmpty() && !work()->isBusy(); }));
        setBackend(&store());
        EXPECT_EQ(shownNotice(), QStringLiteral("Could not generate GST-Ready Report %1: relation \"%2\" is unavailable")
                                     .arg(QLatin1String(failing.format), QLatin1String(failing.table)));
        EXPECT_TRUE(shownNoticeIsError());
        EXPECT_EQ(shownDialog(QStringLiteral("Confirm GST rates before report export")), nullptr);
        EXPECT_NE(button(page, QStringLiteral("Generate ") + QLatin1String(failing.format)), nullptr);
    }
    EXPECT_TRUE(saver.titles.isEmpty());
    EXPECT_TRUE(documents.shared.isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("audit_logs")).isEmpty());

    UnavailableTableBackend noSplit(store(), QStringLiteral("restaurant_order_settings"));
    setBackend(&noSplit);
    generate(page, QStringLiteral("Generate CSV"), {});
    ASSERT_TRUE(waitUntil([&] { return shownNotice() == QStringLiteral("GST-Ready Report CSV downloaded."); }));
    setBackend(&store());
    EXPECT_EQ(saver.paths.size(), 1);
}

} // namespace
} // namespace kobu::test

namespace kobu::test {
namespace {

// A small month as an accountant checks it: a bill of one 0 % item, a bill
// of a 0 % and a 12 % item, a bill whose line stored no rate (billed
// without GST), a purchase entered by mistake and reversed in full, another
// that stands, and opening stock. The CSV, XLSX and PDF agree with each
// other and with the bills to the paisa.
TEST_F(GstReportPageTest, AnAccountantsMonthAgreesAcrossFilesAndWithTheBills)
{
    seedOne(QStringLiteral("restaurant_order_settings"), {{"restaurant_id", restaurantId}, {"gst_enabled", true}});
    const auto menuItem = [&](const char* name, double price, double rate) {
        return seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurantId}, {"name", QLatin1String(name)}, {"base_price", price},
                                                      {"sac_code", "996331"}, {"gst_percent", rate}})
            .value("id");
    };
    const QVariant water = menuItem("Mineral Water 1L", 20, 0);
    const QVariant biryani = menuItem("Biryani", 280, 12);
    const QVariant thali = menuItem("Thali", 105, 5);
    const QString created = QDateTime(today().addDays(-1), QTime(12, 0)).toUTC().toString(Qt::ISODateWithMs);
    QList<std::pair<QString, Rows>> orders;
    const auto order = [&](qint64 number, double subtotal, double gst, const Rows& lines) {
        Row fields {{"restaurant_id", restaurantId}, {"order_number", number}, {"status", "completed"}, {"created_at", created},
                    {"subtotal", subtotal}, {"grand_total", subtotal + gst}, {"payment_completed", true}, {"payment_method", "Cash"}};
        if (gst > 0) {
            fields.insert("charges_total", gst);
            fields.insert("charges", QVariantList {QVariantMap {{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", gst}}});
        }
        const Row stored = seedOne(QStringLiteral("orders"), fields);
        Rows items;
        for (Row line : lines) {
            line.insert("restaurant_id", restaurantId);
            line.insert("order_id", stored.value("id"));
            items << seedOne(QStringLiteral("order_items"), line);
        }
        orders.append({stored.value("id").toString(), items});
    };
    const auto line = [](const QVariant& menu, const char* name, double price, const QVariant& rate) {
        Row row {{"menu_item_id", menu}, {"item_name", QLatin1String(name)}, {"unit_price", price}, {"quantity", 1}};
        if (!rate.isNull()) {
            row.insert("sac_code_snapshot", "996331");
            row.insert("gst_percent_snapshot", rate);
            row.insert("cgst_percent_snapshot", rate.toDouble() / 2);
            row.insert("sgst_percent_snapshot", rate.toDouble() / 2);
        }
        return row;
    };
    order(1, 20, 0, {line(water, "Mineral Water 1L", 20, 0.0)});
    order(2, 270, 30, {line(water, "Mineral Water 1L", 20, 0.0), line(biryani, "Biryani", 250, 12.0)});
    order(3, 105, 0, {line(thali, "Thali", 105, QVariant())});

    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    // The ledger as the stock room writes it: the store moves the stock.
    const auto stockItem = [&](const char* name, const char* hsn) {
        return seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", QLatin1String(name)}, {"category", "meat"},
                                                           {"unit_type", "weight"}, {"base_unit", "kg"}, {"current_quantity", 5.0},
                                                           {"hsn_code", QLatin1String(hsn)}, {"gst_percent", 5.0}})
            .value("id");
    };
    const QVariant chicken = stockItem("Chicken", "0207");
    const QVariant rice = stockItem("Rice", "1006");
    const auto enter = [&](Row movement) {
        movement.insert("restaurant_id", restaurantId);
        movement.insert("source_type", "manual");
        movement.insert("currency_code", "INR");
        movement.insert("reason", "Test");
        const Rows written = await(backend().from(QStringLiteral("inventory_movements")).select(QStringLiteral("*")).insert(movement));
        return written.value(0).value("id").toString();
    };
    const QString mistake = enter({{"inventory_item_id", chicken}, {"movement_type", "purchase"}, {"entered_quantity", 2000.0},
                                   {"entered_unit", "g"}, {"total_cost", 720.0}, {"hsn_code_snapshot", "0207"}, {"gst_percent_snapshot", 5.0}});
    ASSERT_FALSE(mistake.isEmpty());
    enter({{"inventory_item_id", chicken}, {"movement_type", "correction"}, {"entered_quantity", 2.0}, {"entered_unit", "kg"},
           {"base_quantity_abs", 2.0}, {"base_unit", "kg"}, {"quantity_delta_base", -2.0}, {"corrects_movement_id", mistake},
           {"hsn_code_snapshot", "0207"}, {"gst_percent_snapshot", 5.0},
           {"metadata", QVariantMap {{"correction_mode", "reverse_full_entry"}, {"correction_for_movement_type", "purchase"}}}});
    enter({{"inventory_item_id", rice}, {"movement_type", "purchase"}, {"entered_quantity", 30.0}, {"entered_unit", "kg"},
           {"total_cost", 1050.0}, {"hsn_code_snapshot", "1006"}, {"gst_percent_snapshot", 5.0}});
    enter({{"inventory_item_id", rice}, {"movement_type", "opening"}, {"entered_quantity", 100.0}, {"entered_unit", "kg"},
           {"total_cost", 25700.0}, {"hsn_code_snapshot", "1006"}, {"gst_percent_snapshot", 5.0}});
    // Stock added without a purchase (a kind another client may write):
    // no purchase here, as in the stock reports and the payout.
    enter({{"inventory_item_id", rice}, {"movement_type", "add"}, {"entered_quantity", 5.0}, {"entered_unit", "kg"},
           {"total_cost", 400.0}, {"hsn_code_snapshot", "1006"}, {"gst_percent_snapshot", 5.0}});

    // The review offers each saved rate of the code on its own.
    button(page, QStringLiteral("Generate CSV"))->click();
    auto* review = qobject_cast<TavinGstRateReviewDialog*>(awaitDialog(QStringLiteral("Confirm GST rates before report export")));
    ASSERT_NE(review, nullptr);
    for (const char* key : {"HSN:0207", "HSN:1006", "SAC:996331:0", "SAC:996331:5", "SAC:996331:12"})
        EXPECT_NE(review->field(QLatin1String(key)), nullptr) << key;
    EXPECT_EQ(review->field(QStringLiteral("SAC:996331")), nullptr);
    fromInsideTheLoop([=] {
        typeInto(review->field(QStringLiteral("SAC:996331:12")), QStringLiteral("112"));
        button(review, QStringLiteral("Confirm and Generate"))->click();
    });
    ASSERT_TRUE(waitUntil([&] {
        return review->errorLabel()->text() == QStringLiteral("Enter a valid GST percentage between 0 and 100 for SAC 996331 (items saved at 12%).");
    }));
    fromInsideTheLoop([=] {
        typeInto(review->field(QStringLiteral("SAC:996331:12")), QStringLiteral("12"));
        button(review, QStringLiteral("Confirm and Generate"))->click();
    });
    ASSERT_TRUE(waitUntil([&] { return saver.paths.size() == 1; })) << shownNotice().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !work()->isBusy(); }));
    generate(page, QStringLiteral("Generate XLSX"), {});
    ASSERT_TRUE(waitUntil([&] { return saver.paths.size() == 2; })) << shownNotice().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !work()->isBusy(); }));
    generate(page, QStringLiteral("Generate PDF"), {});
    ASSERT_TRUE(waitUntil([this] { return !documents.shared.isEmpty(); })) << shownNotice().toStdString();

    // Each file read back on its own.
    const QJsonArray csv = csvRowsByPython(saver.paths.at(0));
    const QJsonArray xlsx = xlsxRowsByPython(saver.paths.at(1));
    EXPECT_GT(numberCellsAlike(csv, xlsx), 60);
    const auto csvRow = [&](const QString& first, int skip = 0) {
        for (const QJsonValue& row : csv)
            if (row.toArray().at(0).toString() == first && skip-- == 0)
                return row.toArray();
        return QJsonArray {};
    };
    const auto cells = [](const QJsonArray& row, int from, int count) {
        QStringList texts;
        for (int i = from; i < from + count; ++i)
            texts << row.at(i).toString();
        return texts.join('|');
    };
    // The exempt bill's water at 0 % like the mixed bill's; the bill billed
    // without GST split at its item's 5 %.
    QStringList sales;
    for (const QJsonValue& row : csv)
        if (row.toArray().size() == 15 && row.toArray().at(5).toString() == QLatin1String("996331"))
            sales << row.toArray().at(1).toString() + '|' + cells(row.toArray(), 2, 1) + '|' + cells(row.toArray(), 6, 6);
    sales.sort();
    EXPECT_EQ(sales, (QStringList {"1|Mineral Water 1L|0%|20.00|20.00|0.00|0.00|0.00", "2|Biryani|12%|280.00|250.00|15.00|15.00|30.00",
                                   "2|Mineral Water 1L|0%|20.00|20.00|0.00|0.00|0.00", "3|Thali|5%|105.00|100.00|2.50|2.50|5.00"}));
    // Each bill's lines carry the GST its bill charged, every surface's figure.
    for (const auto& [id, items] : orders) {
        const Row stored = await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), id).single());
        const OrderBill bill = await(loadOrderBill(OrderSummary::fromRow(stored, items), restaurantId));
        double lines = 0;
        for (const QJsonValue& row : csv)
            if (row.toArray().size() == 15 && row.toArray().at(1).toString() == stored.value("order_number").toString())
                lines += row.toArray().at(11).toString().toDouble();
        if (stored.value("order_number").toLongLong() != 3)
            EXPECT_EQ(qRound64(lines * 100), qRound64(tavinGstBillCharged(bill) * 100)) << id.toStdString();
    }
    EXPECT_EQ(cells(csvRow("SALES / OUTWARD SUPPLY"), 1, 6), "4|425.00|390.00|17.50|17.50|35.00");
    // The reversed purchase counts nowhere, opening stock is listed apart.
    EXPECT_EQ(cells(csvRow("STOCK PURCHASE / INWARD REVIEW"), 1, 6), "3|1050.00|1000.00|25.00|25.00|50.00");
    EXPECT_EQ(cells(csvRow("NET REVIEW ESTIMATE"), 2, 5), "-625.00|-610.00|-7.50|-7.50|-15.00");
    QStringList inward;
    for (const QJsonValue& row : csv)
        if (row.toArray().size() == 14 && (row.toArray().at(2) == "Chicken" || row.toArray().at(2) == "Rice"))
            inward << cells(row.toArray(), 2, 1) + '|' + cells(row.toArray(), 7, 1) + '|' + cells(row.toArray(), 11, 3);
    // Entries of one instant come in no set order; what is listed apart
    // comes last, priced by the store at Rice's cost (1,050 / 30 = 35 a
    // kilogram), whatever the client sent.
    ASSERT_EQ(inward.size(), 5);
    QStringList apart {inward.takeLast(), inward.takeLast()};
    apart.sort();
    EXPECT_EQ(apart, (QStringList {"Rice|175.00||Add|Listed apart: stock added without a purchase, not in totals",
                                   "Rice|3500.00||Opening Stock|Listed apart: not an inward supply, not in totals"}));
    inward.sort();
    EXPECT_EQ(inward, (QStringList {"Chicken|-720.00|-34.29|Correction|Reverses " + mistake, "Chicken|720.00|34.29|Purchase|Manual",
                                    "Rice|1050.00|50.00|Purchase|Manual"}));
    // The rate basis row says what SECTION 2 and the PDF say.
    const QString basis = csvRow("GST RATE BASIS").at(1).toString();
    EXPECT_TRUE(basis.startsWith(QStringLiteral("Sales billed with GST keep the rate stored with each line and the tax the bill charged; "
                                                "sales billed without GST (prices include tax)")))
        << basis.toStdString();
    EXPECT_TRUE(basis.contains(csvRow("SAC", 2).at(5).toString().chopped(1))) << csvRow("SAC", 2).at(5).toString().toStdString();
    // Each menu item shows its own saved rate and the GST it would hold.
    EXPECT_EQ(cells(csvRow("Menu Master - SAC Reference", 1), 5, 1), "Mineral Water 1L");
    EXPECT_EQ(cells(csvRow("Menu Master - SAC Reference", 1), 9, 5), "0|20.00|0.00|0.00|0.00");

    const PdfReading pdf = readPdf(documents.shared.last().first);
    const QString text = pdf.text.simplified();
    EXPECT_TRUE(text.contains(basis)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Opening stock and stock added without a purchase are listed apart in the purchase details "
                                             "and left out of the inward totals and the input-tax estimate.")));
    // The summary cards show SECTION 1's figures: sales gross, GST, CGST and
    // SGST in a row, then the purchase GST and the net.
    QStringList layoutLines;
    for (const QString& row : pdf.layoutText.split(QLatin1Char('\n')))
        layoutLines << row.simplified();
    EXPECT_TRUE(layoutLines.contains(QStringLiteral("425.00 35.00 17.50 17.50"))) << pdf.layoutText.left(2000).toStdString();
    EXPECT_TRUE(layoutLines.contains(QStringLiteral("50.00 -15.00")));
    EXPECT_TRUE(text.contains(QStringLiteral("Reverses ") + mistake.left(8)));
    EXPECT_TRUE(text.contains(QStringLiteral("Opening Stock")));
}

// The month of tests/support/accounts_month as its accountant reads it:
// bills at 5 % whose halves have odd paise, two bills placed with GST off
// (split as prices that include the tax), a purchase reversed in full and
// one corrected, an ingredient deleted while it held stock, and stock held
// after the recipes' deductions at unit costs with fractions of a paisa. The CSV
// (Python's csv), the XLSX (its sheet XML) and the PDF (pdftotext) give the
// figures worked out by hand below.
TEST_F(GstReportPageTest, TheAccountsMonthReadsAsWorkedOutByHand)
{
    const AccountsMonth month = writeAccountsMonth(*this, restaurantId);
    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    work()->pickStart(AccountsMonth::firstDay());
    work()->pickEnd(AccountsMonth::lastDay());
    for (const QString& format : {QStringLiteral("Generate CSV"), QStringLiteral("Generate XLSX")}) {
        const qsizetype before = saver.paths.size();
        generate(page, format, {});
        ASSERT_TRUE(waitUntil([&] { return saver.paths.size() == before + 1; })) << shownNotice().toStdString();
        ASSERT_TRUE(waitUntil([&] { return !work()->isBusy(); }));
    }
    generate(page, QStringLiteral("Generate PDF"), {});
    ASSERT_TRUE(waitUntil([this] { return !documents.shared.isEmpty(); })) << shownNotice().toStdString();

    const QJsonArray csv = csvRowsByPython(saver.paths.at(0));
    EXPECT_GT(numberCellsAlike(csv, xlsxRowsByPython(saver.paths.at(1))), 200);
    // Each row whose first cell is one of these, from that cell on.
    const auto rowsStarting = [&](const QStringList& firsts, int from = 0) {
        QStringList found;
        for (const QJsonValue& value : csv) {
            const QJsonArray row = value.toArray();
            if (!firsts.contains(row.at(0).toString()))
                continue;
            QStringList cells;
            for (qsizetype i = from; i < row.size(); ++i)
                cells << row.at(i).toString();
            found << cells.join('|');
        }
        return found;
    };
    // The rows of a section: those with this many cells after its title.
    const auto section = [&](const QString& title, qsizetype width, int from, int count) {
        QStringList found;
        bool inside = false;
        for (const QJsonValue& value : csv) {
            const QJsonArray row = value.toArray();
            if (row.size() == 1) {
                inside = row.at(0).toString() == title;
                continue;
            }
            if (!inside || row.size() != width)
                continue;
            QStringList cells;
            for (int i = from; i < from + count; ++i)
                cells << row.at(i).toString();
            found << cells.join('|');
        }
        return found.mid(1); // the header row first
    };
    const auto joined = [](const QStringList& rows) { return rows.join('\n').toStdString(); };

    // Sales lines. A bill that charged GST keeps its halves, shared by its
    // lines' values (the last line takes what is left): A's 21.14 as 12.26,
    // 4.42 (2114 x 17675 / 84575 = 441.8 paise) and 4.46; F's 4.27 as 3.14
    // and 1.13; E's 14.61 as 13.48 and 1.13; C's 16.41 as 6.28, 3.39
    // (339.45 paise) and 6.74; H's 8.39 as 6.13 and 2.26; G's 9.71 as 6.74
    // and 2.97. A bill placed without GST (B, D) had it in its prices:
    // 269.50 / 1.05 = 256.666.. -> 256.67, GST 12.83, CGST 6.416.. -> 6.42,
    // SGST the rest; 135.75 -> 129.29 + 6.46; 125.50 -> 119.52 + 5.98.
    // Gross and taxable values are before the bills' discounts, as the
    // bills were taxed. The rows of B and D say that theirs is an estimate.
    EXPECT_EQ(joined(section(QStringLiteral("SECTION 4 - SALES / OUTWARD SUPPLY DETAILS"), 15, 1, 14)),
              joined({"1|Paneer Tikka||2|996331|5%|515.02|490.50|12.26|12.26|24.52|Served|Paid|",
                      "1|Dal Makhani||1|996331|5%|185.59|176.75|4.42|4.42|8.84|Served|Paid|",
                      "1|Butter Naan||3|996331|5%|187.42|178.50|4.46|4.46|8.92|Served|Paid|",
                      "2|Masala Dosa||1|996331|5%|131.78|125.50|3.14|3.14|6.28|Tabbed|Unpaid|",
                      "2|Filter Coffee||1|996331|5%|47.51|45.25|1.13|1.13|2.26|Tabbed|Unpaid|",
                      "3|Veg Biryani||2|996331|5%|565.96|539.00|13.48|13.48|26.96|Served|Paid|",
                      "3|Filter Coffee||1|996331|5%|47.51|45.25|1.13|1.13|2.26|Served|Paid|",
                      "4|Veg Biryani||1|996331|5%|269.50|256.67|6.42|6.41|12.83|Served|Paid|Bill charged no GST; split estimated at the confirmed rate",
                      "5|Filter Coffee||3|996331|5%|135.75|129.29|3.23|3.23|6.46|Served|Unpaid|Bill charged no GST; split estimated at the confirmed rate",
                      "5|Masala Dosa||1|996331|5%|125.50|119.52|2.99|2.99|5.98|Served|Unpaid|Bill charged no GST; split estimated at the confirmed rate",
                      "6|Masala Dosa||2|996331|5%|263.56|251.00|6.28|6.28|12.56|Served|Paid|",
                      "6|Filter Coffee||3|996331|5%|142.53|135.75|3.39|3.39|6.78|Served|Paid|",
                      "6|Veg Biryani||1|996331|5%|282.98|269.50|6.74|6.74|13.48|Served|Paid|",
                      "7|Paneer Tikka||1|996331|5%|257.51|245.25|6.13|6.13|12.26|Served|Paid|",
                      "7|Filter Coffee||2|996331|5%|95.02|90.50|2.26|2.26|4.52|Served|Paid|",
                      "8|Veg Biryani||1|996331|5%|282.98|269.50|6.74|6.74|13.48|Served|Paid|",
                      "8|Butter Naan||2|996331|5%|124.94|119.00|2.97|2.97|5.94|Served|Paid|"}));
    // Purchases split as prices that include the tax at the item's 5 %:
    // 614.10 -> 584.86 + 29.24 (CGST 14.62); 100 -> 95.24 + 4.76 (CGST half
    // of 4.7619.. = 2.38); 1,387.50 -> 1,321.43 + 66.07
    // (33.04 / 33.03); 621 -> 591.43 + 29.57 (14.79 / 14.78); 555 -> 528.57
    // + 26.43 (13.21 / 13.22). A correction takes out its part at the
    // purchase's rate: all of the mistake, 1 kg of the 10 (55.50 -> 52.86 +
    // 2.64). Newest first.
    const QString mistake = month.entries.value(QStringLiteral("rice mistake"));
    const QString bought = month.entries.value(QStringLiteral("rice bought"));
    EXPECT_EQ(joined(section(QStringLiteral("SECTION 5 - STOCK PURCHASE / INWARD REVIEW DETAILS"), 14, 2, 12)),
              joined({"Rice|kg|-1|1006|5%|-55.50|-52.86|-1.32|-1.32|-2.64|Correction|Corrects " + bought,
                      "Rice|kg|10|1006|5%|555.00|528.57|13.21|13.22|26.43|Purchase|Manual",
                      "Rice|kg|-25|1006|5%|-1387.50|-1321.43|-33.04|-33.03|-66.07|Correction|Reverses " + mistake,
                      "Paneer|kg|2|0406|5%|621.00|591.43|14.79|14.78|29.57|Purchase|Manual",
                      "Rice|kg|25|1006|5%|1387.50|1321.43|33.04|33.03|66.07|Purchase|Manual",
                      "Ghee|kg|0.3|0405|5%|100.00|95.24|2.38|2.38|4.76|Purchase|Manual",
                      "Chicken|kg|3|0207|5%|614.10|584.86|14.62|14.62|29.24|Purchase|Manual"}));
    // The sums of those rows: sales 3,130.31 of bills with GST (888.03 +
    // 179.29 + 613.47 + 689.07 + 352.53 + 407.92) and 530.75 without; their
    // GST 149.06 + 12.83 + 6.46 + 5.98 = 174.33, CGST 74.53 + 6.42 + 3.23 +
    // 2.99 = 87.17, SGST 87.16. Purchases 614.10 + 100 + 621 + 555 - 55.50
    // = 1,834.60 (the mistake and its reversal cancel out), taxable 584.86 +
    // 95.24 + 591.43 + 528.57 - 52.86 = 1,747.24, CGST 14.62 + 2.38 + 14.79
    // + 13.21 - 1.32 = 43.68, SGST 43.68.
    EXPECT_EQ(joined(section(QStringLiteral("SECTION 1 - FINAL GST SUMMARY"), 8, 0, 7)),
              joined({"SALES / OUTWARD SUPPLY|17|3661.06|3486.73|87.17|87.16|174.33",
                      "STOCK PURCHASE / INWARD REVIEW|7|1834.60|1747.24|43.68|43.68|87.36",
                      "NET REVIEW ESTIMATE||1826.46|1739.49|43.49|43.48|86.97"}));
    EXPECT_EQ(joined(section(QStringLiteral("SECTION 3 - SAC / HSN WISE TOTALS"), 11, 1, 9)),
              joined({"SAC|996331|5%|17|3661.06|3486.73|87.17|87.16|174.33", "HSN|0207|5%|1|614.10|584.86|14.62|14.62|29.24",
                      "HSN|0405|5%|1|100.00|95.24|2.38|2.38|4.76", "HSN|0406|5%|1|621.00|591.43|14.79|14.78|29.57",
                      "HSN|1006|5%|4|499.50|475.71|11.89|11.90|23.79"}));
    // The stock still held, at its worth to the paisa: 8.125 kg x 55.50 =
    // 450.9375 -> 450.94, split 429.47 + 21.47 (CGST half of 21.4733.. =
    // 10.74); 2.25 kg x 204.70 = 460.575 -> 460.58, split 438.65 + 21.93;
    // 0.17 kg of Ghee x 333.333.. = 56.666.. -> 56.67, split 53.97 + 2.70.
    // The deleted Paneer holds nothing.
    QStringList stock;
    for (const QString& row : rowsStarting({"Stock Master - HSN Reference"}, 4))
        stock << row.section('|', 0, 9);
    EXPECT_EQ(joined(stock), joined({"1006|Rice|kg|8.13|55.50|5|429.47|10.74|10.73|21.47",
                                     "0405|Ghee|kg|0.17|333.33|5|53.97|1.35|1.35|2.70",
                                     "0207|Chicken|kg|2.25|204.70|5|438.65|10.97|10.96|21.93"}));

    // The PDF's cards and its summary table say the same.
    const PdfReading pdf = readPdf(documents.shared.last().first);
    QStringList layoutLines;
    for (const QString& line : pdf.layoutText.split(QLatin1Char('\n')))
        layoutLines << line.simplified();
    for (const char* line : {"3661.06 174.33 87.17 87.16", "87.36 86.97", "SALES / OUTWARD SUPPLY 17 3661.06 3486.73 87.17 87.16 174.33",
                             "NET REVIEW ESTIMATE - 1826.46 1739.49 43.49 43.48 86.97"})
        EXPECT_TRUE(std::any_of(layoutLines.cbegin(), layoutLines.cend(), [&](const QString& shown) { return shown.startsWith(QLatin1String(line)); }))
            << line << "\n" << pdf.layoutText.toStdString();
    const QString text = pdf.text.simplified();
    for (const char* figures : {"7 1834.60 1747.24 43.68 43.68 87.36", "SAC 996331 5% 17 3661.06 3486.73 87.17 87.16 174.33",
                                "HSN 1006 5% 4 499.50 475.71 11.89 11.90 23.79", "HSN 0405 5% 1 100.00 95.24 2.38 2.38 4.76",
                                "Rice kg 8.13 55.50 5 429.47 10.74 10.73 21.47", "Chicken kg 2.25 204.70 5 438.65 10.97 10.96 21.93",
                                "Ghee kg 0.17 333.33 5 53.97 1.35 1.35 2.70"})
        EXPECT_TRUE(text.contains(QLatin1String(figures))) << figures << "\n" << text.toStdString();
}

} // namespace
} // namespace kobu::test

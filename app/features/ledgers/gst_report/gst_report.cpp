#include "app/features/ledgers/gst_report/gst_report.h"

#include "app/shared/pdf/pdf_share.h"
#include "app/shared/utils/csv_writer.h"
#include "app/shared/utils/local_time_cache.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/stock_corrections.h"
#include "app/shared/utils/typed_number.h"
#include "backend/client/bill_rule.h"
#include "backend/client/money.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QThreadPool>

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <cmath>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace kobu {

namespace {

const QString kConflictSuffix = QStringLiteral("; another saved value was found, please confirm.");
constexpr int kMaxExamples = 4;
// The clauses every text on the report's rates is made of, so the rate
// basis row, SECTION 2, the review and the PDF say the same.
const QString kBilledSales = QStringLiteral("Sales billed with GST keep the rate stored with each line and the tax the bill charged");
const QString kUnbilledSales = QStringLiteral("sales billed without GST (prices include tax)");
const QString kConfirmedRates = QStringLiteral("the GST % confirmed by the Owner/Manager before export");

// Column names made once: a key spelled as QLatin1String becomes a new
// QString on every lookup, and the report looks up millions of cells.
const QString kIdColumn = QStringLiteral("id");
const QString kOrderIdColumn = QStringLiteral("order_id");
const QString kMenuItemIdColumn = QStringLiteral("menu_item_id");
const QString kVariantIdColumn = QStringLiteral("variant_id");
const QString kItemNameColumn = QStringLiteral("item_name");
const QString kVariantNameColumn = QStringLiteral("variant_name");
const QString kUnitPriceColumn = QStringLiteral("unit_price");
const QString kQuantityColumn = QStringLiteral("quantity");
const QString kSacSnapshotColumn = QStringLiteral("sac_code_snapshot");
const QString kSacColumn = QStringLiteral("sac_code");
const QString kGstSnapshotColumn = QStringLiteral("gst_percent_snapshot");
const QString kGstColumn = QStringLiteral("gst_percent");
const QString kCgstSnapshotColumn = QStringLiteral("cgst_percent_snapshot");
const QString kCgstColumn = QStringLiteral("cgst_percent");
const QString kSgstSnapshotColumn = QStringLiteral("sgst_percent_snapshot");
const QString kSgstColumn = QStringLiteral("sgst_percent");
const QString kStatusColumn = QStringLiteral("status");
const QString kSubtotalColumn = QStringLiteral("subtotal");
const QString kGrandTotalColumn = QStringLiteral("grand_total");
const QString kChargesColumn = QStringLiteral("charges");
const QString kPaymentCompletedColumn = QStringLiteral("payment_completed");
const QString kOrderNumberColumn = QStringLiteral("order_number");
const QString kCreatedAtColumn = QStringLiteral("created_at");

// A table's cell; a column the table lacks reads as an invalid value, as
// Row::value gives it.
const QVariant kNoCell;
inline const QVariant& cell(const RowTable& table, qsizetype row, qsizetype column)
{
    return column < 0 ? kNoCell : table.at(row, column);
}

// stringValue, without the text round trip of an empty cell (most variant
// names and ids).
QString cellText(const QVariant& value, const QString& fallback = {})
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return fallback;
    return stringValue(value, fallback);
}

// The stored value of the first column that holds one (snapshot, then plain).
const QVariant& firstStored(const RowTable& table, qsizetype row, qsizetype snapshot, qsizetype plain)
{
    const QVariant& value = cell(table, row, snapshot);
    return isNullValue(value) ? cell(table, row, plain) : value;
}


double roundedMoney(double value)
{
    return roundToPaisa(value);
}

QString trimmed(const Row& row, const char* column)
{
    return stringValue(row.value(QLatin1String(column))).trimmed();
}

QString trimmedOr(const Row& row, const char* column, const QString& fallback)
{
    const QString text = trimmed(row, column);
    return text.isEmpty() ? fallback : text;
}

double number(const Row& row, const char* column)
{
    return doubleValue(row.value(QLatin1String(column)));
}

// The row's own saved rate, used when no confirmed rate names its code.
double lineRate(const TavinGstConfirmedRates& rates, const QString& codeType, const QString& code, const QVariant& saved)
{
    const auto found = rates.constFind(codeType + QLatin1Char(':') + code);
    if (found != rates.constEnd())
        return *found;
    return kobuClampPercent(saved, 5);
}

QString hsnDigits(const QVariant& value)
{
    QString digits;
    for (const QChar c : stringValue(value))
        if (c.isDigit() && c.unicode() < 128)
            digits.append(c);
    return digits.left(8);
}

bool truthy(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = stringValue(value).trimmed().toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes");
}

// After the row of a correction entered after the period, as the payout
// words the same: " (a correction entered 22 Nov 2026, after the period)".
QString laterCorrectionNote(const QVariant& enteredAt)
{
    const std::optional<QDateTime> at = localDateTimeValue(enteredAt);
    if (!at || !at->isValid())
        return QStringLiteral(" (a correction entered after the period)");
    return QStringLiteral(" (a correction entered %1, after the period)").arg(tavinAuditDateText(at->date()));
}

QString localDateTimeText(LocalTimeCache& times, const QVariant& value)
{
    static const QLocale us(QLocale::English, QLocale::UnitedStates);
    const std::optional<QDateTime> at = times.local(value);
    if (!at || !at->isValid())
        return {};
    // "dd MMM yyyy HH:mm" written by hand for four-digit years: QLocale
    // reads its format anew for each of a quarter's thousands of orders.
    const QDate day = at->date();
    const QTime time = at->time();
    int year = 0, month = 0, dayOfMonth = 0;
    day.getDate(&year, &month, &dayOfMonth);
    if (year < 1000 || year > 9999)
        return us.toString(*at, QStringLiteral("dd MMM yyyy HH:mm"));
    static constexpr char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char text[17];
    const auto twoDigits = [&text](int at, int value) {
        text[at] = char('0' + value / 10);
        text[at + 1] = char('0' + value % 10);
    };
    twoDigits(0, dayOfMonth);
    text[2] = ' ';
    std::copy_n(months + 3 * (month - 1), 3, text + 3);
    text[6] = ' ';
    twoDigits(7, year / 100);
    twoDigits(9, year % 100);
    text[11] = ' ';
    twoDigits(12, time.hour());
    text[14] = ':';
    twoDigits(15, time.minute());
    return QString::fromLatin1(text, sizeof text);
}

// Texts that repeat from row to row (a status, a SAC code, an amount) are
// worded once per distinct key and then shared.
template <typename Key>
class WordedOnce {
public:
    explicit WordedOnce(QString (*word)(const Key&))
        : m_word(word)
    {
    }

    const QString& of(const Key& key)
    {
        auto found = m_texts.constFind(key);
        if (found == m_texts.constEnd())
            found = m_texts.insert(key, m_word(key));
        return *found;
    }

private:
    QString (*m_word)(const Key&);
    QHash<Key, QString> m_texts;
};

// Stored percents cleaned as kobuClampPercent cleans them, once per
// distinct stored number: the cleaning writes and reads a text.
class CleanPercents {
public:
    explicit CleanPercents(double fallback)
        : m_fallback(fallback)
    {
    }

    double of(const QVariant& value)
    {
        const int type = value.typeId();
        if (type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int) {
            const double number = value.toDouble();
            if (std::isnan(number))
                return kobuClampPercent(value, m_fallback);
            auto found = m_byNumber.constFind(number);
            if (found == m_byNumber.constEnd())
                found = m_byNumber.insert(number, kobuClampPercent(value, m_fallback));
            return *found;
        }
        if (isNullValue(value)) {
            if (!m_null)
                m_null = kobuClampPercent(value, m_fallback);
            return *m_null;
        }
        return kobuClampPercent(value, m_fallback);
    }

private:
    double m_fallback;
    QHash<double, double> m_byNumber;
    std::optional<double> m_null;
};

// A stored SAC code, cleaned once per stored text.
QString cleanSacText(const QString& stored)
{
    return kobuCleanSacCode(stored);
}

// kobuCleanSacCode of a text, without making it a variant when it is
// already clean (as a bill's lines nearly always are).
QString cleanSacCode(const QString& code)
{
    if (!code.isEmpty() && code.size() <= 8 && std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return code;
    return kobuCleanSacCode(code);
}

QString cleanSac(WordedOnce<QString>& codes, const QVariant& stored)
{
    return stored.typeId() == QMetaType::QString ? codes.of(*static_cast<const QString*>(stored.constData())) : kobuCleanSacCode(stored);
}

// Whole paise below 10^15 as two-decimal text, written back to front
// ending at `end`; gives where the text starts.
char* paiseDigits(qint64 whole, char* end)
{
    quint64 left = static_cast<quint64>(whole < 0 ? -whole : whole);
    char* at = end;
    for (int digit = 0; digit < 3 || left > 0; ++digit) {
        if (digit == 2)
            *--at = '.';
        *--at = static_cast<char>('0' + left % 10);
        left /= 10;
    }
    if (whole < 0)
        *--at = '-';
    return at;
}

// Sets `text` to the characters, its buffer reused.
void setLatin1Text(QString& text, const char* begin, const char* end)
{
    text.resize(end - begin);
    QChar* out = text.data();
    for (const char* c = begin; c != end; ++c)
        *out++ = QLatin1Char(*c);
}

// An amount's text by its whole paise, written into `text` (its buffer
// reused); amounts too large for them are written on their own.
void setMoneyText(QString& text, double amount)
{
    const double cents = std::isfinite(amount) ? std::round(amount * 100) : 0;
    if (!(std::fabs(cents) < 1e15)) {
        text = tavinCsvMoney(amount);
        return;
    }
    // tavinCsvMoney of cents / 100 rounds back to the same whole paise.
    const double shown = static_cast<double>(static_cast<qint64>(cents)) / 100;
    const double again = std::round(shown * 100);
    if (!(std::fabs(again) < 1e15)) {
        text = tavinCsvMoney(shown);
        return;
    }
    char digits[24];
    char* const end = digits + sizeof digits;
    setLatin1Text(text, paiseDigits(static_cast<qint64>(again), end), end);
}

// A whole number's text, as QString::setNum writes it, into `text`.
void setWholeText(QString& text, qint64 value)
{
    char digits[24];
    setLatin1Text(text, digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}



struct Totals {
    qint64 lines = 0;
    double gross = 0;
    double taxable = 0;
    double gst = 0;
    double cgst = 0;
    double sgst = 0;

    void add(double lineGross, const TavinTaxBreakup& tax)
    {
        ++lines;
        gross += lineGross;
        taxable += tax.taxable;
        gst += tax.gst;
        cgst += tax.cgst;
        sgst += tax.sgst;
    }
};

qint64 paise(double amount)
{
    return std::llround(amount * 100);
}

// A sales line's rate, gross and tax: its bill's, else split at the
// confirmed rate of its code and saved rate.
struct SalesLineFigures {
    double percent = 0;
    double gross = 0;
    TavinTaxBreakup tax;
};

SalesLineFigures salesLineFigures(const TavinGstSalesRecord& line, double confirmed, double c, double s)
{
    SalesLineFigures figures {line.gstPercent, line.taxable + line.gst, {}};
    if (line.fromBill) {
        // The tax the bill charged (none for an exempt line): its part of
        // the bill's own halves.
        const qint64 gstPaise = paise(line.gst);
        const qint64 cgstPaise = paise(line.cgst);
        figures.tax = {line.taxable, line.gst, static_cast<double>(cgstPaise) / 100, static_cast<double>(gstPaise - cgstPaise) / 100};
    } else {
        // A bill placed without GST had it in its prices: the gross is
        // split at the confirmed rate, else the line's own.
        if (confirmed >= 0)
            figures.percent = confirmed;
        figures.gross = line.taxable;
        figures.tax = tavinTaxBreakupFromInclusiveGross(figures.gross, figures.percent, c, s);
    }
    return figures;
}

// Shares `total` paise by weight, each share rounded and the remainder on
// the last; a share never takes more than is left.
QList<qint64> paiseShares(qint64 total, const QList<double>& weights)
{
    double whole = 0;
    for (const double weight : weights)
        whole += weight;
    QList<qint64> shares(weights.size(), 0);
    qint64 left = total;
    for (qsizetype i = 0; i + 1 < weights.size() && whole > 0; ++i) {
        shares[i] = std::clamp<qint64>(std::llround(double(total) * weights[i] / whole), 0, left);
        left -= shares[i];
    }
    if (!shares.isEmpty())
        shares.last() = left;
    return shares;
}

// The sales lines of one order, in bill order, and how many rows took theirs.
struct OrderSalesLines {
    QList<TavinGstSalesLineTax> lines;
    qsizetype next = 0;
};

// The rates one SAC code's sales lines used: those of bills that charged
// GST, and whether lines of bills without GST took the confirmed one.
struct SalesRatesUsed {
    QMap<qint64, double> billRates; // by the rate in hundredths
    bool confirmed = false;

    void note(double percent, bool fromBill)
    {
        if (fromBill)
            billRates.insert(std::llround(percent * 100), percent);
        else
            confirmed = true;
    }
    // "5%", or "5%, 18%" when the bills and the confirmation differ.
    QString text(double confirmedRate) const
    {
        QMap<qint64, double> used = billRates;
        if (confirmed || billRates.isEmpty())
            used.insert(std::llround(confirmedRate * 100), confirmedRate);
        QStringList texts;
        for (const double rate : std::as_const(used))
            texts << tavinGstPercentText(rate) + QLatin1Char('%');
        return texts.join(QStringLiteral(", "));
    }
    QString note() const
    {
        if (billRates.isEmpty())
            return QStringLiteral("Owner/Manager confirmed this GST percentage before export.");
        if (!confirmed)
            return kBilledSales + QLatin1Char('.');
        return kBilledSales + QStringLiteral("; ") + kUnbilledSales + QStringLiteral(" use ") + kConfirmedRates + QLatin1Char('.');
    }
};

// A number cell with the text the CSV writes.
QVariant numberCell(const QString& text)
{
    return QVariant::fromValue(TavinGstNumber {text});
}

QVariant moneyCell(double amount)
{
    return numberCell(tavinCsvMoney(amount));
}

QVariantList moneyCells(double gross, double taxable, double cgst, double sgst, double gst)
{
    return {moneyCell(gross), moneyCell(taxable), moneyCell(cgst), moneyCell(sgst), moneyCell(gst)};
}

QVariantList taxCells(const TavinTaxBreakup& tax)
{
    return {moneyCell(tax.taxable), moneyCell(tax.cgst), moneyCell(tax.sgst), moneyCell(tax.gst)};
}

// Read as a text (tests, the PDF's first cells): its digits.
const bool kNumberReadsAsText = QMetaType::registerConverter<TavinGstNumber, QString>([](const TavinGstNumber& number) { return number.text; });

bool isNumberCell(const QVariant& value)
{
    const int type = value.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::fromType<TavinGstNumber>().id();
}

// The columns of a sales detail row that are numbers: the quantity and the
// five amounts.
constexpr quint64 kDetailNumbers = (quint64(1) << 4) | (quint64(0x1F) << 7);

QVariantList cells(std::initializer_list<QVariant> head, const QVariantList& middle = {}, std::initializer_list<QVariant> tail = {})
{
    QVariantList row(head);
    row += middle;
    for (const QVariant& cell : tail)
        row.append(cell);
    return row;
}

} // namespace

QString tavinGstFormatExtension(TavinGstReportExportFormat format)
{
    switch (format) {
    case TavinGstReportExportFormat::Csv:
        return QStringLiteral("csv");
    case TavinGstReportExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case TavinGstReportExportFormat::Pdf:
        break;
    }
    return QStringLiteral("pdf");
}

QString tavinGstRateBasisNote(const TavinGstSalesRateSources& sources)
{
    if (sources.bills && sources.confirmation)
        return kBilledSales + QStringLiteral("; ") + kUnbilledSales + QStringLiteral(" and stock purchases use ") + kConfirmedRates
            + QLatin1Char('.');
    if (sources.bills)
        return kBilledSales + QStringLiteral("; stock purchases use ") + kConfirmedRates + QLatin1Char('.');
    if (sources.confirmation)
        return kUnbilledSales.left(1).toUpper() + kUnbilledSales.mid(1) + QStringLiteral(" and stock purchases use ") + kConfirmedRates
            + QLatin1Char('.');
    return QStringLiteral("GST rates are prepared from saved Kobu SAC/HSN/GST values and ") + kConfirmedRates + QLatin1Char('.');
}

TavinGstSalesRateSources tavinGstSalesRateSources(const TavinGstCalculatorData& data)
{
    return tavinGstSalesOf(data).sources;
}

QString tavinGstReviewLead(const TavinGstCalculatorData& data)
{
    const QString range = tavinAuditDateRangeText(data.from, data.to);
    const TavinGstSalesRateSources sources = tavinGstSalesRateSources(data);
    if (!sources.bills)
        return QStringLiteral("Review every SAC/HSN rate below. Kobu will use the confirmed values to calculate the GST-ready report for ")
            + range + QLatin1Char('.');
    return QStringLiteral("Review every SAC/HSN rate below. Kobu will use the confirmed values in the GST-ready report for %1 for stock "
                          "purchases%2. ")
               .arg(range, sources.confirmation ? QStringLiteral(" and for ") + kUnbilledSales : QString())
        + kBilledSales + QLatin1Char('.');
}

QString tavinGstPdfRateNote(const TavinGstCalculatorData& data)
{
    return tavinGstRateBasisNote(tavinGstSalesRateSources(data))
        + QStringLiteral(" Opening stock and stock added without a purchase are listed apart in the purchase details and left out of "
                         "the inward totals and the input-tax estimate. This report is not automatic GST filing. The CA should verify classification, GST rate, ITC "
                         "eligibility, and filing treatment before use.");
}

namespace {

// A rate in hundredths, as candidates tell rates apart.
qint64 rateHundredths(double percent)
{
    return std::llround(percent * 100);
}

} // namespace

QString TavinGstRateCandidate::key() const
{
    return tavinGstRateKey(codeType, code, itemRate);
}

QString TavinGstRateCandidate::label() const
{
    const QString name = codeType + QLatin1Char(' ') + code;
    return itemRate ? name + QStringLiteral(" (items saved at %1%)").arg(tavinGstPercentText(*itemRate)) : name;
}

QString tavinGstRateKey(const QString& codeType, const QString& code, std::optional<double> itemRate)
{
    const QString key = codeType + QLatin1Char(':') + code;
    return itemRate ? key + QLatin1Char(':') + tavinGstPercentText(*itemRate) : key;
}

BillMenuRatesById tavinGstMenuRates(const Rows& menuItems)
{
    BillMenuRatesById rates;
    for (const Row& item : menuItems)
        addBillMenuRates(rates, item.value(kIdColumn), item.value(kSacColumn), item.value(kGstColumn));
    return rates;
}

struct TavinGstRateCandidateBuilder::State {
    // HSN codes name goods of one rate: a code has one candidate, and a
    // second saved rate is a conflict to confirm. A SAC code's items keep
    // their own rates: one candidate per code and saved rate.
    QMap<QString, TavinGstRateCandidate> byKey;
    QMap<QString, QMap<qint64, TavinGstRateCandidate>> sacByCode;
    // The menu's rates, for order lines stored without one.
    BillMenuRatesById menuRates;

    static void addExample(TavinGstRateCandidate& candidate, const QString& example)
    {
        if (!example.isEmpty() && candidate.examples.size() < kMaxExamples && !candidate.examples.contains(example))
            candidate.examples.append(example);
    }

    void visit(const RowTable& rows, const QString& codeType, const char* codeColumn, const char* gstColumn, const char* exampleColumn,
               const QString& fallback, const QString& note)
    {
        using Candidate = QMap<QString, TavinGstRateCandidate>::iterator;
        const auto update = [](TavinGstRateCandidate& candidate, double percent, const QString& example, const QString& sourceNote) {
            if (percent > 0 && (candidate.gstPercent <= 0 || std::fabs(candidate.gstPercent - percent) > 0.001)) {
                candidate.gstPercent = percent;
                // One sentence: the note's own full stop gives way to the suffix.
                candidate.sourceNote = (sourceNote.endsWith(QLatin1Char('.')) ? sourceNote.chopped(1) : sourceNote) + kConflictSuffix;
            }
            addExample(candidate, example);
        };
        const qsizetype codeAt = rows.columnIndex(QString::fromLatin1(codeColumn));
        const qsizetype gstAt = rows.columnIndex(QString::fromLatin1(gstColumn));
        const qsizetype exampleAt = rows.columnIndex(QString::fromLatin1(exampleColumn));
        // Every row of a code names the same text: it is cleaned and its
        // candidate found once; none for a code without digits.
        QHash<QString, std::optional<Candidate>> byStoredCode;
        CleanPercents percents(5);
        for (qsizetype row = 0; row < rows.rowCount; ++row) {
            // Read texts come trimmed.
            const QString stored = cellText(cell(rows, row, codeAt));
            const QString trimmedExample = cellText(cell(rows, row, exampleAt));
            const QString& example = trimmedExample.isEmpty() ? fallback : trimmedExample;
            const double percent = percents.of(cell(rows, row, gstAt));
            auto known = byStoredCode.constFind(stored);
            if (known != byStoredCode.constEnd()) {
                if (*known)
                    update(***known, percent, example, note);
                continue;
            }
            const QString code = kobuCleanHsnCode(stored);
            if (code.isEmpty()) {
                byStoredCode.insert(stored, std::nullopt);
                continue;
            }
            const QString key = codeType + QLatin1Char(':') + code;
            Candidate found = byKey.find(key);
            if (found == byKey.end()) {
                TavinGstRateCandidate candidate {codeType, code, percent, note, {}, std::nullopt};
                addExample(candidate, example);
                found = byKey.insert(key, candidate);
            } else {
                update(*found, percent, example, note);
            }
            byStoredCode.insert(stored, found);
        }
    }

    // SAC rows: each code and saved rate a candidate. With `fromMenu`, a
    // line stored without a rate takes its menu item's code and rate, as
    // the report reads it.
    void visitSac(const RowTable& rows, const char* codeColumn, const char* gstColumn, const char* exampleColumn, const QString& fallback,
                  const QString& note, bool fromMenu, const std::vector<qsizetype>& rowOrder = {})
    {
        const qsizetype codeAt = rows.columnIndex(QString::fromLatin1(codeColumn));
        const qsizetype gstAt = rows.columnIndex(QString::fromLatin1(gstColumn));
        const qsizetype exampleAt = rows.columnIndex(QString::fromLatin1(exampleColumn));
        const qsizetype menuAt = fromMenu ? rows.columnIndex(kMenuItemIdColumn) : -1;
        WordedOnce<QString> codes(cleanSacText);
        CleanPercents percents(5);
        // A code and rate's candidate, found once (map nodes stay put).
        QHash<std::pair<QString, qint64>, TavinGstRateCandidate*> found;
        for (qsizetype at = 0; at < rows.rowCount; ++at) {
            const qsizetype row = rowOrder.empty() ? at : rowOrder[size_t(at)];
            const QVariant& gst = cell(rows, row, gstAt);
            const auto menu = menuAt >= 0 && isNullValue(gst) ? menuRates.constFind(cellText(cell(rows, row, menuAt))) : menuRates.cend();
            // Read texts come trimmed.
            const QString& code = menu != menuRates.cend() ? menu->sacCode : codes.of(cellText(cell(rows, row, codeAt)));
            const double percent = menu != menuRates.cend() ? menu->gstPercent : percents.of(gst);
            const QString trimmedExample = cellText(cell(rows, row, exampleAt));
            const QString& example = trimmedExample.isEmpty() ? fallback : trimmedExample;
            const std::pair<QString, qint64> key {code, rateHundredths(percent)};
            TavinGstRateCandidate*& candidate = found[key];
            if (!candidate) {
                QMap<qint64, TavinGstRateCandidate>& rates = sacByCode[code];
                auto existing = rates.find(key.second);
                if (existing == rates.end())
                    existing = rates.insert(key.second, {QStringLiteral("SAC"), code, percent, note, {}, std::nullopt});
                candidate = &*existing;
            }
            addExample(*candidate, example);
        }
    }
};

TavinGstRateCandidateBuilder::TavinGstRateCandidateBuilder()
    : m_state(std::make_unique<State>())
{
}

TavinGstRateCandidateBuilder::~TavinGstRateCandidateBuilder() = default;

void TavinGstRateCandidateBuilder::addMenuItems(const Rows& menuItems)
{
    m_state->visitSac(RowTable::fromRows(menuItems), "sac_code", "gst_percent", "name", QStringLiteral("Menu item"),
                      QStringLiteral("Saved in Kobu menu item master."), false);
    m_state->menuRates.insert(tavinGstMenuRates(menuItems));
}

void TavinGstRateCandidateBuilder::addStockItems(const Rows& stockItems)
{
    m_state->visit(RowTable::fromRows(stockItems), QStringLiteral("HSN"), "hsn_code", "gst_percent", "name", QStringLiteral("Stock item"),
                   QStringLiteral("Saved in Kobu stock item master."));
}

void TavinGstRateCandidateBuilder::addOrderItems(const RowTable& orderItems, const std::vector<qsizetype>& rowOrder)
{
    m_state->visitSac(orderItems, "sac_code_snapshot", "gst_percent_snapshot", "item_name", QStringLiteral("Order item"),
                      QStringLiteral("Saved from order item snapshot."), true, rowOrder);
}

void TavinGstRateCandidateBuilder::addStockMovements(const Rows& stockMovements)
{
    m_state->visit(RowTable::fromRows(stockMovements), QStringLiteral("HSN"), "hsn_code_snapshot", "gst_percent_snapshot",
                   "inventory_item_name_snapshot", QStringLiteral("Stock movement"), QStringLiteral("Saved from stock movement snapshot."));
}

QList<TavinGstRateCandidate> TavinGstRateCandidateBuilder::candidates() const
{
    // Keys are "<TYPE>:<code>", so key order is code order, and every HSN
    // code comes before every SAC code; a SAC code's rates go up.
    QList<TavinGstRateCandidate> list = m_state->byKey.values();
    for (const QMap<qint64, TavinGstRateCandidate>& rates : std::as_const(m_state->sacByCode)) {
        for (TavinGstRateCandidate candidate : rates) {
            if (rates.size() > 1)
                candidate.itemRate = candidate.gstPercent;
            list.append(candidate);
        }
    }
    return list;
}

QList<TavinGstRateCandidate> buildTavinGstRateCandidates(const Rows& menuItems, const RowTable& orderItems, const Rows& stockMovements,
                                                         const Rows& stockItems)
{
    TavinGstRateCandidateBuilder builder;
    builder.addMenuItems(menuItems);
    builder.addStockItems(stockItems);
    builder.addOrderItems(orderItems);
    builder.addStockMovements(stockMovements);
    return builder.candidates();
}

TavinGstSalesBills buildTavinGstSalesBills(const QList<OrderSummary>& orders, const QList<QList<OrderItemSummary>>& prepared)
{
    TavinGstSalesBills bills;
    bills.reserve(orders.size());
    for (qsizetype i = 0; i < orders.size(); ++i) {
        const OrderSummary& order = orders[i];
        const QString id = order.id.trimmed();
        if (id.isEmpty() || bills.contains(id))
            continue;
        bills.emplace(id, orderBill(order, i < prepared.size() && !prepared[i].isEmpty() ? prepared[i] : order.items));
    }
    return bills;
}

struct TavinGstBillInputs::Lines {
    WordedOnce<QString> sacCodes {cleanSacText};
    CleanPercents gstPercents {5};
    CleanPercents sharePercents {0};
    QHash<QString, QList<OrderItemSummary>> byOrder;
    WordedOnce<QString> statuses {dbStatusToUi};
};

TavinGstBillInputs::TavinGstBillInputs()
    : m_lines(std::make_unique<Lines>())
{
}

TavinGstBillInputs::~TavinGstBillInputs() = default;

void TavinGstBillInputs::addLines(const RowTable& orderItems)
{
    WordedOnce<QString>& sacCodes = m_lines->sacCodes;
    CleanPercents& gstPercents = m_lines->gstPercents;
    CleanPercents& sharePercents = m_lines->sharePercents;
    QHash<QString, QList<OrderItemSummary>>& linesByOrder = m_lines->byOrder;
    const auto at = [&orderItems](const QString& column) { return orderItems.columnIndex(column); };
    const qsizetype idAt = at(kIdColumn), orderIdAt = at(kOrderIdColumn), menuItemIdAt = at(kMenuItemIdColumn),
                    variantIdAt = at(kVariantIdColumn), itemNameAt = at(kItemNameColumn), variantNameAt = at(kVariantNameColumn),
                    unitPriceAt = at(kUnitPriceColumn), quantityAt = at(kQuantityColumn), sacSnapshotAt = at(kSacSnapshotColumn),
                    sacAt = at(kSacColumn), gstSnapshotAt = at(kGstSnapshotColumn), gstAt = at(kGstColumn),
                    cgstSnapshotAt = at(kCgstSnapshotColumn), cgstAt = at(kCgstColumn), sgstSnapshotAt = at(kSgstSnapshotColumn),
                    sgstAt = at(kSgstColumn);
    const QString item = QStringLiteral("Item");
    // An order's lines are stored one after another: each such run finds
    // its order's list once and makes room for all of them.
    QList<OrderItemSummary>* lines = nullptr;
    QString orderId;
    for (qsizetype row = 0; row < orderItems.rowCount; ++row) {
        const auto value = [&](qsizetype column) -> const QVariant& { return cell(orderItems, row, column); };
        const QString rowOrderId = cellText(value(orderIdAt));
        if (!lines || rowOrderId != orderId) {
            orderId = rowOrderId;
            qsizetype end = row + 1;
            while (end < orderItems.rowCount && cellText(cell(orderItems, end, orderIdAt)) == orderId)
                ++end;
            lines = &linesByOrder[orderId];
            if (lines->isEmpty())
                lines->reserve(end - row);
        }
        OrderItemSummary line;
        line.id = cellText(value(idAt));
        line.order_id = orderId;
        line.menu_item_id = cellText(value(menuItemIdAt));
        line.variant_id = cellText(value(variantIdAt));
        line.item_name = cellText(value(itemNameAt), item);
        line.variant_name = cellText(value(variantNameAt));
        line.unit_price = doubleValue(value(unitPriceAt));
        const qint64 quantity = intValue(value(quantityAt));
        line.quantity = quantity > 0 ? quantity : 1;
        line.sac_code = cleanSac(sacCodes, firstStored(orderItems, row, sacSnapshotAt, sacAt));
        const QVariant& storedGst = firstStored(orderItems, row, gstSnapshotAt, gstAt);
        line.gst_percent = gstPercents.of(storedGst);
        line.tax_stored = !isNullValue(storedGst);
        line.cgst_percent = sharePercents.of(firstStored(orderItems, row, cgstSnapshotAt, cgstAt));
        line.sgst_percent = sharePercents.of(firstStored(orderItems, row, sgstSnapshotAt, sgstAt));
        lines->append(std::move(line));
    }
}

QList<OrderSummary> TavinGstBillInputs::orders(const RowTable& orders, const QList<qsizetype>& rows)
{
    QHash<QString, QList<OrderItemSummary>>& linesByOrder = m_lines->byOrder;
    const qsizetype orderIdColumn = orders.columnIndex(kIdColumn), statusAt = orders.columnIndex(kStatusColumn),
                    grandTotalAt = orders.columnIndex(kGrandTotalColumn), paymentAt = orders.columnIndex(kPaymentCompletedColumn),
                    subtotalAt = orders.columnIndex(kSubtotalColumn), chargesAt = orders.columnIndex(kChargesColumn);
    WordedOnce<QString>& statuses = m_lines->statuses;
    const QString discount = QStringLiteral("Discount");
    const QString amount = QStringLiteral("Amount");
    QList<OrderSummary> summaries;
    summaries.reserve(rows.size());
    for (const qsizetype row : rows) {
        OrderSummary order;
        order.id = stringValue(cell(orders, row, orderIdColumn));
        order.status = statuses.of(stringValue(cell(orders, row, statusAt)));
        order.grand_total = doubleValue(cell(orders, row, grandTotalAt));
        order.discount_percent_label = discount;
        order.flat_discount_label = amount;
        order.payment_completed = storedTrue(cell(orders, row, paymentAt));
        // Taken, not shared, so preparing the lines copies none.
        order.items = linesByOrder.take(order.id);
        order.subtotal = doubleValue(cell(orders, row, subtotalAt));
        if (!(order.subtotal > 0)) {
            order.subtotal = 0;
            for (const OrderItemSummary& line : std::as_const(order.items))
                order.subtotal += billLineTotal(line.unit_price, line.quantity);
        }
        const QVariant& charges = cell(orders, row, chargesAt);
        if (!isNullValue(charges))
            order.charges = decodeOrderCharges(charges);
        summaries.append(std::move(order));
    }
    return summaries;
}

QList<OrderSummary> tavinGstBillOrders(const RowTable& orders, const RowTable& orderItems)
{
    TavinGstBillInputs inputs;
    inputs.addLines(orderItems);
    QList<qsizetype> rows(orders.rowCount);
    std::iota(rows.begin(), rows.end(), 0);
    return inputs.orders(orders, rows);
}

double tavinGstBillCharged(const OrderBill& bill)
{
    if (bill.breakdown.hasTax())
        return bill.tax;
    double stored = 0;
    for (const OrderChargeLine& charge : bill.storedGstLines)
        stored += charge.amount;
    return stored;
}

QList<TavinGstSalesLineTax> tavinGstSalesLineTaxes(const OrderBill& bill, const BillMenuRatesById& menuRates)
{
    // A bill that adds no tax now still charges the GST lines its order
    // stored: they go to the lines by the rates stored with them.
    const double tax = tavinGstBillCharged(bill);
    KobuBillTaxBreakdown storedBreakdown;
    const KobuBillTaxBreakdown* breakdown = &bill.breakdown;
    if (!bill.breakdown.hasTax() && tax > 0) {
        storedBreakdown = kobuBuildBillTaxBreakdown(true, bill.lines);
        breakdown = &storedBreakdown;
    }
    const bool charged = breakdown->hasTax() && tax > 0;
    QList<TavinGstSalesLineTax> lines;
    lines.reserve(bill.lines.size());
    for (const OrderItemSummary& line : bill.lines) {
        const double gross = billLineTotal(line.unit_price, line.quantity);
        // A line that stored its rate was placed with GST: it keeps that
        // rate, and an exempt one no tax, whatever GST is today and
        // whatever the bill's tax adds up to.
        const bool billed = charged || line.tax_stored;
        const auto menu = billed ? menuRates.cend() : menuRates.constFind(line.menu_item_id.trimmed());
        if (menu != menuRates.cend())
            lines.append({menu->sacCode, menu->gstPercent, gross, 0, false});
        else
            lines.append({cleanSacCode(line.sac_code), kobuBillEffectiveGstPercent(line), gross, 0, billed});
    }
    if (!charged)
        return lines;
    const QList<KobuBillTaxGroup>& groups = breakdown->groups;

    // A group holds copies of its lines in bill order: each line is the next
    // one of its group (equal lines share a group).
    QList<QList<qsizetype>> members(groups.size());
    std::vector<qsizetype> nextInGroup(size_t(groups.size()), 0);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!(lines[i].taxable > 0))
            continue;
        for (qsizetype g = 0; g < groups.size(); ++g) {
            qsizetype& next = nextInGroup[size_t(g)];
            if (next < groups[g].items.size() && groups[g].items[next] == bill.lines[i]) {
                members[g].append(i);
                ++next;
                break;
            }
        }
    }
    // The tax (a recorded bill's stored GST line) goes to the groups by the
    // tax each computes; a group's CGST and SGST are its own halves (of a
    // stored tax, in their proportion), and go to its lines by subtotal.
    QList<double> groupWeights;
    groupWeights.reserve(groups.size());
    for (qsizetype g = 0; g < groups.size(); ++g)
        groupWeights.append(members[g].isEmpty() ? 0.0 : static_cast<double>(paise(groups[g].taxAmount)));
    const QList<qint64> groupShares = paiseShares(paise(tax), groupWeights);
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const KobuBillTaxGroup& group = groups[g];
        const qint64 groupTax = paise(group.taxAmount);
        const qint64 groupCgst = groupShares[g] == groupTax
            ? paise(group.cgstAmount)
            : paiseShares(groupShares[g], {static_cast<double>(paise(group.cgstAmount)), static_cast<double>(paise(group.sgstAmount))}).value(0);
        QList<double> lineWeights;
        lineWeights.reserve(members[g].size());
        for (const qsizetype i : std::as_const(members[g]))
            lineWeights.append(static_cast<double>(paise(lines[i].taxable)));
        const QList<qint64> cgstShares = paiseShares(groupCgst, lineWeights);
        const QList<qint64> sgstShares = paiseShares(groupShares[g] - groupCgst, lineWeights);
        for (qsizetype m = 0; m < members[g].size(); ++m) {
            TavinGstSalesLineTax& line = lines[members[g][m]];
            line.sacCode = group.sacCode;
            line.gstPercent = group.gstPercent;
            line.gst = static_cast<double>(cgstShares[m] + sgstShares[m]) / 100;
            line.cgst = static_cast<double>(cgstShares[m]) / 100;
        }
    }
    return lines;
}

// The SGST split is not read: SGST is what the CGST leaves of the GST, so
// the halves always add up to it.
TavinTaxBreakup tavinTaxBreakupFromInclusiveGross(double gross, double gstPercent, double cgstSplit, double)
{
    const double g = std::max(0.0, std::isnan(gross) ? 0.0 : gross);
    const double p = std::max(0.0, std::isnan(gstPercent) ? 0.0 : gstPercent);
    const double c = kobuCleanTaxSplitPercent(cgstSplit);
    if (g <= 0 || p <= 0)
        return {g, 0, 0, 0};
    const double t = g / (1 + p / 100);
    const double gst = roundedMoney(g - t);
    const double cgst = roundedMoney(c / 100 * (g - t));
    return {roundedMoney(t), gst, cgst, roundedMoney(gst - cgst)};
}

QString tavinGstPercentText(double percent)
{
    const double q = kobuCleanGstPercent(percent);
    const double whole = std::round(q);
    if (std::fabs(q - whole) < 0.001)
        return QString::number(static_cast<qint64>(whole));
    return QString::number(q, 'f', 2);
}

QString tavinCsvMoney(double amount)
{
    if (!std::isfinite(amount))
        amount = 0;
    const double cents = std::round(amount * 100);
    // Whole paise below 10^15 are written digit by digit: the division by
    // 100 is off by far less than half a paisa there, so this is the text
    // two-decimal formatting gives, at a fraction of its cost.
    if (std::fabs(cents) < 1e15) {
        char text[24];
        const char* const at = paiseDigits(static_cast<qint64>(cents), text + sizeof text);
        return QString::fromLatin1(at, text + sizeof text - at);
    }
    QString text = QString::number(cents / 100, 'f', 2);
    return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

QString tavinTitleCase(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[_\\s-]+"));
    QStringList parts;
    for (const QString& part : text.trimmed().split(separators, Qt::SkipEmptyParts)) {
        const QString lower = part.toLower();
        parts.append(lower.left(1).toUpper() + lower.mid(1));
    }
    return parts.join(QLatin1Char(' '));
}

std::optional<double> tavinParseGstRate(const QString& text)
{
    const std::optional<double> value = readTypedNumber(text, TypedNumberField::percent());
    if (!value)
        return std::nullopt;
    return std::round(*value * 100) / 100;
}

struct TavinGstSalesBuilder::State {
    BillMenuRatesById menuRates;
    LocalTimeCache times;
    WordedOnce<QString> titles {tavinTitleCase};
    WordedOnce<QString> sacCodes {cleanSacText};
    QHash<QString, qint32> textAt;
    qint32 emptyAt = -1;
    TavinGstSales sales;

    qint32 text(const QString& value)
    {
        // Most variant names are empty.
        if (value.isEmpty() && emptyAt >= 0)
            return emptyAt;
        auto found = textAt.constFind(value);
        if (found == textAt.constEnd()) {
            found = textAt.insert(value, qint32(sales.texts.size()));
            sales.texts.append(value);
        }
        if (value.isEmpty())
            emptyAt = *found;
        return *found;
    }
};

TavinGstSalesBuilder::TavinGstSalesBuilder()
    : m_state(std::make_unique<State>())
{
}

TavinGstSalesBuilder::~TavinGstSalesBuilder() = default;

void TavinGstSalesBuilder::setBilling(BillMenuRatesById menuRates)
{
    m_state->menuRates = std::move(menuRates);
}

void TavinGstSalesBuilder::add(const RowTable& orders, const RowTable& items, const TavinGstSalesBills& bills,
                               const std::vector<qsizetype>& lineOrder)
{
    State& state = *m_state;
    TavinGstSales& sales = state.sales;

    QHash<QString, qsizetype> orderRows;
    orderRows.reserve(orders.rowCount);
    const qsizetype orderIdAt = orders.columnIndex(kIdColumn);
    for (qsizetype row = 0; row < orders.rowCount; ++row) {
        const QString id = stringValue(cell(orders, row, orderIdAt));
        if (!id.isEmpty() && !orderRows.contains(id))
            orderRows.insert(id, row);
    }
    const qsizetype orderNumberAt = orders.columnIndex(kOrderNumberColumn), createdAt = orders.columnIndex(kCreatedAtColumn),
                    statusAt = orders.columnIndex(kStatusColumn), paymentAt = orders.columnIndex(kPaymentCompletedColumn);
    const qsizetype itemOrderIdAt = items.columnIndex(kOrderIdColumn), quantityAt = items.columnIndex(kQuantityColumn),
                    sacSnapshotAt = items.columnIndex(kSacSnapshotColumn), gstSnapshotAt = items.columnIndex(kGstSnapshotColumn),
                    unitPriceAt = items.columnIndex(kUnitPriceColumn), itemNameAt = items.columnIndex(kItemNameColumn),
                    variantNameAt = items.columnIndex(kVariantNameColumn);

    // An order's place among the records' orders and its bill's lines, in
    // bill order, with how many rows took theirs.
    struct OrderLines {
        qint32 order = 0;
        OrderSalesLines lines;
    };
    QHash<QString, OrderLines> byOrder;
    byOrder.reserve(orders.rowCount);
    const QString paid = QStringLiteral("Paid");
    const QString unpaid = QStringLiteral("Unpaid");
    const QString orderItem = QStringLiteral("Order item");
    QString orderId;
    OrderLines* current = nullptr;
    for (qsizetype at = 0; at < items.rowCount; ++at) {
        const qsizetype itemRow = lineOrder.empty() ? at : lineOrder[size_t(at)];
        const auto item = [&](qsizetype column) -> const QVariant& { return cell(items, itemRow, column); };
        const QString itemOrderId = cellText(item(itemOrderIdAt));
        if (!current || itemOrderId != orderId) {
            orderId = itemOrderId;
            auto found = byOrder.find(orderId);
            if (found == byOrder.end()) {
                const qsizetype orderRow = orderRows.value(orderId, -1);
                const auto order = [&](qsizetype column) -> const QVariant& { return cell(orders, orderRow, orderRow < 0 ? -1 : column); };
                const QString number = cellText(order(orderNumberAt));
                const auto bill = bills.constFind(orderId);
                sales.orders.append({localDateTimeText(state.times, order(createdAt)), number.isEmpty() ? orderId : number,
                                     state.titles.of(stringValue(order(statusAt))), truthy(order(paymentAt)) ? paid : unpaid});
                found = byOrder.insert(orderId, {qint32(sales.orders.size() - 1),
                                                 {bill == bills.cend() ? QList<TavinGstSalesLineTax> {}
                                                                       : tavinGstSalesLineTaxes(*bill, state.menuRates)}});
            }
            current = &*found;
        }
        OrderSalesLines& orderLines = current->lines;
        const qint64 quantity = std::max<qint64>(1, intValue(item(quantityAt)));
        // The bill's line, or an untaxed one at its own rate when the order has no bill.
        const TavinGstSalesLineTax line = orderLines.next < orderLines.lines.size()
            ? orderLines.lines[orderLines.next++]
            : TavinGstSalesLineTax {cleanSac(state.sacCodes, item(sacSnapshotAt)), kobuClampPercent(item(gstSnapshotAt), 5),
                                    billLineTotal(doubleValue(item(unitPriceAt)), quantity), 0, false};
        const QString itemName = cellText(item(itemNameAt));
        (line.fromBill ? sales.sources.bills : sales.sources.confirmation) = true;
        sales.lines.append({current->order, state.text(itemName.isEmpty() ? orderItem : itemName), state.text(cellText(item(variantNameAt))),
                            state.text(line.sacCode), quantity, line.gstPercent, line.taxable, line.gst, line.fromBill, line.cgst});
    }
}

TavinGstSales TavinGstSalesBuilder::take()
{
    TavinGstSales sales = std::move(m_state->sales);
    m_state = std::make_unique<State>();
    return sales;
}

TavinGstSales tavinGstSalesOf(const TavinGstCalculatorData& data)
{
    if (!data.sales.lines.isEmpty() || data.orderItems.rowCount == 0)
        return data.sales;
    TavinGstSalesBuilder builder;
    builder.setBilling(tavinGstMenuRates(data.menuItems));
    builder.add(data.orders, data.orderItems, data.bills);
    return builder.take();
}

struct TavinGstReportRows::Details {
    TavinGstSales sales;
    double cgstSplit = 50;
    double sgstSplit = 50;
    // By a code's place in the texts and a line's own rate (hundredths):
    // the confirmed rate a line billed without GST is split at, or -1.
    QHash<std::pair<qint32, qint64>, double> confirmed;
    // "5%" by code and rate.
    QHash<std::pair<qint32, double>, QString> rateTexts;

    SalesLineFigures figures(const TavinGstSalesRecord& line) const
    {
        const double rate = line.fromBill ? -1 : confirmed.value({line.sacCode, rateHundredths(line.gstPercent)}, -1);
        return salesLineFigures(line, rate, cgstSplit, sgstSplit);
    }

    QVariantList row(qsizetype index) const
    {
        const TavinGstSalesRecord& line = sales.lines[index];
        const TavinGstSalesOrder& order = sales.orders[line.order];
        const SalesLineFigures figures = this->figures(line);
        QVariantList row;
        row.reserve(15);
        row << order.date << order.number << sales.texts[line.name] << sales.texts[line.variant] << line.quantity
            << sales.texts[line.sacCode] << rateTexts.value({line.sacCode, figures.percent}) << moneyCell(figures.gross)
            << moneyCell(figures.tax.taxable) << moneyCell(figures.tax.cgst) << moneyCell(figures.tax.sgst) << moneyCell(figures.tax.gst)
            << order.status << order.payment << lineNote(line);
        return row;
    }

    // The same row's texts, into reused strings.
    void texts(qsizetype index, QStringList& cells) const
    {
        const TavinGstSalesRecord& line = sales.lines[index];
        const TavinGstSalesOrder& order = sales.orders[line.order];
        const SalesLineFigures figures = this->figures(line);
        cells.resize(15);
        cells[0] = order.date;
        cells[1] = order.number;
        cells[2] = sales.texts[line.name];
        cells[3] = sales.texts[line.variant];
        setWholeText(cells[4], line.quantity);
        cells[5] = sales.texts[line.sacCode];
        cells[6] = rateTexts.value({line.sacCode, figures.percent});
        setMoneyText(cells[7], figures.gross);
        setMoneyText(cells[8], figures.tax.taxable);
        setMoneyText(cells[9], figures.tax.cgst);
        setMoneyText(cells[10], figures.tax.sgst);
        setMoneyText(cells[11], figures.tax.gst);
        cells[12] = order.status;
        cells[13] = order.payment;
        cells[14] = lineNote(line);
    }

    // A line of a bill that charged GST looks like one that did not but for
    // this: its tax was charged; the other's split is only an estimate.
    static QString lineNote(const TavinGstSalesRecord& line)
    {
        static const QString estimate = QStringLiteral("Bill charged no GST; split estimated at the confirmed rate");
        return line.fromBill ? QString() : estimate;
    }
};

TavinGstReportRows::TavinGstReportRows(TavinGstTable table)
    : m_head(std::move(table))
{
}

qsizetype TavinGstReportRows::size() const
{
    return m_head.size() + (m_details ? m_details->sales.lines.size() : 0) + m_tail.size();
}

bool TavinGstReportRows::isDetail(qsizetype row) const
{
    row -= m_head.size();
    return m_details && row >= 0 && row < m_details->sales.lines.size();
}

QVariantList TavinGstReportRows::at(qsizetype row) const
{
    if (row < m_head.size())
        return m_head.at(row);
    row -= m_head.size();
    const qsizetype details = m_details ? m_details->sales.lines.size() : 0;
    if (row < details)
        return m_details->row(row);
    return m_tail.at(row - details);
}

void TavinGstReportRows::texts(qsizetype row, QStringList& cells, quint64* numbers) const
{
    if (isDetail(row)) {
        m_details->texts(row - m_head.size(), cells);
        if (numbers)
            *numbers = kDetailNumbers;
        return;
    }
    const QVariantList values = at(row);
    cells.resize(values.size());
    if (numbers)
        *numbers = 0;
    for (qsizetype column = 0; column < values.size(); ++column) {
        cells[column] = tavinSpreadsheetCellText(values[column]);
        if (numbers && column < 64 && isNumberCell(values[column]))
            *numbers |= quint64(1) << column;
    }
}

TavinGstTable TavinGstReportRows::toTable() const
{
    TavinGstTable table;
    table.reserve(size());
    for (qsizetype row = 0; row < size(); ++row)
        table.append(at(row));
    return table;
}

TavinGstReportRows buildTavinGstReportRows(const TavinGstCalculatorData& data, const TavinGstConfirmedRates& rates,
                                           const QString& workspaceName, const QDateTime& generatedAt)
{
    const double c = kobuCleanTaxSplitPercent(data.cgstSplitPercent);
    const double s = kobuCleanTaxSplitPercent(data.sgstSplitPercent);
    const QString cgstHeader = QStringLiteral("CGST AMOUNT (%1%)").arg(tavinGstPercentText(c));
    const QString sgstHeader = QStringLiteral("SGST AMOUNT (%1%)").arg(tavinGstPercentText(s));
    const QString pct = QStringLiteral("%");
    const QString sales = QStringLiteral("Sales");
    const QString inward = QStringLiteral("Stock Purchase");

    Totals salesTotals;
    Totals purchaseTotals;
    QMap<QString, Totals> byCode;
    const auto codeTotals = [&byCode](const QString& section, const QString& codeType, const QString& code, const QString& percentText) -> Totals& {
        return byCode[section + QLatin1Char('|') + codeType + QLatin1Char('|') + code + QLatin1Char('|') + percentText];
    };
    const auto addSummaryTotal = [&](const QString& section, const QString& codeType, const QString& code, double percent, double gross,
                                     const TavinTaxBreakup& tax) {
        codeTotals(section, codeType, code, tavinGstPercentText(percent)).add(gross, tax);
        (section == sales ? salesTotals : purchaseTotals).add(gross, tax);
    };

    const std::shared_ptr<TavinGstReportRows::Details> details = std::make_shared<TavinGstReportRows::Details>();
    details->sales = tavinGstSalesOf(data);
    details->cgstSplit = c;
    details->sgstSplit = s;
    const TavinGstSales& records = details->sales;
    const QString sacType = QStringLiteral("SAC");
    const QString hsnType = QStringLiteral("HSN");
    // A sales line's candidate: its code and saved rate's own when the
    // code's items keep several rates, else its code's.
    QSet<QString> candidateKeys;
    for (const TavinGstRateCandidate& candidate : data.rateCandidates)
        candidateKeys.insert(candidate.key());
    const auto salesKey = [&](const QString& code, double rate) {
        const QString own = tavinGstRateKey(sacType, code, rate);
        return candidateKeys.contains(own) ? own : tavinGstRateKey(sacType, code);
    };
    // The rate confirmed for the code and saved rate, else for the code.
    const auto confirmedRate = [&](const QString& code, double rate) {
        const auto own = rates.constFind(tavinGstRateKey(sacType, code, rate));
        return own != rates.constEnd() ? *own : rates.value(tavinGstRateKey(sacType, code), -1);
    };
    // The totals and rate texts from the records; their rows are made when
    // the files ask for them. A code and rate's key and totals are found
    // once (map nodes stay put).
    QHash<std::pair<qint32, qint64>, QString> lineKeys;
    QHash<std::pair<qint32, double>, Totals*> rateTotals;
    QHash<QString, SalesRatesUsed> salesRates;
    for (const TavinGstSalesRecord& line : records.lines) {
        const QString& code = records.texts[line.sacCode];
        const std::pair<qint32, qint64> codeRate {line.sacCode, rateHundredths(line.gstPercent)};
        auto key = lineKeys.constFind(codeRate);
        if (key == lineKeys.constEnd()) {
            key = lineKeys.insert(codeRate, salesKey(code, line.gstPercent));
            details->confirmed.insert(codeRate, confirmedRate(code, line.gstPercent));
        }
        const SalesLineFigures figures = details->figures(line);
        if (figures.gross > 0)
            salesRates[*key].note(figures.percent, line.fromBill);
        auto totals = rateTotals.find({line.sacCode, figures.percent});
        if (totals == rateTotals.end()) {
            const QString percentText = tavinGstPercentText(figures.percent);
            details->rateTexts.insert({line.sacCode, figures.percent}, percentText + pct);
            totals = rateTotals.insert({line.sacCode, figures.percent}, &codeTotals(sales, sacType, code, percentText));
        }
        (*totals)->add(figures.gross, figures.tax);
        salesTotals.add(figures.gross, figures.tax);
    }
    LocalTimeCache times;
    WordedOnce<QString> titles(tavinTitleCase);

    // The inward supplies: purchases (one rule with the stock reports and
    // the payout), each correction of one beside them with the part it took
    // out; opening stock and stock added without a purchase apart (not
    // bought in the period: no total, no input tax).
    struct Purchase {
        QString code;
        double rate = 0;
        double gross = 0;
        double effect = 0;
    };
    const auto purchaseOf = [&](const Row& movement) {
        const QString code = hsnDigits(movement.value(QStringLiteral("hsn_code_snapshot")));
        return Purchase {code, lineRate(rates, hsnType, code, movement.value(kGstSnapshotColumn)), stockRowCost(movement),
                         stockRowEffect(movement)};
    };
    const auto listedApart = [](const QString& type) { return type == QLatin1String("opening") || type == QLatin1String("add"); };
    QHash<QString, Purchase> purchases;
    for (const Row& movement : data.stockMovements) {
        const QString id = trimmed(movement, "id");
        if (isStockPurchaseMovement(trimmed(movement, "movement_type"), trimmed(movement, "source_type")) && !id.isEmpty()
            && !purchases.contains(id))
            purchases.insert(id, purchaseOf(movement));
    }
    TavinGstTable purchaseRows;
    TavinGstTable openingRows;
    const auto addCorrection = [&](const Row& correction, bool enteredLater) {
        const QString corrected = stockRowCorrectedId(correction);
        const auto purchase = purchases.constFind(corrected);
        if (purchase == purchases.constEnd())
            return;
        const double part = stockCorrectionValue(QStringLiteral("purchase"), purchase->gross, purchase->effect, stockRowEffect(correction));
        // Taken out at the purchase's own rate, so a reversal undoes its tax to the paisa.
        TavinTaxBreakup tax = tavinTaxBreakupFromInclusiveGross(std::fabs(part), purchase->rate, c, s);
        if (part < 0)
            tax = {-tax.taxable, -tax.gst, -tax.cgst, -tax.sgst};
        addSummaryTotal(inward, hsnType, purchase->code, purchase->rate, part, tax);
        const bool reverses = part == -roundToPaisa(purchase->gross);
        purchaseRows.append(cells({localDateTimeText(times, correction.value(kCreatedAtColumn)), trimmed(correction, "id"),
                                   trimmedOr(correction, "inventory_item_name_snapshot", QStringLiteral("Stock item")),
                                   trimmed(correction, "entered_unit"), numberCell(kobuCompactQuantity(stockRowEffect(correction))),
                                   purchase->code, tavinGstPercentText(purchase->rate) + pct},
                                  moneyCells(part, tax.taxable, tax.cgst, tax.sgst, tax.gst),
                                  {QStringLiteral("Correction"),
                                   (reverses ? QStringLiteral("Reverses ") : QStringLiteral("Corrects ")) + corrected
                                       + (enteredLater ? laterCorrectionNote(correction.value(kCreatedAtColumn)) : QString())}));
    };
    // Newest first, as the period's movements: the corrections entered
    // after it come first.
    for (auto later = data.laterStockCorrections.crbegin(); later != data.laterStockCorrections.crend(); ++later)
        addCorrection(*later, true);
    for (const Row& movement : data.stockMovements) {
        const QString type = trimmed(movement, "movement_type").toLower();
        const QString source = trimmed(movement, "source_type").toLower();
        if (type == QLatin1String("correction")) {
            addCorrection(movement, false);
            continue;
        }
        const bool purchase = isStockPurchaseMovement(trimmed(movement, "movement_type"), trimmed(movement, "source_type"));
        if (!purchase && !listedApart(type))
            continue;
        const Purchase bought = purchaseOf(movement);
        const QVariantList head {localDateTimeText(times, movement.value(kCreatedAtColumn)), trimmed(movement, "id"),
                                 trimmedOr(movement, "inventory_item_name_snapshot", QStringLiteral("Stock item")),
                                 trimmed(movement, "entered_unit"), numberCell(kobuCompactQuantity(number(movement, "entered_quantity"))),
                                 bought.code};
        if (!purchase) {
            const bool opening = type == QLatin1String("opening");
            openingRows.append(cells({}, head + QVariantList {QString(), moneyCell(bought.gross), QString(), QString(), QString(), QString()},
                                     {opening ? QStringLiteral("Opening Stock") : titles.of(type),
                                      opening ? QStringLiteral("Listed apart: not an inward supply, not in totals")
                                              : QStringLiteral("Listed apart: stock added without a purchase, not in totals")}));
            continue;
        }
        const TavinTaxBreakup tax = tavinTaxBreakupFromInclusiveGross(bought.gross, bought.rate, c, s);
        addSummaryTotal(inward, hsnType, bought.code, bought.rate, bought.gross, tax);
        purchaseRows.append(cells({}, head + QVariantList {tavinGstPercentText(bought.rate) + pct}
                                      + moneyCells(bought.gross, tax.taxable, tax.cgst, tax.sgst, tax.gst),
                                  {titles.of(type), titles.of(source)}));
    }

    TavinGstTable table;
    const auto blank = [&table] { table.append(QVariantList {}); };
    const QString name = tavinGstReportRestaurantName(data, workspaceName);
    const QString gstin = tavinGstReportGstin(data);

    table.append({QStringLiteral("KOBU GST-READY REPORT")});
    table.append({QStringLiteral("For Accountant / CA Review Only")});
    blank();
    table.append({QStringLiteral("RESTAURANT NAME"), name});
    table.append({QStringLiteral("GSTIN"), gstin});
    table.append({QStringLiteral("REPORT PERIOD"), tavinAuditDateRangeText(data.from, data.to)});
    table.append({QStringLiteral("GENERATED AT"),
                  QLocale(QLocale::English, QLocale::UnitedStates).toString(generatedAt, QStringLiteral("dd MMM yyyy HH:mm"))});
    table.append({QStringLiteral("GST RATE BASIS"), tavinGstRateBasisNote(records.sources)});
    table.append({QStringLiteral("IMPORTANT NOTE"),
                  QStringLiteral("This report is prepared from saved Kobu sales, stock, SAC, HSN and GST values. Confirm classification, GST "
                                 "rate, ITC eligibility and filing treatment with the CA before using it for GST work.")});
    blank();

    table.append({QStringLiteral("SECTION 1 - FINAL GST SUMMARY")});
    table.append({QStringLiteral("WHAT THIS ROW MEANS"), QStringLiteral("NO. OF LINES"), QStringLiteral("GROSS AMOUNT"),
                  QStringLiteral("TAXABLE VALUE"), cgstHeader, sgstHeader, QStringLiteral("GST AMOUNT"), QStringLiteral("CA NOTE")});
    table.append(cells({QStringLiteral("SALES / OUTWARD SUPPLY"), salesTotals.lines},
                       moneyCells(salesTotals.gross, salesTotals.taxable, salesTotals.cgst, salesTotals.sgst, salesTotals.gst),
                       {QStringLiteral("Total tax collected/estimated from order item snapshots for the selected period.")}));
    table.append(cells({QStringLiteral("STOCK PURCHASE / INWARD REVIEW"), purchaseTotals.lines},
                       moneyCells(purchaseTotals.gross, purchaseTotals.taxable, purchaseTotals.cgst, purchaseTotals.sgst, purchaseTotals.gst),
                       {QStringLiteral("Purchase-side estimate from stock purchases, net of their corrections; opening stock and "
                                       "stock added without a purchase are listed apart and not counted. CA must verify supplier "
                                       "invoice and ITC eligibility.")}));
    table.append(cells({QStringLiteral("NET REVIEW ESTIMATE"), QString()},
                       moneyCells(salesTotals.gross - purchaseTotals.gross, salesTotals.taxable - purchaseTotals.taxable,
                                  salesTotals.cgst - purchaseTotals.cgst, salesTotals.sgst - purchaseTotals.sgst,
                                  salesTotals.gst - purchaseTotals.gst),
                       {QStringLiteral("Sales estimate minus purchase estimate. This is only for review, not automatic GST filing.")}));
    blank();

    table.append({QStringLiteral("SECTION 2 - GST RATE USED FOR EACH SAC / HSN CODE")});
    table.append({QStringLiteral("CODE TYPE"), QStringLiteral("SAC / HSN CODE"), QStringLiteral("GST % USED"), QStringLiteral("EXAMPLE ITEM(S)"),
                  QStringLiteral("WHERE THIS VALUE CAME FROM"), QStringLiteral("CA NOTE")});
    for (const TavinGstRateCandidate& candidate : data.rateCandidates) {
        const double rate = rates.value(candidate.key(), candidate.gstPercent);
        // A sales code says which rates its lines used and where they came from.
        const SalesRatesUsed used = candidate.codeType == sacType ? salesRates.value(candidate.key()) : SalesRatesUsed {};
        table.append({candidate.codeType.toUpper(), candidate.code, used.text(rate), candidate.examples.join(QStringLiteral(", ")),
                      candidate.sourceNote, used.note()});
    }
    blank();

    table.append({QStringLiteral("SECTION 3 - SAC / HSN WISE TOTALS")});
    table.append({QStringLiteral("SUPPLY TYPE"), QStringLiteral("CODE TYPE"), QStringLiteral("SAC / HSN CODE"), QStringLiteral("GST % USED"),
                  QStringLiteral("NO. OF LINES"), QStringLiteral("GROSS AMOUNT"), QStringLiteral("TAXABLE VALUE"), cgstHeader, sgstHeader,
                  QStringLiteral("GST AMOUNT"), QStringLiteral("CA NOTE")});
    for (auto it = byCode.cbegin(); it != byCode.cend(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('|'));
        const bool isSales = parts.value(0) == sales;
        const Totals& t = it.value();
        table.append(cells({isSales ? QStringLiteral("SALES / OUTWARD SUPPLY") : QStringLiteral("STOCK PURCHASE / INWARD REVIEW"),
                            parts.value(1).toUpper(), parts.value(2), parts.value(3) + pct, t.lines},
                           moneyCells(t.gross, t.taxable, t.cgst, t.sgst, t.gst),
                           {isSales ? QStringLiteral("Total for this SAC/HSN from sales/order items.")
                                    : QStringLiteral("Total for this HSN from purchase-like stock records.")}));
    }
    blank();

    table.append({QStringLiteral("SECTION 4 - SALES / OUTWARD SUPPLY DETAILS")});
    table.append({QStringLiteral("DATE"), QStringLiteral("ORDER / BILL NO."), QStringLiteral("ITEM NAME"), QStringLiteral("VARIANT"),
                  QStringLiteral("QUANTITY"), QStringLiteral("SAC CODE"), QStringLiteral("GST % USED"), QStringLiteral("GROSS AMOUNT"),
                  QStringLiteral("TAXABLE VALUE"), cgstHeader, sgstHeader, QStringLiteral("GST AMOUNT"), QStringLiteral("ORDER STATUS"),
                  QStringLiteral("PAYMENT STATUS"), QStringLiteral("CA NOTE")});
    TavinGstReportRows report;
    report.m_head = std::move(table);
    table = {};
    if (records.lines.isEmpty())
        table.append({QStringLiteral("No sales/order item rows found for the selected period.")});
    else
        report.m_details = details;
    blank();

    table.append({QStringLiteral("SECTION 5 - STOCK PURCHASE / INWARD REVIEW DETAILS")});
    table.append({QStringLiteral("DATE"), QStringLiteral("STOCK RECORD NO."), QStringLiteral("STOCK ITEM"), QStringLiteral("UNIT"),
                  QStringLiteral("QUANTITY"), QStringLiteral("HSN CODE"), QStringLiteral("GST % USED"), QStringLiteral("GROSS AMOUNT"),
                  QStringLiteral("TAXABLE VALUE"), cgstHeader, sgstHeader, QStringLiteral("GST AMOUNT"), QStringLiteral("MOVEMENT TYPE"),
                  QStringLiteral("SOURCE")});
    table += purchaseRows;
    if (purchaseRows.isEmpty() && openingRows.isEmpty())
        table.append({QStringLiteral("No stock purchase-like rows found for the selected period.")});
    table += openingRows;
    blank();

    table.append({QStringLiteral("SECTION 6 - MENU AND STOCK TAX SETUP CHECKLIST")});
    table.append({QStringLiteral("Purpose"), QStringLiteral("This section is NOT added to GST totals. It only shows the SAC/HSN/GST values "
                                                            "currently saved in Kobu, so the CA can find wrong or missing tax setup.")});
    table.append({QStringLiteral("SETUP TYPE"), QStringLiteral("KOBU RECORD ID"), QStringLiteral("STATUS"), QStringLiteral("CODE TYPE"),
                  QStringLiteral("SAC / HSN CODE"), QStringLiteral("ITEM NAME"), QStringLiteral("UNIT"), QStringLiteral("QUANTITY / CURRENT STOCK"),
                  QStringLiteral("UNIT AMOUNT"), QStringLiteral("GST % SAVED"), QStringLiteral("ESTIMATED TAXABLE VALUE"),
                  QStringLiteral("ESTIMATED CGST (%1%)").arg(tavinGstPercentText(c)), QStringLiteral("ESTIMATED SGST (%1%)").arg(tavinGstPercentText(s)),
                  QStringLiteral("ESTIMATED GST"), QStringLiteral("CA NOTE")});
    const auto activeText = [](const Row& row) {
        return truthy(row.value(QStringLiteral("is_active"))) ? QStringLiteral("Active") : QStringLiteral("Inactive");
    };
    // Each item's own saved rate: the items of one code may differ.
    for (const Row& item : data.menuItems) {
        const QString code = kobuCleanSacCode(item.value(kSacColumn));
        const double rate = kobuCleanGstPercent(item.value(kGstColumn));
        const double amount = number(item, "base_price");
        const TavinTaxBreakup tax = tavinTaxBreakupFromInclusiveGross(amount, rate, c, s);
        table.append(cells({QStringLiteral("Menu Master - SAC Reference"), trimmed(item, "id"), activeText(item), QStringLiteral("SAC"), code,
                            trimmedOr(item, "name", QStringLiteral("Menu item")), QString(), qint64(1), moneyCell(amount),
                            tavinGstPercentText(rate)},
                           taxCells(tax),
                           {QStringLiteral("Master data only. This row helps the CA verify saved SAC and GST setup; it is not added to "
                                           "transaction totals.")}));
    }
    for (const Row& item : data.stockItems) {
        const QString code = hsnDigits(item.value(QStringLiteral("hsn_code")));
        const double rate = kobuCleanGstPercent(item.value(kGstColumn));
        const double quantity = number(item, "current_quantity");
        const double average = number(item, "average_unit_cost");
        const double unitCost = average > 0 ? average : number(item, "last_purchase_unit_cost");
        // Split from the worth the stock room shows, to the paisa.
        const TavinTaxBreakup tax = tavinTaxBreakupFromInclusiveGross(roundToPaisa(quantity * unitCost), rate, c, s);
        table.append(cells({QStringLiteral("Stock Master - HSN Reference"), trimmed(item, "id"), activeText(item), QStringLiteral("HSN"), code,
                            trimmedOr(item, "name", QStringLiteral("Stock item")), trimmed(item, "base_unit"),
                            numberCell(kobuCompactQuantity(quantity)), moneyCell(unitCost), tavinGstPercentText(rate)},
                           taxCells(tax),
                           {QStringLiteral("Master data only. This row helps the CA verify saved HSN and GST setup; it is not added to "
                                           "transaction totals.")}));
    }
    blank();

    table.append({QStringLiteral("END OF REPORT")});
    table.append({QStringLiteral("Generated by"), QStringLiteral("Kobu GST-Ready Report Generator")});
    report.m_tail = std::move(table);
    return report;
}

TavinGstTable buildTavinGstCalculatorCsvRows(const TavinGstCalculatorData& data, const TavinGstConfirmedRates& rates,
                                             const QString& workspaceName, const QDateTime& generatedAt)
{
    return buildTavinGstReportRows(data, rates, workspaceName, generatedAt).toTable();
}

QString tavinGstReportRestaurantName(const TavinGstCalculatorData& data, const QString& workspaceName)
{
    const QString name = data.branding.restaurantName.trimmed();
    return name.isEmpty() ? workspaceName : name;
}

QString tavinGstReportGstin(const TavinGstCalculatorData& data)
{
    const QString gstin = data.branding.gstin.trimmed();
    return gstin.isEmpty() ? QStringLiteral("Not Provided") : gstin;
}

QString tavinSpreadsheetCellText(const QVariant& value)
{
    // Nearly every cell is a text: it is shared, not converted.
    if (value.typeId() == QMetaType::QString)
        return *static_cast<const QString*>(value.constData());
    if (value.typeId() == QMetaType::fromType<TavinGstNumber>().id())
        return static_cast<const TavinGstNumber*>(value.constData())->text;
    if (isNullValue(value))
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(value.toDateTime(), QStringLiteral("dd MMM yyyy HH:mm"));
    return value.toString();
}

namespace {

// Writes an ASCII text's characters as bytes.
void narrowInto(char* out, QStringView text)
{
    const char16_t* in = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = char(in[i]);
}

// Appends a cell that is plain ASCII, needs no quotes and cannot be taken
// for a formula (nearly every cell), as csvField(csvFormulaSafe()) leaves
// it: as it is. False, and nothing appended, for any other cell.
bool appendPlainCsvCell(QByteArray& bytes, QStringView cell)
{
    if (cell.isEmpty())
        return true;
    const char16_t first = cell.front().unicode();
    if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u' ' || cell.back() == u' ')
        return false;
    bool plain = true;
    for (const QChar c : cell) {
        const char16_t u = c.unicode();
        plain &= u >= 0x20 && u < 0x80 && u != u',' && u != u'"';
    }
    if (!plain)
        return false;
    const qsizetype at = bytes.size();
    if (bytes.capacity() < at + cell.size())
        bytes.reserve(std::max(bytes.capacity() * 2, at + cell.size()));
    bytes.resize(at + cell.size());
    narrowInto(bytes.data() + at, cell);
    return true;
}

} // namespace

void writeTavinGstReportCsv(const TavinGstReportRows& rows, QIODevice& out)
{
    // As csvDocument writes it: rows joined by CR LF, every cell
    // formula-safe and quoted where it needs it. Each row goes to UTF-8 as
    // it is made and on to the device in large writes, so the file is
    // never held, as text or as bytes.
    constexpr qsizetype kChunk = 1 << 18;
    QByteArray bytes;
    bytes.reserve(2 * kChunk);
    const auto send = [&bytes, &out] {
        if (out.write(bytes) != bytes.size())
            throw std::runtime_error("Could not write the CSV report: " + out.errorString().toStdString());
        bytes.resize(0);
    };
    QString line;
    QStringList row;
    QStringEncoder utf8(QStringEncoder::Utf8);
    // A row ending in half a surrogate pair leaves it with the encoder,
    // which then writes it with the next row: that row goes through it too.
    bool carried = false;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        rows.texts(r, row);
        const qsizetype rowAt = bytes.size();
        bool plain = !carried;
        if (plain && r > 0)
            bytes += "\r\n";
        for (qsizetype column = 0; plain && column < row.size(); ++column) {
            if (column > 0)
                bytes += ',';
            plain = appendPlainCsvCell(bytes, row[column]);
        }
        if (!plain) {
            bytes.resize(rowAt);
            line.clear();
            if (r > 0)
                line += QLatin1String("\r\n");
            for (qsizetype column = 0; column < row.size(); ++column) {
                if (column > 0)
                    line += QLatin1Char(',');
                line += csvField(csvFormulaSafe(row[column]));
            }
            const qsizetype at = bytes.size();
            const qsizetype room = utf8.requiredSpace(line.size());
            if (bytes.capacity() < at + room)
                bytes.reserve(std::max(bytes.capacity() * 2, at + room));
            bytes.resize(at + room);
            bytes.resize(utf8.appendToBuffer(bytes.data() + at, line) - bytes.constData());
            carried = !line.isEmpty() && line.back().isHighSurrogate();
        }
        if (bytes.size() >= kChunk)
            send();
    }
    send();
}

namespace {

// The file a writer makes, in memory.
QByteArray writtenBytes(void (*write)(const TavinGstReportRows&, QIODevice&), const TavinGstReportRows& rows)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(rows, buffer);
    return bytes;
}

} // namespace

QByteArray buildTavinGstReportCsvBytes(const TavinGstReportRows& rows)
{
    return writtenBytes(writeTavinGstReportCsv, rows);
}

namespace {

// The longest text a cell takes, in characters, as libxlsxwriter checks it.
constexpr qsizetype kCellTextMax = 32767;

quint32 zipRead(const QByteArray& bytes, qsizetype at, int size)
{
    if (at < 0 || at + size > bytes.size())
        throw std::runtime_error("Could not prepare XLSX report.");
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

void zipWrite(QByteArray& bytes, qsizetype at, quint32 value, int size)
{
    for (int i = 0; i < size; ++i, value >>= 8)
        bytes[at + i] = char(value & 0xFF);
}

// Writes all of `bytes` to the device, else throws.
void writeAll(QIODevice& out, const char* bytes, qsizetype size)
{
    if (out.write(bytes, size) != size)
        throw std::runtime_error("Could not prepare XLSX report.");
}

// Raw deflate, as zip entries are, with zlib's own window and memory.
// Level 3, the last of the fast levels: the sheet is nearly all of the
// file, and compresses in half the time of the default level.
class SheetDeflater {
public:
    SheetDeflater()
    {
        if (deflateInit2(&m_stream, 3, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("Could not prepare XLSX report.");
    }
    ~SheetDeflater() { deflateEnd(&m_stream); }
    SheetDeflater(const SheetDeflater&) = delete;
    SheetDeflater& operator=(const SheetDeflater&) = delete;

    // A piece of the stream on its own: the stream starts afresh, primed
    // with the text before it, and the piece ends on `last` (a full flush
    // leaves nothing carried over, so the next piece's blocks follow).
    QByteArray piece(std::string_view text, std::string_view before, int last)
    {
        deflateReset(&m_stream);
        if (!before.empty()
            && deflateSetDictionary(&m_stream, reinterpret_cast<const Bytef*>(before.data()), uInt(before.size())) != Z_OK)
            throw std::runtime_error("Could not prepare XLSX report.");
        QByteArray packed(qsizetype(deflateBound(&m_stream, uLong(text.size()))) + 64, Qt::Uninitialized);
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        m_stream.avail_in = uInt(text.size());
        qsizetype done = 0;
        int result = Z_OK;
        do {
            if (done == packed.size())
                packed.resize(packed.size() * 2);
            m_stream.next_out = reinterpret_cast<Bytef*>(packed.data() + done);
            m_stream.avail_out = uInt(packed.size() - done);
            result = deflate(&m_stream, last);
            if (result == Z_STREAM_ERROR)
                throw std::runtime_error("Could not prepare XLSX report.");
            done = packed.size() - qsizetype(m_stream.avail_out);
        } while (m_stream.avail_out == 0 || (last == Z_FINISH && result != Z_STREAM_END));
        packed.truncate(done);
        return packed;
    }

private:
    z_stream m_stream {};
};

// The sheet's XML made row by row and compressed as it is made, so the
// whole sheet is never held as text. A long sheet is compressed a large
// piece at a time on worker threads while the rows after it are made:
// each piece is primed with the window of text before it, so the pieces
// make one stream, and only a few are in hand at a time.
class SheetStream {
public:
    explicit SheetStream(QIODevice& out, bool inPieces = false)
        : m_out(out)
        , m_inPieces(inPieces)
    {
    }
    ~SheetStream()
    {
        // Pieces still being compressed use the deflaters.
        if (m_workers)
            m_workers->waitForDone();
    }

    std::string text;

    // Compresses what the text holds once it is large enough; at the end,
    // all of it, closed by `last` (Z_FINISH, or Z_FULL_FLUSH for a part
    // that another stream's blocks follow).
    void flush(int last = Z_NO_FLUSH)
    {
        if (last == Z_NO_FLUSH && text.size() < (m_inPieces ? kPiece : kPiece / 4))
            return;
        const int ending = last == Z_NO_FLUSH ? Z_FULL_FLUSH : last;
        std::string before = m_window;
        if (text.size() >= kWindow) {
            m_window.assign(text, text.size() - kWindow, kWindow);
        } else {
            m_window += text;
            if (m_window.size() > kWindow)
                m_window.erase(0, m_window.size() - kWindow);
        }
        if (!m_inPieces || (last != Z_NO_FLUSH && m_inHand.empty())) {
            // A short part, or the end with nothing ahead of it: no worker needed.
            if (!m_own)
                m_own = std::make_unique<SheetDeflater>();
            Packed packed = compressed(*m_own, std::move(text), before, ending);
            write(packed);
            text = std::move(packed.text);
            text.clear();
            return;
        }
        if (!m_workers) {
            m_workers = std::make_unique<QThreadPool>();
            m_workers->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
        }
        auto task = std::make_shared<std::packaged_task<Packed()>>(
            [piece = std::move(text), before = std::move(before), ending, deflaters = m_deflaters]() mutable {
                std::unique_ptr<SheetDeflater> deflater = deflaters->take();
                Packed packed = compressed(*deflater, std::move(piece), before, ending);
                deflaters->give(std::move(deflater));
                return packed;
            });
        m_inHand.push_back(task->get_future());
        m_workers->start([task] { (*task)(); });
        text = std::move(m_spare);
        text.clear();
        text.reserve(kPiece + kPiece / 8);
        const size_t inHand = last != Z_NO_FLUSH ? 0 : size_t(2 * m_workers->maxThreadCount());
        while (m_inHand.size() > inHand) {
            Packed packed = m_inHand.front().get();
            m_inHand.pop_front();
            write(packed);
            m_spare = std::move(packed.text);
        }
    }

    quint32 crc() const { return quint32(m_crc); }
    quint64 size() const { return m_size; }

private:
    static constexpr size_t kPiece = size_t(1) << 20;
    static constexpr size_t kWindow = size_t(1) << 15;

    struct Packed {
        QByteArray bytes;
        uLong crc;
        // The piece's text, its buffer to be reused.
        std::string text;
    };
    // Deflaters for the workers, each used by one piece at a time.
    struct Deflaters {
        std::mutex mutex;
        std::vector<std::unique_ptr<SheetDeflater>> spare;
        std::unique_ptr<SheetDeflater> take()
        {
            {
                const std::lock_guard lock(mutex);
                if (!spare.empty()) {
                    std::unique_ptr<SheetDeflater> deflater = std::move(spare.back());
                    spare.pop_back();
                    return deflater;
                }
            }
            return std::make_unique<SheetDeflater>();
        }
        void give(std::unique_ptr<SheetDeflater> deflater)
        {
            const std::lock_guard lock(mutex);
            spare.push_back(std::move(deflater));
        }
    };

    static Packed compressed(SheetDeflater& deflater, std::string text, std::string_view before, int ending)
    {
        QByteArray bytes = deflater.piece(text, before, ending);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()));
        return {std::move(bytes), crc, std::move(text)};
    }

    void write(const Packed& packed)
    {
        writeAll(m_out, packed.bytes.constData(), packed.bytes.size());
        m_crc = crc32_combine(m_crc, packed.crc, z_off_t(packed.text.size()));
        m_size += packed.text.size();
    }

    QIODevice& m_out;
    const bool m_inPieces;
    std::unique_ptr<SheetDeflater> m_own;
    std::shared_ptr<Deflaters> m_deflaters = std::make_shared<Deflaters>();
    // The last of the text compressed, which primes the next piece.
    std::string m_window;
    std::string m_spare;
    std::deque<std::future<Packed>> m_inHand;
    uLong m_crc = crc32(0, nullptr, 0);
    quint64 m_size = 0;
    std::unique_ptr<QThreadPool> m_workers;
};

QByteArray inflatedEntry(const QByteArray& zip, qsizetype at, qsizetype packed, qsizetype size)
{
    QByteArray text(size, Qt::Uninitialized);
    z_stream stream {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw std::runtime_error("Could not prepare XLSX report.");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.constData() + at));
    stream.avail_in = uInt(packed);
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = uInt(text.size());
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("Could not prepare XLSX report.");
    return text;
}

QByteArray columnName(int column)
{
    QByteArray name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(char('A' + (n - 1) % 26));
    return name;
}

// Appends a cell's text as libxlsxwriter writes an inline string; `row` is
// the row's number as the sheet shows it.
void appendInlineCell(std::string& xml, const QByteArray& column, std::string_view row, const char* text)
{
    char* withoutControls = lxw_has_control_characters(text) ? lxw_escape_control_characters(text) : nullptr;
    const char* value = withoutControls ? withoutControls : text;
    char* escaped = std::strpbrk(value, "&<>") ? lxw_escape_data(value) : nullptr;
    const char* shown = escaped ? escaped : value;
    const size_t length = std::strlen(shown);
    const bool preserve = length > 0 && (std::isspace(static_cast<unsigned char>(shown[0])) || std::isspace(static_cast<unsigned char>(shown[length - 1])));
    xml += "<c r=\"";
    xml.append(column.constData(), size_t(column.size()));
    xml += row;
    xml += preserve ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" : "\" t=\"inlineStr\"><is><t>";
    xml.append(shown, length);
    xml += "</t></is></c>";
    std::free(escaped);
    std::free(withoutControls);
}

// The same for a text that is plain ASCII with nothing to escape (nearly
// every cell): its characters go straight in. False, and nothing written,
// for any other text.
bool appendPlainInlineCell(std::string& xml, const QByteArray& column, std::string_view row, QStringView value)
{
    bool plain = true;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        plain &= (u >= 0x20 && u < 0x80 && u != u'&' && u != u'<' && u != u'>') || u == u'\t' || u == u'\n';
    }
    if (!plain)
        return false;
    const size_t length = size_t(value.size());
    const auto space = [](char16_t u) { return u == u' ' || u == u'\t' || u == u'\n'; };
    const bool preserve = length > 0 && (space(value.front().unicode()) || space(value.back().unicode()));
    xml += "<c r=\"";
    xml.append(column.constData(), size_t(column.size()));
    xml += row;
    xml += preserve ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" : "\" t=\"inlineStr\"><is><t>";
    const size_t at = xml.size();
    xml.resize(at + length);
    narrowInto(xml.data() + at, value);
    xml += "</t></is></c>";
    return true;
}

// A number cell holding the text's digits, as libxlsxwriter writes a
// number: the spreadsheet reads the value the CSV shows. False, and
// nothing written, for a text that is not a plain decimal number.
bool appendNumberCell(std::string& xml, const QByteArray& column, std::string_view row, QStringView value)
{
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype at = value.startsWith(u'-') ? 1 : 0;
    const qsizetype whole = at;
    while (at < value.size() && digit(value[at]))
        ++at;
    if (at == whole || at - whole > 17)
        return false;
    if (at < value.size() && value[at] == u'.') {
        const qsizetype fraction = ++at;
        while (at < value.size() && digit(value[at]))
            ++at;
        if (at == fraction)
            return false;
    }
    if (at != value.size())
        return false;
    xml += "<c r=\"";
    xml.append(column.constData(), size_t(column.size()));
    xml += row;
    xml += "\"><v>";
    const size_t start = xml.size();
    xml.resize(start + size_t(value.size()));
    narrowInto(xml.data() + start, value);
    xml += "</v></c>";
    return true;
}

} // namespace

void writeTavinGstReportXlsx(const TavinGstReportRows& rows, QIODevice& device)
{
    const std::runtime_error failure("Could not prepare XLSX report.");
    QTemporaryDir folder;
    if (!folder.isValid())
        throw failure;
    // libxlsxwriter makes the workbook around an empty sheet; the sheet's
    // rows are written here, as it writes inline strings, straight into the
    // zip: a quarter's report has about 1.5 million cells, and its writer
    // prints each through stdio to a scratch file first.
    const QByteArray path = folder.filePath(QStringLiteral("report.xlsx")).toLocal8Bit();
    lxw_workbook* workbook = workbook_new(path.constData());
    if (!workbook)
        throw failure;
    // libxlsxwriter starts with no sheet, so the one added is the only one.
    const bool added = workbook_add_worksheet(workbook, "GST Ready Report") != nullptr;
    if (workbook_close(workbook) != LXW_NO_ERROR || !added)
        throw failure;
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        throw failure;
    const QByteArray shell = file.readAll();
    file.close();

    // The shell's entries, from its central directory.
    qsizetype end = shell.size() - 22;
    while (end >= 0 && zipRead(shell, end, 4) != 0x06054b50)
        --end;
    if (end < 0)
        throw failure;
    const qsizetype directory = zipRead(shell, end + 16, 4);
    const int entries = int(zipRead(shell, end + 10, 2));
    static const QByteArray sheetName("xl/worksheets/sheet1.xml");
    // The file goes to the device as it is made; only its length is kept.
    qint64 written = 0;
    const auto put = [&device, &written](const char* bytes, qsizetype size) {
        writeAll(device, bytes, size);
        written += size;
    };
    QByteArray central;
    bool sheetFound = false;
    qsizetype record = directory;
    for (int entry = 0; entry < entries; ++entry) {
        if (zipRead(shell, record, 4) != 0x02014b50)
            throw failure;
        const qsizetype recordSize = 46 + zipRead(shell, record + 28, 2) + zipRead(shell, record + 30, 2) + zipRead(shell, record + 32, 2);
        const QByteArray name = shell.mid(record + 46, zipRead(shell, record + 28, 2));
        const qsizetype local = zipRead(shell, record + 42, 4);
        const qsizetype packed = zipRead(shell, record + 20, 4);
        if (zipRead(shell, local, 4) != 0x04034b50)
            throw failure;
        const qsizetype header = 30 + zipRead(shell, local + 26, 2) + zipRead(shell, local + 28, 2);
        const qint64 at = written;
        if (at > 0xFFFFFFFFll)
            throw failure;
        QByteArray copy = shell.mid(record, recordSize);
        zipWrite(copy, 42, quint32(at), 4);
        if (name != sheetName) {
            put(shell.constData() + local, header + packed);
        } else {
            sheetFound = true;
            if (zipRead(shell, record + 10, 2) != Z_DEFLATED)
                throw failure;
            const QByteArray empty = inflatedEntry(shell, local + header, packed, zipRead(shell, record + 24, 4));
            const qsizetype dimensionAt = empty.indexOf("<dimension ref=\"A1\"/>");
            const qsizetype emptyDataAt = empty.indexOf("<sheetData/>");
            if (dimensionAt < 0 || emptyDataAt < dimensionAt)
                throw failure;
            // The dimension comes before the rows and is known after them:
            // the rows are compressed on their own, and the head, the rows
            // and the tail make one deflate stream (each part but the last
            // ends on a full flush, at a byte with nothing carried over).
            // The rows' part waits in a scratch file, so a long sheet is
            // never held.
            QTemporaryFile body(folder.filePath(QStringLiteral("rows")));
            if (!body.open())
                throw failure;
            SheetStream rowStream(body, true);
            lxw_row_t sheetRow = 0;
            lxw_row_t firstRow = LXW_ROW_MAX, lastRow = 0;
            lxw_col_t firstColumn = LXW_COL_MAX, lastColumn = 0;
            QStringEncoder utf8(QStringEncoder::Utf8);
            QByteArray text;
            std::vector<QByteArray> columns;
            QStringList row;
            quint64 numbers = 0;
            char rowDigits[24];
            for (qsizetype r = 0; r < rows.size(); ++r) {
                rows.texts(r, row, &numbers);
                if (row.isEmpty())
                    continue;
                bool opened = false;
                std::string_view rowNumber;
                for (int column = 0; column < row.size(); ++column) {
                    const QString& value = row.at(column);
                    // An empty text writes no cell.
                    if (value.isEmpty())
                        continue;
                    if (sheetRow >= LXW_ROW_MAX || column >= LXW_COL_MAX)
                        throw failure;
                    while (columns.size() <= size_t(column))
                        columns.push_back(columnName(int(columns.size())));
                    if (!opened) {
                        rowNumber = std::string_view(rowDigits, size_t(std::to_chars(rowDigits, rowDigits + sizeof rowDigits, sheetRow + 1).ptr - rowDigits));
                        rowStream.text += "<row r=\"";
                        rowStream.text += rowNumber;
                        rowStream.text += "\">";
                        opened = true;
                    }
                    const QByteArray& columnText = columns[size_t(column)];
                    const bool number = column < 64 && (numbers >> column & 1) != 0
                        && appendNumberCell(rowStream.text, columnText, rowNumber, value);
                    // In plain ASCII a character is a byte, so the length is checked as is.
                    if (!number && (value.size() > kCellTextMax || !appendPlainInlineCell(rowStream.text, columnText, rowNumber, value))) {
                        const qsizetype needed = utf8.requiredSpace(value.size()) + 1;
                        if (text.size() < needed)
                            text.resize(needed);
                        char* textEnd = utf8.appendToBuffer(text.data(), value);
                        *textEnd = '\0';
                        if (textEnd - text.constData() > kCellTextMax && lxw_utf8_strlen(text.constData()) > size_t(kCellTextMax))
                            throw failure;
                        appendInlineCell(rowStream.text, columnText, rowNumber, text.constData());
                    }
                    firstRow = std::min(firstRow, sheetRow);
                    lastRow = std::max(lastRow, sheetRow);
                    firstColumn = std::min(firstColumn, lxw_col_t(column));
                    lastColumn = std::max(lastColumn, lxw_col_t(column));
                }
                if (opened) {
                    rowStream.text += "</row>";
                    rowStream.flush();
                }
                ++sheetRow;
            }
            if (firstRow == LXW_ROW_MAX) {
                // No cell: the empty sheet as it was made.
                put(shell.constData() + local, header + packed);
            } else {
                rowStream.flush(Z_FULL_FLUSH);
                const auto cellName = [&columns](lxw_row_t row, lxw_col_t column) {
                    return columns[column] + QByteArray::number(quint64(row) + 1);
                };
                const QByteArray dimension = firstRow == lastRow && firstColumn == lastColumn
                    ? cellName(firstRow, firstColumn)
                    : cellName(firstRow, firstColumn) + ':' + cellName(lastRow, lastColumn);
                QByteArray headBytes;
                QBuffer headOut(&headBytes);
                headOut.open(QIODevice::WriteOnly);
                SheetStream head(headOut);
                head.text.append(empty.constData(), size_t(dimensionAt));
                head.text += "<dimension ref=\"" + dimension.toStdString() + "\"/>";
                const qsizetype afterDimension = dimensionAt + qsizetype(std::strlen("<dimension ref=\"A1\"/>"));
                head.text.append(empty.constData() + afterDimension, size_t(emptyDataAt - afterDimension));
                head.text += "<sheetData>";
                head.flush(Z_FULL_FLUSH);
                QByteArray tailBytes;
                QBuffer tailOut(&tailBytes);
                tailOut.open(QIODevice::WriteOnly);
                SheetStream tail(tailOut);
                tail.text = "</sheetData>";
                const qsizetype afterData = emptyDataAt + qsizetype(std::strlen("<sheetData/>"));
                tail.text.append(empty.constData() + afterData, size_t(empty.size() - afterData));
                tail.flush(Z_FINISH);
                const quint64 size = head.size() + rowStream.size() + tail.size();
                const quint64 packedSize = quint64(headBytes.size()) + quint64(body.size()) + quint64(tailBytes.size());
                if (size > 0xFFFFFFFFull || packedSize > 0xFFFFFFFFull)
                    throw failure;
                const uLong crc = crc32_combine(crc32_combine(head.crc(), rowStream.crc(), z_off_t(rowStream.size())), tail.crc(),
                                                z_off_t(tail.size()));
                QByteArray localHeader = shell.mid(local, header);
                for (const auto& [headerOf, offset] : {std::pair {&localHeader, 14}, std::pair {&copy, 16}}) {
                    zipWrite(*headerOf, offset, quint32(crc), 4);
                    zipWrite(*headerOf, offset + 4, quint32(packedSize), 4);
                    zipWrite(*headerOf, offset + 8, quint32(size), 4);
                }
                put(localHeader.constData(), localHeader.size());
                put(headBytes.constData(), headBytes.size());
                if (!body.seek(0))
                    throw failure;
                QByteArray chunk(1 << 18, Qt::Uninitialized);
                for (qint64 read; (read = body.read(chunk.data(), chunk.size())) > 0;)
                    put(chunk.constData(), read);
                if (body.pos() != body.size())
                    throw failure;
                put(tailBytes.constData(), tailBytes.size());
            }
        }
        central += copy;
        record += recordSize;
    }
    if (!sheetFound || written > 0xFFFFFFFFll)
        throw failure;
    const qint64 directoryAt = written;
    put(central.constData(), central.size());
    QByteArray tail = shell.mid(end, 22);
    zipWrite(tail, 16, quint32(directoryAt), 4);
    put(tail.constData(), tail.size());
}

QByteArray buildTavinGstReportXlsxBytes(const TavinGstReportRows& rows)
{
    return writtenBytes(writeTavinGstReportXlsx, rows);
}

QString tavinGstReportFileName(const QString& restaurantName, const QDate& from, const QDate& to, TavinGstReportExportFormat format)
{
    return pdfSafeFileName(restaurantName) + QStringLiteral("_gst_ready_report_") + from.toString(QStringLiteral("yyyyMMdd"))
        + QLatin1Char('_') + to.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('.') + tavinGstFormatExtension(format);
}

} // namespace kobu

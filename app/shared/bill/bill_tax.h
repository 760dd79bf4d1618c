#pragma once

#include "app/shared/models/order_summary.h"

#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

// GST on bills: every receipt, merged bill, closing report and the POS compute
// a bill's tax, base and grand total through these functions so that the
// figures agree wherever the bill is shown or printed.
namespace kobu {

// A restaurant's bill GST setting (`restaurant_order_settings`).
struct KobuOrderBillGstSetting {
    bool enabled = false;
    double cgstSplitPercent = 50;
    double sgstSplitPercent = 50;

    bool operator==(const KobuOrderBillGstSetting&) const = default;
};

// No GST: used whenever the setting is missing or cannot be read.
inline constexpr KobuOrderBillGstSetting kobuDefaultOrderBillGstSetting {};

// The tax of the bill lines that share a SAC code and rates.
struct KobuBillTaxGroup {
    QString sacCode;
    double gstPercent = 0;
    double cgstPercent = 0;
    double sgstPercent = 0;
    QList<OrderItemSummary> items; // in bill order
    double taxableAmount = 0;
    double taxAmount = 0;
    double cgstAmount = 0;
    double sgstAmount = 0;

    bool operator==(const KobuBillTaxGroup&) const = default;
};

// The tax of one bill. A default-constructed breakdown is the empty one.
struct KobuBillTaxBreakdown {
    bool enabled = false;
    QList<KobuBillTaxGroup> groups; // in order of each group's first line
    double totalTax = 0;
    double totalCgst = 0;
    double totalSgst = 0;

    bool hasTax() const { return enabled && totalTax > 0 && !groups.isEmpty(); }

    bool operator==(const KobuBillTaxBreakdown&) const = default;
};

// The charge line the POS appends with the bill's tax when the order is placed.
inline constexpr const char* kobuAutoGstChargeId = "kobu-auto-gst";
inline constexpr const char* kobuAutoGstChargeLabel = "GST Amount";

// The restaurant's setting: whether GST is charged on orders placed now,
// and its shares; a missing or unreadable one is the default.
QCoro::Task<KobuOrderBillGstSetting> loadOrderBillGstSetting(QString restaurantId);
// The lines with the GST rate and SAC code each stored when it was placed
// (the menu's current ones only for lines without stored values), and the
// CGST and SGST rates stored with each line or else split from that rate
// by the setting's shares. An unreadable menu leaves them as stored.
// Callers prepare the lines of orders placed with GST (orderBilledWithGst).
QCoro::Task<QList<OrderItemSummary>> orderItemsPreparedForBillTax(QString restaurantId,
                                                                  QList<OrderItemSummary> lines,
                                                                  KobuOrderBillGstSetting setting);

// The lines of many bills prepared as orderItemsPreparedForBillTax()
// prepares each list, with one menu read for all of them.
QCoro::Task<QList<QList<OrderItemSummary>>> orderItemListsPreparedForBillTax(QString restaurantId,
                                                                            QList<QList<OrderItemSummary>> lineLists,
                                                                            KobuOrderBillGstSetting setting);

// The menu's current GST rate and SAC code of an item, cleaned once.
struct BillMenuRates {
    double gstPercent = 0;
    QString sacCode;
};
using BillMenuRatesById = QHash<QString, BillMenuRates>;

// Adds a menu_items row's rates, by its id, as the read of the lines' items
// keeps them: a caller that reads the restaurant's menu anyway gives its
// rows here instead of a read of their own.
void addBillMenuRates(BillMenuRatesById& rates, const QVariant& id, const QVariant& sacCode, const QVariant& gstPercent);
// The lines of many bills prepared as orderItemListsPreparedForBillTax()
// prepares them, with menu rates the caller read (every item the lines
// name that is on the menu).
QList<QList<OrderItemSummary>> orderItemListsPreparedWithRates(QList<QList<OrderItemSummary>> lineLists,
                                                               const BillMenuRatesById& menuRates,
                                                               const KobuOrderBillGstSetting& setting);

// To the paisa: roundToPaisa(), half away from zero on the decimal value.
double kobuRoundBillMoney(double amount);

// The CGST or SGST share of a GST rate, rounded like money.
double billTaxPercentFromSplit(double gstPercent, double splitPercent);

// The line's own rate: 0 is exempt (a line read without a rate has 5).
double kobuBillEffectiveGstPercent(const OrderItemSummary& line);
// The line's own CGST/SGST rate, or half the GST rate when it has none.
double kobuBillEffectiveCgstPercent(const OrderItemSummary& line, double gstPercent);
double kobuBillEffectiveSgstPercent(const OrderItemSummary& line, double gstPercent);
// "SAC|GST|CGST|SGST", rates with two decimals.
QString kobuBillTaxGroupKey(const OrderItemSummary& line);

KobuBillTaxBreakdown kobuBuildBillTaxBreakdown(bool gstEnabled, const QList<OrderItemSummary>& lines);

bool kobuIsAutoGstCharge(const OrderChargeLine& charge);
// Sums of the positive amounts, each to the paisa.
double kobuStoredAutoGstChargeTotal(const QList<OrderChargeLine>& charges);
double kobuRegularChargesTotal(const QList<OrderChargeLine>& charges);

// Subtotal plus regular charges less discounts, never below zero; every
// part to the paisa.
double kobuBillBaseTotal(const QList<OrderChargeLine>& charges, double percentDiscountAmount,
                         double flatDiscount, double subtotal);
// A total stored with an order, to the paisa. One stored with a fraction
// of a paisa (written before every amount was rounded) reads as what its
// rounded parts add up to, when they come within a paisa of it.
double kobuStoredBillTotal(double stored, double ofRoundedParts);
// A bill with tax is recomputed from its parts, counting its GST once (the
// stored automatic line before the tax computed now); a bill without tax
// shows its stored grand total (kobuStoredBillTotal).
double kobuTaxAwareBillGrandTotal(const QList<OrderChargeLine>& charges,
                                  const KobuBillTaxBreakdown& breakdown,
                                  double percentDiscountAmount, double flatDiscount,
                                  double storedGrandTotal, double subtotal);

// "GST 5% • CGST 2.5% • SGST 2.5%", leaving out rates that are 0; "GST 0%"
// when all are.
QString kobuTaxBreakupLabel(double cgstPercent, double gstPercent, double sgstPercent);

} // namespace kobu

#pragma once

#include "backend/client/types.h"

#include <QList>
#include <QString>
#include <QStringList>

// The figures of an order as the store keeps them: a line's price, name and
// tax rates come from the menu when it is written; its total, the order's
// subtotal, its automatic GST line, discount amount, charges total and grand
// total are what the bill rule (backend/client/bill_rule) makes of its lines,
// charges and discounts. Every path that writes orders or their lines (the
// query interface, the procedures, the till's fall-back write) goes through
// these functions, so each refuses what another refuses, with the same words.
namespace kobu {

class StoreTransaction;

// Refuses what a client enters beyond the register's bounds and precision
// (store_figures.h), and an order charge without an amount. Values as given
// or as stored.
void checkBillValues(const QString& table, const Row& values);

// A new order line a member writes, as the store keeps it: the price, name
// and variant of its menu item (or variant) now, its total, and the tax
// rates of its item when its order was placed with GST (its other lines
// stored theirs; a first line: the restaurant bills GST now). Refused when
// its item or variant is not on the restaurant's menu.
Row orderLineAsWritten(StoreTransaction& transaction, const Row& line);
// A member's change to an order line may change its quantity alone.
void checkOrderLineChange(const Row& current, const Row& patch);

// A new order a member writes: its figures are those of an order without
// lines yet (its lines refigure it as they go in).
Row newOrderFigures(StoreTransaction& transaction, Row order);
// How charges go into a row: as the store stores them (a write's checked
// values) or as a caller gives them (a write a procedure makes).
enum class ChargesForm { stored, given };

// A member's change to an order: the bill figures it writes must be what
// the bill rule makes of the order as changed (refused otherwise), and
// those it leaves out follow; a completion takes the store's time, which
// nothing changes afterwards; a payment completes only by one of the
// payment screen's methods with the bill's amounts.
Row orderPatchFigures(StoreTransaction& transaction, const Row& current, Row patch, ChargesForm form = ChargesForm::stored);
// Writes each order's figures anew from its lines (after a member wrote
// lines), as the store itself.
void refigureOrders(StoreTransaction& transaction, const QStringList& orderIds);

// One line of an order as the store prices and taxes it.
struct FiguredLine {
    QString menuItemId;
    double unitPrice = 0;
    qint64 quantity = 1;
    // Stored tax values; null where the line stored none.
    QVariant sacCode;
    QVariant gstPercent;
    QVariant cgstPercent;
    QVariant sgstPercent;
};

// What the bill rule makes of an order's lines, charges and discounts.
struct OrderFigures {
    double subtotal = 0;
    // The charges as stored: amounts to the paisa, the automatic GST line
    // (when the lines carry tax) last.
    QVariantList charges;
    double chargesTotal = 0;
    double discountPercentAmount = 0;
    // What the flat discount took off; a value the store refuses stays as
    // given, for its check to refuse it.
    QVariant flatDiscount;
    double grandTotal = 0;
};

// The figures of these lines with these charges and discounts. With
// withGstLine the automatic GST line is the lines' tax when the order was
// placed with GST (a line stored its rate, or placedWithGstLine: the order
// as stored holds a GST line), and none otherwise, whatever GST line the
// charges given hold; without it the charges' GST line stands as stored.
OrderFigures orderFigures(StoreTransaction& transaction, const QString& restaurantId, const QList<FiguredLine>& lines,
                          const QVariantList& charges, double discountPercent, const QVariant& flatDiscount, bool withGstLine,
                          bool placedWithGstLine = false);
// Whether charges (as stored) hold the automatic GST line with an amount.
bool holdsGstLine(const QVariantList& charges);

// The bill columns of an order written anew with these lines and what was
// sent of its charges and discounts (an order edit): each figure sent must
// be what the bill rule makes of them, and the columns hold them all. The
// order's stored charges tell whether it was placed with GST.
Row orderFiguresFor(StoreTransaction& transaction, const QString& restaurantId, const QList<FiguredLine>& lines, const Row& sent,
                    const QVariant& storedCharges);

// The restaurant's GST now: whether it bills GST and its two shares.
struct RestaurantGst {
    bool enabled = false;
    double cgstSplit = 50;
    double sgstSplit = 50;
};
RestaurantGst restaurantGst(StoreTransaction& transaction, const QString& restaurantId);
// The tax values a line of a menu item stores when placed with GST.
void storeLineTax(FiguredLine& line, const QVariant& menuSacCode, const QVariant& menuGstPercent, const RestaurantGst& gst);

} // namespace kobu

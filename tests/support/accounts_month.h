#pragma once

#include "tests/support/backend_fixture.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace kobu::test {

// February 2026 of a restaurant's books, written the way the restaurant
// writes them: orders placed at the POS (its state, through the store's
// order procedure), completed, paid and put on an owner's tab through the
// Orders tab's state, as the order detail does it; stock entered, corrected
// and an ingredient deleted as the Stock Room writes them; a salary payment
// as the ledger writes it. Every time is the store's clock, moved through
// the month. The tests that read it back write the figures by hand.
//
// Menu (SAC 996331, GST 5 %, split 2.5 / 2.5): Veg Biryani 269.50, Paneer
// Tikka 245.25, Dal Makhani 176.75, Butter Naan 59.50, Masala Dosa 125.50,
// Filter Coffee 45.25. GST is on, off from 10 Feb 15:00, on again from
// 21 Feb 09:00. The orders (number: placed, lines, what else):
//  1 A  2 Feb 12:30  Paneer Tikka x2, Dal Makhani, Butter Naan x3; 12.5 %
//       off; completed, paid by UPI.
//  2 F  5 Feb 13:00  Masala Dosa, Filter Coffee; on Arun's tab at 13:40.
//  3 E 10 Feb 13:00  Veg Biryani x2, Filter Coffee; completed and paid by
//       UPI at 20:00, after GST was turned off.
//  4 B 12 Feb 19:00  (GST off) Veg Biryani; 5 % off, Packing 20; paid in cash.
//  5 D 15 Feb 20:00  (GST off) Filter Coffee x3, Masala Dosa; completed, never paid.
//  6 C 22 Feb 12:00  Masala Dosa x2, Filter Coffee x3, Veg Biryani; split:
//       UPI 400, the rest in cash.
//  7 H 22 Feb 19:30  Paneer Tikka, Filter Coffee x2; paid by UPI.
//  8 G 26 Feb 20:00  Veg Biryani, Butter Naan x2; 5 % off and 10 flat; cash.
// Stock (kg; Chicken HSN 0207, Rice 1006, Paneer 0406, Ghee 0405, all at
// 5 %): 2 Feb Chicken bought, 3 kg for 614.10, and Ghee, 0.3 kg for 100.00
// (a third of a paisa over 333.33 a kilogram); 3 Feb Rice bought, 25 kg for
//  1,387.50, by mistake, reversed in full on 4 Feb; 3 Feb Paneer bought,
//  2 kg for 621.00; 5 Feb Rice bought, 10 kg for 555.00, corrected to 9 kg
//  on 6 Feb; 8 Feb Chicken wasted, 1.25 kg, corrected to 0.75 kg on 9 Feb;
//  14 Feb Rice wasted, 2 kg, reversed in full on 15 Feb; 20 Feb Paneer
//  deleted while it held its 2 kg; 24 Feb Rice spilled, 0.25 kg.
// Velor recipes (from 1 Feb): Veg Biryani 125 g of Rice, Butter Naan 10 g
// of Ghee, Masala Dosa 20 g of Ghee, deducted as each order completes (F
// when it goes on the tab).
// Owners Arun (60 %) and Meera (40 %); Ravi (salary 987.65) paid 987.65
// for 1-28 Feb on 28 Feb. The clock ends at noon of 20 Mar 2026.
struct AccountsMonth {
    static QDate firstDay() { return QDate(2026, 2, 1); }
    static QDate lastDay() { return QDate(2026, 2, 28); }
    // Local time on a day of the month.
    static QDateTime at(int day, int hour, int minute = 0);

    // Order ids by their letter above.
    QHash<QString, QString> orders;
    QString chicken, rice, paneer, ghee;
    // The stock entries by name: "chicken bought", "rice mistake", ...
    QHash<QString, QString> entries;
    QString arun, meera, ravi;
};

// The amount a text ends with, in paise: "INR 1,041.60", "- INR 13.48",
// "-INR 460", "1041.60"; none when it ends in no amount, or in one with a
// fraction of a paisa ("INR 289.505").
std::optional<qint64> endingPaise(const QString& text);
// A stored or computed amount in paise, to the nearest.
qint64 paiseOf(double amount);

// Writes the month into the restaurant as a new manager, who stays signed
// in; the caller signs in whom its screens need.
AccountsMonth writeAccountsMonth(BackendFixture& fixture, const QString& restaurantId);

} // namespace kobu::test

#pragma once

#include <QString>

#include <limits>
#include <optional>

// How every form reads a number typed into one of its fields. Typed text is
// refused, never guessed: a plain decimal number as people write one
// (optional sign and decimal point; no exponent, currency, words or spaces
// inside), within the field's range. An empty field stands for the field's own value, or is
// refused when it has none. The form shows its message and saves nothing.
namespace kobu {

struct TypedNumberField {
    double minimum = 0;
    double maximum = std::numeric_limits<double>::max();
    // The minimum itself is refused: the number must lie above it.
    bool aboveMinimum = false;
    // Only whole numbers written as digits ("10", not "10.0" or "1e1"), at
    // most 2^53 (the largest a double holds exactly).
    bool wholeNumber = false;
    // Commas may group the digits as amounts are written by hand: in
    // threes (25,000) or the Indian way (1,23,456). Any other comma is refused.
    bool grouping = false;
    // What an empty field stands for; none: it is refused.
    std::optional<double> blank;
    // Read to the paisa (money and rates, which bills charge to two
    // decimals), so what is stored is what the bill charges.
    bool toPaisa = false;

    // An amount or quantity of 0 or more; money of 0 or more, to the
    // paisa; a percentage from 0 to 100, to two decimals; a whole count
    // of 0 or more; a quantity above 0 that must be typed.
    static TypedNumberField amount(std::optional<double> blank = std::nullopt);
    static TypedNumberField money(std::optional<double> blank = std::nullopt);
    static TypedNumberField percent(std::optional<double> blank = std::nullopt);
    static TypedNumberField count(std::optional<double> blank = std::nullopt);
    static TypedNumberField aboveZero();
    // The same field with another range, or with grouping commas allowed.
    TypedNumberField between(double low, double high) const;
    TypedNumberField groupedByCommas() const;
};

std::optional<double> readTypedNumber(const QString& text, const TypedNumberField& field);

// A typed value a form refused: the field (by the object name its view
// gives it) and why, so the view shows the message at that field.
struct TypedFieldRefusal {
    QString field;
    QString message;
};

// A typed admin passcode: exactly four digits 0-9 (spaces around ignored);
// other text is refused, never cut or filtered down to four digits.
std::optional<QString> readTypedPasscode(const QString& text);

} // namespace kobu

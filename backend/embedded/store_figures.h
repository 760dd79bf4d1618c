#pragma once

#include "backend/client/types.h"

#include <QList>
#include <QString>

// The store's register of figures: every column of either store that holds
// an amount, a quantity, a rate, a count or a time, with who decides its
// value. A figure no rule names ends up being whatever a client sent, and
// two reports then disagree, so a test walks both stores' schemas against
// this register.
namespace kobu {

enum class FigureSource {
    // The store writes it from other rows or its clock; what a client sends
    // is recomputed or refused.
    computed,
    // A client may send it; the store checks it against its own
    // computation (to the paisa) or its source row.
    checked,
    // A person types or picks it: kept within its bounds and precision.
    entered,
};

enum class FigureKind { amount, rate, quantity, count, time, date };

struct StoreFigure {
    const char* table;
    const char* column;
    FigureSource source;
    FigureKind kind;
    // Decimals kept; a client's value with more is refused. -1: not held
    // to a number of decimals by this check (whole numbers, times, stock
    // quantities the stock rules round to 6 decimals).
    int decimals;
    // The store's own bounds, with its words for a value outside them; no
    // words where the schema's CHECK holds the bound (least is then
    // documentation).
    double least;
    double most;
    const char* refusal;
    // Which rule of the store computes, checks or bounds it.
    const char* rule;
    // Entered only on rows whose movement_type is one of these (a
    // purchase's cost is typed; other entries' costs are the store's).
    const char* enteredOn = nullptr;
};

// The register's entry for a column; null where it names none.
const StoreFigure* storeFigure(const QString& table, const QString& column);
const QList<StoreFigure>& storeFigures();

// The decimals of a number as its shortest decimal text shows them
// (10.005 has 3, 0.1 + 0.2 has 17).
int decimalsOf(double value);

// Refuses, with the same words on every path (direct writes, procedures,
// the till's fall-back), a value a client enters into a column that the
// register bounds or holds to a number of decimals: a text that is no
// number (22P02, as the direct write), a value outside the store's bounds,
// or an amount or rate beyond two decimals (23514). Values as given or as
// stored; columns the register leaves free pass.
void checkEnteredFigures(const QString& table, const Row& values);

} // namespace kobu

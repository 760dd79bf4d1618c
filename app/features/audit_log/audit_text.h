#pragma once

#include "backend/client/types.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <initializer_list>

// The text library that turns stored audit values into display text. Every
// function here is pure and never throws: missing, blank or malformed input
// gives the empty text or the stated default.
namespace kobu {

// ---- reading stored values ----
// A column or field name given as a string literal, as a QString made once
// per thread: row and map look-ups then allocate nothing.
const QString& auditKey(const char* literal);
// A JSON column as a map: maps as they are, JSON-object text decoded,
// anything else empty.
QVariantMap auditMap(const QVariant& value);
// The non-empty maps of a list (or JSON-array text), in order.
QList<QVariantMap> auditMapList(const QVariant& value);
// One line of display text: white space collapsed, "{}", "null" and JSON
// objects blank, cut to maxLength characters plus "...".
QString auditCleanText(const QVariant& value, int maxLength = 220);
QString auditFirstText(std::initializer_list<QVariant> values, int maxLength = 220);
QString auditPlainSummary(const Row& row);

// ---- value formatters ----
// A stored number, or text that reads as a decimal number.
bool auditIsNumber(const QVariant& value, double* number = nullptr);
QString auditNotSetText(const QVariant& value, const QString& fallback = QStringLiteral("not set"));
QString auditQuantityText(const QVariant& value, bool absolute = false);
QString auditQuantityUnitText(const QString& quantity, const QString& unit);
QString auditPriceText(const QVariant& value);
QString auditMoneyOrBlank(const QVariant& value);
QString auditPercentText(const QVariant& value);
QString auditTaxPercentValueText(const QVariant& value);
QString auditCodeValueText(const QVariant& value);
QString auditOnOffLabel(const QVariant& value);
QString auditAvailabilityLabel(const QVariant& value);
QString auditVavuTypeLabel(const QVariant& value);
QString auditPaymentLabel(const QVariant& value);
QString auditAppearanceLabel(const QVariant& value);
QString auditPaperSizeLabel(const QVariant& value);
QString auditTimeValue(const QVariant& value);
QString auditDateValue(const QVariant& value);
QString auditDateRangeText(const QVariantMap& map);
QString auditRoleEmailText(const QVariantMap& map);

// ---- change detection ----
using AuditFormatter = std::function<QString(const QVariant&)>;
QString auditComparableText(const QVariant& value);
bool auditValueChanged(const QVariantMap& oldData, const QVariantMap& newData, const QString& key);
QString auditChangeLine(const QString& label, const QVariant& oldValue, const QVariant& newValue,
                        const AuditFormatter& formatter = {});
void auditAddChangeIfPresent(QStringList& parts, const QVariantMap& oldData, const QVariantMap& newData, const QString& key,
                             const QString& label, const AuditFormatter& formatter = {});
QString auditJoinChangeParts(const QString& subject, const QStringList& parts);
void auditAddTaxChangeIfPresent(QStringList& parts, const QVariantMap& oldData, const QVariantMap& newData, const QString& key,
                                const QString& label, const AuditFormatter& formatter, const QString& subject);
QString auditTaxChangeText(const QString& subject, bool isMenuItem, const QVariantMap& newData, const QVariantMap& oldData);

// ---- the sentence builder ----
// What the row records, as one sentence; never empty.
QString auditWhatText(const Row& row);
// The reason shown beside it; may be empty.
QString auditWhyText(const Row& row);
struct AuditSentence {
    QString what;
    QString why;
};
// Both, the row read once.
AuditSentence auditSentence(const Row& row);

QString auditOrderLabelFromMaps(const QList<QVariantMap>& maps);
QString auditStockChangeText(const QVariantMap& newData);
QString auditRecipeText(const QVariant& value);
QString auditRecipeRowKey(const QVariantMap& row);
QString auditRecipeRowName(const QVariantMap& row);
QString auditRecipeAmountText(const QVariant& quantity, const QVariant& unit);
QString auditVelorRecipeChangeText(const QList<QVariantMap>& oldRows, const QList<QVariantMap>& newRows);
QString auditTavinRoleLabel(const QVariant& value);
QString auditTavinAttendanceLabel(const QVariant& value);
QString auditTavinDateText(const QVariant& value);
QString auditTavinOwnerSharesText(const QVariant& value);

} // namespace kobu

#pragma once

#include "app/shared/theme/text_tone.h"

#include <QString>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace kobu {

// Icons of the Orders pages (bundled SVG assets, tinted by role).
inline const QString kOrdersIconMerge = QStringLiteral(":/icons/orders/merge.svg");
inline const QString kOrdersIconReceipt = QStringLiteral(":/icons/orders/receipt_long.svg");
inline const QString kOrdersIconCalendar = QStringLiteral(":/icons/orders/calendar.svg");
inline const QString kOrdersIconEdit = QStringLiteral(":/icons/orders/edit.svg");
inline const QString kOrdersIconCheck = QStringLiteral(":/icons/orders/check.svg");
inline const QString kOrdersIconPayments = QStringLiteral(":/icons/orders/payments.svg");
inline const QString kOrdersIconQr = QStringLiteral(":/icons/orders/qr_code.svg");
inline const QString kOrdersIconSave = QStringLiteral(":/icons/orders/save.svg");
inline const QString kOrdersIconDelete = QStringLiteral(":/icons/orders/delete.svg");
inline const QString kOrdersIconAdd = QStringLiteral(":/icons/orders/add.svg");
inline const QString kOrdersIconAddCircle = QStringLiteral(":/icons/orders/add_circle.svg");
inline const QString kOrdersIconRemoveCircle = QStringLiteral(":/icons/orders/remove_circle.svg");
inline const QString kOrdersIconClose = QStringLiteral(":/icons/orders/close.svg");

// A wrapping label in the workspace font and a text role, used by every
// Orders page.
QLabel* styledLabel(const QString& text, int weight, std::optional<double> size, TextTone tone, QWidget* parent);

// An outlined button (surface, border, strong text) with the icon before
// its label.
void makeOutlined(QPushButton* button, const QString& icon);

// Lines such as "INR 320 x 2" keep their plain " x ": the workspace font
// would otherwise draw it as a multiplication sign between figures.
void keepPlainLetters(QLabel* label);

// Gives a page one frameless, resizable scroll area filling it.
QScrollArea* addPageScroll(QWidget* page);

} // namespace kobu

#pragma once

#include <QString>

namespace kobu {

// The customer ordering link of a restaurant, or of one of its tables for a
// table's QR code: <origin>/r/<slug>[?table=<table>].
QString buildKobuCustomerOrderUrl(const QString& slug, const QString& tableName = QString());

// The outside service's address of a 900 x 900 QR image of the text, or an
// empty text when no service is configured: the caller then draws the code
// itself.
QString buildKobuCustomerQrImageUrl(const QString& text);

} // namespace kobu

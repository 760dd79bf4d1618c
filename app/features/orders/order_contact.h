#pragma once

#include "app/shared/constants/kobu_constants.h"

#include <QString>

namespace kobu {

// Customer phone numbers as typed, turned into what a dialler and WhatsApp
// take (Indian numbers without their country code get +91 / 91).
QString phoneDigits(const QString& text);
QString whatsappPhoneNumber(const QString& text);
QString callablePhoneNumber(const QString& text);

} // namespace kobu

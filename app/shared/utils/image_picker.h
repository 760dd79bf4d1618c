#pragma once

#include "app/shared/models/inventory_records.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

// Asks for one jpg, jpeg, png or webp picture and reads it. None when the
// user cancels; a file that cannot be read throws for the caller to report.
QCoro::Task<std::optional<KobuPickedImageBytes>> kobuPickImageBytesForPlatform(QString dialogTitle);

} // namespace kobu

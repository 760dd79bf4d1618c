#pragma once

#include "app/features/ledgers/ownership/ownership_values.h"
#include "app/features/ledgers/workforce/workforce_documents.h"

#include <QImage>

namespace kobu {

// The payout calculation's PDF: A4 portrait, the summary cards, the method
// note and the breakdown tables.
QCoro::Task<TavinPdfFile> buildTavinPayoutReport(QString restaurantName, QImage logo, TavinPayoutSummary summary,
                                                 QDateTime generatedAt);

} // namespace kobu

#pragma once

#include "app/features/ledgers/gst_report/gst_report.h"

#include <QCoro/QCoroTask>
#include <QImage>

namespace kobu {

// The report on A4 landscape pages, read back from its rows by their
// section titles; long sections are cut into tables kept whole on a page.
QCoro::Task<QByteArray> buildTavinGstReportPdfBytes(TavinGstReportRows rows, TavinGstCalculatorData data, QString workspaceName, QImage logo,
                                                    QDateTime generatedAt);
// The same file written to `out` page by page (a quarter's report is never
// held whole); `out` outlives the task. A failed write throws.
QCoro::Task<> writeTavinGstReportPdf(TavinGstReportRows rows, TavinGstCalculatorData data, QString workspaceName, QImage logo,
                                     QDateTime generatedAt, QIODevice* out);

} // namespace kobu

#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// Finished PDFs are shared through a short-lived file in a folder of their
// own under the system's temporary folder.
namespace kobu {

// A lower-case file-name stem: "Cafe & Bar #1" gives "cafe-bar-1".
QString pdfSafeFileName(const QString& text);
// A name safe on every file system, ending ".pdf".
QString kobuPdfShareFileName(const QString& text);

// Created when missing; fails when it cannot be created.
QCoro::Task<QString> kobuTemporaryPdfDirectory();
// Deletes PDFs there older than a day; never fails.
QCoro::Task<> cleanupKobuTemporaryPdfs();
// Completes when the share action has returned: true once shared, false
// when the user cancelled; the temporary file is gone afterwards whatever
// happened. Fails with the error of writing, reading or sharing.
QCoro::Task<bool> shareKobuPdfTemporarily(QByteArray bytes, QString fileName);
// The same, telling where the PDF was saved: its path (empty where the share
// service cannot tell), nothing when the user cancelled.
QCoro::Task<std::optional<QString>> shareKobuPdfTemporarilyTelling(QByteArray bytes, QString fileName);
// The same for a PDF already written at `source` (left where it is), so
// that a long report is never held whole.
QCoro::Task<bool> shareKobuPdfFileTemporarily(QString source, QString fileName);

} // namespace kobu

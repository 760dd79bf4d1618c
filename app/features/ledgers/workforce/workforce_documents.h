/*
 * Declares the builders that turn staff, attendance and salary records into PDFs, with the text
 * and table pieces they share. A builder yields a TavinPdfFile, which is then moved or copied into
 * outputTavinPdfDocument, so building and sharing are two separate awaits.
 */
#pragma once

#include "app/features/ledgers/workforce/workforce_values.h"
#include "app/shared/pdf/pdf_layout.h"

#include <QByteArray>

#include <QCoro/QCoroTask>

namespace kobu {

// The ledger's PDFs: the shared pieces and the four workforce documents.

PdfElement tavinPdfText(const QString& text, bool bold = false, double fontSize = 10);
PdfElement tavinPdfKeyValueTable(const QList<QPair<QString, QString>>& rows);
PdfElement tavinPdfReportHeader(const QString& restaurantName, const QString& title, const QDate& from, const QDate& to,
                                const QDateTime& generatedAt);

struct TavinPdfFile {
    QByteArray bytes;
    QString fileName;
};

struct TavinSalaryReceipt {
    QString restaurantName;
    // Its salaryAmount is printed as the base salary, so it should be the salary that finalAmount
    // was worked out from.
    TavinStaffMember member;
    QDate from;
    QDate to;
    double additions = 0;
    double deductions = 0;
    // Printed as given; the builder does not derive it from the salary, additions and deductions.
    double finalAmount = 0;
    // Goes into the file name and is not printed on the page.
    QDate today;
};
QCoro::Task<TavinPdfFile> buildTavinSalaryReceipt(TavinSalaryReceipt receipt);

// The builders take their arguments by value, so the lists and names live in the coroutine across
// its awaits.
QCoro::Task<TavinPdfFile> buildTavinAttendanceHistoryReport(QString restaurantName, QDate from, QDate to,
                                                            QList<TavinAttendanceHistoryRecord> records,
                                                            QDateTime generatedAt);

QCoro::Task<TavinPdfFile> buildTavinSalaryHistoryReport(QString restaurantName, TavinStaffMember member, QDate from, QDate to,
                                                        QList<TavinSalaryPaymentRecord> records);

QCoro::Task<TavinPdfFile> buildTavinAllStaffPaymentHistoryReport(QString restaurantName, QDate from, QDate to,
                                                                 QList<TavinSalaryPaymentRecord> records,
                                                                 QDateTime generatedAt);

// Hands the finished PDF to the share service: true once shared, false when
// the user cancelled; failures reach the caller.
QCoro::Task<bool> outputTavinPdfDocument(TavinPdfFile file);

} // namespace kobu

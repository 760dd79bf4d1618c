#pragma once

#include "app/shared/printer/escpos_generator.h"
#include "app/shared/printer/thermal_printer_settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

// Layout of 58 mm and 80 mm receipts: geometry, line primitives and the
// blocks documents are assembled from. Each builder returns bytes for the
// caller to append in order.
namespace kobu {

// Font A characters per line: 32 on 58 mm, 47 on 80 mm (one short of the
// full 48, which some printers wrap early).
int escPosLineChars(const QString& paperSize);
EscPosPaperSize escPosPaperSize(const QString& paperSize);
// A generator set up for the paper: plain style, Latin-1, 5 between rows.
EscPosGenerator escPosGeneratorFor(const QString& paperSize);

// Left and right on one line of the width, or each on its own when they
// do not fit (joined by a line break).
QString escPosTwoColumnLine(const QString& left, const QString& right, int width);
QStringList escPosWrappedLines(const QString& text, int width);
QString escPosShortText(const QString& text, int limit);
QStringList escPosAddressLines(const QString& address);
QString escPosMoneyText(double amount);
QString escPosThermalMoneyText(double amount);
QByteArray escPosQrCodeBytes(const QString& data, int moduleSize);

EscPosStyles escPosPlainStyle();
EscPosStyles escPosPlainFontAStyle();
EscPosStyles escPosBoldFontAStyle();
EscPosStyles escPosCentredStyle(bool bold);
EscPosStyles escPosItemStyle();

QByteArray escPosHrBytes(EscPosGenerator& generator, int width, const QString& ruleCharacter);
// escPosTwoColumnLine printed: its own line break is the only one.
QByteArray escPosTwoColumnBytes(EscPosGenerator& generator, const QString& left, const QString& right, int width,
                                const EscPosStyles& styles);
QByteArray escPosCenteredWrappedText(EscPosGenerator& generator, const QString& text, int width, bool bold = false);
QByteArray escPosSummaryLineBytes(EscPosGenerator& generator, const QString& left, const QString& right, int width,
                                  bool bold = false);
QByteArray escPosReceiptItemHeaderBytes(EscPosGenerator& generator, int width);
QByteArray escPosUpiQrSectionBytes(int width, EscPosGenerator& generator, const QString& paperSize, const QString& upiId,
                                   const QString& paymentText, double amount);

// Raster of the application's logo for a document's foot; empty without one.
QCoro::Task<QByteArray> escPosGeneratedByKobuLogoBytes(EscPosGenerator& generator, QString paperSize);

QCoro::Task<QByteArray> buildThermalPrinterTestBytes(QString title, ThermalPrinterSettings profile, QString message);

} // namespace kobu

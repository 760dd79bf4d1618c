#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kobu {

// PDF, XPS, OneNote, fax and other printers that print no paper.
bool looksLikeVirtualWindowsPrinterName(const QString& name);
// How much an installed printer's name looks like a receipt printer's:
// -1000 for a virtual one, points for "pos", "thermal", "receipt", "esc",
// "kpc", "58" and "80".
int windowsReceiptPrinterScore(const QString& name);
// The best-scoring name, trimmed; ties keep the system's order. None when
// there is no name or only virtual ones.
std::optional<QString> bestReceiptPrinterName(const QStringList& installed);

} // namespace kobu

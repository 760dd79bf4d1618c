#pragma once

#include "app/shared/printer/thermal_printer_settings.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

namespace kobu {

struct NetworkPrintTimeouts {
    int connectMs = 6000;
    // A printer that accepts the connection but never reads must not hold
    // the job (and the screen's busy flag) forever. It covers handing the
    // bytes over, their acknowledgement and the printer's close.
    int writeMs = 10000;
};

// Writes the bytes to "host:port" (port 9100 when none) over one raw TCP
// connection; true, or throws PrintError.
QCoro::Task<bool> sendBytesToNetworkThermalPrinter(QByteArray bytes, ThermalPrinterSettings profile,
                                                   NetworkPrintTimeouts timeouts = {});

QByteArray kobuWindowsUsbPrintableAreaBytes(const QString& paperSize);
QByteArray kobuPrepareWindowsUsbPrintBytes(const QByteArray& bytes, const QString& paperSize);

// Prints to the installed printer the profile names; true, or throws PrintError.
QCoro::Task<bool> sendBytesToConfiguredWindowsUsbPrinter(QByteArray bytes, ThermalPrinterSettings profile);
QCoro::Task<bool> sendBytesToWindowsUsbPrinterOutOfProcess(QByteArray bytes, QString printerName);

} // namespace kobu

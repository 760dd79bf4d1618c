#pragma once

#include "app/shared/printer/thermal_printer_settings.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

namespace kobu {

struct NetworkPrintTimeouts {
    int connectMs = 6000;
    // A printer that accepts the connection but never reads must not hold
    // the job (and the screen's busy flag) forever; a slow one must still get
    // a long job whole. It covers handing the bytes over and their
    // acknowledgement: writeMs plus writeMsPer4Kb for every 4 KB of the job.
    int writeMs = 10000;
    int writeMsPer4Kb = 1000;
    // After the acknowledgement, how long a reset still means the printer
    // threw the job away; short, so a good printer's job ends within a second.
    int graceMs = 750;

    int writeMsFor(qsizetype jobBytes) const;
};

// What a printer that took the connection and then dropped it before
// keeping the job is reported as: it was reached, and part of the job may
// have printed.
QString networkPrinterDroppedJobMessage();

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

/*
 * Delivers finished ESC/POS bytes to a printer, over TCP for a network profile or through the
 * installed printer for a USB one. The network path splits the address, sizes the time limit to
 * the job, waits for the acknowledgement and rewords each kind of send failure as a PrintError for
 * the user. The USB path first works the paper's printable area into the job and then hands it to
 * raw printing.
 */
#include "app/shared/printer/thermal_printer_transport.h"

#include "app/shared/utils/row_values.h"
#include "platform/printing/acknowledged_send.h"
#include "platform/printing/raw_printing.h"

#include <algorithm>
#include <limits>

namespace kobu {

namespace {

const QString invalidAddressMessage = QStringLiteral(
    "Selected network printer has an invalid IP/port. Open Settings > Nexa Printer Connections and save the profile again.");
const QString timedOutMessage = QStringLiteral(
    "Network printer connection timed out. Check the printer power, network, IP address, and port.");

// The text of the port is kept beside the number for use in the error message; port stays 0 until
// the range check has passed.
struct NetworkTarget {
    QString host;
    QString portText;
    quint16 port = 0;
};

// Splits at the last colon: "kitchen:9101" gives host "kitchen" and port 9101, and "kitchen" alone
// gets port 9100. "kitchen:" has an empty port text, which fails the number test and throws.
NetworkTarget parseNetworkAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    const int colon = trimmed.lastIndexOf(QLatin1Char(':'));
    NetworkTarget target;
    if (colon <= 0) {
        target.host = trimmed;
        target.portText = QStringLiteral("9100");
    } else {
        target.host = trimmed.left(colon).trimmed();
        target.portText = trimmed.mid(colon + 1).trimmed();
    }
    bool ok = false;
    const int port = target.portText.toInt(&ok);
    // The range must be checked before the cast below, since quint16 would wrap 65537 to 1 and the
    // job would go to another port.
    if (target.host.isEmpty() || !ok || port < 1 || port > 65535)
        throw PrintError(invalidAddressMessage);
    target.port = quint16(port);
    return target;
}

} // namespace

QString networkPrinterDroppedJobMessage()
{
    return QStringLiteral("The printer closed the connection before confirming the job; it may be partly printed. Check the "
                          "paper and print again.");
}

// Multiplies before dividing, so part of a 4 KB block counts too: with the defaults 8192 bytes
// give 10000 + 2000 = 12000 ms, and 1024 bytes give 10250 ms. The sum is made in 64 bits and
// capped at the largest int, so a huge job cannot turn the limit negative.
int NetworkPrintTimeouts::writeMsFor(qsizetype jobBytes) const
{
    const qint64 total = qint64(writeMs) + qint64(jobBytes) * writeMsPer4Kb / 4096;
    return int(std::min<qint64>(total, std::numeric_limits<int>::max()));
}

QCoro::Task<bool> sendBytesToNetworkThermalPrinter(QByteArray bytes, ThermalPrinterSettings profile, NetworkPrintTimeouts timeouts)
{
    // Parsed ahead of the empty-job test, so a bad address is the error reported when both are
    // wrong.
    const NetworkTarget target = parseNetworkAddress(profile.address);
    if (bytes.isEmpty())
        throw PrintError(QStringLiteral("No ESC/POS bytes were generated for network printing."));
    // Printed means the printer acknowledged every byte and did not reset
    // right after; bytes left in a buffer of ours are not a receipt.
    try {
        co_await sendAcknowledged(target.host, target.port, bytes, timeouts.connectMs, timeouts.writeMsFor(bytes.size()),
                                  timeouts.graceMs);
    } catch (const TcpSendError& error) {
        // Timed out and dropped have their own wording, because a dropped job may be partly on
        // paper; the remaining kinds share the message below with the sender's reason added.
        if (error.kind() == TcpSendError::Kind::TimedOut)
            throw PrintError(timedOutMessage);
        if (error.kind() == TcpSendError::Kind::Dropped)
            throw PrintError(networkPrinterDroppedJobMessage());
        // The three texts are filled in by one arg() call, so a percent sign followed by a digit
        // in the reason is not taken for a placeholder.
        throw PrintError(QStringLiteral("Could not reach %1:%2. Check the printer power, network, IP address, and port. %3")
                             .arg(target.host, target.portText, error.reason()));
    }
    co_return true;
}

// Gives 13 bytes, eleven fixed ones and the two-byte width: 0x80 0x01 is 128 + 256 = 384, and 0x40
// 0x02 is 64 + 512 = 576. The array holds zero bytes, so its length is passed explicitly. It must
// go on starting with 0x1B 0x40, which the next function cuts off.
QByteArray kobuWindowsUsbPrintableAreaBytes(const QString& paperSize)
{
    const bool narrow = normalizeThermalPaperSize(paperSize) == QLatin1String("58");
    static const char head[] = {0x1B, 0x40, 0x1B, 0x20, 0x00, 0x1D, 0x4C, 0x00, 0x00, 0x1D, 0x57};
    QByteArray prefix(head, sizeof head);
    // Printable width in dots, low byte first: 384 on 58 mm, 576 on 80 mm.
    prefix.append(narrow ? char(0x80) : char(0x40));
    prefix.append(narrow ? char(0x01) : char(0x02));
    return prefix;
}

// Places the area settings right after the job's first 0x1B 0x40, because that reset would undo
// settings sent before it. The prefix then loses its own first two bytes, so the reset is not
// doubled. A job without one gets the whole prefix in front, and an empty job stays empty.
QByteArray kobuPrepareWindowsUsbPrintBytes(const QByteArray& bytes, const QString& paperSize)
{
    if (bytes.isEmpty())
        return bytes;
    const QByteArray prefix = kobuWindowsUsbPrintableAreaBytes(paperSize);
    const int reset = bytes.indexOf(QByteArray("\x1B\x40", 2));
    if (reset < 0)
        return prefix + bytes;
    return bytes.left(reset + 2) + prefix.mid(2) + bytes.mid(reset + 2);
}

QCoro::Task<bool> sendBytesToConfiguredWindowsUsbPrinter(QByteArray bytes, ThermalPrinterSettings profile)
{
    // The address holds the installed printer's name; the profile name is used when the address is
    // blank.
    const QString printerName = (profile.address.trimmed().isEmpty() ? profile.name : profile.address).trimmed();
    const QByteArray prepared = kobuPrepareWindowsUsbPrintBytes(bytes, profile.paperSize);
    co_return co_await sendBytesToWindowsUsbPrinterOutOfProcess(prepared, printerName);
}

QCoro::Task<bool> sendBytesToWindowsUsbPrinterOutOfProcess(QByteArray bytes, QString printerName)
{
    co_return co_await rawPrinting().printRaw(printerName, bytes);
}

} // namespace kobu

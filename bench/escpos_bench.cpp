// Times building a 50-line receipt (times the scale) at 80 mm with a logo raster and the UPI
// QR, from records to bytes, and prints the median of many runs.
#include "app/shared/printer/escpos_builders.h"
#include "app/shared/printer/escpos_order_blocks.h"
#include "app/shared/printer/thermal_logo.h"
#include "bench/bench_support.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

QList<kobu::OrderItemSummary> receiptLines(int count)
{
    QList<kobu::OrderItemSummary> lines;
    for (int i = 1; i <= count; ++i) {
        kobu::OrderItemSummary line;
        line.item_name = QStringLiteral("Paneer Butter Masala with Garlic Naan %1").arg(i);
        line.variant_name = i % 3 == 0 ? QStringLiteral("Large / Extra spicy") : QString();
        line.unit_price = 120.5 + i;
        line.quantity = 1 + i % 4;
        lines << line;
    }
    return lines;
}

QImage logoPicture()
{
    QImage picture(600, 300, QImage::Format_ARGB32);
    // A QImage made from a size starts with undefined pixels, so it is filled before the circle is
    // drawn.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPoint(300, 150), 120, 120);
    return picture;
}

// Bytes are appended in printing order, from the reset to the cut. The total builds up in the item
// loop (243 after the first line), so the total line and the QR section, which both use it, must
// come after. If no logo bitmap comes back, the receipt is built without one.
QByteArray buildReceipt(const QList<kobu::OrderItemSummary>& lines, const QImage& logo)
{
    using namespace kobu;
    const QString paper = QStringLiteral("80");
    const int width = escPosLineChars(paper);
    EscPosGenerator generator = escPosGeneratorFor(paper);
    QByteArray bytes = generator.reset();
    if (const auto bitmap = thermalPrinterLogoBitmap(logo, thermalPrinterLogoBox(paper)))
        bytes += generator.imageRaster(*bitmap);
    bytes += escPosReceiptItemHeaderBytes(generator, width);
    double total = 0;
    for (const OrderItemSummary& line : lines) {
        bytes += escPosReceiptItemBytes(generator, line, width);
        total += line.unit_price * double(line.quantity);
    }
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("Grand Total"), escPosMoneyText(total), width);
    bytes += escPosUpiQrSectionBytes(width, generator, paper, QStringLiteral("kitchen@upi"), QStringLiteral("Scan to pay"), total);
    bytes += generator.feed(3);
    bytes += generator.cut();
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    // Must run before the application is constructed, since that is when the platform setting is
    // read.
    kobu::bench::useOffscreenByDefault();
    QGuiApplication application(argc, argv);
    const int count = 50 * kobu::bench::benchScale(argc, argv);
    const auto lines = receiptLines(count);
    const QImage logo = logoPicture();
    // Built once outside the timing to get the byte count for the printed text; it also keeps
    // first-call costs out of the runs.
    const QByteArray first = buildReceipt(lines, logo);

    // Each run converts the logo again, so that work is part of the figure.
    const kobu::bench::Timings timings = kobu::bench::timeRuns(200, [&] { buildReceipt(lines, logo); });
    kobu::bench::printTimings(
        qPrintable(QStringLiteral("escpos receipt, %1 lines, logo and UPI QR at 80 mm, %2 bytes").arg(count).arg(first.size())), timings);
    return 0;
}

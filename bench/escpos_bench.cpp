// Times building a 50-line receipt at 80 mm with a logo raster and the UPI
// QR, from records to bytes, and prints the median of many runs.
#include "app/shared/printer/escpos_builders.h"
#include "app/shared/printer/escpos_order_blocks.h"
#include "app/shared/printer/thermal_logo.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

QList<kobu::OrderItemSummary> receiptLines()
{
    QList<kobu::OrderItemSummary> lines;
    for (int i = 1; i <= 50; ++i) {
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
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPoint(300, 150), 120, 120);
    return picture;
}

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const auto lines = receiptLines();
    const QImage logo = logoPicture();
    const QByteArray first = buildReceipt(lines, logo);

    std::vector<double> milliseconds;
    for (int run = 0; run < 200; ++run) {
        const auto start = std::chrono::steady_clock::now();
        buildReceipt(lines, logo);
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("escpos receipt, 50 lines, logo and UPI QR at 80 mm, %lld bytes: median %.3f ms (min %.3f, max %.3f, %zu runs)\n",
        static_cast<long long>(first.size()), milliseconds[milliseconds.size() / 2], milliseconds.front(), milliseconds.back(),
        milliseconds.size());
    return 0;
}

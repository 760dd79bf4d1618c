/*
 * Builds A5 QR posters as PDF bytes and runs their download from the settings screen. The two
 * download functions hand downloadPoster a builder and a file name function; the builder picks
 * name, label and logo address from the frame, and buildQrPosterPdfBytes loads the images and lays
 * out the page. Values are taken from the frame before a coroutine waits, because the frame may be
 * gone when it resumes. The small anonymous helpers wrap the PDF toolkit's elements, and
 * qrPosterRestaurantName serves both the page and the file name so that the two agree.
 */
#include "app/features/settings/qr_poster.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/shared/pdf/pdf_layout.h"
#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/qr_image.h"
#include "app/shared/utils/restaurant_action.h"

#include <exception>

namespace kobu {

namespace {

const QColor kInk(QStringLiteral("#111827"));
const QString kFallbackName = QStringLiteral("Restaurant Menu");
// A5 portrait.
constexpr double kPageWidth = 419.53;
// Both sizes are in points: A5 is 148 by 210 mm, which at 72 points to the inch gives 419.53 by
// 595.28.
constexpr double kPageHeight = 595.28;
constexpr double kPageMargin = 24;
// Room for the footer's 1 point rule, 10 point gap and 24 point logo row, 35 in all. The body's
// height is found by subtracting this, so a taller footer needs a larger value here.
constexpr double kFooterHeight = 36;

PdfElement text(const QString& value, double size, bool bold, const QColor& color, int maxLines = 0, double lineHeight = 0)
{
    PdfText t;
    t.text = value;
    t.style.size = size;
    t.style.bold = bold;
    t.style.color = color;
    t.style.lineHeight = lineHeight;
    t.maxLines = maxLines;
    t.align = PdfAlign::Center;
    return pdfElement(t);
}

PdfElement gap(double height)
{
    return pdfElement(PdfSpacer {0, height});
}

// A line is drawn as a filled box without a child, so the thickness is simply the box's height.
PdfElement rule(double thickness, const QColor& color)
{
    PdfBox box;
    box.fullWidth = true;
    box.height = thickness;
    box.fill = color;
    return pdfElement(box);
}

// The row sits in a full-width box because centring needs spare width around it.
PdfElement centredRow(PdfElements children)
{
    PdfRow row;
    row.children = std::move(children);
    PdfBox box;
    box.child = pdfElement(row);
    box.fullWidth = true;
    box.alignX = PdfAlign::Center;
    return pdfElement(box);
}

// The outer side must stay the picture plus its padding: 32 + 2 × 5 = 42.
PdfElement logoBox(const QImage& logo)
{
    PdfBox box;
    box.child = pdfElement(PdfImage {logo, 32, 32});
    box.width = 42;
    box.height = 42;
    box.padding = QMarginsF(5, 5, 5, 5);
    box.fill = Qt::white;
    box.borderWidth = 1;
    box.borderColor = QColor(QStringLiteral("#D4D4D8"));
    box.radius = 14;
    box.alignX = PdfAlign::Center;
    box.alignY = PdfAlign::Center;
    return pdfElement(box);
}

// The sizes belong together: 206 for the code plus 2 × 12 of padding makes 230. The image is 1236
// pixels wide, exactly 6 for each of the 206 points. Low error correction keeps the module count
// down for long links, so each module prints larger.
PdfElement qrBox(const QString& data)
{
    PdfBox box;
    // Drawn finely enough that the printer's scaling keeps every module sharp.
    box.child = pdfElement(PdfImage {kobuQrCodeImage(data, 0, 1236, QrErrorCorrection::Low), 206, 206});
    box.width = 230;
    box.height = 230;
    box.padding = QMarginsF(12, 12, 12, 12);
    box.fill = Qt::white;
    box.borderWidth = 1.1;
    box.borderColor = kInk;
    box.radius = 18;
    box.alignX = PdfAlign::Center;
    box.alignY = PdfAlign::Center;
    return pdfElement(box);
}

PdfElement footer(const QImage& appLogo)
{
    PdfElements row {text(QStringLiteral("Powered by Kobu"), 9.5, true, QColor(QStringLiteral("#71717A")))};
    if (!appLogo.isNull()) {
        row.push_back(pdfElement(PdfSpacer {7, 0}));
        // Height is fixed at 24 and width follows the picture's proportions: a 300 by 100 logo
        // becomes 72 by 24. The height test guards the division.
        const double width = appLogo.height() > 0 ? 24.0 * appLogo.width() / appLogo.height() : 24;
        row.push_back(pdfElement(PdfImage {appLogo, width, 24}));
    }
    PdfColumn column;
    column.children = {rule(1, QColor(QStringLiteral("#E4E4E7"))), gap(10), centredRow(row)};
    column.crossAlign = PdfAlign::Center;
    return pdfElement(column);
}

// Text of spaces alone counts as blank. The result is still empty when both are blank, so callers
// add their own last fallback.
QString trimmedOr(const QString& first, const QString& second)
{
    const QString a = first.trimmed();
    return a.isEmpty() ? second.trimmed() : a;
}

} // namespace

QString qrPosterInvitationText(const SettingsQrItem& item)
{
    return item.leadsNowhere ? QStringLiteral("This QR code points to no ordering site yet. Do not print it until the "
                                              "ordering site's address is set.")
                             : QStringLiteral("Open the menu, browse items, and place your order from your phone.");
}

QString qrPosterLinkIntroText(const SettingsQrItem& item)
{
    return item.leadsNowhere ? QStringLiteral("This link leads to no ordering site yet:")
                             : QStringLiteral("If scanning does not work, type this link:");
}

QColor qrPosterNoteColor(const SettingsQrItem& item, const QColor& usual)
{
    return item.leadsNowhere ? QColor(QStringLiteral("#B91C1C")) : usual;
}

// With a blank branding name and a restaurant called Spice Garden, branding is "Spice Garden". For
// an item named "Table 4", passing true returns that name, while false returns "Table 4". Table
// posters must therefore pass true, or the table would be printed as the restaurant.
QString qrPosterRestaurantName(const SettingsFrame& frame, const SettingsQrItem& item, bool useBrandingName)
{
    const QString branding = trimmedOr(frame.values().branding.restaurantName, frame.restaurant().name);
    const QString name = useBrandingName ? branding : trimmedOr(item.tableName, branding);
    return name.isEmpty() ? kFallbackName : name;
}

// The arguments are taken by value because this coroutine waits three times before it lays out the
// page, and a reference to a caller's string could dangle by then. Errors from loading are not
// caught here; downloadPoster turns them into a message.
QCoro::Task<QByteArray> buildQrPosterPdfBytes(SettingsQrItem item, QString restaurantName, QString tableLabel,
                                              QString logoAddress)
{
    QString name = restaurantName.trimmed();
    if (name.isEmpty())
        name = kFallbackName;
    const QString label = tableLabel.trimmed();
    // A null image is an accepted result: the header below then leaves out both the logo box and
    // its spacer, and the name takes the row.
    const QImage logo = co_await loadPdfImageProvider(logoAddress.trimmed());
    const QImage appLogo = co_await loadPdfAssetImageProvider();
    PdfDocument document(co_await loadPdfThemeData());

    PdfElements header;
    if (!logo.isNull()) {
        header.push_back(logoBox(logo));
        header.push_back(pdfElement(PdfSpacer {10, 0}));
        header.push_back(pdfElement(PdfExpanded {text(name, 22, true, kInk, 2)}));
    } else {
        header.push_back(pdfElement(PdfExpanded {text(name, 22, true, kInk, 2)}));
    }
    PdfElements body {
        centredRow(header),
        gap(14),
        rule(1.2, kInk),
        gap(18),
        text(QStringLiteral("SCAN TO ORDER"), 14, true, kInk),
        gap(8),
        text(qrPosterInvitationText(item), 10.5, item.leadsNowhere, qrPosterNoteColor(item, QColor(QStringLiteral("#52525B"))), 2),
        gap(18),
        centredRow({qrBox(item.orderUrl)}),
    };
    // The restaurant poster passes an empty label, so the gap above it goes too and leaves no hole
    // under the code.
    if (!label.isEmpty()) {
        body.push_back(gap(10));
        body.push_back(text(label, 15, true, kInk, 2));
    }
    body.push_back(gap(label.isEmpty() ? 14 : 12));
    body.push_back(text(qrPosterLinkIntroText(item), 9.5, item.leadsNowhere, qrPosterNoteColor(item, QColor(QStringLiteral("#71717A")))));
    body.push_back(gap(5));
    PdfText link;
    link.text = item.orderUrl;
    link.style = {9.2, true, QColor(QStringLiteral("#27272A")), 1.16};
    link.maxLines = 3;
    link.align = PdfAlign::Center;
    PdfBox linkBox;
    linkBox.child = pdfElement(link);
    linkBox.fullWidth = true;
    linkBox.padding = QMarginsF(10, 8, 10, 8);
    linkBox.fill = QColor(QStringLiteral("#F4F4F5"));
    linkBox.borderWidth = 0.8;
    linkBox.borderColor = QColor(QStringLiteral("#E4E4E7"));
    linkBox.radius = 12;
    body.push_back(pdfElement(linkBox));

    // The engine has no flexible height in a column: the body takes what the
    // footer leaves, so the footer sits at the bottom of the frame.
    const QMarginsF inner(22, 22, 22, 18);
    // 595.28 less two margins of 24 leaves 547.28, the full printable height of the page.
    const double frameHeight = kPageHeight - 2 * kPageMargin;
    PdfColumn bodyColumn;
    bodyColumn.children = std::move(body);
    bodyColumn.crossAlign = PdfAlign::Center;
    PdfBox bodyBox;
    bodyBox.child = pdfElement(bodyColumn);
    bodyBox.fullWidth = true;
    // 547.28 - 22 - 18 - 36 = 471.28. Changing the inner margins or the footer height moves this
    // with them, but content taller than the result has no room to grow into.
    bodyBox.height = frameHeight - inner.top() - inner.bottom() - kFooterHeight;
    PdfColumn frameColumn;
    frameColumn.children = {pdfElement(bodyBox), footer(appLogo)};
    PdfBox frameBox;
    frameBox.child = pdfElement(frameColumn);
    frameBox.fullWidth = true;
    frameBox.height = frameHeight;
    frameBox.padding = inner;
    frameBox.fill = Qt::white;
    frameBox.borderWidth = 1.3;
    frameBox.borderColor = kInk;
    frameBox.radius = 18;

    PdfPageFormat format {kPageWidth, kPageHeight, QMarginsF(kPageMargin, kPageMargin, kPageMargin, kPageMargin)};
    // The frame is exactly as tall as the printable area, so it fills one page; PdfKeep holds it
    // together rather than letting the multi-page layout split it.
    document.addMultiPage(format, {pdfElement(PdfKeep {pdfElement(frameBox)})});
    co_return document.save();
}

// Name, label and logo address are copied out before the wait and the frame is not read
// afterwards. Keep it so, since the frame is held only by reference here.
QCoro::Task<QByteArray> buildTableQrPosterPdfBytes(const SettingsFrame& frame, SettingsQrItem item)
{
    const QString name = qrPosterRestaurantName(frame, item, true);
    QString label = item.tableName.trimmed();
    if (label.isEmpty())
        label = QStringLiteral("Table");
    const QString logo = frame.values().branding.logoImage;
    co_return co_await buildQrPosterPdfBytes(item, name, label, logo);
}

// The item's own name comes first here, as its tableName holds the restaurant's display name, and
// the empty label drops the table line.
QCoro::Task<QByteArray> buildRestaurantQrPosterPdfBytes(const SettingsFrame& frame, SettingsQrItem item)
{
    const QString name = qrPosterRestaurantName(frame, item, false);
    const QString logo = frame.values().branding.logoImage;
    co_return co_await buildQrPosterPdfBytes(item, name, QString(), logo);
}

// The two names are cleaned separately and joined afterwards, so the hyphen and the suffix are not
// subject to the cleaning. The restaurant part uses the same name choice as the printed table
// poster.
QString tableQrPosterFileName(const SettingsFrame& frame, const SettingsQrItem& item)
{
    const QString table = item.tableName.trimmed();
    return pdfSafeFileName(qrPosterRestaurantName(frame, item, true)) + QLatin1Char('-')
        + pdfSafeFileName(table.isEmpty() ? QStringLiteral("table") : table) + QStringLiteral("-qr.pdf");
}

QString restaurantQrPosterFileName(const SettingsFrame& frame, const SettingsQrItem& item)
{
    return pdfSafeFileName(qrPosterRestaurantName(frame, item, false)) + QStringLiteral("-restaurant-qr.pdf");
}

namespace {

using PosterBuilder = QCoro::Task<QByteArray> (*)(const SettingsFrame&, SettingsQrItem);
using PosterFileName = QString (*)(const SettingsFrame&, const SettingsQrItem&);

// The common path of both downloads: name the file, build the bytes, share them, then report. The
// builder and the file name function must be a matching pair, or the file would be named
// differently from its page.
QCoro::Task<> downloadPoster(QPointer<SettingsFrame> frame, SettingsQrItem item, PosterBuilder build,
                             PosterFileName fileName, QString done, QString failed)
{
    if (!frame)
        co_return;
    // Made only after the null test, since it dereferences the frame.
    const RestaurantAction action(*frame);
    QString error;
    bool saved = false;
    try {
        // Worked out before the first wait, while the frame is known to exist.
        const QString name = fileName(*frame, item);
        auto making = build(*frame, item);
        const QByteArray bytes = co_await std::move(making);
        // Checked again after the build so that no save dialog opens for a restaurant the user has
        // already left.
        if (!action.current())
            co_return;
        saved = co_await shareKobuPdfTemporarily(bytes, name);
    } catch (const std::exception& e) {
        // The error is only kept here, so the one check below guards the frame for success and
        // failure alike.
        error = QString::fromUtf8(e.what());
    }
    // A Save As the user cancelled made no poster to speak of.
    if (!action.current() || (error.isEmpty() && !saved))
        co_return;
    if (error.isEmpty())
        frame->showSnack(done);
    else
        frame->showSnack(failed + error, true);
}

} // namespace

QCoro::Task<> downloadTableQrPoster(QPointer<SettingsFrame> frame, SettingsQrItem item)
{
    co_await downloadPoster(frame, item, &buildTableQrPosterPdfBytes, &tableQrPosterFileName,
                            QStringLiteral("Table QR poster generated."), QStringLiteral("Could not generate table QR poster: "));
}

QCoro::Task<> downloadRestaurantQrPoster(QPointer<SettingsFrame> frame, SettingsQrItem item)
{
    co_await downloadPoster(frame, item, &buildRestaurantQrPosterPdfBytes, &restaurantQrPosterFileName,
                            QStringLiteral("Restaurant QR poster generated."),
                            QStringLiteral("Could not generate restaurant QR poster: "));
}

// The leadsNowhere part is needed because the poster's wording changes with it even when the link
// is the same. Blank parts keep their place: link L, item and label T1, name Spice Garden and no
// logo give "L||T1||Spice Garden||T1||||".
QString qrPosterPreviewCacheKey(const SettingsQrItem& item, const QString& restaurantName, const QString& tableLabel,
                                const QString& logoAddress)
{
    return QStringList {item.orderUrl, item.tableName, restaurantName.trimmed(), tableLabel.trimmed(), logoAddress.trimmed(),
                        item.leadsNowhere ? QStringLiteral("nowhere") : QString()}
        .join(QStringLiteral("||"));
}

} // namespace kobu

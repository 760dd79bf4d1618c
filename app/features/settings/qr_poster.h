#pragma once

#include "app/features/settings/qr_generator_work.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <QCoro/QCoroTask>

namespace kobu {

class SettingsFrame;

// The poster's line under "SCAN TO ORDER" and the one above its written
// link. For a link that leads nowhere they say so instead, in red on paper.
QString qrPosterInvitationText(const SettingsQrItem& item);
QString qrPosterLinkIntroText(const SettingsQrItem& item);
QColor qrPosterNoteColor(const SettingsQrItem& item, const QColor& usual);

// The name a poster carries. With useBrandingName: the branding name, else
// the restaurant's. Without: the item's name first. "Restaurant Menu" when
// all are blank.
QString qrPosterRestaurantName(const SettingsFrame& frame, const SettingsQrItem& item, bool useBrandingName = false);

// One A5 page: name and logo, "SCAN TO ORDER", the code of the item's
// link drawn by us, the table label when given, the link written out and
// the footer. An unreachable logo is left out.
QCoro::Task<QByteArray> buildQrPosterPdfBytes(SettingsQrItem item, QString restaurantName, QString tableLabel,
                                              QString logoAddress);

// The posters of a table card and of the restaurant panel.
QCoro::Task<QByteArray> buildTableQrPosterPdfBytes(const SettingsFrame& frame, SettingsQrItem item);
QCoro::Task<QByteArray> buildRestaurantQrPosterPdfBytes(const SettingsFrame& frame, SettingsQrItem item);
// "spice-garden-table-1-qr.pdf", "spice-garden-restaurant-qr.pdf"
QString tableQrPosterFileName(const SettingsFrame& frame, const SettingsQrItem& item);
QString restaurantQrPosterFileName(const SettingsFrame& frame, const SettingsQrItem& item);

// Build, share, and say how it went; never throws.
QCoro::Task<> downloadTableQrPoster(QPointer<SettingsFrame> frame, SettingsQrItem item);
QCoro::Task<> downloadRestaurantQrPoster(QPointer<SettingsFrame> frame, SettingsQrItem item);

// The preview cache's key: link, name, restaurant name, table label, logo
// and whether the link leads nowhere, joined with "||".
QString qrPosterPreviewCacheKey(const SettingsQrItem& item, const QString& restaurantName, const QString& tableLabel,
                                const QString& logoAddress);

} // namespace kobu

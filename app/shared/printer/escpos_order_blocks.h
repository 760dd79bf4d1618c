#pragma once

#include "app/shared/models/order_summary.h"
#include "app/shared/models/restaurant_branding_settings.h"
#include "app/shared/printer/escpos_generator.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

// The order-line blocks and headers of kitchen tickets and bills.
namespace kobu {

// The item's name without a trailing copy of its variant ("Tea (Masala)"
// with variant "masala" is "Tea").
QString escPosCleanItemName(const OrderItemSummary& item);

QByteArray escPosReceiptItemBytes(EscPosGenerator& generator, const OrderItemSummary& item, int width);
QByteArray escPosKotItemBytes(EscPosGenerator& generator, const OrderItemSummary& item, int width);

// The restaurant's name, then the title between rules.
QByteArray escPosKotHeaderBytes(int width, EscPosGenerator& generator, const QString& restaurantName, const QString& title);

// Logo (when one loads), name, address, phone, GSTIN and FSSAI, then the
// title between rules. The generator must outlive the task.
QCoro::Task<QByteArray> escPosBrandingHeaderBytes(RestaurantBrandingSettings branding, int width, EscPosGenerator& generator,
                                                  QString paperSize, QString restaurantName, QString title);

} // namespace kobu

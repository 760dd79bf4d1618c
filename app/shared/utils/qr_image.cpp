/*
 * Encodes text as a QR symbol and paints its modules as black squares on white, inside a margin
 * two modules wide.
 */
#include "app/shared/utils/qr_image.h"

#include <QPainter>

#include <qrencode.h>

#include <algorithm>

namespace kobu {

QImage kobuQrCodeImage(const QString& text, int scale, int side, QrErrorCorrection correction)
{
    const QByteArray data = text.toUtf8();
    QRcode* code = QRcode_encodeString(data.constData(), 0,
                                        correction == QrErrorCorrection::Low ? QR_ECLEVEL_L : QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    const int modules = code->width;
    const int quiet = 2;
    // For 21 modules and side 210, 210 / 25 gives scale 8 and a 200-pixel image; a side below 25
    // gives 0, raised to 1 below, so the image then exceeds the side.
    if (side > 0)
        scale = side / (modules + 2 * quiet);
    scale = std::max(1, scale);
    const int size = (modules + 2 * quiet) * scale;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // The lowest bit of a module's byte marks it black.
            if (code->data[y * modules + x] & 1)
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
        }
    }
    painter.end();
    QRcode_free(code);
    return image;
}

} // namespace kobu

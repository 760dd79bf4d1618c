/*
 * Flattens transparency by painting over a white RGB32 canvas; the painter ends before that canvas
 * is returned.
 */
#include "app/shared/utils/opaque_image.h"

#include <QPainter>

namespace kobu {

QImage opaqueOnWhite(QImage image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

} // namespace kobu

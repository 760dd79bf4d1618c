#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/http_image.h"

namespace kobu {

QCoro::Task<QImage> loadPdfImageProvider(QString address)
{
    co_return co_await fetchHttpImage(std::move(address));
}

QCoro::Task<QImage> loadPdfAssetImageProvider()
{
    // Decoded once: every document's footer draws it.
    static const QImage image(QStringLiteral(":/icons/generated_logo.png"));
    co_return image;
}

} // namespace kobu

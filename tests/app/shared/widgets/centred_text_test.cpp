// Centred text drawn with its layout kept, against QPainter::drawText.
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/centred_text.h"
#include "app/shared/widgets/themed_widget.h"

#include <QImage>
#include <QPainter>

#include <functional>

#include <gtest/gtest.h>

namespace kobu {
namespace {

// Drawn as drawText centres it, the first time and from the kept layout:
// plain, cut, right-to-left, spaced and tabbed texts, in boxes of even and
// odd sizes and one too small for the text.
TEST(CentredTextTest, DrawnAsDrawTextCentresIt)
{
    installKobuTheme();
    const QString texts[] = {QStringLiteral("Available"), QStringLiteral("No image"), QStringLiteral("A very long…"),
                             QStringLiteral("\u0623\u062D\u0645\u062F 12"), QStringLiteral(" spaced "),
                             QStringLiteral("Fish & Chips"), QStringLiteral("Tab\there")};
    for (const QFont& font : {kobuWindowsFont(700, 11), kobuWindowsFont(500)}) {
        for (const QSize size : {QSize(130, 29), QSize(112, 72), QSize(131, 30), QSize(30, 14)}) {
            for (const QString& text : texts) {
                SCOPED_TRACE(text.toStdString() + " in " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
                const QRect box(QPoint(3, 2), size);
                const auto picture = [&](const std::function<void(QPainter&)>& paint) {
                    QImage image(140, 80, QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::white);
                    QPainter painter(&image);
                    painter.setFont(font);
                    painter.setPen(QColor(0x06, 0x5F, 0x46));
                    paint(painter);
                    return image;
                };
                const QImage expected = picture([&](QPainter& painter) { painter.drawText(box, Qt::AlignCenter, text); });
                for (int time = 0; time < 2; ++time)
                    EXPECT_EQ(picture([&](QPainter& painter) { kobuDrawCentredText(painter, box, text); }), expected);
            }
        }
    }
}

} // namespace
} // namespace kobu

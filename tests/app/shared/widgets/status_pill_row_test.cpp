// The painted pill row against what it replaces: StatusPills in a wrap
// layout, pixel for pixel, at widths that keep one row, wrap, and cut a
// pill wider than the row; and a pill's label against drawText.
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/pills.h"
#include "app/shared/widgets/themed_widget.h"
#include "app/shared/widgets/wrap_layout.h"

#include <QImage>
#include <QPainter>

#include <functional>

#include <gtest/gtest.h>

namespace kobu {
namespace {

const QList<StatusPillRow::Pill> kPills = {
    {QStringLiteral("From INR 150"), kobuArgb(0xFFF1F1F4), kobuArgb(0xFF141417)},
    {QStringLiteral("Available"), kobuArgb(0xFFD1FAE5), kobuArgb(0xFF065F46)},
    {QStringLiteral("Stock 8"), kobuArgb(0xFFE0F2FE), kobuArgb(0xFF075985)},
    {QStringLiteral("A very long variant name that never fits a narrow card - INR 1,250"), kobuArgb(0xFFFEE2E2),
     kobuArgb(0xFF991B1B)},
    {QStringLiteral("Full - INR 250"), kobuArgb(0xFFF1F1F4), kobuArgb(0xFF3F3F46)},
};

QImage drawn(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(StatusPillRowTest, DrawsAsStatusPillsInAWrapLayout)
{
    installKobuTheme();
    for (const int width : {1400, 420, 260, 90}) {
        SCOPED_TRACE(width);
        QWidget reference;
        auto* layout = new KobuWrapLayout(6, 6, &reference);
        for (const StatusPillRow::Pill& pill : kPills)
            layout->addWidget(new StatusPill(pill.label, pill.background, pill.foreground, &reference));
        StatusPillRow row(6, 6);
        row.setPills(kPills);
        ASSERT_EQ(row.labels().size(), kPills.size());
        EXPECT_EQ(row.labels().at(3), kPills.at(3).label);

        const int height = layout->heightForWidth(width);
        EXPECT_EQ(row.heightForWidth(width), height);
        EXPECT_EQ(row.sizeHint(), layout->sizeHint());
        EXPECT_EQ(row.minimumSizeHint(), layout->minimumSize());
        reference.resize(width, height);
        row.resize(width, height);
        reference.show();
        row.show();
        QList<QRect> boxes;
        for (const StatusPill* pill : reference.findChildren<StatusPill*>())
            boxes << pill->geometry();
        EXPECT_EQ(row.pillRects(), boxes);
        EXPECT_EQ(drawn(row), drawn(reference));
    }
}

// A pill draws its label as QPainter::drawText centres it, though it keeps
// the label's layout for the next pill: plain, cut, right-to-left, spaced
// and tabbed labels, in boxes of even and odd sizes and one too small.
TEST(StatusPillTest, LabelDrawnAsDrawTextCentresIt)
{
    installKobuTheme();
    const QString labels[] = {QStringLiteral("Available"), QStringLiteral("Full - INR 250"), QStringLiteral("A very long…"),
                              QStringLiteral("\u0623\u062D\u0645\u062F 12"), QStringLiteral(" spaced "),
                              QStringLiteral("Fish & Chips"), QStringLiteral("Tab\there")};
    const QColor background = kobuArgb(0xFFD1FAE5);
    const QColor foreground = kobuArgb(0xFF065F46);
    for (const QFont& font : {kobuWindowsFont(700, 12), kobuWindowsFont(500)}) {
        for (const QSize size : {QSize(150, 29), QSize(151, 30), QSize(50, 14)}) {
            for (const QString& label : labels) {
                SCOPED_TRACE(label.toStdString() + " in " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
                const QRect box(QPoint(3, 2), size);
                const auto picture = [&](const std::function<void(QPainter&)>& paint) {
                    QImage image(160, 40, QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::white);
                    QPainter painter(&image);
                    painter.setFont(font);
                    paint(painter);
                    return image;
                };
                const QImage expected = picture([&](QPainter& painter) {
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(background);
                    painter.drawRoundedRect(box, size.height() / 2.0, size.height() / 2.0);
                    painter.setPen(foreground);
                    painter.drawText(box.adjusted(10, 0, -10, 0), Qt::AlignCenter, label);
                });
                for (int time = 0; time < 2; ++time) {
                    EXPECT_EQ(picture([&](QPainter& painter) { kobuPaintStatusPill(painter, box, label, background, foreground); }),
                              expected);
                }
            }
        }
    }
}

} // namespace
} // namespace kobu

// The painted pill row against what it replaces: StatusPills in a wrap
// layout, pixel for pixel, at widths that keep one row, wrap, and cut a
// pill wider than the row.
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/pills.h"
#include "app/shared/widgets/wrap_layout.h"

#include <QImage>

#include <gtest/gtest.h>

namespace kobu {
namespace {

// The fourth label is the one too long for the narrow widths; the short ones around it show that
// wrapping goes on correctly before and after it.
const QList<StatusPillRow::Pill> kPills = {
    {QStringLiteral("From INR 150.00"), kobuArgb(0xFFF1F1F4), kobuArgb(0xFF141417)},
    {QStringLiteral("Available"), kobuArgb(0xFFD1FAE5), kobuArgb(0xFF065F46)},
    {QStringLiteral("Stock 8"), kobuArgb(0xFFE0F2FE), kobuArgb(0xFF075985)},
    {QStringLiteral("A very long variant name that never fits a narrow card - INR 1,250.00"), kobuArgb(0xFFFEE2E2),
     kobuArgb(0xFF991B1B)},
    {QStringLiteral("Full - INR 250.00"), kobuArgb(0xFFF1F1F4), kobuArgb(0xFF3F3F46)},
};

// Both widgets are brought to one pixel format, so that a difference between the images means a
// difference in what was painted.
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

        // The wrap layout's answer sizes both widgets; the painted row must reach the same height
        // by itself, or the images could not match.
        const int height = layout->heightForWidth(width);
        EXPECT_EQ(row.heightForWidth(width), height);
        EXPECT_EQ(row.sizeHint(), layout->sizeHint());
        EXPECT_EQ(row.minimumSizeHint(), layout->minimumSize());
        reference.resize(width, height);
        row.resize(width, height);
        // Showing the reference makes its layout place the pills, so their geometry can be read
        // only after this.
        reference.show();
        row.show();
        // Children are found in the order they were created, which is the order of kPills, so box
        // i belongs to pill i in both lists.
        QList<QRect> boxes;
        for (const StatusPill* pill : reference.findChildren<StatusPill*>())
            boxes << pill->geometry();
        EXPECT_EQ(row.pillRects(), boxes);
        EXPECT_EQ(drawn(row), drawn(reference));
    }
}

} // namespace
} // namespace kobu

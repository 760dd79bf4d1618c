/*
 * Measures how readable text is in a window's own rendering. Once the fades have ended the window
 * is grabbed as a picture, a widget's box is mapped into it, and the pixels in that box are
 * counted to find the background and the colour that contrasts most with it. The labels are found
 * by walking the widgets, while other callers name the areas themselves; either way one call reads
 * all its boxes from one picture. The results can then be filtered into messages for a failing
 * test.
 */
#include "tests/support/contrast.h"

#include "app/shared/widgets/fade_overlay.h"
#include "app/shared/widgets/painted_label.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <cmath>

namespace kobu::test {

namespace {

// Undoes the sRGB curve for one channel of 0 to 255, giving 0 to 1. Values up to 10 take the
// linear branch (10 / 255 is about 0.0392), from 11 on the power curve applies.
double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color)
{
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

DrawnText measure(const QImage& image, const QRect& box, const QString& text)
{
    DrawnText drawn;
    drawn.text = text;
    const QRect area = box.intersected(image.rect());
    // Nothing to read: the colours stay invalid and the ratio stays 1, the lowest there is.
    if (area.isEmpty())
        return drawn;
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Alpha is forced to opaque, so pixels that differ only in alpha count as one colour.
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    drawn.background = QColor::fromRgb(background);
    // A box of a single colour keeps this: foreground equals background, with a ratio of 1.
    drawn.foreground = drawn.background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrastRatio(QColor::fromRgb(it.key()), drawn.background);
        if (ratio > drawn.ratio) {
            drawn.ratio = ratio;
            drawn.foreground = QColor::fromRgb(it.key());
        }
    }
    return drawn;
}

QRect boxInWindow(QWidget* window, const QWidget* widget, const QRect& local)
{
    // Clipped while still in the widget's own coordinates, so what a scroll area hides is not
    // measured as if it were this widget.
    const QRect visible = local.intersected(widget->visibleRegion().boundingRect());
    return visible.translated(widget->mapTo(window, QPoint(0, 0)));
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Black on white gives 1.05 / 0.05 = 21; the order of the arguments does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void waitForFades(QWidget* window)
{
    const auto fading = [window] {
        for (const KobuFadeOverlay* fade : window->findChildren<KobuFadeOverlay*>()) {
            if (fade->isVisible())
                return true;
        }
        return false;
    };
    // Gives up without an error after 100 waits of 20 ms.
    for (int waited = 0; fading() && waited < 2000; waited += 20)
        QTest::qWait(20);
}

// The window as it stands once its fades ended.
static QImage settledPicture(QWidget* window)
{
    waitForFades(window);
    return window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QList<DrawnText> drawnLabels(QWidget* window)
{
    const QImage image = settledPicture(window);
    QList<DrawnText> drawn;
    // Labels, and texts painted as labels would draw them.
    for (QWidget* label : window->findChildren<QWidget*>()) {
        QString text;
        if (auto* shown = qobject_cast<QLabel*>(label))
            text = shown->text().trimmed();
        else if (auto* painted = qobject_cast<KobuPaintedLabel*>(label))
            text = painted->text().trimmed();
        if (text.isEmpty() || label->window() != window || !label->isVisibleTo(window))
            continue;
        // A label scrolled mostly out of sight is not read.
        const QRect box = boxInWindow(window, label, label->contentsRect()).intersected(image.rect());
        // With a height of 20, 9 visible pixels are skipped (18 < 20) and 10 are read.
        if (box.height() * 2 < label->contentsRect().height() || box.width() * 2 < label->contentsRect().width())
            continue;
        drawn << measure(image, box, text);
    }
    return drawn;
}

DrawnText drawnBox(QWidget* window, const QWidget* box, const QString& name)
{
    return drawnAreas(window, box, {{box->rect(), name}}).first();
}

QList<DrawnText> drawnAreas(QWidget* window, const QWidget* widget, const QList<QPair<QRect, QString>>& areas)
{
    const QImage image = settledPicture(window);
    QList<DrawnText> drawn;
    for (const auto& [area, text] : areas)
        drawn << measure(image, boxInWindow(window, widget, area), text);
    return drawn;
}

QStringList belowContrast(const QList<DrawnText>& texts, double minimum)
{
    QStringList low;
    for (const DrawnText& text : texts) {
        // Compared unrounded, so 4.496 against a minimum of 4.5 is listed although it prints as
        // 4.50.
        if (text.ratio < minimum) {
            low << QStringLiteral("\"%1\": %2 on %3 (%4)")
                       .arg(text.text.left(40), text.foreground.name(), text.background.name())
                       .arg(text.ratio, 0, 'f', 2);
        }
    }
    return low;
}

} // namespace kobu::test

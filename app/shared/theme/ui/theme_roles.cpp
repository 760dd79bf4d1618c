#include "app/shared/theme/ui/theme_roles.h"

#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_controller.h"

#include <QAbstractButton>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QStyle>

namespace kobu {

namespace {

// A property the sheet matches is read when the widget is polished: a
// widget polished already is polished again.
void setRoleProperty(QWidget* widget, const char* name, const QString& value)
{
    if (widget->property(name).toString() == value)
        return;
    widget->setProperty(name, value);
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

} // namespace

void setTextTone(QWidget* widget, TextTone tone)
{
    setRoleProperty(widget, "kobuTone", textToneName(tone));
}

void setSurfaceTone(QWidget* frame, SurfaceTone tone)
{
    setRoleProperty(frame, "kobuSurface", surfaceToneName(tone));
}

QColor currentToneColor(TextTone tone)
{
    return textToneColor(kobuCurrentTheme(), tone);
}

void redrawOnThemeChange(QWidget* page, std::function<void()> redraw)
{
    QPointer<QWidget> guard(page);
    QObject::connect(&KobuThemeController::instance(), &KobuThemeController::changed, page, [guard, redraw] {
        // Not inside the signal: the control that changed the theme may be
        // part of what is redrawn.
        QMetaObject::invokeMethod(
            guard, [guard, redraw] {
                if (guard)
                    redraw();
            },
            Qt::QueuedConnection);
    });
}

QIcon toneIcon(const QString& svgAsset, int size, TextTone tone, qreal devicePixelRatio)
{
    // A list draws the same few icons on every card: each is drawn once per
    // colour.
    static QHash<QString, QIcon> drawn;
    const QColor color = currentToneColor(tone);
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(svgAsset).arg(size).arg(color.rgba()).arg(devicePixelRatio);
    auto found = drawn.constFind(key);
    if (found == drawn.constEnd())
        found = drawn.insert(key, QIcon(kobuSvgPixmap(svgAsset, QSizeF(size, size), color, devicePixelRatio)));
    return *found;
}

void setToneIcon(QAbstractButton* button, const QString& svgAsset, int size, TextTone tone)
{
    const auto tint = [button, svgAsset, size, tone] {
        button->setIcon(toneIcon(svgAsset, size, tone, button->devicePixelRatioF()));
    };
    button->setIconSize(QSize(size, size));
    tint();
    QObject::connect(&KobuThemeController::instance(), &KobuThemeController::changed, button, tint);
}

} // namespace kobu

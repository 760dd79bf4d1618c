/*
 * Keeps a widget's look in step with the theme and the layout width. The theme controller's signal
 * and the widget's own events both end in refreshTheme(), which stores the layout flag before
 * applyTheme() reads it. The free functions make fonts and put fonts and colours on labels.
 */
#include "app/shared/widgets/themed_widget.h"

#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/theme/typography.h"
#include "app/shared/widgets/plain_text_labels.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace kobu {

KobuThemedWidget::KobuThemedWidget(QWidget* parent)
    : QWidget(parent)
{
    // Every screen is built of themed widgets: the first one puts the
    // label rule in place for the whole application.
    installPlainTextLabels();
    // Only connects: applyTheme() is still pure virtual here, so the first run is left to the
    // subclass.
    connect(&KobuThemeController::instance(), &KobuThemeController::changed, this,
        &KobuThemedWidget::refreshTheme);
}

void KobuThemedWidget::refreshTheme()
{
    m_desktop = kobuIsDesktopLayout(this);
    applyTheme();
    update();
}

bool KobuThemedWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::ParentChange:
        // Resizing on one side of the limit costs only this test. As the flag is stored before
        // applyTheme(), a resize made in there does not start another refresh.
        if (kobuIsDesktopLayout(this) != m_desktop)
            refreshTheme();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

QFont kobuWindowsFont(int weight, std::optional<double> pixelSize)
{
    TextStyle style;
    style.fontSize = pixelSize;
    return kobuWindowsTextStyle(style, weight).toFont(QApplication::font());
}

void kobuStyleLabel(QLabel* label, const QFont& font, TextTone tone)
{
    label->setFont(font);
    setTextTone(label, tone);
}

void kobuStyleLabel(QLabel* label, const QFont& font, const QColor& color)
{
    label->setFont(font);
    // Starts from the label's own palette, so its other roles keep their colours.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

} // namespace kobu

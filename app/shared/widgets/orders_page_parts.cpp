/*
 * Stateless helpers that create or adjust labels, buttons and scroll areas for a page.
 */
#include "app/shared/widgets/orders_page_parts.h"

#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/measured_label.h"
#include "app/shared/widgets/themed_widget.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

QLabel* styledLabel(const QString& text, int weight, std::optional<double> size, TextTone tone, QWidget* parent)
{
    auto* label = new MeasuredLabel(text, parent);
    label->setWordWrap(true);
    kobuStyleLabel(label, kobuWindowsFont(weight, size), tone);
    return label;
}

void makeOutlined(QPushButton* button, const QString& icon)
{
    button->setProperty("kobuOutlined", true);
    button->setCursor(Qt::PointingHandCursor);
    setToneIcon(button, icon, 18, TextTone::Strong);
}

// Starts from the label's current font, so call it after any styling that sets a font, or the
// strategy is lost.
void keepPlainLetters(QLabel* label)
{
    QFont font = label->font();
    // Without shaping the font's contextual alternates stay off.
    font.setStyleStrategy(QFont::PreferNoShaping);
    label->setFont(font);
}

QScrollArea* addPageScroll(QWidget* page)
{
    // The page must not have a layout yet, as Qt refuses a second one. The returned scroll area is
    // still empty, and the caller gives it its widget.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll);
    return scroll;
}

} // namespace kobu

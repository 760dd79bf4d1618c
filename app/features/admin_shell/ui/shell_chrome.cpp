/*
 * Draws the shell's command buttons and the sidebar of the wide layout. The sidebar owns one
 * highlight animation; its value is the vertical position at which NavList paints the coloured
 * bar, while the tab buttons above it paint just icon and text. setContent is the sidebar's input:
 * it rebuilds the buttons if the tabs changed and sends the bar to the current one. Taps leave
 * through the callback, and the selection moves only when setContent is called again.
 */
#include "app/features/admin_shell/ui/shell_chrome.h"

#include "app/shared/app/shell_tabs.h"
#include "app/shared/widgets/animated_admin_footer.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/themed_widget.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kobu {

namespace {

constexpr int kNavButtonHeight = 54;
// Distance between the tops of two buttons: 54 for the button and 8 for the gap. The third button
// starts at 2 * 62 = 124.
constexpr int kNavStep = 62;

// One tab in the sidebar: icon, label and a chevron while selected.
class WindowsAdminNavButton : public QAbstractButton {
public:
    WindowsAdminNavButton(int tabIndex, QWidget* parent)
        : QAbstractButton(parent)
        , m_tabIndex(tabIndex)
    {
        setText(shellTabLabel(tabIndex));
        setAccessibleName(text());
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kNavButtonHeight);
        // Makes Qt repaint the button when the mouse enters or leaves, which the hover shift in
        // paintEvent depends on.
        setAttribute(Qt::WA_Hover);
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown() && !m_selected)
            painter.setOpacity(0.78);
        // Hovering nudges icon and text to the right by 1.8 percent of the width, about 4.3 pixels
        // on a 240 pixel button. The selected button stays still.
        const double shift = underMouse() && !m_selected ? width() * 0.018 : 0;
        // The selected button has the highlight behind it, so it needs the colour meant for text
        // on the primary colour.
        const QColor color = m_selected ? kobuOnPrimary(this) : kobuTextStrong(this);
        painter.drawPixmap(QPointF(16 + shift, (height() - 24) / 2.0),
            footerIconPixmap(m_tabIndex, color, 24, devicePixelRatioF()));
        painter.setFont(kobuWindowsFont(800, 14));
        painter.setPen(color);
        // The text ends before the chevron's place: at a width of 240 it may run from 52 to 202,
        // and the chevron starts at 206.
        painter.drawText(QRectF(52 + shift, 0, width() - 90, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (m_selected) {
            painter.drawPixmap(QPointF(width() - 34, (height() - 20) / 2.0),
                kobuSvgPixmap(kKobuIconChevronRight, QSizeF(20, 20), color, devicePixelRatioF()));
        }
    }

private:
    int m_tabIndex;
    bool m_selected = false;
};

// Draws the moving highlight under the buttons.
class NavList : public QWidget {
public:
    NavList(QVariantAnimation* highlight, QWidget* parent)
        : QWidget(parent)
        , m_highlight(highlight)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kobuPrimary(this));
        // A parent is painted before its children, so the bar lies under the buttons, which fill
        // no background of their own.
        painter.drawRoundedRect(QRectF(0, m_highlight->currentValue().toDouble(), width(), kNavButtonHeight), 18, 18);
    }
    void resizeEvent(QResizeEvent*) override
    {
        // The buttons are placed by hand and not by a layout, so their width has to follow here.
        // They may also have been created before the list got its final width.
        for (QAbstractButton* button : findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            button->resize(width(), button->height());
    }

private:
    QVariantAnimation* m_highlight;
};

} // namespace

ShellCommandButton::ShellCommandButton(const QString& label, const QString& iconPath, QWidget* parent)
    : QAbstractButton(parent)
    , m_iconPath(iconPath)
    , m_spin(new QVariantAnimation(this))
{
    setToolTip(label);
    setAccessibleName(label);
    setFixedSize(42, 42);
    setCursor(Qt::PointingHandCursor);
    m_spin->setDuration(1840);
    m_spin->setEasingCurve(QEasingCurve::OutCubic);
    // Start and end are equal, so nothing turns until spinTo sets another end.
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(0.0);
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

// Takes the total number of turns so far, not a number to add. Repeating the same total does
// nothing, which lets the shell call this on each sync. If the total goes from 2 to 3 while the
// icon is still at 1.4, it turns on from 1.4 to 3 without a jump.
void ShellCommandButton::spinTo(int turns)
{
    if (m_spin->endValue().toDouble() == turns)
        return;
    m_spin->stop();
    m_spin->setStartValue(m_spin->currentValue().isValid() ? m_spin->currentValue() : QVariant(0.0));
    m_spin->setEndValue(double(turns));
    m_spin->start();
}

void ShellCommandButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    else if (isDown())
        painter.setOpacity(0.72);
    const double turns = m_spin->currentValue().toDouble();
    // Moves the origin to the button's centre, so the icon turns around its own middle; drawing 20
    // pixels from -10 centres it there. A whole number of turns leaves it upright.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(turns * 360.0);
    painter.drawPixmap(QPointF(-10, -10),
        kobuSvgPixmap(m_iconPath, QSizeF(20, 20), kobuTextStrong(this), devicePixelRatioF()));
}

WindowsAdminSidebar::WindowsAdminSidebar(OnTap onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_highlight(new QVariantAnimation(this))
{
    setFixedWidth(276);
    m_highlight->setDuration(260);
    m_highlight->setEasingCurve(QEasingCurve::OutCubic);
    m_highlight->setStartValue(0.0);
    m_highlight->setEndValue(0.0);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 20, 18, 20);
    column->setSpacing(0);

    auto* brand = new QHBoxLayout;
    auto* logoBox = new QLabel(this);
    logoBox->setFixedSize(66, 66);
    logoBox->setAlignment(Qt::AlignCenter);
    // A style sheet holds the colour as fixed text, so it has to be written again when the theme
    // changes. The label is the connection's context, which ends the connection with the label.
    const auto paintLogoBox = [logoBox] {
        logoBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(kobuPrimary(logoBox).name()));
    };
    paintLogoBox();
    connect(&KobuThemeController::instance(), &KobuThemeController::changed, logoBox, paintLogoBox);
    // The logo is a coloured badge of its own: a tint would flatten it.
    logoBox->setPixmap(kobuSvgPixmap(QStringLiteral(":/icons/kobu_logo.svg"), QSizeF(46, 46), std::nullopt,
        devicePixelRatioF()));
    brand->addWidget(logoBox);
    auto* names = new QVBoxLayout;
    auto* appName = new QLabel(QStringLiteral("Kobu"), this);
    auto* tagline = new QLabel(QStringLiteral("Windows workspace"), this);
    kobuStyleLabel(appName, kobuWindowsFont(900, 22), TextTone::Strong);
    kobuStyleLabel(tagline, kobuWindowsFont(600, 12), TextTone::Muted);
    names->addStretch(1);
    names->addWidget(appName);
    names->addWidget(tagline);
    names->addStretch(1);
    brand->addSpacing(12);
    brand->addLayout(names, 1);
    column->addLayout(brand);
    column->addSpacing(16);

    m_restaurant = new QLabel(this);
    m_restaurant->setWordWrap(true);
    m_restaurant->setMaximumHeight(48);
    m_profile = new QLabel(this);
    kobuStyleLabel(m_restaurant, kobuWindowsFont(800, 16), TextTone::Strong);
    kobuStyleLabel(m_profile, kobuWindowsFont(600, 12), TextTone::Muted);
    column->addWidget(m_restaurant);
    column->addWidget(m_profile);
    column->addSpacing(20);

    // The list has no layout of its own; setContent gives it its height and places the buttons in
    // it.
    m_nav = new NavList(m_highlight, this);
    connect(m_highlight, &QVariantAnimation::valueChanged, m_nav, qOverload<>(&QWidget::update));
    column->addWidget(m_nav);
    column->addStretch(1);
    auto* note = new QLabel(QStringLiteral("Built for keyboard, mouse, reports, printers, and long restaurant shifts."), this);
    note->setWordWrap(true);
    kobuStyleLabel(note, kobuWindowsFont(600, 12), TextTone::Muted);
    column->addWidget(note);
}

QString WindowsAdminSidebar::restaurantName() const { return m_restaurant->text(); }

void WindowsAdminSidebar::setContent(const QString& restaurantName, const QString& profileLabel, int currentTab,
    const QList<int>& visibleIndexes)
{
    m_restaurant->setText(restaurantName);
    m_profile->setText(profileLabel);
    // An empty list falls back to the orders tab, so there is at least one button for the
    // highlight to sit on.
    const QList<int> indexes = visibleIndexes.isEmpty() ? QList<int>{kOrdersTab} : visibleIndexes;
    // Buttons are replaced only when the tabs differ, so the usual sync just moves the selection.
    if (indexes != m_indexes) {
        qDeleteAll(m_buttons);
        m_buttons.clear();
        m_indexes = indexes;
        for (int i = 0; i < m_indexes.size(); ++i) {
            const int index = m_indexes[i];
            auto* button = new WindowsAdminNavButton(index, m_nav);
            button->setGeometry(0, i * kNavStep, m_nav->width(), kNavButtonHeight);
            connect(button, &QAbstractButton::clicked, this, [this, index] { m_onTap(index); });
            // Children added to a parent that is already visible stay hidden until they are shown.
            button->show();
            m_buttons.append(button);
        }
        m_nav->setFixedHeight(int(m_indexes.size()) * kNavStep);
    }
    // A current tab that is not in the list gives -1 from indexOf, which becomes 0, so the first
    // button is marked.
    const int position = std::max<int>(0, int(m_indexes.indexOf(currentTab)));
    for (int i = 0; i < m_buttons.size(); ++i)
        static_cast<WindowsAdminNavButton*>(m_buttons[i])->setSelected(i == position);
    const double target = position * kNavStep;
    // Compared with the animation's goal and not its present value, so a repeated call during the
    // glide does not restart it.
    if (m_highlight->endValue().toDouble() != target) {
        m_highlight->stop();
        // Starts from where the bar is now. A move from the second to the fourth button runs from
        // 62 to 186; if a new tap comes at 100, the bar goes on from 100.
        m_highlight->setStartValue(m_highlight->currentValue());
        m_highlight->setEndValue(target);
        m_highlight->start();
    }
}

void WindowsAdminSidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kobuBorder(this), 1));
    painter.setBrush(kobuSurface(this));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 30, 30);
}

} // namespace kobu

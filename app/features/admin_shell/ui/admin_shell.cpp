/*
 * Puts one stack of tab pages into one of two frames, a wide one with sidebar and top bar or a
 * narrow one with app bar and footer. Taps and button clicks go to the AdminShellState, whose
 * changed signal comes back to syncFromState; that builds missing pages, picks the current one and
 * refreshes the labels and buttons of both frames. Both frames must exist before the first
 * chooseLayout, because it moves the tab stack into one of them. A tab switch in the narrow frame
 * is shown by two pictures sliding over the stack, which has already switched underneath.
 */
#include "app/features/admin_shell/ui/admin_shell.h"

#include "app/features/admin_shell/ui/set_aside_notice_dialog.h"
#include "app/features/admin_shell/ui/shell_chrome.h"
#include "app/features/admin_shell/ui/shell_tab_pages.h"
#include "app/shared/widgets/animated_admin_footer.h"
#include "app/shared/notifications/ui/windows_in_app_alert_card.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/box_shadow.h"
#include "app/shared/widgets/themed_widget.h"
#include "app/shared/widgets/top_activity_snack.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kobu {

namespace {

const QString kShellLogTag = QStringLiteral("[Kobu Shell]");
// Bottom margin of the narrow body's layout, in pixels. The footer is not in that layout, so
// without this margin the pages would run under it.
constexpr int kFooterReserve = 92;

constexpr double kTopBarRadius = 24;
constexpr double kPanelRadius = 30;

// PaintedBox and PanelCorners both fill with this colour. It has to be the same in both, or the
// repainted corners would stand out from the background around the panel.
QColor desktopBackground(const QWidget* context)
{
    return kobuArgb(kobuIsDark(context) ? 0xFF0D0E12 : 0xFFEFF1F5);
}

// The top bar and the panel cast shadows in the light theme only.
QList<KobuBoxShadow> shellShadow(const QWidget* context)
{
    return kobuIsDark(context) ? QList<KobuBoxShadow>{} : kobuSoftShadow(context);
}

// A filled, rounded area: the desktop background, the top bar and the panel.
class PaintedBox : public QWidget {
public:
    enum class Kind { DesktopBackground, TopBar, Panel };
    PaintedBox(Kind kind, QWidget* parent)
        : QWidget(parent)
        , m_kind(kind)
    {
        // A repaint is enough on a theme change, since the colours are looked up in paintEvent and
        // not kept.
        connect(&KobuThemeController::instance(), &KobuThemeController::changed, this, qOverload<>(&QWidget::update));
    }

    // The background paints the shadows of the boxes on it.
    void setShadowed(QList<QPair<QWidget*, double>> boxes) { m_shadowed = std::move(boxes); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = kobuIsDark(this);
        switch (m_kind) {
        case Kind::DesktopBackground:
            painter.fillRect(rect(), desktopBackground(this));
            // geometry() is relative to a box's parent, so the boxes must be direct children of
            // this widget for their shadows to land in the right place.
            for (const auto& [box, radius] : std::as_const(m_shadowed)) {
                if (box->isVisible())
                    kobuPaintBoxShadows(painter, box->geometry(), radius, shellShadow(this));
            }
            return;
        case Kind::TopBar:
            painter.setPen(QPen(kobuBorder(this), 1));
            painter.setBrush(kobuSurface(this));
            // The one-pixel pen is centred on the path, so the half-pixel inset keeps the whole
            // stroke inside the widget: on the 58 pixel high bar the path runs from 0.5 to 57.5
            // and the stroke covers 0 to 58.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kTopBarRadius, kTopBarRadius);
            return;
        case Kind::Panel:
            painter.setPen(QPen(kobuBorder(this), 1));
            painter.setBrush(kobuArgb(dark ? 0xFF111217 : 0xFFF8F9FB));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius, kPanelRadius);
            return;
        }
    }

private:
    Kind m_kind;
    // Plain pointers with a corner radius each. The boxes are children of the background that
    // paints them, so they live as long as it does, unless someone deletes one early.
    QList<QPair<QWidget*, double>> m_shadowed;
};

// Laid over the panel's content: what lies outside the panel's rounded
// corners is painted again as the background (with the panel's shadow),
// and the border is drawn over the content's edge, so the content is
// clipped to the rounded panel.
class PanelCorners : public QWidget {
public:
    explicit PanelCorners(QWidget* panel)
        : QWidget(panel)
    {
        // The overlay covers the whole panel; without this it would take the clicks meant for the
        // tab page below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The overlay is in no layout, so it learns of the panel's new size by watching its resize
        // events.
        panel->installEventFilter(this);
        setGeometry(panel->rect());
        connect(&KobuThemeController::instance(), &KobuThemeController::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        }
        // False lets the panel go on to handle the event itself.
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        QPainterPath inside;
        inside.addRoundedRect(box, kPanelRadius, kPanelRadius);
        QPainterPath corners;
        corners.addRect(box);
        // The full rectangle minus the rounded one leaves the four corner pieces, and clipping to
        // them keeps the fill below off the content.
        corners = corners.subtracted(inside);
        painter.save();
        painter.setClipPath(corners);
        painter.fillRect(rect(), desktopBackground(this));
        // The overlay has the panel's size and position, so the same radius and shadow list
        // continue the shadow that the desktop background paints around the panel.
        kobuPaintBoxShadows(painter, box, kPanelRadius, shellShadow(this));
        // Drops the corner clip; with it still set, the straight parts of the border would not be
        // drawn.
        painter.restore();
        painter.setPen(QPen(kobuBorder(this), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius, kPanelRadius);
    }
};

// The two pages of a narrow-layout tab switch, painted while they slide.
class SlideOverlay : public QWidget {
public:
    // Reduces the direction to a sign, so a larger step does not slide further; 0 counts as 1. The
    // animation starts at once, and onDone runs when it reaches its end.
    SlideOverlay(const QPixmap& leaving, const QPixmap& arriving, int direction, std::function<void()> onDone,
        QWidget* parent)
        : QWidget(parent)
        , m_leaving(leaving)
        , m_arriving(arriving)
        , m_direction(direction < 0 ? -1 : 1)
        , m_animation(new QVariantAnimation(this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_animation->setDuration(280);
        m_animation->setEasingCurve(QEasingCurve::OutQuart);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        connect(m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        connect(m_animation, &QVariantAnimation::finished, this, [this, onDone] {
            // The overlay only hides here. The shell still points to it and deletes it at the next
            // slide or layout change.
            hide();
            onDone();
        });
        m_animation->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double t = m_animation->currentValue().toDouble();
        QPainter painter(this);
        painter.setClipRect(rect());
        const double w = width();
        // The pictures move side by side, one width apart. With a width of 400, direction 1 and t
        // at 0.25, the leaving page is drawn at -100 and the arriving one at 300; with direction
        // -1 they are at 100 and -300.
        painter.drawPixmap(QPointF(-m_direction * t * w, 0), m_leaving);
        painter.drawPixmap(QPointF(m_direction * (1 - t) * w, 0), m_arriving);
    }

private:
    QPixmap m_leaving;
    QPixmap m_arriving;
    int m_direction;
    QVariantAnimation* m_animation;
};

QLabel* styledLabel(QWidget* parent, int weight, double size)
{
    auto* label = new QLabel(parent);
    label->setFont(kobuWindowsFont(weight, size));
    return label;
}

} // namespace

// The state is created first because the command buttons connect to it while the frames are built.
// The tab stack has no place in a layout until chooseLayout gives it one.
AdminShell::AdminShell(UserAccess access, AdminShellState::SignOut signOut, QWidget* parent)
    : QWidget(parent)
    , m_state(new AdminShellState(std::move(access), std::move(signOut), this))
    , m_root(new QStackedWidget(this))
    , m_notLoaded(new QLabel(QStringLiteral("Restaurant not loaded."), this))
    , m_tabStack(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_root);
    m_notLoaded->setAlignment(Qt::AlignCenter);
    m_root->addWidget(m_notLoaded);
    buildDesktop();
    buildMobile();
    m_alertOverlay = new WindowsInAppAlertOverlay(
        [this](const KobuWindowsInAppAlert& alert) { m_state->handleWindowsInAppAlertTap(alert); },
        [this] { m_state->dismissWindowsInAppAlert(); }, this);

    connect(m_state, &AdminShellState::changed, this, &AdminShell::syncFromState);
    connect(m_state, &AdminShellState::notice, this,
        [this](const QString& message) { showKobuTopActivitySnack(this, message); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        // Resumes only on the change from inactive to active. m_wasActive starts as true, so an
        // active report right after the start does not count as a return.
        if (active && !m_wasActive)
            m_state->resume();
        m_wasActive = active;
    });
    // Started after the connections above, so that signals sent during the start already reach the
    // shell.
    m_state->start();
    chooseLayout();
    syncFromState();
}

// The panel's layout stays empty here; chooseLayout inserts the tab stack. The corner overlay is a
// child of the panel but not in its layout, so it can lie over the content.
void AdminShell::buildDesktop()
{
    m_desktop = new PaintedBox(PaintedBox::Kind::DesktopBackground, m_root);
    auto* row = new QHBoxLayout(m_desktop);
    row->setContentsMargins(22, 22, 22, 22);
    row->setSpacing(22);
    m_sidebar = new WindowsAdminSidebar([this](int index) { tapTab(index); }, m_desktop);
    row->addWidget(m_sidebar);
    auto* column = new QVBoxLayout;
    column->setSpacing(14);
    auto* topBar = new PaintedBox(PaintedBox::Kind::TopBar, m_desktop);
    topBar->setFixedHeight(58);
    auto* topRow = new QHBoxLayout(topBar);
    topRow->setContentsMargins(12, 8, 12, 8);
    topRow->setSpacing(8);
    topRow->addStretch(1);
    addCommandButtons(topRow, topBar);
    column->addWidget(topBar);
    m_desktopPanel = new PaintedBox(PaintedBox::Kind::Panel, m_desktop);
    auto* panelLayout = new QVBoxLayout(m_desktopPanel);
    // One pixel on each side keeps the content off the panel's border line.
    panelLayout->setContentsMargins(1, 1, 1, 1);
    m_panelCorners = new PanelCorners(m_desktopPanel);
    column->addWidget(m_desktopPanel, 1);
    row->addLayout(column, 1);
    static_cast<PaintedBox*>(m_desktop)->setShadowed({{topBar, kTopBarRadius}, {m_desktopPanel, kPanelRadius}});
    m_root->addWidget(m_desktop);

}

// The footer is a child of the body outside its layout, so it can float over the lower edge. The
// event filter installed on the body is what places it there.
void AdminShell::buildMobile()
{
    m_mobile = new QWidget(m_root);
    auto* column = new QVBoxLayout(m_mobile);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* appBar = new QWidget(m_mobile);
    appBar->setFixedHeight(64);
    auto* barRow = new QHBoxLayout(appBar);
    barRow->setContentsMargins(16, 6, 8, 6);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_appBarTitle = styledLabel(appBar, 900, 20);
    m_appBarProfile = styledLabel(appBar, 800, 11);
    setTextTone(m_appBarTitle, TextTone::Strong);
    setTextTone(m_appBarProfile, TextTone::Muted);
    titles->addStretch(1);
    titles->addWidget(m_appBarTitle);
    titles->addWidget(m_appBarProfile);
    titles->addStretch(1);
    barRow->addLayout(titles, 1);
    addCommandButtons(barRow, appBar);
    column->addWidget(appBar);
    // The body runs behind the footer; the tabs keep its height free.
    m_mobileBody = new QWidget(m_mobile);
    auto* bodyLayout = new QVBoxLayout(m_mobileBody);
    bodyLayout->setContentsMargins(0, 0, 0, kFooterReserve);
    column->addWidget(m_mobileBody, 1);
    m_footer = new AnimatedAdminFooter([this](int index) { tapTab(index); }, m_mobileBody);
    m_mobileBody->installEventFilter(this);
    m_root->addWidget(m_mobile);

}

// Runs once per frame, so the lists end up with the buttons of both. syncFromState updates them
// together, and the hidden frame is right as soon as it is shown. Logout is not kept in a list
// because nothing about it changes later.
void AdminShell::addCommandButtons(QHBoxLayout* row, QWidget* bar)
{
    auto* back = new ShellCommandButton(QStringLiteral("Back"), QStringLiteral(":/icons/arrow_back_rounded.svg"), bar);
    auto* refresh = new ShellCommandButton(QStringLiteral("Refresh current page"),
        QStringLiteral(":/icons/refresh_rounded.svg"), bar);
    auto* logout = new ShellCommandButton(QStringLiteral("Logout"), QStringLiteral(":/icons/logout_rounded.svg"), bar);
    row->addWidget(back);
    row->addWidget(refresh);
    row->addWidget(logout);
    connect(back, &QAbstractButton::clicked, m_state, &AdminShellState::handleShellBackPressed);
    connect(refresh, &QAbstractButton::clicked, this, &AdminShell::triggerRefresh);
    connect(logout, &QAbstractButton::clicked, this, &AdminShell::triggerSignOut);
    m_backButtons.append(back);
    m_refreshButtons.append(refresh);
}

void AdminShell::triggerRefresh()
{
    // Nothing waits for the result here. Progress shows through the state, from which
    // syncFromState reads whether a refresh runs and how far the icon should have turned.
    runDetached(m_state->refreshCurrentPage(), kShellLogTag);
}

void AdminShell::triggerSignOut()
{
    runDetached(m_state->signOut(), kShellLogTag);
}

// Shared by the sidebar and the footer. The state is told which layout is shown; the page itself
// changes later, through syncFromState.
void AdminShell::tapTab(int tabIndex)
{
    m_state->selectFooterPage(tabIndex, m_desktopShown);
}

QWidget* AdminShell::tabPlace(int tabIndex) const
{
    // Null for an index out of range and for a tab whose slot was not built yet, so callers have
    // to check.
    if (tabIndex < 0 || tabIndex >= kShellTabCount || !m_slots[tabIndex])
        return nullptr;
    return m_slots[tabIndex]->currentWidget();
}

QWidget* AdminShell::currentTabPlace() const { return tabPlace(m_state->currentTab()); }

// Runs on resizes and shows, and returns early unless the layout really changes. m_desktopShown
// starts as true, so without m_layoutChosen the first call in a wide window would return here and
// the tab stack would never get a place.
void AdminShell::chooseLayout()
{
    const bool desktop = kobuIsDesktopLayout(this);
    if (m_layoutChosen && desktop == m_desktopShown)
        return;
    m_layoutChosen = true;
    m_desktopShown = desktop;
    // The tabs move between the layouts; their states stay.
    QWidget* host = desktop ? m_desktopPanel : m_mobileBody;
    m_tabStack->setParent(host);
    static_cast<QVBoxLayout*>(host->layout())->insertWidget(0, m_tabStack);
    // setParent hides a widget, so it has to be shown again.
    m_tabStack->show();
    // The stack has just become the panel's newest child and would lie above the corner overlay.
    m_panelCorners->raise();
    m_alertOverlay->setHost(host);
    // A running slide has pictures in the old layout's size and sits in the old host, so it is
    // dropped.
    if (m_slideOverlay) {
        m_slideOverlay->deleteLater();
        m_slideOverlay = nullptr;
    }
    // Called directly, because an overlay that is being deleted may never reach the end that would
    // report it.
    m_state->finishSlide();
    syncFromState();
}

// A slot holds up to three pages: the membership card, the role card and the real view. The checks
// run in that order, so a lost membership wins over a missing role. Pages are built when first
// needed and then kept, so a view that was covered by a card comes back as it was.
void AdminShell::ensureTabBuilt(int tabIndex)
{
    if (tabIndex < 0 || tabIndex >= kShellTabCount)
        return;
    // Slots join the stack in the order they are built, so a position in m_tabStack is not a tab
    // index; pages are chosen by pointer instead.
    if (!m_slots[tabIndex]) {
        m_slots[tabIndex] = new QStackedWidget(m_tabStack);
        m_tabStack->addWidget(m_slots[tabIndex]);
    }
    QStackedWidget* slot = m_slots[tabIndex];
    // No figures of a restaurant the user left stay on any tab.
    if (m_state->membershipLost()) {
        if (!m_memberCards[tabIndex]) {
            m_memberCards[tabIndex] = buildMembershipLostCard(slot);
            slot->addWidget(m_memberCards[tabIndex]);
        }
        slot->setCurrentWidget(m_memberCards[tabIndex]);
        return;
    }
    if (!m_state->canAccessTab(tabIndex)) {
        if (!m_roleCards[tabIndex]) {
            m_roleCards[tabIndex] = buildRoleBlockedCard(tabIndex, slot);
            slot->addWidget(m_roleCards[tabIndex]);
        }
        slot->setCurrentWidget(m_roleCards[tabIndex]);
        return;
    }
    if (!m_tabViews[tabIndex]) {
        m_tabViews[tabIndex] = buildShellTabPage(tabIndex, *m_state, slot);
        slot->addWidget(m_tabViews[tabIndex]);
    }
    slot->setCurrentWidget(m_tabViews[tabIndex]);
}

void AdminShell::ensureTabsBuilt()
{
    QList<int> wanted;
    // The wide layout builds the visible tabs ahead of a tap, the narrow one just those already
    // visited. The current tab may appear twice in the list, which does no harm: the second pass
    // finds its page and selects it again.
    if (m_desktopShown) {
        wanted = m_state->visibleFooterIndexes();
        wanted.append(m_state->currentTab());
    } else {
        wanted = m_state->visitedTabs().values();
    }
    std::sort(wanted.begin(), wanted.end());
    for (int index : wanted)
        ensureTabBuilt(index);
    // A slot that exists keeps following the role (a switch may change it).
    for (int index = 0; index < kShellTabCount; ++index) {
        if (m_slots[index])
            ensureTabBuilt(index);
    }
}

// The one place where state becomes widgets, run after each changed signal and layout change, so
// it has to be cheap and harmless to repeat. Without a selected restaurant it shows the fallback
// label and leaves the rest untouched.
void AdminShell::syncFromState()
{
    const auto& selected = m_state->selectedRestaurant();
    if (!selected) {
        m_root->setCurrentWidget(m_notLoaded);
        return;
    }
    // Taken before the stack switches, as the slide needs the old page. It is null on the first
    // run, which then shows no slide.
    QWidget* leaving = m_tabStack->currentWidget();
    ensureTabsBuilt();
    // Comes after building, so pages created just now exist when the inputs go out.
    m_state->deliverTabInputs();
    const int current = m_state->currentTab();
    // The counter tells a new switch from a repeated signal. With 3 shown and 4 in the state a
    // slide starts; the next signal finds 4 and 4 and does not start it again.
    const bool slide = !m_desktopShown && m_state->slideCounter() != m_shownSlideCounter && m_state->isSlideAnimating();
    // Stored in the wide layout too, so a switch made there is not replayed as a slide after the
    // window gets narrow.
    m_shownSlideCounter = m_state->slideCounter();
    if (m_slots[current])
        m_tabStack->setCurrentWidget(m_slots[current]);
    if (slide && leaving && leaving != m_tabStack->currentWidget())
        startSlide(leaving);

    m_root->setCurrentWidget(m_desktopShown ? m_desktop : m_mobile);
    // An admin hears once of rows a database upgrade set aside.
    if (selected->id != m_setAsideAskedFor && m_state->effectiveAccess().isAdminForRestaurant(selected->id)) {
        // Noted before the question is sent, so signals that arrive while the answer is pending do
        // not ask again. Only the last id is kept: going from one restaurant to another and back
        // asks anew.
        m_setAsideAskedFor = selected->id;
        // The shell may be gone when the answer comes, so it is passed as a guarded pointer.
        runDetached(offerSetAsideNotice(QPointer<QWidget>(this), selected->id), kShellLogTag);
    }
    const QString profile = m_state->profileLabel();
    const QList<int> visible = m_state->visibleFooterIndexes();
    m_sidebar->setContent(selected->name, profile, current, visible);
    m_footer->setTabs(current, visible);
    m_appBarTitle->setText(shellTabLabel(current));
    m_appBarProfile->setText(profile);
    const bool back = m_state->hasInternalBackTarget();
    for (ShellCommandButton* button : m_backButtons)
        button->setVisible(back);
    for (ShellCommandButton* button : m_refreshButtons) {
        button->setEnabled(!m_state->isRefreshing());
        button->spinTo(m_state->refreshSpinCount());
    }
}

// Expects the stack to have switched already: the leaving page is hidden by now, but grab() can
// still render it.
void AdminShell::startSlide(QWidget* leaving)
{
    if (m_slideOverlay)
        m_slideOverlay->deleteLater();
    const QPixmap leavingPicture = leaving->grab();
    const QPixmap arrivingPicture = m_tabStack->currentWidget()->grab();
    QPointer<AdminShellState> state(m_state);
    auto* overlay = new SlideOverlay(leavingPicture, arrivingPicture, m_state->slideDirection(),
        [state] {
            if (state)
                state->finishSlide();
        },
        m_tabStack->parentWidget());
    // The overlay shares the stack's parent, so the stack's geometry fits it unchanged.
    overlay->setGeometry(m_tabStack->geometry());
    overlay->show();
    // The order matters: the overlay goes above the pages, then the footer above the overlay.
    overlay->raise();
    m_footer->raise();
    m_slideOverlay = overlay;
}

void AdminShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    chooseLayout();
}

bool AdminShell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mobileBody && event->type() == QEvent::Resize) {
        // Pins the footer to the body's lower edge at its own height: in a body 700 high, a footer
        // of 80 starts at 620.
        m_footer->setGeometry(0, m_mobileBody->height() - m_footer->height(), m_mobileBody->width(),
            m_footer->height());
        m_footer->raise();
    }
    return QWidget::eventFilter(watched, event);
}

void AdminShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    chooseLayout();
    // A widget can be shown many times, but the alerts are to be attached once.
    if (m_firstFrameDone)
        return;
    m_firstFrameDone = true;
    QPointer<AdminShellState> state(m_state);
    // Queued, so it runs from the event loop after this show event has returned. With the shell as
    // context, the call is dropped if the shell is destroyed first.
    QMetaObject::invokeMethod(this, [state] {
        if (state)
            state->attachAlertsAfterFirstFrame();
    }, Qt::QueuedConnection);
}

} // namespace kobu

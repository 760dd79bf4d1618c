/*
 * Hosts the console: a loading screen until access is checked, then an app bar above one switched
 * view. User input goes to the page state, whose changed signal runs sync, and sync brings the bar
 * and the view in line with that state. A view is rebuilt in place while its key stays the same
 * and replaced when the key differs. The state must be connected and have its prompts before start
 * is called, and it is destroyed before the widgets.
 */
#include "app/features/super_admin/ui/super_admin_page.h"

#include "app/features/super_admin/super_admin_values.h"
#include "app/features/super_admin/ui/super_admin_audit_logs_view.h"
#include "app/features/super_admin/ui/super_admin_dialogs.h"
#include "app/features/super_admin/ui/super_admin_kit.h"
#include "app/features/super_admin/ui/super_admin_restaurant_detail_view.h"
#include "app/features/super_admin/ui/super_admin_restaurant_form_view.h"
#include "app/features/super_admin/ui/super_admin_restaurant_list_view.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/directional_view_switcher.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kLogTag = QStringLiteral("[Kobu Super Admin]");

// The switcher on the console's own page colour, and the content kept to the
// console's width, centred.
class ConsoleViewSwitcher : public KobuDirectionalViewSwitcher {
public:
    using KobuDirectionalViewSwitcher::KobuDirectionalViewSwitcher;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), superadmin::page);
    }
};

class CentredColumn : public QWidget {
public:
    CentredColumn(QWidget* child, QWidget* parent)
        : QWidget(parent)
        , m_child(child)
    {
        // The switcher is created without a parent, so this is where it gains an owner.
        child->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The limit depends on the whole window's width, while the child is placed within this
        // column. With a limit of 1000 and a column of 1400, the child is 1000 wide at x = (1400 -
        // 1000) / 2 = 200; without a limit it fills the column.
        const std::optional<int> limit = superAdminResponsiveMaxWidth(window()->width());
        const int width = limit ? std::min(*limit, this->width()) : this->width();
        m_child->setGeometry((this->width() - width) / 2, 0, width, height());
    }

private:
    QWidget* m_child;
};

} // namespace

SuperAdminPage::SuperAdminPage(OpenRestaurant openRestaurant, QWidget* parent)
    : QWidget(parent)
    , m_state(new SuperAdminPageState(std::move(openRestaurant), this))
    , m_screens(new QStackedWidget(this))
    , m_loading(new SuperAdminLoadingPage)
    , m_main(new QWidget)
{
    setObjectName(QStringLiteral("superAdminPage"));
    // The dialogs need the state and the state needs the dialogs as its prompts, so the state is
    // built first and handed them here, before start can ask for one.
    m_dialogs = std::make_unique<SuperAdminDialogs>(this, *m_state);
    m_state->setPrompts(m_dialogs.get());
    applySuperAdminFixedLightTheme(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_screens);
    m_screens->addWidget(m_loading);
    m_screens->addWidget(m_main);

    auto* mainColumn = new QVBoxLayout(m_main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    auto* appBar = new QWidget(m_main);
    auto* bar = new QHBoxLayout(appBar);
    bar->setContentsMargins(12, 8, 12, 8);
    bar->setSpacing(4);
    m_back = superAdminIconButton("arrow_back", QStringLiteral("Back"), appBar);
    connect(m_back, &QPushButton::clicked, this, [this] { m_state->goBack(); });
    bar->addWidget(superAdminPressScale(m_back));
    m_title = superAdminLabel(QStringLiteral("Super Admin"), 22, 900, superadmin::ink, appBar);
    m_title->setObjectName(QStringLiteral("title"));
    // superAdminLabel takes no letter spacing, so its font is copied, tightened by 0.3 pixels and
    // set again.
    QFont titleFont = m_title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    m_title->setFont(titleFont);
    bar->addWidget(m_title, 1);
    m_refresh = superAdminIconButton("refresh", QStringLiteral("Refresh"), appBar);
    // A slot cannot wait for the refresh to finish, so it is started detached under the console's
    // log tag; signing out below works the same way.
    connect(m_refresh, &QPushButton::clicked, this, [this] { runDetached(m_state->handleHeaderRefresh(), kLogTag); });
    bar->addWidget(superAdminPressScale(m_refresh));
    m_logout = superAdminIconButton("logout", QStringLiteral("Logout"), appBar);
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    connect(m_logout, &QPushButton::clicked, this, [this] { runDetached(m_state->signOut(), kLogTag); });
    bar->addWidget(superAdminPressScale(m_logout));
    mainColumn->addWidget(appBar);
    m_switcher = new ConsoleViewSwitcher;
    mainColumn->addWidget(new CentredColumn(m_switcher, m_main), 1);

    // Connected before start, so a change reported during start already reaches the page. The
    // direct sync call sets the first screen without waiting for a signal.
    connect(m_state, &SuperAdminPageState::changed, this, &SuperAdminPage::sync);
    sync();
    m_state->start();
}

SuperAdminPage::~SuperAdminPage()
{
    // The state goes first: nothing it finishes reaches a half-gone page.
    delete m_state;
}

QString SuperAdminPage::title() const { return m_title->text(); }

bool SuperAdminPage::showsLoadingScreen() const { return m_screens->currentWidget() == m_loading; }

SuperAdminScrollView* SuperAdminPage::makeView()
{
    // List leaves the switch for the final return, which makes the list the fallback as well.
    switch (m_state->currentView()) {
    case SuperAdminPageState::View::Form:
        return new SuperAdminRestaurantFormView(*m_state);
    case SuperAdminPageState::View::AuditLogs:
        return new SuperAdminAuditLogsView(*m_state);
    case SuperAdminPageState::View::Detail:
        return new SuperAdminRestaurantDetailView(*m_state);
    case SuperAdminPageState::View::List:
        break;
    }
    return new SuperAdminRestaurantListView(*m_state);
}

void SuperAdminPage::sync()
{
    // Until access is checked no view is created and the bar is left alone.
    if (!m_state->accessChecked()) {
        m_screens->setCurrentWidget(m_loading);
        return;
    }
    m_screens->setCurrentWidget(m_main);
    // Hides the press-scale wrapper around the button rather than the button alone, which would
    // leave an empty slot in the bar.
    m_back->parentWidget()->setVisible(m_state->showsBackButton());
    m_refresh->setEnabled(m_state->refreshEnabled());
    m_logout->setEnabled(!m_state->signingOut());
    const QString key = m_state->viewKey();
    // An unchanged key means the same view with newer data, so the existing widget is kept and
    // refreshed.
    if (m_view && m_switcher->viewKey() == key) {
        m_view->rebuild();
        return;
    }
    // Held before m_view is overwritten, as the old view must survive until the switcher has taken
    // the new one. It is then deleted through the event loop, because sync may be running inside a
    // signal from that very view.
    QPointer<SuperAdminScrollView> outgoing = m_view;
    m_view = makeView();
    m_switcher->setView(key, m_state->viewDirection(), m_view);
    // The switcher keeps the outgoing view hidden; nothing shows it again.
    if (outgoing)
        outgoing->deleteLater();
}

void SuperAdminPage::keyPressEvent(QKeyEvent* event)
{
    // Escape steps back out of a view; the list itself stays.
    if (event->key() == Qt::Key_Back || (event->key() == Qt::Key_Escape && m_state->showsBackButton())) {
        // Returning without calling the base class leaves the event accepted, so it does not
        // travel on to the parent. Other keys go to QWidget, which ignores them and lets them pass
        // upwards.
        m_state->handleSystemBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SuperAdminPage::mouseReleaseEvent(QMouseEvent* event)
{
    // The mouse's back button acts on release, and not while the loading screen is up.
    if (event->button() == Qt::BackButton && m_state->accessChecked()) {
        m_state->handleSystemBack();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace kobu

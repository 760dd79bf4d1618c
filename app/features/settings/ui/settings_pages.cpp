/*
 * Builds the Settings pages: the main list, the loading page and the page of a single desktop
 * tool. Tools come from the settings table by card, view or action key, so the code here mainly
 * arranges them. The main page sums up the state that decides its layout in one text, compares
 * that text on every state change and replaces its whole content when it differs. The busy flag is
 * not part of that text; the clear button follows it through its own connection.
 */
#include "app/features/settings/ui/settings_pages.h"

#include "app/shared/widgets/page_scroll.h"
#include "app/shared/widgets/admin_header_card.h"
#include "app/features/settings/settings_support.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/settings/settings_tool_cards.h"
#include "app/shared/theme/application_style.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/scroll_place.h"
#include "app/shared/widgets/state_cards.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

QWidget* buildSettingsHeroCard(SettingsTabState& state, const SettingsSelectRestaurant& onSelect, QWidget* parent)
{
    auto* share = new QPushButton(QStringLiteral("Share"));
    share->setObjectName(QStringLiteral("settingsSharePill"));
    share->setFixedHeight(29);
    share->setCursor(Qt::PointingHandCursor);
    share->setFont(kobuWindowsFont(800, 12));
    setTextTone(share, TextTone::HeroStrong);
    setToneIcon(share, settings_icon::share, 14, TextTone::HeroStrong);
    // The pill's fill and border follow the hero card's colours.
    const auto restyle = [share] {
        QColor fill = kobuHeroTextStrong(share);
        // The fill is the strong hero text colour at 12 percent opacity, so the card shows through
        // and the pill suits a light or a dark card.
        fill.setAlphaF(0.12);
        // The radius of 14 is just under half the height of 29, which rounds the ends fully.
        // Change the two together.
        share->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 14px;"
                                            " padding: 0 12px; min-height: 29px; }")
                                 .arg(kobuCssColor(fill), kobuCssColor(kobuHeroTextMuted(share))));
    };
    // The colours are written into the style sheet as fixed text, so this must run once now and
    // again on each theme change, or the pill would keep the old theme's colours.
    restyle();
    redrawOnThemeChange(share, restyle);
    SettingsTabState* frame = &state;
    // The button is also the context object, so the connection ends with it. The lambda holds a
    // plain pointer to the state, which must outlive the button.
    QObject::connect(share, &QPushButton::clicked, share,
                     [frame, share] { settingsPageTable().run(QStringLiteral("share"), *frame, share); });
    return new AdminHeaderCard(state.access(), state.restaurant(), onSelect, QStringLiteral("Settings"),
                               state.displayRestaurantName(),
                               QStringLiteral("Control the main restaurant admin sections from one place.\nVersion 1.0.0"),
                               {share}, parent);
}

QWidget* buildSettingsLoadingPage(SettingsTabState& state, const SettingsSelectRestaurant& onSelect, QWidget* parent)
{
    auto* page = new SettingsScrollPage(parent);
    page->setObjectName(QStringLiteral("settings-loading-view"));
    page->column()->addWidget(buildSettingsHeroCard(state, onSelect, page));
    page->column()->addSpacing(12);
    page->column()->addWidget(new LoadingCard(QStringLiteral("Loading settings..."), page));
    page->column()->addStretch(1);
    return page;
}

// Builds the same page frame in both cases. If the tool cannot be shown, the title and subtitle
// become general ones and the unavailable card takes the panel's place.
QWidget* buildSettingsToolPage(SettingsTabState& state, const QString& viewKey, QWidget* parent)
{
    const SettingsView* view = findSettingsView(viewKey);
    const auto panel = settingsPageTable().toolPanel(viewKey);
    // All four conditions are needed: a known view, marked as a desktop tool, with a registered
    // panel and a title. The lines below read view and call panel only when this is true, so it
    // also guards against a null view and an empty factory.
    const bool available = view && view->desktopTool && panel && !view->title.isEmpty();
    auto* page = new SettingsScrollPage(parent);
    // The open count is part of the name, so a page built after the count has moved from 3 to 4
    // ends in "-4" and can be told apart from the earlier page of the same tool.
    page->setObjectName(QStringLiteral("settings-desktop-tool-%1-%2").arg(viewKey).arg(state.viewOpenCount()));
    const QString title = available ? view->title : QStringLiteral("Settings");
    const QString subtitle = available ? view->subtitle : QStringLiteral("Return to Settings and open a tool.");
    page->column()->addWidget(new SettingsIntroCard(state.displayRestaurantName(), title, subtitle, page));
    page->column()->addSpacing(12);
    page->column()->addWidget(available ? panel(state, page) : settingsToolUnavailableCard(page));
    page->column()->addStretch(1);
    return page;
}

SettingsMainPage::SettingsMainPage(SettingsTabState& state, SettingsSelectRestaurant onSelect, QWidget* parent)
    : KobuThemedWidget(parent)
    , m_state(state)
    , m_onSelect(std::move(onSelect))
    , m_page(new SettingsScrollPage(this))
{
    setObjectName(QStringLiteral("settings-list-view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    connect(&state, &SettingsTabState::changed, this, &SettingsMainPage::rebuildIfReshaped);
    // Comes last because applyTheme() builds the content inside m_page, which has to be in place
    // by then.
    refreshTheme();
}

QScrollArea* SettingsMainPage::scrollArea() const
{
    return m_page->scrollArea();
}

// The dark flag is part of shape(), so a switch between light and dark leads to a rebuild, while a
// refresh that changes nothing in the shape leaves the content standing.
void SettingsMainPage::applyTheme()
{
    rebuildIfReshaped();
}

// Joins everything that calls for a rebuild into one text. With cards a and b, desktop layout,
// light theme and owner tools visible it begins "a,b|1|0|1|", followed by the restaurant's id, its
// name and the list of restaurants. A new condition in buildContent() must be added here too, or
// the page will not react when it changes.
QString SettingsMainPage::shape() const
{
    QStringList restaurants;
    // The whole list counts, and not just the current restaurant, because the header card is built
    // from it. Renaming another restaurant therefore also causes a rebuild.
    for (const RestaurantSummary& restaurant : m_state.access().restaurants)
        restaurants << restaurant.id + QLatin1Char('=') + restaurant.name;
    return QStringList {m_state.restaurantToolCards().join(QLatin1Char(',')),
                        QString::number(isDesktop()),
                        QString::number(kobuIsDark(this)),
                        QString::number(m_state.settingsRoleCanSeeOwnerTools()),
                        m_state.restaurant().id,
                        m_state.displayRestaurantName(),
                        restaurants.join(QLatin1Char(','))}
        .join(QLatin1Char('|'));
}

// Runs on every state change, so it returns early while the shape is the same and the existing
// widgets stay. A null m_content means nothing has been built yet, and then the comparison is
// skipped.
void SettingsMainPage::rebuildIfReshaped()
{
    const QString next = shape();
    if (m_content && next == m_shape)
        return;
    m_shape = next;
    // The old content may hold the control whose signal led here.
    if (m_content) {
        // Deletion waits for the event loop, so the old content is hidden and taken out of the
        // layout now; otherwise it would stay visible next to the new one for a moment.
        m_content->hide();
        m_page->column()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_page->column()->setContentsMargins(kobuPageListPadding(isDesktop()));
    m_content = buildContent(isDesktop());
    // Index 0 keeps the content above the stretch left from an earlier build.
    m_page->column()->insertWidget(0, m_content);
    // After the first build the column holds only the content, so the count is 1 and the stretch
    // is added. On a rebuild that stretch is still there, the count is 2, and no second one piles
    // up.
    if (m_page->column()->count() == 1)
        m_page->column()->addStretch(1);
}

// The content is created without a parent and gets one when rebuildIfReshaped() inserts it into
// the page's column.
QWidget* SettingsMainPage::buildContent(bool desktop)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildSettingsHeroCard(m_state, m_onSelect, content));
    column->addWidget(restaurantToolsSection(desktop, content));
    column->addWidget(supportSection(desktop, content));
    // The same role check is part of shape(), so gaining or losing the role adds or removes this
    // section through a rebuild.
    if (m_state.settingsRoleCanSeeOwnerTools())
        column->addWidget(dataManagementSection(content));
    return content;
}

QWidget* SettingsMainPage::restaurantToolsSection(bool desktop, QWidget* parent)
{
    QList<QWidget*> cards;
    // The cards keep the order of the key list, and a key without a registered factory is skipped:
    // for keys a, b and c with no factory for b, the section shows a and c. They start without a
    // parent because their section does not exist yet.
    for (const QString& key : m_state.restaurantToolCards()) {
        if (const auto factory = settingsPageTable().card(key))
            cards.append(factory(m_state, desktop, nullptr));
    }
    if (cards.isEmpty()) {
        // One card on its own: no grid of one.
        auto* section = new SettingsSection(QStringLiteral("Restaurant Tools"),
                                   QStringLiteral("No restaurant tools are available for this assigned role."),
                                   {new EmptyStateCard(QStringLiteral("No tools available"),
                                                       QStringLiteral("This role has limited Settings access."))},
                                   false, 12, parent);
        section->setObjectName(QStringLiteral("restaurantToolsSection"));
        return section;
    }
    auto* section = new SettingsSection(QStringLiteral("Restaurant Tools"), QStringLiteral("Open the section you want to manage"),
                                        cards, desktop, 12, parent);
    section->setObjectName(QStringLiteral("restaurantToolsSection"));
    return section;
}

// Gathers the entries first, because their number depends on the contacts that are set. With only
// a phone number there are four: FAQ, policies, phone and printers. With all three contacts there
// are six.
QWidget* SettingsMainPage::supportSection(bool desktop, QWidget* parent)
{
    SettingsTabState* frame = &m_state;
    QList<QWidget*> entries {
        new SettingsSupportButton(settings_icon::faq, QStringLiteral("FAQ"), QStringLiteral("Common questions and setup help"),
                                  [frame] { frame->openFaqList(); }, desktop, 34),
        new SettingsSupportButton(settings_icon::policyTerms, QStringLiteral("Privacy Policy + Terms and Conditions"),
                                  QStringLiteral("Read Kobu policies, legal safeguards, data rules, and usage terms"),
                                  [frame] { frame->openPolicyTermsView(); }, desktop, 34),
    };
    // Only the contacts this installation set: a made-up one would reach
    // nobody, or a stranger.
    const QString whatsApp = settingsSupportWhatsApp();
    const QString phone = settingsSupportPhone();
    const QString email = settingsSupportEmail();
    if (!whatsApp.isEmpty())
        entries << new SettingsSupportButton(settings_icon::whatsapp, QStringLiteral("WhatsApp"), whatsApp,
                                             [] { openSupportWhatsApp(); }, desktop, 42);
    if (!phone.isEmpty())
        entries << new SettingsSupportButton(settings_icon::phone, QStringLiteral("Phone"), phone, [] { openSupportPhone(); },
                                             desktop, 30);
    if (!email.isEmpty())
        entries << new SettingsSupportButton(settings_icon::email, QStringLiteral("Email"), email, [] { openSupportEmail(); },
                                             desktop, 30);
    // The notice appears only when all three contacts are empty; a single one is enough to leave
    // it out.
    if (whatsApp.isEmpty() && phone.isEmpty() && email.isEmpty()) {
        auto* none = new EmptyStateCard(QStringLiteral("No support contact"),
                                        QStringLiteral("No support contact is configured for this installation."));
        none->setObjectName(QStringLiteral("supportContactMissing"));
        entries << none;
    }
    entries << settingsActionCard(m_state, QStringLiteral("Recommended Printers"),
                                  QStringLiteral("Recommended thermal receipt printers and where to buy them online."),
                                  settings_icon::print, QStringLiteral("Open Printers"),
                                  [frame] { frame->openRecommendedPrintersView(); }, nullptr);
    auto* section = new SettingsSection(QStringLiteral("Support"),
                               QStringLiteral("FAQ, Privacy Policy, Terms and Conditions, Recommended Printers, and help "
                                              "by WhatsApp, phone call, or e-mail."),
                               entries, desktop, 10, parent);
    section->setObjectName(QStringLiteral("supportSection"));
    return section;
}

QWidget* SettingsMainPage::dataManagementSection(QWidget* parent)
{
    // The same reds in both themes.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("clearOrderDataCard"));
    // The selector names this one frame. A plain QFrame rule would also reach the labels inside,
    // since QLabel derives from QFrame, and give each its own red box. The object name and the
    // selector must be changed together.
    card->setStyleSheet(QStringLiteral("QFrame#clearOrderDataCard { background: #FEF2F2; border: 1px solid #FECACA;"
                                       " border-radius: 24px; }"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // The numbers are read as alpha, red, green, blue: in 0xFFFEE2E2 the first FF is the alpha,
    // which leaves #FEE2E2 for the background.
    row->addWidget(new SettingsToolIcon(settings_icon::deleteForever, card, QColor(0xFFFEE2E2), QColor(0xFFB91C1C)), 0,
                   Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Clear Order Data"), card);
    kobuStyleLabel(title, kobuWindowsFont(900, 15), QColor(0xFF7F1D1D));
    auto* description =
        new QLabel(QStringLiteral("Delete all order data within a selected date range after entering the admin passcode."), card);
    description->setWordWrap(true);
    kobuStyleLabel(description, kobuWindowsFont(600, 12), QColor(0xFFB91C1C));
    text->addWidget(title);
    text->addWidget(description);
    row->addLayout(text, 1);
    column->addLayout(row);
    auto* button = new QPushButton(QStringLiteral("Clear Order Data"), card);
    button->setObjectName(QStringLiteral("clearOrderDataButton"));
    button->setFont(kobuWindowsFont(800, 14));
    button->setStyleSheet(QStringLiteral("QPushButton { background: #DC2626; color: white; border-radius: 16px;"
                                         " padding: 14px 16px; }"
                                         "QPushButton:disabled { background: #F3A3A3; color: white; }"));
    SettingsTabState* frame = &m_state;
    // The click deletes nothing by itself. It runs the action registered as "clearOrderData", and
    // if there is none, run() shows its message.
    connect(button, &QPushButton::clicked, button,
            [frame, button] { settingsPageTable().run(QStringLiteral("clearOrderData"), *frame, button); });
    // The busy flag is not part of shape(), so no rebuild would update the button; it follows the
    // state itself. The direct call below sets the right state for a page built while the frame is
    // already busy.
    const auto follow = [frame, button] { button->setEnabled(!frame->isBusy()); };
    // With the button as context object, the connection ends when a rebuild deletes the old
    // content.
    connect(frame, &SettingsTabState::changed, button, follow);
    follow();
    column->addWidget(button);
    auto* section = new SettingsSection(QStringLiteral("Data Management"),
                                        QStringLiteral("Clear restaurant order records after entering the admin passcode."),
                                        {card}, false, 12, parent);
    section->setObjectName(QStringLiteral("dataManagementSection"));
    return section;
}

} // namespace kobu

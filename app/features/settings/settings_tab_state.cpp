/*
 * Holds the state of the settings tab: the current page, the open panels, the loaded values and
 * the tools behind the pages. start() connects the signals and begins the first load; setInputs()
 * brings in a new restaurant or access and, for another restaurant, resets the page state before
 * loading again. A change to what is shown is announced through changed(), which also gives a
 * postponed reload its chance to run. loadSettings() numbers its runs, so one that has been
 * overtaken stops after its next wait without applying its result.
 */
#include "app/features/settings/settings_tab_state.h"

#include "app/shared/app/appearance.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/membership_loss.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"

#include <QDebug>

namespace kobu {

namespace {

const QString kSettingsTag = QStringLiteral("[Kobu Settings]");

// Only the columns named here come back, so a field read from the row must also be listed.
const QString kRestaurantColumns = QStringLiteral(
    "id, name, slug, is_active, auto_access_enabled, opening_time, closing_time, app_appearance");
// The admin passcode is not among them: the store keeps only its hash.
const QString kBrandingColumns = QStringLiteral(
    "restaurant_name, restaurant_name_font, hero_tagline, hero_description, banner_image, logo_image, upi_id, "
    "bill_logo_image, business_address, gstin, fssai, instagram, email, phone_number, whatsapp, google_maps, "
    "apple_maps, x_link");

} // namespace

SettingsTabState::SettingsTabState(RestaurantSummary restaurant, UserAccess access, QObject* parent)
    : SettingsFrame(parent)
    , m_restaurant(std::move(restaurant))
    , m_access(std::move(access))
{
    createTools();
}

SettingsTabState::~SettingsTabState() = default;

// Descriptors without a create function add no tool. The order of m_tools is also the order in
// which loadSettings() loads them.
void SettingsTabState::createTools()
{
    for (const SettingsToolDescriptor& descriptor : settingsToolDescriptors()) {
        if (descriptor.create)
            m_tools.append(descriptor.create(*this));
    }
}

void SettingsTabState::start()
{
    // A second call would connect the signals twice and start another load.
    if (m_started)
        return;
    m_started = true;
    // Printer labels follow the profile in use.
    connect(&thermalPrinterSettingsNotifier(), &ThermalPrinterSettingsNotifier::changed, this, &SettingsTabState::changed);
    connect(&backend(), &Backend::reachable, this, &SettingsTabState::handleReconnected);
    // Each change rechecks the owed reload, so it starts as soon as the action ends, the last
    // panel closes or the main page returns.
    connect(this, &SettingsFrame::changed, this, &SettingsTabState::reloadIfOwed);
    runDetached(loadSettings(), kSettingsTag);
}

void SettingsTabState::handleReconnected()
{
    // The debt is recorded first, so a reconnect while the user is on a sub-page is made good
    // later.
    m_reloadOwed = true;
    reloadIfOwed();
    // Guarded pointers in a copied list: a tool destroyed while an earlier one handles the
    // reconnect is skipped.
    const QList<QPointer<SettingsTool>> tools(m_tools.begin(), m_tools.end());
    for (const QPointer<SettingsTool>& tool : tools) {
        if (tool)
            tool->reconnected();
    }
}

void SettingsTabState::reloadIfOwed()
{
    // What is typed on a page or an open panel, or saved by an action under
    // way, is not overwritten: the load waits for the main page.
    if (!m_reloadOwed || m_busy || m_currentView != kMainView || !m_openPanels.isEmpty())
        return;
    // Cleared before the load, because loadSettings() emits changed() straight away and that leads
    // back here; a flag still set would start load after load.
    m_reloadOwed = false;
    runDetached(loadSettings(), kSettingsTag);
}

void SettingsTabState::setInputs(const RestaurantSummary& restaurant, const UserAccess& access, int settingsOpenCount)
{
    // Compared before m_restaurant is overwritten. For the same restaurant only the inputs are
    // refreshed, and the page in view stays.
    const bool otherRestaurant = restaurant.id != m_restaurant.id;
    m_restaurant = restaurant;
    m_access = access;
    m_settingsOpenCount = settingsOpenCount;
    if (!otherRestaurant) {
        emit changed();
        return;
    }
    m_brandingUnlocked = false;
    // An action of the other restaurant still under way holds nothing here.
    m_busy = false;
    // Its own load follows.
    m_reloadOwed = false;
    m_viewDirection = -1;
    m_currentView = kMainView;
    m_selectedFaqIndex = -1;
    m_openPanels.remove(kTableQrPanel);
    m_openPanels.remove(kRestaurantQrPanel);
    m_openPanels.remove(kOrderChargesPanel);
    // The other restaurant's branded name must not head this one's pages
    // while its own loads.
    m_values.branding = RestaurantBrandingSettings();
    m_values.applyBrandingToFields(m_values.branding);
    // An appearance chosen for the other restaurant is not this one's.
    m_values.savingAppearance = false;
    m_values.appearanceHoldUntil.reset();
    // The tools are told once the new restaurant and access are in place, and before changed()
    // lets the views read them.
    for (SettingsTool* tool : std::as_const(m_tools))
        tool->restaurantChanged();
    emit changed();
    notifyInternalViewChanged();
    // Before start() no load is begun here, since start() does it for whichever restaurant is then
    // set. Otherwise the new load also overtakes one still running for the other restaurant.
    if (m_started)
        runDetached(loadSettings(), kSettingsTag);
}

QString SettingsTabState::displayRestaurantName() const
{
    const QString branded = m_values.branding.restaurantName.trimmed();
    if (!branded.isEmpty())
        return branded;
    const QString name = m_restaurant.name.trimmed();
    return name.isEmpty() ? QStringLiteral("Restaurant") : name;
}

bool SettingsTabState::settingsRoleCanSeeOwnerTools() const
{
    return m_access.isAdminForRestaurant(m_restaurant.id) || m_access.isManagerForRestaurant(m_restaurant.id);
}

bool SettingsTabState::canSeeRestaurantToolCard(const QString& toolKey) const
{
    // Admins and managers of this restaurant see the users card even where the general access rule
    // would refuse it.
    if (toolKey.trimmed().toLower() == QLatin1String("users") && settingsRoleCanSeeOwnerTools())
        return true;
    return m_access.canAccessSettingsTool(m_restaurant, toolKey);
}

QStringList SettingsTabState::restaurantToolCards() const
{
    QStringList cards;
    for (const SettingsCardSlot& slot : settingsCardSlots()) {
        if (slot.shown && slot.shown(*this))
            cards.append(slot.card);
    }
    return cards;
}

QCoro::Task<> SettingsTabState::refreshFromShell()
{
    co_await loadSettings();
}

// Does nothing during an action; otherwise the typed passcode and the branding unlock are dropped
// with the page.
void SettingsTabState::resetToMainPageFromFooter()
{
    if (m_busy || m_currentView == kMainView)
        return;
    m_brandingPasscode.clear();
    m_brandingUnlocked = false;
    m_selectedFaqIndex = -1;
    m_viewDirection = -1;
    m_currentView = kMainView;
    emit changed();
    notifyInternalViewChanged();
}

// A desktop tool goes back to the view it was opened from, another sub-page to its parent; the
// main page has neither and stays.
void SettingsTabState::handleShellBackButton()
{
    if (m_busy)
        return;
    const SettingsView* view = findSettingsView(m_currentView);
    if (!view)
        return;
    if (view->desktopTool)
        closeDesktopSettingsTool();
    else if (!view->parent.isEmpty())
        runDetached(closeView(m_currentView), kSettingsTag);
}

bool SettingsTabState::isSubPage(const QString& key)
{
    const SettingsView* view = findSettingsView(key);
    return view && (view->desktopTool || !view->parent.isEmpty());
}

bool SettingsTabState::canLeaveRoute() const
{
    return !isSubPage(m_currentView);
}

void SettingsTabState::openView(const QString& key)
{
    const SettingsView* view = findSettingsView(key);
    if (!isSubPage(key)) {
        // A page nobody registered could never be left by Back.
        qWarning().noquote() << kSettingsTag << "No settings page is registered as" << key;
        return;
    }
    if (view->desktopTool) {
        openDesktopSettingsTool(key);
        return;
    }
    // Raised before changed(), so views already see the new count when they react.
    ++m_viewOpenCount;
    m_viewDirection = 1;
    m_currentView = key;
    emit changed();
    notifyInternalViewChanged();
}

// The parent becomes current before onClose runs, so the hook sees the page being returned to.
// Announcing the change is left to the caller.
void SettingsTabState::applyClose(const SettingsView& view)
{
    m_viewDirection = -1;
    m_currentView = view.parent;
    if (view.onClose)
        view.onClose(*this);
}

// The key is a copy because handleShellBackButton() passes m_currentView, which applyClose()
// changes.
QCoro::Task<> SettingsTabState::closeView(QString key)
{
    const SettingsView* view = findSettingsView(key);
    if (!view)
        co_return;
    if (view->desktopTool) {
        closeDesktopSettingsTool();
        co_return;
    }
    if (view->parent.isEmpty())
        co_return;
    applyClose(*view);
    emit changed();
    notifyInternalViewChanged();
    if (view->afterClose) {
        // The frame may be destroyed while afterClose waits, so the hook gets a guarded pointer
        // and no member is touched afterwards.
        const QPointer<SettingsFrame> self(this);
        co_await view->afterClose(self);
    }
}

void SettingsTabState::openDesktopSettingsTool(const QString& key, const QString& returnTo)
{
    // Checked before anything is stored, so an unknown key leaves the current page and its way
    // back as they were.
    const SettingsView* view = findSettingsView(key);
    if (!view || !view->desktopTool) {
        qWarning().noquote() << kSettingsTag << "No desktop settings tool is registered as" << key;
        return;
    }
    m_desktopToolReturnView = returnTo;
    ++m_viewOpenCount;
    m_viewDirection = 1;
    m_currentView = key;
    emit changed();
    notifyInternalViewChanged();
}

void SettingsTabState::closeDesktopSettingsTool()
{
    const QString target = m_desktopToolReturnView.trimmed();
    m_viewDirection = -1;
    // A blank return view means the main page. The stored view is then reset so that it serves one
    // closing only.
    m_currentView = target.isEmpty() ? kMainView : target;
    m_desktopToolReturnView = kMainView;
    emit changed();
    notifyInternalViewChanged();
}

void SettingsTabState::openFaqList()
{
    m_selectedFaqIndex = -1;
    openView(QStringLiteral("faqList"));
}

// Each opening counts, so an answer opened again starts at its top; the
// page count stays as it was.
void SettingsTabState::openFaqDetail(int index)
{
    ++m_faqDetailOpenCount;
    m_selectedFaqIndex = index;
    m_viewDirection = 1;
    m_currentView = QStringLiteral("faqDetail");
    emit changed();
    notifyInternalViewChanged();
}

void SettingsTabState::openPolicyTermsView()
{
    openView(QStringLiteral("policyTerms"));
}

void SettingsTabState::openRecommendedPrintersView()
{
    openView(QStringLiteral("recommendedPrinters"));
}

void SettingsTabState::openBrandingPage()
{
    m_brandingPasscode.clear();
    m_brandingUnlocked = false;
    openView(QStringLiteral("branding"));
}

QCoro::Task<> SettingsTabState::closeBrandingPage()
{
    m_brandingPasscode.clear();
    const QString branding = QStringLiteral("branding");
    co_await closeView(branding);
}

// Stores the index without emitting changed(), so views learn of it only with the next change.
void SettingsTabState::setSelectedFaqIndex(int index)
{
    m_selectedFaqIndex = index;
}

void SettingsTabState::setBrandingUnlocked(bool unlocked)
{
    m_brandingUnlocked = unlocked;
}

void SettingsTabState::togglePanel(const QString& panel)
{
    // remove() returns true when the panel was open, which closes it; otherwise it is opened.
    if (!m_openPanels.remove(panel))
        m_openPanels.insert(panel);
    emit changed();
}

void SettingsTabState::setBusy(bool busy)
{
    // Emits only on a real change. Turning false matters most, as it lets an owed reload go ahead.
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit changed();
}

void SettingsTabState::showSnack(const QString& message, bool isError)
{
    emit snackRequested(message, isError);
}

void SettingsTabState::notifyInternalViewChanged()
{
    if (m_viewChanged)
        m_viewChanged();
}

QCoro::Task<> SettingsTabState::loadSettings()
{
    // The tab may be destroyed or a newer load begun during any wait, so each co_await is followed
    // by stillMine() before a member is used.
    QPointer<SettingsTabState> self(this);
    const quint64 token = ++m_loadSequence;
    // Copied because setInputs() can replace m_restaurant during a wait; the second read and a
    // lost membership must still refer to the restaurant this load began with.
    const QString restaurantId = m_restaurant.id;
    const auto stillMine = [&self, token] { return self && self->isCurrentLoad(token); };
    m_loading = true;
    emit changed();
    try {
        Query restaurantRead = backend().from(QStringLiteral("restaurants"));
        restaurantRead.select(kRestaurantColumns).eq(QStringLiteral("id"), restaurantId);
        const std::optional<Row> restaurantRow = co_await restaurantRead.maybeSingle();
        if (!stillMine())
            co_return;
        Query brandingRead = backend().from(QStringLiteral("restaurant_branding"));
        brandingRead.select(kBrandingColumns).eq(QStringLiteral("restaurant_id"), restaurantId);
        std::optional<Row> brandingRow = co_await brandingRead.maybeSingle();
        if (!stillMine())
            co_return;
        if (brandingRow)
            brandingRow = withoutInlineBrandingImages(*brandingRow);
        const RestaurantBrandingSettings branding = RestaurantBrandingSettings::fromRow(brandingRow);
        SettingsRestaurantRow restaurantValues = SettingsRestaurantRow::fromRow(restaurantRow);

        // Decided before m_values.restaurant is overwritten, since the local appearance to be kept
        // is still in there.
        const bool keepAppearance =
            m_values.shouldKeepLocalAppearanceDuringRefresh(restaurantValues.appAppearance, clock().nowLocal());
        if (keepAppearance)
            restaurantValues.appAppearance = m_values.restaurant.appAppearance;
        m_values.restaurant = restaurantValues;
        m_values.branding = branding;
        emit changed();
        // A kept local appearance is not applied again; only one taken from the row is.
        if (!keepAppearance)
            applyKobuSettingsAppearance(restaurantValues.appAppearance);
        // These lines overwrite what is typed in the fields, which is why reloadIfOwed() waits for
        // the main page.
        m_values.openingTimeField = restaurantValues.openingTime;
        m_values.closingTimeField = restaurantValues.closingTime;
        m_values.applyBrandingToFields(branding);

        const QList<QPointer<SettingsTool>> tools(m_tools.begin(), m_tools.end());
        for (const QPointer<SettingsTool>& tool : tools) {
            if (!tool)
                continue;
            // Tools load one after another, and an exception from one skips the rest and goes to
            // the handler below.
            co_await tool->load();
            if (!stillMine())
                co_return;
        }
    } catch (const std::exception& error) {
        // The failure of an overtaken load stays silent, as a newer one is already under way.
        if (!stillMine())
            co_return;
        // No longer a member: the shell says so in every tab's place.
        if (isNotMemberError(error))
            reportMembershipLost(restaurantId);
        else
            showSnack(QStringLiteral("Could not load settings: ") + cleanSupabaseErrorText(error), true);
    }
    // Checked again because reporting the error may itself have changed or ended this tab. An
    // overtaken load leaves m_loading set for the newer one to clear.
    if (!stillMine())
        co_return;
    m_loading = false;
    emit changed();
}

} // namespace kobu

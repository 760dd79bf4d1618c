/*
 * Turns taps and typed text into a cart, a bill and a placed order, and reports back through
 * signals and one view callback. Loads, refreshes and the realtime channel are left to m_live,
 * which hands a loaded menu back through applyMenu(). Each cart line carries its own copy of price
 * and tax, so a menu reload does not alter the cart by itself. submitOrder() makes the local
 * checks, then placeOrder() reads the cart's items again, compares stock, price and tax, and only
 * then sends the request. The restaurant may change or the object may be destroyed during a
 * co_await, so members are touched afterwards only once a RestaurantAction or QPointer has been
 * checked.
 */
#include "app/features/pos/pos_tab_state.h"

#include "app/shared/menu/menu_shown_items.h"
#include "app/features/pos/pos_order_create.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/typed_number.h"
#include "platform/clock.h"

#include <QMetaMethod>

#include <QPointer>
#include <QSet>

namespace kobu {

namespace {

const QString kPosTag = QStringLiteral("[Kobu POS]");
// Cannot clash with the ids from newChargeLine(), which end in two numbers instead of one.
const QString kFirstChargeId = QStringLiteral("pos-charge-0");
const QString kReloadingAfterOutage =
    QStringLiteral("The POS menu is reloading now that the Kobu server is back. Place the order again in a moment.");

OrderChargeLine firstChargeLine()
{
    return {kFirstChargeId, QString(), 0};
}

} // namespace

// m_live is declared last in the class, so the other members already exist when its constructor
// receives *this.
POSTabState::POSTabState(RestaurantSummary restaurant, UserAccess access, bool visible, QObject* parent)
    : QObject(parent)
    , m_access(std::move(access))
    , m_chargeLines{firstChargeLine()}
    , m_inHouseCategoryName(kDefaultInHouseCategoryName)
    , m_snackTimer(new OneShotTimer(this))
    , m_live(*this, this, std::move(restaurant), visible,
             {QStringLiteral("kobu-pos-realtime-"),
              {QStringLiteral("menu_categories"), QStringLiteral("menu_items"), QStringLiteral("menu_variants"),
               QStringLiteral("inventory_items"), QStringLiteral("restaurant_branding"),
               QStringLiteral("restaurant_order_settings")},
              kPosTag, QStringLiteral("Loading POS..."), QStringLiteral("Loading POS menu..."),
              QStringLiteral("POS menu loaded."), QStringLiteral("Could not load POS menu: ")})
{
    connect(m_snackTimer, &OneShotTimer::timeout, this, &POSTabState::hideSnack);
}

POSTabState::~POSTabState()
{
    // The timer is a child object and is deleted by the QObject base only after this class's
    // members are gone, so it must not still be running by then.
    m_snackTimer->stop();
}

void POSTabState::start()
{
    m_live.start();
}

void POSTabState::setInputs(const RestaurantSummary& restaurant, const UserAccess& access, bool visible)
{
    // Set before m_live gets the new inputs, so that anything called back from there already reads
    // the new access.
    m_access = access;
    m_live.setInputs(restaurant, visible);
    emit changed();
}

// Puts back the defaults for what belonged to the previous restaurant. Clearing m_placingOrder
// here goes together with submitOrder(), which leaves the flag alone once its action is no longer
// current; otherwise the end of an old order could unlock the button during a newer one.
void POSTabState::forgetRestaurant()
{
    resetPosState(false);
    // Another restaurant's menu is never offered under this one's name.
    m_brandingName.clear();
    m_menuItems.clear();
    m_inHouseCategoryName = kDefaultInHouseCategoryName;
    m_gst = kobuDefaultOrderBillGstSetting;
    // An order still being placed for the other restaurant ends on its own.
    m_placingOrder = false;
    hideSnack();
}

QString POSTabState::displayRestaurantName() const
{
    // A branding name made only of spaces counts as none, and the restaurant's own name is shown
    // instead.
    const QString branding = m_brandingName.trimmed();
    return branding.isEmpty() ? restaurant().name : branding;
}

// ---- text fields ----

void POSTabState::setSearchText(const QString& text)
{
    // Setting the same text emits nothing, so a view that writes its text back while handling
    // changed() does not loop.
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit changed();
}

void POSTabState::setOrderName(const QString& text)
{
    // Emits nothing, like setPhone() and setAddress(): neither the bill nor the filtered list
    // depends on these, and they are read when the order is placed.
    m_orderName = text;
}

void POSTabState::setPhone(const QString& text)
{
    m_phone = text;
}

void POSTabState::setAddress(const QString& text)
{
    m_address = text;
}

void POSTabState::setDiscountLabel(const QString& text)
{
    m_discountLabel = text;
    emit changed();
}

void POSTabState::setDiscountPercentText(const QString& text)
{
    // Kept exactly as typed. bill() works from this text, hence the signal, and submitOrder()
    // decides whether it is acceptable.
    m_discountPercentText = text;
    emit changed();
}

void POSTabState::setFlatDiscountLabel(const QString& text)
{
    m_flatDiscountLabel = text;
    emit changed();
}

void POSTabState::setFlatDiscountText(const QString& text)
{
    m_flatDiscountText = text;
    emit changed();
}

// Emits nothing itself; resetPosState() emits changed() once the rest is reset too. Views need the
// generation counter because some of these fields have setters that give no signal.
void POSTabState::clearFields()
{
    m_searchText.clear();
    m_orderName.clear();
    m_phone.clear();
    m_address.clear();
    m_discountLabel.clear();
    m_discountPercentText.clear();
    m_flatDiscountLabel.clear();
    m_flatDiscountText.clear();
    ++m_fieldsGeneration;
}

// ---- browsing ----

QStringList POSTabState::categoryNames() const
{
    return posCategoryNames(m_menuItems, m_inHouseCategoryName);
}

QList<MenuItemSummary> POSTabState::filteredItems() const
{
    return filterPosItems(m_menuItems, m_inHouseCategoryName, m_selectedCategory, m_searchText);
}

bool POSTabState::isInHouseItem(const MenuItemSummary& item) const
{
    return isPosInHouseItem(item, m_inHouseCategoryName);
}

bool POSTabState::isItemBlocked(const MenuItemSummary& item) const
{
    return isPosItemBlocked(item, m_inHouseCategoryName);
}

qint64 POSTabState::cartQuantityForMenuItem(const QString& menuItemId) const
{
    // The kobu:: prefix is needed: inside the class the bare name finds this member and hides the
    // free function.
    return kobu::cartQuantityForMenuItem(m_cartItems, menuItemId);
}

// Counts one cart line, so one variant of an item, and gives 0 for a key that is not in the cart.
qint64 POSTabState::cartQuantityForKey(const QString& key) const
{
    for (const PosCartItem& line : m_cartItems) {
        if (line.key == key)
            return line.quantity;
    }
    return 0;
}

void POSTabState::selectCategory(const QString& name)
{
    m_selectedCategory = name;
    emit changed();
}

void POSTabState::setOrderType(const QString& type)
{
    m_orderType = type;
    emit changed();
}

qint64 POSTabState::cartBarItemCount() const
{
    return m_cartItems.isEmpty() ? m_lastCartItemCount : cartTotalItems(m_cartItems);
}

double POSTabState::cartBarSubtotal() const
{
    return m_cartItems.isEmpty() ? m_lastCartSubtotal : cartSubtotal(m_cartItems);
}

// Call this after editing m_cartItems. The figures are remembered only while the cart has lines:
// with a single line of quantity 1 at 80, removing it leaves 1 and 80 in place, and the cart bar
// goes on showing those instead of zeros.
void POSTabState::cartChanged()
{
    if (!m_cartItems.isEmpty()) {
        m_lastCartItemCount = cartTotalItems(m_cartItems);
        m_lastCartSubtotal = cartSubtotal(m_cartItems);
    }
    emit changed();
}

// ---- the cart ----

const MenuItemSummary* POSTabState::latestItem(const QString& id) const
{
    // The pointer found here points into m_menuItems, so it must not be kept across a co_await or
    // anything else that may replace or edit that list.
    for (const MenuItemSummary& item : m_menuItems) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

// Takes the item by value because the coroutine may be suspended while the variant sheet is open,
// when a reference to the caller's item could dangle. An item with variants is not checked against
// the cart here; addVariantToCart() does that for each choice.
QCoro::Task<> POSTabState::addMenuItemToCart(MenuItemSummary item)
{
    if (isItemBlocked(item)) {
        showSnack(item.name + (item.is_available ? QStringLiteral(" is out of stock.") : QStringLiteral(" is unavailable.")), true);
        co_return;
    }
    if (!item.variants.isEmpty()) {
        co_await openVariantSheet(item);
        co_return;
    }
    if (validateCanAdd(item))
        addCartLine(item, std::nullopt);
}

// Does not check stock, so callers must pass validateCanAdd() first. The key joins item and
// variant ids: the same variant added twice gives one line of quantity 2, while two variants of
// one item give two lines.
void POSTabState::addCartLine(const MenuItemSummary& item, const std::optional<MenuVariantSummary>& variant)
{
    const QString key = posCartKey(item.id, variant ? variant->id : QString());
    for (PosCartItem& line : m_cartItems) {
        if (line.key == key) {
            line.quantity += 1;
            cartChanged();
            return;
        }
    }
    // The line keeps the price and tax rates it was made with.
    PosCartItem line;
    line.key = key;
    line.menuItemId = item.id;
    line.itemName = variant ? item.name + QStringLiteral(" - ") + variant->name : item.name;
    // A variant's price replaces the base price and is not added to it: base 100 with a variant at
    // 150 gives a unit price of 150.
    line.unitPrice = variant ? variant->price : item.base_price;
    if (variant) {
        line.variantId = variant->id;
        line.variantName = variant->name;
    }
    line.quantity = 1;
    line.sacCode = item.sac_code;
    line.gstPercent = item.gst_percent;
    // The split is worked out with the settings held now and stored on the line, so a later
    // settings change reaches it only through the comparison in placeOrder().
    line.cgstPercent = cgstPercentFor(item.gst_percent);
    line.sgstPercent = sgstPercentFor(item.gst_percent);
    m_cartItems.append(line);
    cartChanged();
}

bool POSTabState::validateCanAdd(const MenuItemSummary& given, const std::optional<QString>& itemName)
{
    // The stock counted is the one last loaded, whatever copy the caller holds.
    const MenuItemSummary* latest = latestItem(given.id);
    const MenuItemSummary& item = latest ? *latest : given;
    const QString display = itemName.value_or(item.name);
    // Comes before the in-house exemption, so an in-house item that is switched off is refused as
    // well.
    if (!item.is_available) {
        showSnack(display + QStringLiteral(" is unavailable."), true);
        return false;
    }
    // In-house items have no stock limit, so the counts below are not looked at.
    if (isInHouseItem(item))
        return true;
    // This asks about one more unit, hence the strict comparison: with 5 in stock, a cart holding
    // 4 passes and a cart holding 5 is refused. The refusal names the item and not the variant,
    // because all its variants draw on the same count.
    if (item.stock_count > 0) {
        if (cartQuantityForMenuItem(item.id) < item.stock_count)
            return true;
        showSnack(QStringLiteral("Only %1 stock available for %2.").arg(item.stock_count).arg(item.name), true);
        return false;
    }
    showSnack(display + QStringLiteral(" is out of stock."), true);
    return false;
}

QCoro::Task<> POSTabState::openVariantSheet(MenuItemSummary item)
{
    // The prompts object is not owned here. With none set the task ends at once and nothing is
    // added.
    if (m_prompts)
        co_await m_prompts->showVariantSheet(std::move(item));
}

void POSTabState::addVariantToCart(const MenuItemSummary& item, const MenuVariantSummary& variant)
{
    // The combined name is used for the refusal message, so the cashier sees which variant was
    // turned down.
    if (validateCanAdd(item, item.name + QStringLiteral(" - ") + variant.name))
        addCartLine(item, variant);
}

void POSTabState::increaseCartItem(const QString& key)
{
    auto line = std::find_if(m_cartItems.begin(), m_cartItems.end(), [&](const PosCartItem& entry) { return entry.key == key; });
    if (line == m_cartItems.end())
        return;
    // A line can outlive its menu item, since reloads leave the cart alone. Such a line can still
    // be decreased, but not increased.
    const MenuItemSummary* item = latestItem(line->menuItemId);
    if (!item) {
        showSnack(line->itemName + QStringLiteral(" is no longer available."), true);
        return;
    }
    if (!validateCanAdd(*item, line->itemName))
        return;
    line->quantity += 1;
    cartChanged();
}

void POSTabState::decreaseCartItem(const QString& key)
{
    // Lowers first and removes afterwards: a line at 1 drops to 0 and is taken out below, so no
    // line with a quantity of zero or less stays in the cart.
    for (PosCartItem& line : m_cartItems) {
        if (line.key == key)
            line.quantity -= 1;
    }
    m_cartItems.removeIf([](const PosCartItem& line) { return line.quantity <= 0; });
    // Checkout is not shown for an empty cart, which is the same rule goToCheckout() applies on
    // the way in.
    if (m_cartItems.isEmpty() && m_currentView == QLatin1String("checkout"))
        m_currentView = QStringLiteral("menu");
    cartChanged();
    notifyViewChanged();
}

double POSTabState::cgstPercentFor(double gstPercent) const
{
    return billTaxPercentFromSplit(gstPercent, m_gst.cgstSplitPercent);
}

double POSTabState::sgstPercentFor(double gstPercent) const
{
    return billTaxPercentFromSplit(gstPercent, m_gst.sgstSplitPercent);
}

// ---- charges and the bill ----

OrderChargeLine POSTabState::newChargeLine()
{
    // The clock gives milliseconds, so two rows added within the same one share this number; the
    // sequence at the end of the id keeps them apart, as in pos-charge-1700000000000000-1 and
    // pos-charge-1700000000000000-2.
    const qint64 micros = clock().nowUtc().toMSecsSinceEpoch() * 1000;
    return {QStringLiteral("pos-charge-%1-%2").arg(micros).arg(m_chargeSequence++), QString(), 0};
}

void POSTabState::addChargeLine()
{
    m_chargeLines.append(newChargeLine());
    emit changed();
}

void POSTabState::removeChargeLine(const QString& id)
{
    m_chargeLines.removeIf([&](const OrderChargeLine& line) { return line.id == id; });
    // The typed text must go with its row. The replacement row added below reuses the fixed first
    // id, so text left under that id would show up again in the fresh row.
    m_chargeAmountTexts.remove(id);
    // The list keeps at least one row, as it does after construction and after a reset.
    if (m_chargeLines.isEmpty())
        m_chargeLines.append(firstChargeLine());
    emit changed();
}

// Does not touch text typed for the row: chargeAmountText() goes on giving that text even after
// another amount is set here, and submitOrder() checks that text.
void POSTabState::updateChargeLine(const QString& id, std::optional<QString> label, std::optional<double> amount)
{
    for (OrderChargeLine& line : m_chargeLines) {
        if (line.id == id)
            line = line.copyWith({.amount = amount, .label = label});
    }
    emit changed();
}

void POSTabState::setChargeAmountText(const QString& id, const QString& text)
{
    // The raw text is kept beside the amount because text that does not read as money still ends
    // up as some number in the line. Only the text lets submitOrder() tell the difference.
    m_chargeAmountTexts.insert(id, text);
    // To the paisa, as the bill charges it; what does not read is refused on placing.
    updateChargeLine(id, std::nullopt, readTypedNumber(text, TypedNumberField::money(0)).value_or(doubleValue(text)));
}

QString POSTabState::chargeAmountText(const OrderChargeLine& line) const
{
    const auto typed = m_chargeAmountTexts.constFind(line.id);
    // A row nobody has typed into shows its amount formatted as input text.
    return typed == m_chargeAmountTexts.constEnd() ? moneyInputText(line.amount) : *typed;
}

PosBill POSTabState::bill() const
{
    // Worked out afresh on each call and never cached, so it follows the cart, charges, discounts
    // and GST switch as they are at that moment.
    return posBill({m_cartItems, m_chargeLines, m_discountPercentText, m_flatDiscountText, m_gst.enabled});
}

// ---- views and the shell ----

void POSTabState::notifyViewChanged()
{
    if (m_viewChanged)
        m_viewChanged();
}

void POSTabState::goToCheckout()
{
    if (m_cartItems.isEmpty()) {
        showSnack(QStringLiteral("Cart is empty."), true);
        return;
    }
    // The direction is set before the signal, so a view that reads it while handling changed()
    // moves the right way: 1 towards checkout, -1 back to the menu.
    m_viewDirection = 1;
    m_currentView = QStringLiteral("checkout");
    emit changed();
    notifyViewChanged();
}

void POSTabState::goBackToMenu()
{
    m_viewDirection = -1;
    m_currentView = QStringLiteral("menu");
    emit changed();
    notifyViewChanged();
}

QCoro::Task<> POSTabState::refreshFromShell()
{
    // A hidden tab does not load here; it is only marked as stale.
    if (m_live.markStaleIfHidden())
        co_return;
    co_await runLightRefresh(true);
}

void POSTabState::resetToMainPageFromFooter()
{
    // While an order is being placed the checkout stays up. A successful order returns to the menu
    // through resetPosState().
    if (!m_placingOrder && m_currentView == QLatin1String("checkout"))
        goBackToMenu();
}

void POSTabState::handleShellBackButton()
{
    resetToMainPageFromFooter();
}

// ---- loading and the live refresh ----

QCoro::Task<> POSTabState::loadMenu(bool quiet, bool announceFailure)
{
    return m_live.load(quiet, announceFailure);
}

// Full and light loads are treated alike, so the flag is ignored. The cart is left as it is, and
// its prices are compared with the menu when the order is placed.
void POSTabState::applyMenu(MenuSnapshot snapshot, bool)
{
    PosMenu menu = posMenuFrom(std::move(snapshot));
    m_brandingName = std::move(menu.brandingName);
    m_menuItems = std::move(menu.items);
    m_inHouseCategoryName = std::move(menu.inHouseCategoryName);
    m_gst = menu.gst;
    // Must follow the assignments above, since categoryNames() is built from the items and the
    // in-house name. A selected category that has vanished would otherwise leave the list filtered
    // by a name no longer offered.
    if (!categoryNames().contains(m_selectedCategory))
        m_selectedCategory = QStringLiteral("All");
}

QCoro::Task<> POSTabState::runLightRefresh(bool announceFailure)
{
    return m_live.lightRefresh(announceFailure);
}

// Unlike refreshFromShell(), this also drops the cart, the charges and the typed fields.
QCoro::Task<> POSTabState::refreshPos()
{
    resetPosState(false);
    auto load = loadMenu();
    co_await std::move(load);
}

// Clears what belongs to the current order but keeps the loaded menu and tax settings.
// m_placingOrder is not touched either; submitOrder() and forgetRestaurant() look after it.
void POSTabState::resetPosState(bool keepStatus)
{
    clearFields();
    m_selectedCategory = QStringLiteral("All");
    m_currentView = QStringLiteral("menu");
    m_orderType = QStringLiteral("Dine In");
    m_cartItems.clear();
    m_chargeLines = {firstChargeLine()};
    m_chargeAmountTexts.clear();
    // placeOrder() keeps the status, as it sets its own text once the order is through.
    if (!keepStatus)
        m_live.setStatusText(QStringLiteral("Loading POS..."));
    emit changed();
}

void POSTabState::syncRealtimeSubscription()
{
    m_live.syncChannel();
}

void POSTabState::handleRealtimeChange()
{
    m_live.handleChange();
}

// ---- the message ----

void POSTabState::showSnack(const QString& message, bool isError)
{
    // There is no queue: a new message replaces the one on screen.
    m_snackMessage = message;
    m_snackIsError = isError;
    m_snackTimer->start(kSnackMs);
    emit snackChanged();
}

void POSTabState::hideSnack()
{
    m_snackTimer->stop();
    // Returning here keeps snackChanged() from being emitted when there was no message to hide.
    if (m_snackMessage.isEmpty())
        return;
    m_snackMessage.clear();
    m_snackIsError = false;
    emit snackChanged();
}

// ---- placing the order ----

QCoro::Task<> POSTabState::submitOrder()
{
    // Stops a second press from placing the order twice. The flag is set further down, but there
    // is no co_await in between, so two presses on the same thread cannot both get past this
    // point.
    if (m_placingOrder)
        co_return;
    if (m_cartItems.isEmpty()) {
        showSnack(QStringLiteral("Cart is empty."), true);
        co_return;
    }
    if (m_orderName.trimmed().isEmpty()) {
        showSnack(m_orderType == QLatin1String("Dine In") ? QStringLiteral("Enter a table name.")
                                                          : QStringLiteral("Enter an order/customer name."),
                  true);
        co_return;
    }
    if (m_orderType == QLatin1String("Delivery") && m_address.trimmed().isEmpty()) {
        showSnack(QStringLiteral("Enter delivery address."), true);
        co_return;
    }
    // Each amount is checked as it was typed, paired with the name of its field, such as
    // pos-charge-0-amount for the first row.
    QList<std::pair<QString, QString>> chargeFields;
    for (const OrderChargeLine& line : std::as_const(m_chargeLines))
        chargeFields.append({line.id + QStringLiteral("-amount"), chargeAmountText(line)});
    if (const std::optional<TypedFieldRefusal> refusal = posTypedNumbersRefusal(chargeFields, m_discountPercentText, m_flatDiscountText)) {
        // At the field when a page shows the form, else as the tab's message.
        if (isSignalConnected(QMetaMethod::fromSignal(&POSTabState::fieldRefused)))
            emit fieldRefused(refusal->field, refusal->message);
        else
            showSnack(refusal->message, true);
        co_return;
    }
    // Back from an outage, nothing is sold from the menu held before it
    // until a reload has answered; a press starts one if none is running.
    if (m_live.awaitsReloadAfterGap()) {
        showSnack(kReloadingAfterOutage, true);
        if (!m_live.isBusy())
            runDetached(m_live.lightRefresh(true), kPosTag);
        co_return;
    }
    // Taken before the first co_await, so it stands for the restaurant the order was started
    // under.
    const RestaurantAction action(*this);
    m_placingOrder = true;
    emit changed();
    QString failure;
    try {
        auto place = placeOrder();
        co_await std::move(place);
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    // When the restaurant has changed, forgetRestaurant() has already cleared the flag and it may
    // now belong to another order, so nothing below may run.
    if (!action.current())
        co_return;
    if (!failure.isEmpty())
        showSnack(QStringLiteral("Could not place POS order: ") + failure, true);
    // Must be cleared before settlePendingRefresh(): busyWithOwnWork() reports this flag, and a
    // refresh held back by it would still find the tab busy.
    m_placingOrder = false;
    emit changed();
    m_live.settlePendingRefresh();
}

// Refusals are shown here and end the task normally, while exceptions travel up to submitOrder(),
// which shows them. Either way submitOrder() unlocks the button.
QCoro::Task<> POSTabState::placeOrder()
{
    const RestaurantAction action(*this);
    // Only the cart's items matter here; the store checks stock again.
    QStringList placedIds;
    for (const auto& [itemId, quantity] : requiredQuantities(m_cartItems))
        placedIds << itemId;
    // Remembered before the reload, because replaceItems() overwrites m_gst and the comparison
    // below needs the value the cashier saw.
    const bool gstShown = m_gst.enabled;
    auto reload = reloadItems(placedIds);
    const QList<MenuItemSummary> latest = co_await std::move(reload);
    // The order of the two tests matters: validation reads members and may show a message, which
    // is allowed only while the action is still current.
    if (!action.current() || !validateCartAgainstLatestStock(latest))
        co_return;
    // The store prices the lines from the menu as it is now and keeps the
    // tax rates sent with them; the cashier must see that bill before it is
    // placed.
    const QStringList repriced = takeLatestPrices(m_cartItems, latest);
    const QStringList retaxed = takeLatestTaxes(m_cartItems, latest, m_gst);
    // The cart has taken on the new figures by now, so the next press finds no difference and goes
    // through unless something changed again. If tea went from 100 to 120, the first press updates
    // the bill and stops, and the second places it at 120.
    if (!repriced.isEmpty() || !retaxed.isEmpty() || m_gst.enabled != gstShown) {
        cartChanged();
        QStringList changes;
        if (!repriced.isEmpty())
            changes << QStringLiteral("Prices changed for: ") + repriced.join(QStringLiteral(", ")) + QLatin1Char('.');
        if (!retaxed.isEmpty())
            changes << QStringLiteral("GST changed for: ") + retaxed.join(QStringLiteral(", ")) + QLatin1Char('.');
        if (m_gst.enabled != gstShown)
            changes << (m_gst.enabled ? QStringLiteral("GST is now charged.") : QStringLiteral("GST is no longer charged."));
        showSnack(changes.join(QLatin1Char(' ')) + QStringLiteral(" Check the bill and place the order again."), true);
        co_return;
    }

    // One bill serves both the request and the audit entry, so edits made while the request is
    // under way cannot make them disagree.
    const PosBill placedBill = bill();
    const QString name = m_orderName.trimmed();
    PosOrderRequest request;
    request.restaurantId = action.id();
    request.orderType = m_orderType;
    request.name = name;
    request.phone = m_phone.trimmed();
    request.address = m_address.trimmed();
    request.cart = m_cartItems;
    request.charges = posOrderCharges(placedBill);
    request.discountPercent = placedBill.discountPercent;
    request.discountPercentAmount = placedBill.discountPercentAmount;
    request.discountPercentLabel = posLabelOr(m_discountLabel, QStringLiteral("Discount"));
    request.flatDiscount = placedBill.flatDiscount;
    request.flatDiscountLabel = posLabelOr(m_flatDiscountLabel, QStringLiteral("Discount"));
    request.gstEnabled = m_gst.enabled;
    request.subtotal = placedBill.subtotal;
    request.grandTotal = placedBill.grandTotal;
    request.menuItems = latest;
    // Copied before the wait because the cart and order type may have changed by the time the
    // audit entry is written. This counts lines and not units: two teas and one coffee give 2.
    const qsizetype lineCount = m_cartItems.size();
    const QString orderType = m_orderType;

    auto create = createPosOrderWithRpcOrFallback(std::move(request));
    const QVariantMap result = co_await std::move(create);
    // Only the object's life is checked here. If the restaurant was switched meanwhile, the order
    // may still have been stored for the earlier one, and its audit entry must be written.
    if (!action.alive())
        co_return;
    const QString orderId = stringValue(result.value(QStringLiteral("id"))).trimmed();
    if (orderId.isEmpty()) {
        if (!action.current())
            co_return;
        // Whether the order exists is unknown: placing it again could
        // double it, so the cart stays for the user to check first.
        showSnack(QStringLiteral("Could not confirm the POS order. Check the Orders tab before placing it again."), true);
        co_return;
    }
    const QString number = stringValue(result.value(QStringLiteral("order_number")));
    const QString message = number.isEmpty() ? QStringLiteral("Order placed successfully for ") + name + QStringLiteral(".")
                                             : QStringLiteral("ORD-") + number + QStringLiteral(" placed successfully for ") + name
                                                   + QStringLiteral(".");
    AuditLogDetails details;
    details.entityId = orderId;
    details.newData = QVariantMap{{QStringLiteral("order_number"), number},
                                  {QStringLiteral("order_type"), orderType},
                                  {QStringLiteral("item_count"), lineCount},
                                  {QStringLiteral("grand_total"), placedBill.grandTotal}};
    // Runs on its own, so the cashier does not wait for the audit entry and a failure in it is not
    // reported as a failed order.
    runDetached(kobuWriteAuditLog(m_access, QStringLiteral("pos.order.created"),
                                  number.isEmpty() ? QStringLiteral("POS Order") : QStringLiteral("Order #") + number,
                                  QStringLiteral("order"), action.restaurant(),
                                  number.isEmpty() ? QStringLiteral("POS order created.")
                                                   : QStringLiteral("POS order #") + number + QStringLiteral(" created."),
                                  details),
                QStringLiteral("[Kobu Audit]"));
    if (!action.current())
        co_return;
    // The cart is emptied before the next wait, so an order already stored does not sit there
    // ready to be sent again.
    resetPosState(true);
    // The order moved only its own items' stock.
    auto reloadAfter = reloadItems(placedIds);
    co_await std::move(reloadAfter);
    if (!action.current())
        co_return;
    m_live.setStatusText(message);
    // Stored, but something that should have followed it did not.
    const QString note = stringValue(result.value(QLatin1String(kPosStoredNote)));
    // Shown as an error although the order exists, so the wording says that it was stored. The
    // cart is already empty at this point.
    if (note.isEmpty())
        showSnack(message);
    else
        showSnack((number.isEmpty() ? QStringLiteral("The order") : QStringLiteral("ORD-") + number) + QStringLiteral(" was stored for ")
                      + name + QStringLiteral(". ") + note,
                  true);
    emit changed();
}

// A failed read throws nothing to the caller; the result is then made from the items already held.
// After a restaurant switch the result comes from the new restaurant's list, so callers must check
// their action before using it.
QCoro::Task<QList<MenuItemSummary>> POSTabState::reloadItems(QStringList itemIds)
{
    QPointer<POSTabState> self(this);
    const QString restaurantId = restaurant().id;
    std::optional<PosMenu> read;
    // Paired with readEnded() below, which is reached after success and failure alike and is
    // skipped only when the object is gone.
    m_live.loads().readStarted();
    try {
        auto load = loadPosMenu(restaurantId, itemIds);
        read = co_await std::move(load);
    } catch (const std::exception&) {
        // The held items stand; the store refuses what they got wrong.
    }
    if (!self)
        co_return {};
    m_live.loads().readEnded();
    // A read that comes back after a restaurant switch is dropped, as it would put one
    // restaurant's items into another's menu.
    if (read && restaurant().id == restaurantId) {
        replaceItems(itemIds, *read);
        emit changed();
    }
    const QSet<QString> wanted(itemIds.cbegin(), itemIds.cend());
    QList<MenuItemSummary> known;
    for (const MenuItemSummary& item : std::as_const(m_menuItems)) {
        if (wanted.contains(item.id))
            known << item;
    }
    co_return known;
}

// Works in three steps: remove, replace in place, append. Asked for A, B and C while holding A and
// B, a read that returns A and C removes B, updates A where it stands and adds C at the end. Items
// not asked for keep their data.
void POSTabState::replaceItems(const QStringList& itemIds, const PosMenu& read)
{
    const QSet<QString> wanted(itemIds.cbegin(), itemIds.cend());
    // Holds pointers into read.items, so read must stay unchanged until this method returns.
    QHash<QString, const MenuItemSummary*> fresh;
    for (const MenuItemSummary& item : read.items)
        fresh.insert(item.id, &item);
    // Gone from the menu (deleted, switched off, or filed under an inactive
    // category): no longer offered.
    m_menuItems.removeIf([&](const MenuItemSummary& item) { return wanted.contains(item.id) && !fresh.contains(item.id); });
    for (MenuItemSummary& item : m_menuItems) {
        // take() also removes the entry, so what is left in fresh after this loop is exactly what
        // the menu did not hold yet.
        if (const MenuItemSummary* now = fresh.take(item.id))
            item = *now;
    }
    // Back on the menu since the last load.
    for (const MenuItemSummary& item : read.items) {
        if (fresh.contains(item.id))
            m_menuItems.append(item);
    }
    if (!categoryNames().contains(m_selectedCategory))
        m_selectedCategory = QStringLiteral("All");
    // The bill is placed with the tax settings as they are now.
    m_gst = read.gst;
}

// Stops at the first problem and shows only that one. Lines are checked first for a missing item,
// an item switched off or a missing variant; the quantities follow.
bool POSTabState::validateCartAgainstLatestStock(const QList<MenuItemSummary>& latest)
{
    QHash<QString, const MenuItemSummary*> byId;
    for (const MenuItemSummary& item : latest)
        byId.insert(item.id, &item);
    for (const PosCartItem& line : m_cartItems) {
        // Gives a null pointer for an id that is not in the hash, which is how a missing item is
        // noticed.
        const MenuItemSummary* item = byId.value(line.menuItemId);
        if (!item) {
            showSnack(line.itemName + QStringLiteral(" no longer exists in the menu."), true);
            return false;
        }
        if (!item->is_available) {
            showSnack(item->name + QStringLiteral(" is unavailable."), true);
            return false;
        }
        if (line.variantId.isEmpty())
            continue;
        const bool listed = std::any_of(item->variants.cbegin(), item->variants.cend(),
                                        [&](const MenuVariantSummary& variant) { return variant.id == line.variantId; });
        if (!listed) {
            showSnack((line.variantName.isEmpty() ? line.itemName : line.variantName) + QStringLiteral(" is unavailable."), true);
            return false;
        }
    }
    // Compared per item and not per line, because variants share stock: 3 of one variant and 3 of
    // another need 6, which a stock of 5 refuses although each line alone would fit.
    for (const auto& [itemId, required] : requiredQuantities(m_cartItems)) {
        const MenuItemSummary* item = byId.value(itemId);
        if (!item || !item->stock_enabled)
            continue;
        // The cart already holds the full quantity, so an equal count passes: 5 required of 5 in
        // stock is accepted.
        if (required > item->stock_count) {
            showSnack(QStringLiteral("Only %1 stock available for %2.").arg(item->stock_count).arg(item->name), true);
            return false;
        }
    }
    return true;
}

} // namespace kobu

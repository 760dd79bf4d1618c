/*
 * Adds, changes and removes single variants of a menu item, in the store and in the tab's list of
 * items. Each operation writes the variant row, has syncBasePrice store the item's new base price
 * and sends an audit entry without waiting for it. Changes and removals alter the tab's list
 * before the store answers; an addition does so afterwards, because the new id comes from the
 * store. A RestaurantAction made at the start is asked again after waits, so that a tab that has
 * moved on is left alone. On failure the tab reloads its menu, which replaces any change shown
 * early.
 */
#include "app/features/menu/menu_variant_editor.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/menu_item_rules.h"
#include "app/shared/menu/menu_shown_items.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QPointer>

#include <cmath>

namespace kobu {

namespace {

const QString kAuditTag = QStringLiteral("[Kobu Audit]");

// Used for both the old and the new side of an edit's audit entry, so the two carry the same
// fields and can be compared.
QVariantMap variantData(const MenuVariantSummary& variant)
{
    return {{QStringLiteral("name"), variant.name},
            {QStringLiteral("price"), variant.price},
            {QStringLiteral("is_available"), variant.is_available},
            {QStringLiteral("vavu_type"), variant.vavu_type}};
}

} // namespace

// The tab is also the QObject parent and so owns the editor.
MenuVariantEditor::MenuVariantEditor(AdminMenuTabState& tab)
    : QObject(&tab)
    , m_tab(tab)
{
}

// The item handed in may be older than the tab's list, so its id is looked up there. If the item
// has left the list, the given one serves instead. The result is a copy and survives a later
// replacement of the list.
MenuItemSummary MenuVariantEditor::currentItem(const MenuItemSummary& given) const
{
    for (const MenuItemSummary& item : m_tab.menuItems()) {
        if (item.id == given.id)
            return item;
    }
    return given;
}

// Works on a copy of the list and hands it back whole. If no item has the id, the same items go
// back unchanged.
void MenuVariantEditor::replaceVariantsLocally(const QString& itemId, const QList<MenuVariantSummary>& variants)
{
    QList<MenuItemSummary> items = m_tab.menuItems();
    for (MenuItemSummary& item : items) {
        // The changed item passes through syncMenuItem, just as the items of a snapshot loaded for
        // showing do.
        if (item.id == itemId)
            item = syncMenuItem(item.copyWith({.variants = variants}), m_tab.inHouseCategoryName());
    }
    m_tab.replaceMenuItems(std::move(items));
}

QCoro::Task<> MenuVariantEditor::syncBasePrice(QString itemId, QList<MenuVariantSummary> variants)
{
    const MenuItemSummary* item = nullptr;
    for (const MenuItemSummary& entry : m_tab.menuItems()) {
        if (entry.id == itemId)
            item = &entry;
    }
    // An item no longer in the list has no base price to work from, so nothing is written.
    if (!item)
        co_return;
    const double price = lowestPriceForVariants(variants, item->base_price);
    auto update = backend()
                      .from(QStringLiteral("menu_items"))
                      .eq(QStringLiteral("id"), itemId)
                      .eq(QStringLiteral("restaurant_id"), m_tab.restaurant().id)
                      .update({{QStringLiteral("base_price"), price}});
    co_await std::move(update);
}

QCoro::Task<std::optional<MenuVariantSummary>> MenuVariantEditor::addVariant(MenuItemSummary item, QString name, double price,
                                                                            bool available, QString vavuType)
{
    // Made before the first wait, so that it marks the restaurant in which the action began.
    const RestaurantAction action(m_tab);
    name = name.trimmed();
    // The name was trimmed first, so one of spaces alone is refused as well, before anything
    // reaches the store.
    if (name.isEmpty()) {
        m_tab.showSnack(QStringLiteral("Enter the variant name."), true);
        co_return std::nullopt;
    }
    // Restaurant and access are copied before the insert is awaited. The tab may change meanwhile,
    // and the audit entry must name the restaurant the variant was written for.
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = m_tab.access();
    const MenuItemSummary current = currentItem(item);
    try {
        // The new variant goes to the end: an item with two variants gives it sort_order 3. A
        // negative price is stored as 0. The selected columns come back with the insert and fill
        // the returned record, including the id the store assigned.
        auto insert = backend()
                          .from(QStringLiteral("menu_variants"))
                          .select(QStringLiteral("id, menu_item_id, name, price, sort_order, is_available, vavu_type"))
                          .insert(Row{{QStringLiteral("restaurant_id"), restaurant.id},
                                      {QStringLiteral("menu_item_id"), item.id},
                                      {QStringLiteral("name"), name},
                                      {QStringLiteral("price"), std::max(0.0, price)},
                                      {QStringLiteral("is_available"), available},
                                      {QStringLiteral("vavu_type"), normalizeVavuType(vavuType)},
                                      {QStringLiteral("sort_order"), qint64(current.variants.size()) + 1}});
        const Rows rows = co_await std::move(insert);
        // Any answer but a single row counts as a failure and goes to the handler below.
        if (rows.size() != 1)
            throw std::runtime_error("The store did not confirm the new variant.");
        const MenuVariantSummary added = MenuVariantSummary::fromRow(rows.first());
        // The variant exists in the store, so the caller still gets it, but the list of a tab that
        // has moved on is not touched.
        if (!action.current())
            co_return added;
        // Read again after the wait, since the item's variants may have changed while the insert
        // was under way. The earlier copy only served to number the new one.
        QList<MenuVariantSummary> variants = currentItem(item).variants;
        variants.append(added);
        replaceVariantsLocally(item.id, variants);
        co_await syncBasePrice(item.id, variants);
        AuditLogDetails details;
        details.entityId = added.id;
        details.newData = QVariantMap{{QStringLiteral("item_name"), item.name},
                                      {QStringLiteral("variant_name"), added.name},
                                      {QStringLiteral("price"), added.price},
                                      {QStringLiteral("is_available"), added.is_available}};
        runDetached(kobuWriteAuditLog(access, QStringLiteral("menu.variant.created"), added.name, QStringLiteral("menu_variant"),
                                      restaurant,
                                      QStringLiteral("Variant ") + added.name + QStringLiteral(" added to ") + item.name
                                          + QLatin1Char('.'),
                                      details),
                    kAuditTag);
        // Asked once more, because syncBasePrice has waited on the store since the last check.
        if (action.current())
            m_tab.showSnack(QStringLiteral("Variant added."));
        co_return added;
    } catch (const std::exception& error) {
        // Whichever step failed, the reload brings the tab back to what the store holds. No
        // message is shown once the tab has moved on.
        if (action.current()) {
            m_tab.showSnack(QStringLiteral("Could not add variant: ") + cleanSupabaseErrorText(error), true);
            runDetached(m_tab.loadMenu(), QStringLiteral("[Kobu Menu]"));
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<MenuVariantSummary>> MenuVariantEditor::updateVariant(MenuItemSummary item, MenuVariantSummary variant,
                                                                               MenuVariantSummary::Changes changes)
{
    const RestaurantAction action(m_tab);
    // Type and price are cleaned before updated and patch are made from them, so the list and the
    // store receive the same values. A price of -3 becomes 0 in both.
    if (changes.vavuType)
        changes.vavuType = normalizeVavuType(*changes.vavuType);
    if (changes.price && *changes.price < 0)
        changes.price = 0.0;
    const MenuVariantSummary updated = variant.copyWith(changes);
    // Holds only the fields that were changed. An edit of the price alone writes one column and
    // leaves the others as the store has them.
    Row patch;
    if (changes.name)
        patch.insert(QStringLiteral("name"), *changes.name);
    if (changes.price)
        patch.insert(QStringLiteral("price"), *changes.price);
    if (changes.available)
        patch.insert(QStringLiteral("is_available"), *changes.available);
    if (changes.vavuType)
        patch.insert(QStringLiteral("vavu_type"), *changes.vavuType);
    // Nothing was changed, so the call succeeds without a write or an audit entry.
    if (patch.isEmpty())
        co_return updated;
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = m_tab.access();
    // Starts from the tab's present variants and not from those of the item handed in, which may
    // be older; otherwise the replacement could bring back outdated siblings.
    QList<MenuVariantSummary> variants = currentItem(item).variants;
    for (MenuVariantSummary& entry : variants) {
        if (entry.id == variant.id)
            entry = updated;
    }
    replaceVariantsLocally(item.id, variants);
    try {
        auto write = backend()
                         .from(QStringLiteral("menu_variants"))
                         .select(QStringLiteral("id"))
                         .eq(QStringLiteral("id"), variant.id)
                         .eq(QStringLiteral("restaurant_id"), restaurant.id)
                         .update(patch);
        const Rows written = co_await std::move(write);
        // The select makes the update answer with the rows it changed. None means that no variant
        // has this id in this restaurant, for instance because it was deleted elsewhere.
        if (written.isEmpty())
            throw std::runtime_error("Variant not found.");
        // syncBasePrice uses the tab's restaurant at the time it runs, so it must not be called
        // after the tab has switched.
        if (action.current())
            co_await syncBasePrice(item.id, variants);
        // Decides the name of the audit entry. From 120 to 150 is logged as menu.price.changed;
        // saving 120 over 120 is logged as menu.variant.updated, as is a difference within the
        // tolerance.
        const bool priceChanged = changes.price && std::fabs(*changes.price - variant.price) > kPriceTolerance;
        AuditLogDetails details;
        details.entityId = variant.id;
        details.oldData = variantData(variant);
        details.newData = variantData(updated);
        runDetached(kobuWriteAuditLog(access,
                                      priceChanged ? QStringLiteral("menu.price.changed") : QStringLiteral("menu.variant.updated"),
                                      updated.name, QStringLiteral("menu_variant"), restaurant,
                                      QStringLiteral("Variant ") + variant.name + QStringLiteral(" edited for ") + item.name
                                          + QLatin1Char('.'),
                                      details),
                    kAuditTag);
        co_return updated;
    } catch (const std::exception& error) {
        if (action.current()) {
            m_tab.showSnack(QStringLiteral("Could not update variant: ") + cleanSupabaseErrorText(error), true);
            runDetached(m_tab.loadMenu(), QStringLiteral("[Kobu Menu]"));
        }
    }
    co_return std::nullopt;
}

QCoro::Task<bool> MenuVariantEditor::removeVariant(MenuItemSummary item, MenuVariantSummary variant)
{
    const RestaurantAction action(m_tab);
    // Without a prompt nobody can confirm, so nothing is deleted.
    if (!m_tab.prompts())
        co_return false;
    const QString shown = variant.name.trimmed().isEmpty() ? QStringLiteral("this variant") : variant.name;
    auto ask = m_tab.prompts()->confirmDelete(QStringLiteral("Delete variant?"),
                                              QStringLiteral("Delete \"") + shown + QStringLiteral("\" permanently?"));
    const bool confirmed = co_await std::move(ask);
    // The question may stay open for a long time. A switch of restaurant meanwhile cancels the
    // deletion just as a refusal does.
    if (!action.current() || !confirmed)
        co_return false;
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = m_tab.access();
    // Taken after the answer, so changes made while the question was open are kept. The shortened
    // list is shown at once and also serves for the base price.
    QList<MenuVariantSummary> variants = currentItem(item).variants;
    variants.removeIf([&](const MenuVariantSummary& entry) { return entry.id == variant.id; });
    replaceVariantsLocally(item.id, variants);
    try {
        auto remove = backend()
                          .from(QStringLiteral("menu_variants"))
                          .select(QStringLiteral("id"))
                          .eq(QStringLiteral("id"), variant.id)
                          .eq(QStringLiteral("restaurant_id"), restaurant.id)
                          .remove();
        co_await std::move(remove);
        if (action.current())
            co_await syncBasePrice(item.id, variants);
        // Only the old side is filled, as nothing remains of the variant to describe.
        AuditLogDetails details;
        details.entityId = variant.id;
        details.oldData = QVariantMap{{QStringLiteral("item_name"), item.name},
                                      {QStringLiteral("variant_name"), variant.name},
                                      {QStringLiteral("price"), variant.price}};
        runDetached(kobuWriteAuditLog(access, QStringLiteral("menu.variant.deleted"), variant.name, QStringLiteral("menu_variant"),
                                      restaurant,
                                      QStringLiteral("Variant ") + variant.name + QStringLiteral(" removed from ") + item.name
                                          + QLatin1Char('.'),
                                      details),
                    kAuditTag);
        if (action.current())
            m_tab.showSnack(QStringLiteral("Variant deleted."));
        co_return true;
    } catch (const std::exception& error) {
        if (action.current()) {
            m_tab.showSnack(QStringLiteral("Could not delete variant: ") + cleanSupabaseErrorText(error), true);
            runDetached(m_tab.loadMenu(), QStringLiteral("[Kobu Menu]"));
        }
    }
    co_return false;
}

} // namespace kobu

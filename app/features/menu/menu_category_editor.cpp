/*
 * Finds, creates, renames and deletes menu categories, matching them by normalised name against
 * the list the tab has loaded. Finding or creating reports failure by throwing, so the calling
 * operation decides what to show; renaming and deleting catch store errors and show them as
 * messages. Rename and delete first ask the user through the tab's prompts, and raise the saving
 * flag only once the answer is in. Each wait can outlast the user's stay on the restaurant, so the
 * tab is changed afterwards only while the RestaurantAction is current. Store writes are limited
 * to the restaurant the action started with.
 */
#include "app/features/menu/menu_category_editor.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/shared/menu/menu_shown_items.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QPointer>

namespace kobu {

namespace {

const QString kAuditTag = QStringLiteral("[Kobu Audit]");
const QString kRoleRefusal = QStringLiteral("Only Owner/Admin or Manager can rename or delete categories.");

// The first loaded category with this normalised name.
std::optional<MenuCategorySummary> loadedCategoryNamed(const QList<MenuCategorySummary>& categories, const QString& name)
{
    // The given name must already be normalised, as only the loaded side is normalised here. With
    // duplicates the first in list order wins.
    for (const MenuCategorySummary& category : categories) {
        if (normalizeCategoryName(category.name) == name)
            return category;
    }
    return std::nullopt;
}

} // namespace

MenuCategoryEditor::MenuCategoryEditor(AdminMenuTabState& tab)
    : QObject(&tab)
    , m_tab(tab)
{
}

// Looks in the loaded list before writing, so an existing name costs no insert. The result is
// returned even when the action is no longer current; only the update of the loaded list is
// skipped then, and the caller has to check for itself.
QCoro::Task<QString> MenuCategoryEditor::getOrCreateCategoryId(QString name, bool isInHouse)
{
    const RestaurantAction action(m_tab);
    const QString normalized = normalizeCategoryName(name);
    if (normalized.isEmpty())
        throw BackendError(QStringLiteral("Category name is empty."));
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = m_tab.access();
    // The match is a copy, so its id stays valid across the wait and after the loaded list is
    // replaced.
    if (const std::optional<MenuCategorySummary> found = loadedCategoryNamed(m_tab.categories(), normalized)) {
        // A category that is already in-house needs no write. When a regular one is asked for, an
        // in-house match is returned unchanged.
        if (isInHouse && !found->is_in_house) {
            // The store row is marked as in-house through its sort order alone, and is switched on
            // in the same write. No changed row means that the category is gone from this
            // restaurant.
            auto update = backend()
                              .from(QStringLiteral("menu_categories"))
                              .select(QStringLiteral("id"))
                              .eq(QStringLiteral("id"), found->id)
                              .eq(QStringLiteral("restaurant_id"), restaurant.id)
                              .update({{QStringLiteral("sort_order"), kInHouseCategorySortOrder},
                                       {QStringLiteral("is_active"), true}});
            const Rows changed = co_await std::move(update);
            if (changed.isEmpty())
                throw BackendError(QStringLiteral("Category not found."));
            if (action.current()) {
                // The list is read again after the wait, so changes made to it in the meantime are
                // kept.
                QList<MenuCategorySummary> categories = m_tab.categories();
                for (MenuCategorySummary& category : categories) {
                    if (category.id == found->id) {
                        category.sort_order = kInHouseCategorySortOrder;
                        category.is_in_house = true;
                    }
                }
                m_tab.replaceCategories(std::move(categories));
            }
        }
        co_return found->id;
    }

    // A regular category goes to the end: with 4 loaded it gets 5. An in-house one takes the fixed
    // order that marks it.
    const qint64 sortOrder = isInHouse ? kInHouseCategorySortOrder : qint64(m_tab.categories().size()) + 1;
    auto insert = backend()
                      .from(QStringLiteral("menu_categories"))
                      .select(QStringLiteral("id, name, sort_order"))
                      .insert(Row{{QStringLiteral("restaurant_id"), restaurant.id},
                                  {QStringLiteral("name"), normalized},
                                  {QStringLiteral("sort_order"), sortOrder},
                                  {QStringLiteral("is_active"), true}});
    const Rows inserted = co_await std::move(insert);
    if (inserted.size() != 1)
        throw BackendError(QStringLiteral("The category was not created."));
    // Built from the row the store returned, so the id, and the name used in the audit entry, are
    // the stored ones.
    const MenuCategorySummary created = MenuCategorySummary::fromRow(inserted.first());
    // With the new category in the loaded list, the next call for the same name finds it instead
    // of inserting it a second time.
    if (action.current()) {
        QList<MenuCategorySummary> categories = m_tab.categories();
        categories.append(created);
        m_tab.replaceCategories(std::move(categories));
    }
    AuditLogDetails details;
    details.entityId = created.id;
    details.newData = QVariantMap{{QStringLiteral("name"), created.name}, {QStringLiteral("is_in_house"), isInHouse}};
    runDetached(kobuWriteAuditLog(access, QStringLiteral("menu.category.created"), created.name,
                                  QStringLiteral("menu_category"), restaurant,
                                  QStringLiteral("Category ") + created.name + QStringLiteral(" added."), details),
                kAuditTag);
    co_return created.id;
}

// Asks for the new name, checks it against the loaded categories and writes it by id. The checks
// come after the dialog, so they use the list as it is when the user answers.
QCoro::Task<> MenuCategoryEditor::renameCategory(QString oldName)
{
    const RestaurantAction action(m_tab);
    if (!m_tab.canEditMenu()) {
        m_tab.showSnack(kRoleRefusal, true);
        co_return;
    }
    // Without prompts there is no way to ask, so the method ends without a message.
    if (!m_tab.prompts())
        co_return;
    const QString previous = normalizeCategoryName(oldName);
    auto ask = m_tab.prompts()->askCategoryName(oldName);
    const std::optional<QString> answer = co_await std::move(ask);
    if (!action.current())
        co_return;
    // A cancelled dialog is turned into empty text, so it ends here quietly, like an unchanged
    // name.
    const QString next = normalizeCategoryName(answer.value_or(QString()));
    if (next.isEmpty() || next == previous)
        co_return;
    // Taking the in-house name would make two categories match it, and lookups by name could no
    // longer tell them apart.
    if (next == normalizeCategoryName(m_tab.inHouseCategoryName())) {
        m_tab.showSnack(QStringLiteral("That name is reserved for the fixed in-house category."), true);
        co_return;
    }
    // The category may have left the loaded list while the dialog was open; then there is nothing
    // to rename.
    const std::optional<MenuCategorySummary> target = loadedCategoryNamed(m_tab.categories(), previous);
    if (!target)
        co_return;
    for (const MenuCategorySummary& other : m_tab.categories()) {
        // A change of letter case alone keeps the category apart from the others.
        if (other.id != target->id && normalizeCategoryName(other.name) == next) {
            m_tab.showSnack(QStringLiteral("A category with this name already exists."), true);
            co_return;
        }
    }

    // Raised only after the last check, so the early exits above have no flag to lower.
    m_tab.setSaving(true);
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = m_tab.access();
    try {
        auto update = backend()
                          .from(QStringLiteral("menu_categories"))
                          .select(QStringLiteral("id"))
                          .eq(QStringLiteral("id"), target->id)
                          .eq(QStringLiteral("restaurant_id"), restaurant.id)
                          .update({{QStringLiteral("name"), next}});
        const Rows changed = co_await std::move(update);
        // An update that matches no row is not an error to the store, so the empty result is
        // turned into one here.
        if (changed.isEmpty())
            throw BackendError(QStringLiteral("The category was not renamed. Reload the menu and try again."));
        AuditLogDetails details;
        details.entityId = target->id;
        details.oldData = QVariantMap{{QStringLiteral("name"), previous}};
        details.newData = QVariantMap{{QStringLiteral("name"), next}};
        runDetached(kobuWriteAuditLog(access, QStringLiteral("menu.category.updated"), next, QStringLiteral("menu_category"),
                                      restaurant,
                                      QStringLiteral("Category renamed from ") + previous + QStringLiteral(" to ") + next
                                          + QLatin1Char('.'),
                                      details),
                    kAuditTag);
        if (action.current()) {
            m_tab.showSnack(QStringLiteral("Category renamed."));
            // The loaded list is not patched here; the new name reaches the tab through this
            // reload.
            co_await m_tab.loadMenu();
        }
    } catch (const std::exception& error) {
        if (action.current())
            m_tab.showSnack(QStringLiteral("Could not rename category: ") + cleanSupabaseErrorText(error), true);
    }
    if (action.current())
        m_tab.setSaving(false);
}

// Runs in a fixed order: right, reserved name, target, item count, confirmation, deletion. Every
// step before the last only reads, so leaving early changes nothing in the store.
QCoro::Task<> MenuCategoryEditor::deleteCategory(QString name)
{
    const RestaurantAction action(m_tab);
    if (!m_tab.canEditMenu()) {
        m_tab.showSnack(kRoleRefusal, true);
        co_return;
    }
    const QString normalized = normalizeCategoryName(name);
    // The in-house category takes in the untracked items of deleted categories, so it has to stay.
    if (normalized == normalizeCategoryName(m_tab.inHouseCategoryName())) {
        m_tab.showSnack(QStringLiteral("The fixed category cannot be deleted."), true);
        co_return;
    }
    const std::optional<MenuCategorySummary> target = loadedCategoryNamed(m_tab.categories(), normalized);
    if (!target || !m_tab.prompts())
        co_return;
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = m_tab.access();

    // The confirmation counts what the store will remove: every tracked item
    // filed there, switched off or deleted ones included. Untracked items
    // move to the in-house category instead.
    qint64 count = 0;
    // Carries a failed count out of the try, so that the check for a current action comes before
    // the message. Without a count no dialog opens and nothing is deleted.
    std::optional<QString> countFailure;
    try {
        auto read = backend()
                        .from(QStringLiteral("menu_items"))
                        .select(QStringLiteral("id, stock_enabled"))
                        .eq(QStringLiteral("restaurant_id"), restaurant.id)
                        .eq(QStringLiteral("category_id"), target->id)
                        .execute();
        const Rows rows = co_await std::move(read);
        // With five rows of which two have stock tracking off, the dialog speaks of 3 items.
        for (const Row& row : rows) {
            if (!stringValue(row.value(QStringLiteral("id"))).isEmpty() && trueUnlessFalse(row.value(QStringLiteral("stock_enabled"))))
                ++count;
        }
    } catch (const std::exception& error) {
        countFailure = cleanSupabaseErrorText(error);
    }
    if (!action.current())
        co_return;
    if (countFailure) {
        m_tab.showSnack(QStringLiteral("Could not permanently delete category: ") + *countFailure, true);
        co_return;
    }
    auto ask = m_tab.prompts()->confirmDelete(QStringLiteral("Delete category?"),
                                              QStringLiteral("Delete \"") + normalized
                                                  + QStringLiteral("\" permanently from the system? ") + QString::number(count)
                                                  + QStringLiteral(" item(s) in this category will also be permanently deleted."));
    const bool confirmed = co_await std::move(ask);
    // The dialog can stay open for long, so even a confirmed deletion is dropped when the action
    // is no longer current.
    if (!action.current() || !confirmed)
        co_return;

    m_tab.setSaving(true);
    try {
        // Only the ids are sent, not the count shown, so the store decides by itself which items
        // go.
        auto call = backend().rpc(QStringLiteral("kobu_delete_menu_category"),
                                  {{QStringLiteral("p_restaurant_id"), restaurant.id},
                                   {QStringLiteral("p_category_id"), target->id}});
        const QVariant result = co_await std::move(call);
        const QVariantMap answer = mapValue(result);
        // The presence of the key is tested rather than its number, because 0 is a proper answer
        // for a category without tracked items.
        if (!answer.contains(QStringLiteral("removed_items")))
            throw BackendError(QStringLiteral("The store did not confirm the deletion."));
        // The audit entry uses the store's own figure, which can differ from the count in the
        // dialog when items changed in between.
        const qint64 removed = intValue(answer.value(QStringLiteral("removed_items")));
        AuditLogDetails details;
        details.entityId = target->id;
        details.oldData = QVariantMap{{QStringLiteral("name"), normalized}, {QStringLiteral("affected_items"), removed}};
        runDetached(kobuWriteAuditLog(access, QStringLiteral("menu.category.deleted"), normalized,
                                      QStringLiteral("menu_category"), restaurant,
                                      QStringLiteral("Category ") + normalized + QStringLiteral(" removed with ")
                                          + QString::number(removed) + QStringLiteral(" item(s)."),
                                      details),
                    kAuditTag);
        if (action.current()) {
            m_tab.showSnack(QStringLiteral("Category permanently deleted."));
            co_await m_tab.loadMenu();
        }
    } catch (const std::exception& error) {
        if (action.current())
            m_tab.showSnack(QStringLiteral("Could not permanently delete category: ") + cleanSupabaseErrorText(error), true);
    }
    if (action.current())
        m_tab.setSaving(false);
}

} // namespace kobu

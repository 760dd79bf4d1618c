/*
 * Takes a picked menu CSV through to one store write. startSmartCsvImport reads the file, parses
 * it once for each mode, asks which mode to use and hands the chosen result to importSmartMenuCsv.
 * That method uploads the pictures one after another, sends the rows in a single call, writes the
 * audit entries and reloads the menu. Both coroutines take a RestaurantAction before their first
 * wait and ask it whether they are still current before they touch the tab again. The tab's
 * importing flag is shared between them: it keeps a second run from starting and must be cleared
 * on the way out.
 */
#include "app/features/menu/smart_csv_importer.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/imported_menu_image.h"
#include "app/features/menu/menu_image_uploader.h"
#include "app/features/menu/in_house_facility_editor.h"
#include "app/shared/menu/menu_shown_items.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/menu_image_compression.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"
#include "platform/file_picker.h"

#include <QFile>
#include <QPointer>

#include <stdexcept>
#include <algorithm>

namespace kobu {

namespace {

const QString kAuditTag = QStringLiteral("[Kobu Audit]");

// Builds one element of the store call's item list. The category travels by name beside the row,
// and sortOrder is the caller's finished position.
QVariantMap importedItemEntry(const SmartMenuCsvItemDraft& item, const std::optional<QString>& imageUrl, int sortOrder)
{
    const QString description = item.description.trimmed();
    // Stock below 1 overrides the availability the file gave, for the item and its variants alike:
    // stock 0 with isAvailable true is written as not available.
    const bool stocked = item.stockCount >= 1;
    QVariantList variants;
    int variantOrder = 0;
    for (const SmartMenuCsvVariantDraft& variant : item.variants) {
        // The order is raised before it is stored, so the first variant gets 1. A negative price
        // is written as 0.
        variants.append(QVariantMap{{QStringLiteral("name"), variant.name},
                                    {QStringLiteral("price"), std::max(0.0, variant.price)},
                                    {QStringLiteral("is_available"), stocked && variant.isAvailable},
                                    {QStringLiteral("vavu_type"), variant.vavuType},
                                    {QStringLiteral("sort_order"), ++variantOrder}});
    }
    // An item without an uploaded picture sends a null image_url, not an empty text.
    const QVariantMap row{{QStringLiteral("name"), item.name},
                          {QStringLiteral("description"), textOrNull(description)},
                          {QStringLiteral("image_url"), imageUrl ? QVariant(*imageUrl) : QVariant()},
                          {QStringLiteral("base_price"), item.resolvedBasePrice()},
                          {QStringLiteral("stock_enabled"), true},
                          {QStringLiteral("stock_count"), item.stockCount},
                          {QStringLiteral("is_available"), stocked && item.isAvailable},
                          {QStringLiteral("vavu_type"), item.vavuType},
                          {QStringLiteral("sac_code"), item.sacCode},
                          {QStringLiteral("gst_percent"), item.gstPercent},
                          {QStringLiteral("is_active"), true},
                          {QStringLiteral("sort_order"), sortOrder}};
    return {{QStringLiteral("category"), item.category}, {QStringLiteral("item"), row}, {QStringLiteral("variants"), variants}};
}

} // namespace

// The tab is the QObject parent and deletes the importer with itself, so the reference cannot
// outlive it in normal use.
SmartCsvImporter::SmartCsvImporter(AdminMenuTabState& tab)
    : QObject(&tab)
    , m_tab(tab)
{
}

// The context is asked from the tab at each call, so a parse compares with the menu as the tab
// holds it at that moment.
SmartMenuCsvParseResult SmartCsvImporter::parseSmartMenuCsv(const QString& text, bool skipExistingItems) const
{
    return kobu::parseSmartMenuCsv(text, skipExistingItems, m_tab.smartCsvContext());
}

QCoro::Task<> SmartCsvImporter::startSmartCsvImport()
{
    const RestaurantAction action(m_tab);
    if (!m_tab.inHouseFacility().canUse() || m_tab.isImportingCsv() || m_tab.isExportingCsv())
        co_return;
    // Kept so that a run that ends without an import, such as a cancelled picker or an unreadable
    // file, can put the old status back.
    const QString remembered = m_tab.statusText();
    // Set before the first wait: a second start while the picker is open then stops at the check
    // above.
    m_tab.setImportingCsv(true);
    m_tab.setStatusText(QStringLiteral("Preparing Smart CSV import..."));
    bool imported = false;
    try {
        auto picking = filePicker().pickFile(QStringLiteral("Select menu CSV"), {QStringLiteral("csv")});
        const std::optional<QString> path = co_await std::move(picking);
        if (!action.current())
            co_return;
        if (path && !path->trimmed().isEmpty()) {
            QFile file(*path);
            // A file that cannot be opened and one with no content both end as empty bytes and get
            // the same message.
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            if (bytes.isEmpty()) {
                m_tab.showSnack(QStringLiteral("Could not read the selected CSV file."), true);
            } else {
                // The byte order mark some programs write first is dropped, so it does not become
                // part of the first header cell.
                QString text = QString::fromUtf8(bytes);
                if (text.startsWith(QChar(0xFEFF)))
                    text.remove(0, 1);
                // Both modes are parsed before the question, so the prompt can show what each
                // would do and the result the user agreed to is the one imported.
                SmartMenuCsvParseResult keep = parseSmartMenuCsv(text, true);
                SmartMenuCsvParseResult replace = parseSmartMenuCsv(text, false);
                if (m_tab.isVisible() && m_tab.prompts()) {
                    auto asking = m_tab.prompts()->confirmSmartCsvImport(keep, replace);
                    const std::optional<SmartMenuCsvImportMode> mode = co_await std::move(asking);
                    if (!action.current())
                        co_return;
                    if (mode) {
                        // Set before the import begins, because from here on the import writes its
                        // own status text and the remembered one must not replace it.
                        imported = true;
                        const bool replacing = *mode == SmartMenuCsvImportMode::replaceCurrentMenu;
                        auto importing = importSmartMenuCsv(replacing ? std::move(replace) : std::move(keep), replacing);
                        co_await std::move(importing);
                        if (!action.current())
                            co_return;
                    }
                }
            }
        }
    } catch (const std::exception& error) {
        // Failures inside the store import are reported by importSmartMenuCsv itself; this handler
        // covers what is thrown outside its try block, such as by the picker or the prompt.
        if (action.current())
            m_tab.showSnack(QStringLiteral("Could not import CSV: ") + cleanSupabaseErrorText(error), true);
    }
    // A finished import has already cleared the flag. This clears it for the paths that ended
    // earlier, and leaves the tab alone when the action is no longer current.
    if (action.current() && m_tab.isImportingCsv()) {
        if (!imported)
            m_tab.setStatusText(remembered);
        m_tab.setImportingCsv(false);
    }
}

// The result is taken by value, so the coroutine owns the drafts through all its waits.
QCoro::Task<> SmartCsvImporter::importSmartMenuCsv(SmartMenuCsvParseResult result, bool replaceCurrentMenu)
{
    const RestaurantAction action(m_tab);
    // This also guards replacing: a file without one valid item stops here, before the call that
    // would replace the menu.
    if (result.items.isEmpty()) {
        m_tab.showSnack(QStringLiteral("No valid menu items to import."), true);
        co_return;
    }
    // Copied before the waits, so the store call and the audit entries keep the restaurant and
    // user the import began with.
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = m_tab.access();
    // Replacing keeps only the in-house facilities ahead of the new items.
    int itemCount = 0;
    // Counts the items that stay ahead of the imported ones. With 40 items of which 2 are
    // in-house, adding starts at sort order 41 and replacing at 3.
    for (const MenuItemSummary& item : m_tab.menuItems()) {
        if (!replaceCurrentMenu || isInHouseMenuItem(item, m_tab.inHouseCategoryName()))
            ++itemCount;
    }
    // Set here too, since this method can be called without startSmartCsvImport.
    m_tab.setImportingCsv(true);
    m_tab.setSaving(true);
    m_tab.setStatusText(replaceCurrentMenu ? QStringLiteral("Replacing menu from CSV...")
                                           : QStringLiteral("Importing CSV menu items..."));
    try {
        QVariantList entries;
        int imagesImported = 0;
        int imagesSkipped = 0;
        // Pictures go first because the store call needs their URLs. One that fails only counts as
        // skipped, and its item is still imported without a picture.
        for (int i = 0; i < result.items.size(); ++i) {
            const SmartMenuCsvItemDraft& item = result.items.at(i);
            std::optional<QString> imageUrl;
            if (!item.imageReference.trimmed().isEmpty()) {
                auto uploading = uploadImportedMenuImage(item.imageReference, item.name);
                imageUrl = co_await std::move(uploading);
                if (!action.current())
                    co_return;
                ++(imageUrl ? imagesImported : imagesSkipped);
            }
            entries.append(importedItemEntry(item, imageUrl, itemCount + i + 1));
        }
        auto writing = backend().rpc(QStringLiteral("kobu_import_menu_csv"),
                                     {{QStringLiteral("p_restaurant_id"), restaurant.id},
                                      {QStringLiteral("p_replace"), replaceCurrentMenu},
                                      {QStringLiteral("p_items"), entries}});
        // The answer must list as many item ids as entries were sent and carry a variant count;
        // anything else is thrown and reported as a failed import.
        const QVariantMap answer = (co_await std::move(writing)).toMap();
        const qsizetype items = answer.value(QStringLiteral("item_ids")).toList().size();
        if (items != entries.size() || !answer.contains(QStringLiteral("variant_count")))
            throw std::runtime_error("The store did not confirm the import.");
        const qint64 variants = answer.value(QStringLiteral("variant_count")).toLongLong();
        // One audit entry for each category the store had to create. These entries use only the
        // copies taken above, so they are written even when the action is no longer current.
        for (const QVariant& created : answer.value(QStringLiteral("created_categories")).toList()) {
            const QVariantMap category = created.toMap();
            const QString name = category.value(QStringLiteral("name")).toString();
            AuditLogDetails details;
            details.entityId = category.value(QStringLiteral("id")).toString();
            details.newData = QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("is_in_house"), false}};
            runDetached(kobuWriteAuditLog(access, QStringLiteral("menu.category.created"), name, QStringLiteral("menu_category"),
                                          restaurant, QStringLiteral("Category ") + name + QStringLiteral(" added."), details),
                        kAuditTag);
        }
        AuditLogDetails details;
        details.newData = QVariantMap{{QStringLiteral("items"), qint64(items)},
                                      {QStringLiteral("variants"), variants},
                                      {QStringLiteral("images_imported"), imagesImported},
                                      {QStringLiteral("images_skipped"), imagesSkipped},
                                      {QStringLiteral("replace_current_menu"), replaceCurrentMenu},
                                      {QStringLiteral("sac_codes_imported"), qint64(items)}};
        // Not waited for: the reload and the message below do not depend on the audit write.
        runDetached(kobuWriteAuditLog(access, QStringLiteral("menu.csv_imported"), QStringLiteral("Smart CSV Importer"),
                                      QStringLiteral("menu"), restaurant,
                                      replaceCurrentMenu ? QStringLiteral("Menu replaced from CSV.")
                                                         : QStringLiteral("Menu imported from CSV."),
                                      details),
                    kAuditTag);
        if (!action.current())
            co_return;
        co_await m_tab.loadMenu();
        if (!action.current())
            co_return;
        QString message = QStringLiteral("CSV import complete. Items: %1, variants: %2.").arg(items).arg(variants);
        // Pictures are mentioned only when the file named some. Two uploads and one failure read
        // "Images imported: 2, skipped: 1."
        if (result.imageReferences > 0) {
            message += QStringLiteral(" Images imported: ") + QString::number(imagesImported);
            if (imagesSkipped > 0)
                message += QStringLiteral(", skipped: ") + QString::number(imagesSkipped);
            message += QLatin1Char('.');
        }
        m_tab.showSnack(message);
    } catch (const std::exception& error) {
        if (action.current())
            m_tab.showSnack(QStringLiteral("CSV import failed: ") + cleanSupabaseErrorText(error), true);
    }
    // Reached after success and after a caught failure, so neither leaves the tab busy.
    if (action.current()) {
        m_tab.setImportingCsv(false);
        m_tab.setSaving(false);
    }
}

QCoro::Task<std::optional<QString>> SmartCsvImporter::uploadImportedMenuImage(QString reference, QString itemName)
{
    // The importer may be destroyed during a wait. The pointer is tested before the next use of a
    // member, and the restaurant id is copied for the same reason.
    QPointer<SmartCsvImporter> self(this);
    const QString restaurantId = m_tab.restaurant().id;
    try {
        auto fetching = fetchImportedImageBytes(reference);
        const std::optional<QByteArray> bytes = co_await std::move(fetching);
        if (!bytes || !isUploadableImageBytes(*bytes))
            co_return std::nullopt;
        auto compressing = compressMenuImageBytes(*bytes);
        const CompressedMenuImage image = co_await std::move(compressing);
        if (!self)
            co_return std::nullopt;
        // Takes the clock's time, or one more than the last value if the clock has not moved past
        // it: after 1000, a clock still at 1000 gives 1001. The number keeps rising even when the
        // clock is set back.
        m_lastUploadMs = std::max(m_lastUploadMs + 1, clock().nowUtc().toMSecsSinceEpoch());
        const QString path = restaurantId + QStringLiteral("/menu-import/") + safeStorageSegment(itemName) + QLatin1Char('/')
            + QString::number(m_lastUploadMs) + QLatin1Char('.') + image.extension;
        auto uploading = uploadCompressedMenuImage(path, image);
        co_return co_await std::move(uploading);
    } catch (const std::exception&) {
        // A picture's failure ends here as no URL, so it cannot stop the import of the other
        // items.
        co_return std::nullopt;
    }
}

} // namespace kobu

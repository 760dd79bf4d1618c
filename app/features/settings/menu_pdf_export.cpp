/*
 * Turns a restaurant's active menu into a PDF price list. exportMenuPdf reads categories, items
 * and variants, buildMenuPdfWorkingSet joins them into titled sections, and buildMenuPdf lays
 * these out under a header and summary. The finished bytes go to the share step, and a saved file
 * gets an audit entry and a snack. RestaurantAction is asked between the waits, so a run that is
 * no longer current stops early.
 */
#include "app/features/settings/menu_pdf_export.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <cmath>

namespace kobu {

namespace {

const QString kExportTag = QStringLiteral("[Kobu Menu PDF]");

QString orText(const QVariant& value, const QString& fallback)
{
    return stringValue(value, fallback);
}

} // namespace

// Works from the top down: an item is kept only if its category is in the list, a variant only if
// its item was kept. categoryCount takes every category row, even one that ends up without a
// section, while the other two counts cover kept rows.
MenuPdfWorkingSet buildMenuPdfWorkingSet(const Rows& categories, const Rows& items, const Rows& variants)
{
    const QString idKey = QStringLiteral("id");
    const QString nameKey = QStringLiteral("name");
    MenuPdfWorkingSet set;
    set.categoryCount = int(categories.size());

    QHash<QString, QString> categoryNames;
    for (const Row& category : categories) {
        const QString id = stringValue(category.value(idKey));
        // Leaving out empty ids matters for the test below: an item with an empty category_id
        // would otherwise match such a category and be kept.
        if (!id.isEmpty())
            categoryNames.insert(id, orText(category.value(nameKey), QStringLiteral("Uncategorized")));
    }

    Rows keptItems;
    QSet<QString> keptItemIds;
    for (const Row& item : items) {
        if (!categoryNames.contains(stringValue(item.value(QStringLiteral("category_id")))))
            continue;
        keptItems << item;
        const QString id = stringValue(item.value(idKey));
        // An item without an id is still printed and counted, but no variant can be tied to it, so
        // it gets a Standard row.
        if (!id.isEmpty())
            keptItemIds.insert(id);
    }
    set.itemCount = int(keptItems.size());

    QHash<QString, Rows> variantsByItem;
    for (const Row& variant : variants) {
        const QString itemId = stringValue(variant.value(QStringLiteral("menu_item_id")));
        if (!keptItemIds.contains(itemId))
            continue;
        variantsByItem[itemId] << variant;
        ++set.variantCount;
    }

    // Sections are found by category name, not id, so two categories of the same name share one.
    // They appear in the order of their first item: items in Tea, Food, Tea give Tea with two
    // items, then Food. A category without items gets none.
    QHash<QString, int> sectionByName;
    for (const Row& item : std::as_const(keptItems)) {
        const QString category = categoryNames.value(stringValue(item.value(QStringLiteral("category_id"))));
        auto found = sectionByName.constFind(category);
        if (found == sectionByName.constEnd()) {
            // Stores the index the new section is about to get; an index stays right when append()
            // moves the list's storage, where a pointer would not.
            found = sectionByName.insert(category, int(set.sections.size()));
            set.sections.append({category, {}});
        }
        MenuPdfSection& section = set.sections[*found];
        const QString name = orText(item.value(nameKey), QStringLiteral("Unnamed item"));
        const Rows itemVariants = variantsByItem.value(stringValue(item.value(idKey)));
        // base_price is printed only for an item without variants. One with Small and Large gets
        // two rows, each with the variant's own price.
        if (itemVariants.isEmpty()) {
            section.rows.append(QStringList {name, QStringLiteral("Standard"), menuPdfPriceText(item.value(QStringLiteral("base_price")))});
            continue;
        }
        for (const Row& variant : itemVariants) {
            section.rows.append(QStringList {name, orText(variant.value(nameKey), QStringLiteral("Variant")),
                                 menuPdfPriceText(variant.value(QStringLiteral("price")))});
        }
    }
    return set;
}

QString menuPdfPriceText(const QVariant& value)
{
    bool ok = false;
    double price = isNullValue(value) ? 0 : textForm(value).trimmed().toDouble(&ok);
    if (!ok || std::isnan(price) || price < 0)
        price = 0;
    return formatCurrency(price);
}

// The fixed locale keeps the stamp independent of the system's settings: 7 March 2025, 14:05 gives
// 20250307_1405. The extension is added after pdfSafeFileName has handled the name.
QString menuPdfFileName(const QString& restaurantLabel, const QDateTime& localTime)
{
    const QString stamp = QLocale(QLocale::English, QLocale::UnitedStates).toString(localTime, QStringLiteral("yyyyMMdd_HHmm"));
    return pdfSafeFileName(restaurantLabel + QStringLiteral("_menu_") + stamp) + QStringLiteral(".pdf");
}

// content is taken by value so that the coroutine owns it: menu refers into it and is used after
// the first wait.
QCoro::Task<QByteArray> buildMenuPdf(MenuPdfContent content)
{
    PdfDocument document = co_await createPdfDocument();
    const MenuPdfWorkingSet& menu = content.menu;
    PdfElements pdf;
    pdf.push_back(pdfHeader(content.logo, QStringLiteral("MENU"), content.restaurantLabel + QStringLiteral(" Menu")));
    pdf.push_back(pdfSectionTitle(QStringLiteral("Menu Summary")));
    pdf.push_back(pdfSummaryGrid({
        {QStringLiteral("Categories"), QString::number(menu.categoryCount), QStringLiteral("Active menu categories")},
        {QStringLiteral("Items"), QString::number(menu.itemCount), QStringLiteral("Active menu items")},
        {QStringLiteral("Variants"), QString::number(menu.variantCount), QStringLiteral("Linked item variants")},
    }));
    if (menu.itemCount > 0) {
        const QStringList headers {QStringLiteral("Item"), QStringLiteral("Variant"), QStringLiteral("Price")};
        for (const MenuPdfSection& section : menu.sections) {
            const PdfElements table =
                pdfTableSections(QStringLiteral("No menu items in this category."), headers, section.rows, section.title, 14);
            pdf.insert(pdf.end(), table.begin(), table.end());
        }
    } else {
        pdf.push_back(pdfSectionTitle(QStringLiteral("Menu")));
        pdf.push_back(pdfEmptyBlock(QStringLiteral("No active menu items found.")));
    }
    const PdfPageFormat format {595.28, 841.89, QMarginsF(28, 28, 28, 28)};
    // The footer callback holds its own image, so it does not depend on content when it is called.
    const QImage footerLogo = content.footerLogo;
    document.addMultiPage(format, std::move(pdf),
                          [footerLogo](const PdfPageContext& context) { return pdfPageFooter(context, footerLogo); });
    co_return document.save();
}

SettingsMenuExportWork::SettingsMenuExportWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
}

QString SettingsMenuExportWork::restaurantLabel() const
{
    const QString branded = frame().values().branding.restaurantName.trimmed();
    return branded.isEmpty() ? frame().restaurant().name : branded;
}

QCoro::Task<> SettingsMenuExportWork::exportMenuPdf()
{
    if (frame().isBusy())
        co_return;
    const RestaurantAction action(frame(), this);
    SettingsBusyScope busy(frame());
    // Taken before the first wait, so the document, file name and audit entry all speak of the
    // restaurant and user the export began with.
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = frame().access();
    // The name and logo of the restaurant whose menu this is.
    const QString label = restaurantLabel();
    const QString logoAddress = frame().values().branding.billLogoImage;
    QString failure;
    QString fileName;
    bool saved = false;
    try {
        const auto read = [&restaurant](const char* table, const char* columns, bool activeOnly) {
            Query query = backend().from(QLatin1String(table));
            query.select(QLatin1String(columns)).eq(QStringLiteral("restaurant_id"), restaurant.id);
            if (activeOnly)
                query.eq(QStringLiteral("is_active"), true);
            query.order(QStringLiteral("sort_order"), true);
            return query;
        };
        const Query categoryQuery = read("menu_categories", "id, name, sort_order", true);
        const Rows categories = co_await categoryQuery.execute();
        if (!action.current())
            co_return;
        const Query itemQuery = read("menu_items", "id, category_id, name, base_price, is_available, sort_order", true);
        const Rows items = co_await itemQuery.execute();
        if (!action.current())
            co_return;
        // Variants are read without the is_active filter; buildMenuPdfWorkingSet drops those whose
        // item is not among the active ones read above.
        const Query variantQuery = read("menu_variants", "id, menu_item_id, name, price, is_available, sort_order", false);
        const Rows variants = co_await variantQuery.execute();
        if (!action.current())
            co_return;

        MenuPdfContent content;
        content.menu = buildMenuPdfWorkingSet(categories, items, variants);
        content.restaurantLabel = label;
        const QDateTime now = clock().nowUtc().toLocalTime();
        content.logo = co_await loadPdfImageProvider(logoAddress);
        if (!action.current())
            co_return;
        content.footerLogo = co_await loadPdfAssetImageProvider();
        if (!action.current())
            co_return;
        fileName = menuPdfFileName(content.restaurantLabel, now);
        const QByteArray bytes = co_await buildMenuPdf(content);
        if (!action.current())
            co_return;
        saved = co_await shareKobuPdfTemporarily(bytes, fileName);
    } catch (const std::exception& error) {
        // Kept rather than shown at once, because the frame is used only after the alive() check
        // below.
        failure = cleanSupabaseErrorText(error);
    }
    // From here alive() is enough to go on: a PDF already saved is recorded even if the run is no
    // longer current, and only the messages ask current().
    if (!action.alive())
        co_return;
    if (!failure.isEmpty()) {
        if (!action.current())
            co_return;
        frame().showSnack(QStringLiteral("Could not export menu PDF: ") + failure, true);
        co_return;
    }
    // A Save As the user cancelled made no file to record or announce.
    if (!saved)
        co_return;
    AuditLogDetails details;
    details.newData = QVariantMap {{QStringLiteral("filename"), fileName}};
    runDetached(kobuWriteAuditLog(access, QStringLiteral("settings.menu_pdf_generated"), QStringLiteral("Export Menu"),
                                  QStringLiteral("report"), restaurant, QStringLiteral("Menu PDF generated."), details),
                kExportTag);
    if (action.current())
        frame().showSnack(QStringLiteral("Menu PDF generated."));
}

SettingsToolDescriptor menuExportToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("menu export");
    // The test runs against the frame passed in, so it follows the user and restaurant of that
    // moment instead of those at registration.
    tool.cards = {{5, settings_card::exportMenu, [](const SettingsFrame& frame) {
                       return frame.access().canAccessSettingsTool(frame.restaurant(), QStringLiteral("export_menu"));
                   }}};
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsMenuExportWork(frame); };
    return tool;
}

} // namespace kobu

/*
 * Picks the longest text a database column may hold, from its name alone for plain text and from
 * table and name for JSON. A plain column goes through a hash of known names, then an id rule,
 * then the note limit as the fallback. The code here gives bounds and counts characters; comparing
 * the two is left to the caller.
 */
#include "backend/client/text_limits.h"

#include <QHash>

namespace kobu {

namespace {

const QHash<QString, int>& limitsByColumn()
{
    using namespace textlimit;
    // Built on the first call and shared read-only afterwards; C++ makes this initialisation
    // happen once even when threads race to it.
    static const QHash<QString, int> limits = [] {
        QHash<QString, int> map;
        // insert replaces an existing entry, so a column put in two lists would take the limit of
        // the later one.
        const auto add = [&map](int limit, std::initializer_list<const char*> columns) {
            for (const char* column : columns)
                map.insert(QLatin1String(column), limit);
        };
        add(key, {"password_hash", "access_token_hash", "refresh_token_hash", "code_hash", "cancel_override_passcode", "sha256", "key"});
        add(name, {"name", "customer_name", "item_name", "variant_name", "supplier_name", "restaurant_name",
                   "inventory_item_name_snapshot", "slug"});
        add(label, {"category", "inventory_item_category_snapshot", "unit_type", "base_unit", "unit", "entered_unit",
                    "inventory_item_unit_snapshot", "currency_code", "source_type", "movement_type", "status", "order_type",
                    "payment_method", "payment_status", "discount_percent_label", "flat_discount_label", "vavu_type", "usage_type",
                    "applies_to", "role", "actor_role", "role_category", "adjustment_type", "action", "entity_type", "app_appearance",
                    "opening_time", "closing_time", "restaurant_name_font", "order_number", "merged_order_number", "content_type",
                    "cache_control", "bucket", "invited_table"});
        add(code, {"phone", "customer_phone", "phone_number", "gstin", "fssai", "upi_id", "hsn_code", "sac_code",
                   "sac_code_snapshot", "hsn_code_snapshot"});
        add(email, {"email", "actor_email"});
        add(link, {"image_url", "banner_image", "logo_image", "bill_logo_image", "logo_url", "instagram", "whatsapp", "google_maps",
                   "apple_maps", "x_link", "path", "fcm_token"});
        add(address, {"address", "business_address", "delivery_address"});
        add(note, {"customer_note", "customer_request", "notes", "remarks", "reason", "hero_tagline", "entity_label", "value"});
        add(description, {"description", "hero_description", "summary"});
        return map;
    }();
    return limits;
}

} // namespace

qsizetype textCharacters(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The high half of a surrogate pair is skipped and its low half counted, so "a" plus an
        // emoji is three units but two characters. An unpaired half counts as one.
        if (!(text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()))
            ++count;
    }
    return count;
}

// A column name holds the same kind of text in every table.
std::optional<int> chosenTextLimit(const QString&, const QString& column)
{
    const auto found = limitsByColumn().constFind(column);
    if (found != limitsByColumn().constEnd())
        return *found;
    // Runs after the exact names on purpose: "upi_id" also ends in "_id" but keeps its listed 100
    // instead of a key's 200.
    if (column == QLatin1String("id") || column.endsWith(QLatin1String("_id")))
        return textlimit::key;
    return std::nullopt;
}

int textLimitOf(const QString& table, const QString& column) { return chosenTextLimit(table, column).value_or(textlimit::note); }

int jsonTextLimit(const QString& table, const QString& column)
{
    // The table is checked too, because a column named "items" in another table gets the ordinary
    // JSON limit.
    const bool large = (table == QLatin1String("merged_orders") && (column == QLatin1String("items") || column == QLatin1String("source_orders")))
        || (table == QLatin1String("kobu_owner_tabs") && column == QLatin1String("order_snapshot"));
    return large ? textlimit::largeJson : textlimit::json;
}

} // namespace kobu

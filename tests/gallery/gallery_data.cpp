/*
 * Fills a test store with one restaurant's orders, order lines and owners, so that pictures have
 * varied data to show. A fixed table describes the orders; seedGalleryDay works out the money and
 * times of an order from its lines and its place in the table, stores the order, then stores its
 * lines under the id the store gave back. Times hang on the nowUtc passed in, so a test with a
 * fixed clock gets the same day on each run. The owners are seeded separately and share nothing
 * with the orders but the restaurant id.
 */
#include "tests/gallery/gallery_data.h"

namespace kobu::gallery {

namespace {

struct Line {
    const char* name;
    double price;
    int quantity;
};

// Filled by position, so the order of the fields matters to the table below. The last three have
// defaults, which lets a row for an unfinished order stop after its lines. Texts must be "" when
// absent, not null, as their first character is read.
struct SeededOrder {
    const char* status;
    const char* type;
    const char* note;
    const char* customer;
    const char* phone;
    const char* request;
    QList<Line> lines;
    bool completed = false;
    bool paid = false;
    const char* method = "";
};

} // namespace

QStringList seedGalleryDay(test::BackendFixture& store, const QString& restaurantId, const QDateTime& nowUtc)
{
    const QList<SeededOrder> orders{
        {"pending", "dine_in", "Table 4", "Asha Menon", "98765 43210", "Less spicy, no onion", {{"Masala Dosa", 125, 2}, {"Filter Coffee", 40, 2}}},
        {"accepted", "takeaway", "", "Ravi", "", "", {{"Paneer Tikka Roll", 160, 1}}},
        {"preparing", "dine_in", "Table 9", "", "", "", {{"Veg Biryani", 220, 2}, {"Raita", 45, 1}, {"Gulab Jamun", 60, 2}}},
        {"ready", "delivery", "Gate 2, Lake View Apartments", "Farah Khan", "+91 90000 12345", "Ring the bell twice", {{"Butter Naan", 45, 4}, {"Dal Makhani", 210, 1}}},
        {"served", "dine_in", "Table 2", "", "", "", {{"Idli Vada", 90, 3}}},
        {"tabbed", "dine_in", "Table 1", "", "", "", {{"Lassi", 80, 2}}, true},
        {"cancelled", "takeaway", "", "Meera", "9123456789", "", {{"Chole Bhature", 150, 1}}},
        {"served", "dine_in", "Table 6", "Kabir", "9988776655", "", {{"Thali", 320, 2}, {"Sweet Lime Soda", 70, 2}}, true, false, "Half UPI and Half Cash"},
        {"served", "dine_in", "Table 3", "", "", "", {{"Masala Chai", 30, 4}}, true, true, "UPI"},
    };
    QStringList ids;
    // Raised before use, so the nine orders are numbered 101 to 109.
    qint64 number = 100;
    for (const SeededOrder& seeded : orders) {
        double subtotal = 0;
        for (const Line& line : seeded.lines)
            subtotal += line.price * line.quantity;
        // Both amounts follow from the subtotal, so the table's prices decide which orders show
        // them. Table 4 comes to 330: charge 20, no discount, total 350. Table 9 comes to 605:
        // charge 20, discount 50, total 575.
        const double charge = subtotal >= 300 ? 20 : 0;
        const double discount = subtotal >= 500 ? 50 : 0;
        // The creation time steps by ten minutes using the ids gathered so far: the first order is
        // 9 * 600 seconds old (90 minutes), the last 600 seconds.
        Row row{{QStringLiteral("restaurant_id"), restaurantId},
                {QStringLiteral("order_number"), ++number},
                {QStringLiteral("order_type"), QLatin1String(seeded.type)},
                {QStringLiteral("status"), QLatin1String(seeded.status)},
                {QStringLiteral("subtotal"), subtotal},
                {QStringLiteral("charges_total"), charge},
                {QStringLiteral("flat_discount"), discount},
                {QStringLiteral("flat_discount_label"), QStringLiteral("Regular guest")},
                {QStringLiteral("grand_total"), subtotal + charge - discount},
                {QStringLiteral("order_completed"), seeded.completed},
                {QStringLiteral("payment_completed"), seeded.paid},
                {QStringLiteral("created_at"), nowUtc.addSecs(-600 * (orders.size() - ids.size())).toString(Qt::ISODateWithMs)}};
        if (charge > 0) {
            row.insert(QStringLiteral("charges"),
                       QVariantList{QVariantMap{{QStringLiteral("id"), QStringLiteral("packing")},
                                                {QStringLiteral("label"), QStringLiteral("Packing")},
                                                {QStringLiteral("amount"), charge}}});
        }
        // Leaves the column out of the row for an empty text, instead of storing an empty string.
        const auto text = [&row](const char* column, const char* value) {
            if (*value)
                row.insert(QLatin1String(column), QLatin1String(value));
        };
        text("customer_note", seeded.note);
        text("customer_name", seeded.customer);
        text("customer_phone", seeded.phone);
        text("customer_request", seeded.request);
        text("payment_method", seeded.method);
        if (seeded.completed)
            row.insert(QStringLiteral("completed_at"), nowUtc.addSecs(-60).toString(Qt::ISODateWithMs));
        // Matches the whole text, so the split payment gets no UPI amount. The one order that
        // matches has a subtotal of 120, below the charge and discount limits, so its subtotal
        // equals its grand total.
        if (QLatin1String(seeded.method) == QLatin1String("UPI"))
            row.insert(QStringLiteral("payment_upi_amount"), subtotal);
        const QString id = store.seedOne(QStringLiteral("orders"), row).value(QStringLiteral("id")).toString();
        for (const Line& line : seeded.lines) {
            store.seedOne(QStringLiteral("order_items"), {{QStringLiteral("order_id"), id},
                                                          {QStringLiteral("restaurant_id"), restaurantId},
                                                          {QStringLiteral("item_name"), QLatin1String(line.name)},
                                                          {QStringLiteral("unit_price"), line.price},
                                                          {QStringLiteral("quantity"), line.quantity},
                                                          {QStringLiteral("line_total"), line.price * line.quantity}});
        }
        // Appended last, because the creation time above counts the ids of the earlier orders.
        ids << id;
    }
    return ids;
}

void seedGalleryOwners(test::BackendFixture& store, const QString& restaurantId)
{
    // The shares add up to 100 percent.
    for (const auto& [name, share] : {std::pair{"Arun Nair", 60.0}, std::pair{"Zara Sheikh", 40.0}}) {
        store.seedOne(QStringLiteral("kobu_restaurant_owners"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                                 {QStringLiteral("name"), QLatin1String(name)},
                                                                 {QStringLiteral("share_percent"), share},
                                                                 {QStringLiteral("is_active"), true}});
    }
}

} // namespace kobu::gallery

/*
 * Fills a BenchStore's restaurant with categories, then items, then variants if asked for, in that
 * order because each level carries the ids the store returned for the level above. The item count
 * grows with the scale while the category count stays fixed, so a larger scale means fuller
 * categories. Rows go in through BenchStore::insert as the service, so seeding needs no sign-in
 * first.
 */
#pragma once

// The large menu the menu benchmarks share: 2,000 items (times the scale)
// in 40 categories, each item optionally with three variants.
#include "bench/bench_support.h"

#include <functional>

namespace kobu::bench {

constexpr int kMenuCategories = 40;

// Reads the scale that benchScale(argc, argv) stored; until that has run the scale counts as 1, so
// parse the command line before seeding.
inline int benchMenuItems()
{
    return 2000 * benchScale();
}

// stock is called once per item with a zero-based index, while names count from 1: "Dish 1" gets
// stock(0).
struct BenchMenuOptions {
    // Tracked stock of item i.
    std::function<qint64(int)> stock = [](int) { return 1000000; };
    // Item names: "Dish n" followed by this.
    QString nameSuffix;
    bool descriptions = false;
    bool variants = false;
};

inline void seedBenchMenu(BenchStore& bench, const BenchMenuOptions& options = {})
{
    const QString restaurantId = bench.restaurant.id;
    Rows categories;
    for (int i = 0; i < kMenuCategories; ++i)
        categories << Row{{QStringLiteral("restaurant_id"), restaurantId},
                          {QStringLiteral("name"), QStringLiteral("Category %1").arg(i + 1, 2, 10, QLatin1Char('0'))},
                          {QStringLiteral("sort_order"), i + 1}};
    const Rows storedCategories = bench.insert(QStringLiteral("menu_categories"), categories);
    Rows items;
    for (int i = 0; i < benchMenuItems(); ++i) {
        // Items go round the categories, so items 0 and 40 share the first one.
        Row item{{QStringLiteral("restaurant_id"), restaurantId},
                 {QStringLiteral("category_id"), storedCategories.at(i % kMenuCategories).value(QStringLiteral("id"))},
                 {QStringLiteral("name"), QStringLiteral("Dish %1").arg(i + 1) + options.nameSuffix},
                 {QStringLiteral("base_price"), 100.0 + i % 300},
                 {QStringLiteral("stock_count"), options.stock(i)},
                 {QStringLiteral("sort_order"), i + 1}};
        if (options.descriptions)
            item.insert(QStringLiteral("description"), QStringLiteral("House special number %1.").arg(i + 1));
        items << item;
    }
    const Rows storedItems = bench.insert(QStringLiteral("menu_items"), items);
    if (!options.variants)
        return;
    Rows variants;
    for (const Row& item : storedItems) {
        // Prices follow the variants added so far: the first item's are 90, 91 and 92.
        for (const char* name : {"Half", "Full", "Family"})
            variants << Row{{QStringLiteral("restaurant_id"), restaurantId},
                            {QStringLiteral("menu_item_id"), item.value(QStringLiteral("id"))},
                            {QStringLiteral("name"), QLatin1String(name)},
                            {QStringLiteral("price"), 90.0 + variants.size() % 200}};
    }
    bench.insert(QStringLiteral("menu_variants"), variants);
}

} // namespace kobu::bench

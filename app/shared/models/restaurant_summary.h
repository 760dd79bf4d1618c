#pragma once

#include "backend/client/types.h"

#include <QString>

namespace kobu {

// One restaurant as the workspace sees it. The shell compares all five
// fields to decide whether a refreshed record changes anything.
struct RestaurantSummary {
    QString id;
    QString name;
    QString slug;
    bool is_active = true;
    QString app_appearance = QStringLiteral("system");

    static RestaurantSummary fromRow(const Row& row);

    // Only a record with an id and a slug can open a workspace.
    bool isValid() const { return !id.isEmpty() && !slug.isEmpty(); }

    bool operator==(const RestaurantSummary&) const = default;
};

} // namespace kobu

#pragma once

#include <QString>

namespace kobu {

enum class SuperAdminRestaurantFormMode { create, edit };

inline QString superAdminFormModeName(SuperAdminRestaurantFormMode mode)
{
    return mode == SuperAdminRestaurantFormMode::create ? QStringLiteral("create") : QStringLiteral("edit");
}

// The restaurant form's values. slug is kept normalised; adminRole is one of
// the four roles, or empty for a primary user whose stored role is unknown
// (saving then leaves that user's role as it is).
struct SuperAdminRestaurantFormState {
    QString restaurantId;
    QString name;
    QString slug;
    QString phone;
    QString address;
    QString adminEmail;
    QString adminRole = QStringLiteral("admin");
    // Where the phone and address shown came from: the bill contact of the
    // branding row, or the restaurant's own. Saving writes them back there.
    bool phoneIsBillContact = false;
    bool addressIsBillContact = false;
};

} // namespace kobu

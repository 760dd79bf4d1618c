#pragma once

// The restaurant and the access a screen is given, as the shell holds them,
// for a member signed in by a test.
#include "app/shared/models/restaurant_summary.h"
#include "app/shared/models/user_access.h"
#include "tests/support/backend_fixture.h"

namespace kobu::test {

// The stored restaurant row read as the shell reads it.
RestaurantSummary storedRestaurantSummary(BackendFixture& fixture, const QString& restaurantId);

struct SignedInMember {
    QString userId;
    UserAccess access;
};

// A new member of the restaurant with this role, signed in, and the access
// the shell would hold for them.
SignedInMember signInNewMember(BackendFixture& fixture, const QString& restaurantId, const QString& role);

// New managers of the restaurant, each signed in in turn trying a wrong
// admin passcode five times (four of them lock the restaurant's checks);
// the last one stays signed in.
void guessPasscodeAsNewManagers(BackendFixture& fixture, const QString& restaurantId, int managers);

} // namespace kobu::test

#pragma once

#include "tests/support/backend_fixture.h"

#include <QDateTime>
#include <QStringList>

namespace kobu::gallery {

// A restaurant's day as the pictures show it: one open order in each stage
// (Pending, Accepted, Preparing, Ready, Served, Tabbed, Cancelled), a
// completed one awaiting payment by split, and a paid one; with customers,
// phones, requests, several lines, a charge and a discount. Gives the ids
// in that order.
QStringList seedGalleryDay(test::BackendFixture& store, const QString& restaurantId, const QDateTime& nowUtc);

// Two owners for owner tabs.
void seedGalleryOwners(test::BackendFixture& store, const QString& restaurantId);

} // namespace kobu::gallery

#include "tests/support/member_access.h"

#include "tests/support/test_support.h"

namespace kobu::test {

RestaurantSummary storedRestaurantSummary(BackendFixture& fixture, const QString& restaurantId)
{
    return RestaurantSummary::fromRow(
        await(fixture.service(QStringLiteral("restaurants")).eq(QStringLiteral("id"), restaurantId).single()));
}

SignedInMember signInNewMember(BackendFixture& fixture, const QString& restaurantId, const QString& role)
{
    SignedInMember member;
    member.userId = fixture.createMember(restaurantId, role);
    fixture.actAs(member.userId);
    member.access.restaurants << storedRestaurantSummary(fixture, restaurantId);
    member.access.rolesByRestaurantId.insert(restaurantId, role);
    return member;
}

} // namespace kobu::test

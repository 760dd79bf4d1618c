/*
 * Signs new members in to a fixture's restaurant and builds the access a screen would be given for
 * them. Each helper creates the member first and then switches the fixture to that user, who stays
 * signed in afterwards. The restaurant summary comes from the stored row, while the role is the
 * one passed in.
 */
#include "tests/support/member_access.h"

#include "tests/support/test_support.h"

namespace kobu::test {

RestaurantSummary storedRestaurantSummary(BackendFixture& fixture, const QString& restaurantId)
{
    return RestaurantSummary::fromRow(
        await(fixture.service(QStringLiteral("restaurants")).eq(QStringLiteral("id"), restaurantId).single()));
}

// Two managers make ten calls, each expected to answer false, so the restaurant's passcode must
// not be 0000.
void guessPasscodeAsNewManagers(BackendFixture& fixture, const QString& restaurantId, int managers)
{
    for (int m = 0; m < managers; ++m) {
        fixture.actAs(fixture.createMember(restaurantId, QStringLiteral("manager")));
        for (int attempt = 0; attempt < 5; ++attempt) {
            const QVariant answer = await(backend().rpc(QStringLiteral("verify_branding_admin_passcode"),
                                                        {{QStringLiteral("p_restaurant_id"), restaurantId},
                                                         {QStringLiteral("p_passcode"), QStringLiteral("0000")}}));
            EXPECT_EQ(answer, QVariant(false));
        }
    }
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

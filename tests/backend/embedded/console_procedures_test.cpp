/*
 * Calls the administrator console's procedures by name through the backend's rpc and checks both
 * what they answer and what they leave in the tables. The acting user is shared state set by
 * actAs(), and it holds for the calls that follow until the next actAs(), so the place of each
 * switch matters. Results are read back with rows(), which queries through service() and not
 * through the call under test. Refusals are mostly compared by their full text, so rewording a
 * message in a procedure breaks these tests.
 */
#include "backend/embedded/embedded_storage.h"
#include "backend/embedded/store.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>

namespace kobu::test {
namespace {

// The console's procedures on the real store, as a platform administrator
// and as the people it must refuse.
class ConsoleProceduresTest : public BackendFixture {
public:
    // Prepares the administrator but does not make him the acting user; a test has to call
    // actAs(platformAdmin) itself before it uses the console.
    void SetUp() override
    {
        BackendFixture::SetUp();
        useManualClock();
        platformAdmin = createUser(QStringLiteral("root@kobu.test"));
        addPlatformAdmin(platformAdmin);
    }

    // Hands back the task and not its result, so the test chooses how to finish it: await() for
    // the value, refusalText() for the text of a refusal.
    QCoro::Task<QVariant> call(const QString& name, const QVariantMap& params) { return backend().rpc(name, params); }
    // Phone and address are present as null values, while the admin's email and role are added
    // together or not at all. With no email the role argument has no effect: createParams("New",
    // "new-place") gives four keys, and with an email there are six.
    QVariantMap createParams(const QString& name, const QString& slug, const QString& email = {}, const QString& role = QStringLiteral("admin"))
    {
        QVariantMap params{{"p_name", name}, {"p_slug", slug}, {"p_phone", QVariant()}, {"p_address", QVariant()}};
        if (!email.isEmpty()) {
            params.insert("p_admin_email", email);
            params.insert("p_admin_role", role);
        }
        return params;
    }
    // Without a column the whole table is returned, otherwise the rows where the column equals the
    // value. No sort order is requested, so tests that pick a row by its index depend on the order
    // the store returns them in.
    Rows rows(const QString& table, const QString& column = {}, const QVariant& value = {})
    {
        Query query = service(table);
        if (!column.isEmpty())
            query.eq(column, value);
        return await(query.execute());
    }
    Row member(const QString& id) { return rows(QStringLiteral("restaurant_members"), QStringLiteral("id"), id).value(0); }

    QString platformAdmin;
};

// The three callers lack the right in different ways: an admin of one restaurant, a user with no
// membership, and a platform administrator whose row is switched off. Six procedures for three
// callers make 18 calls, and each must give the same refusal text.
TEST_F(ConsoleProceduresTest, OnlyAnActivePlatformAdministratorMayUseTheConsolesProcedures)
{
    const QString restaurant = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
    const QString owner = createMember(restaurant, QStringLiteral("admin"));
    // The owner's membership is the one row in the table here, as the count at the end of the test
    // confirms, so the first row is his.
    const QString memberId = rows(QStringLiteral("restaurant_members")).value(0).value("id").toString();
    const QString stranger = createUser(QStringLiteral("stranger@kobu.test"));
    const QString retired = createUser(QStringLiteral("retired@kobu.test"));
    // The row has the full super_admin role and only is_active is off, so the flag alone must be
    // enough to refuse him.
    seedOne(QStringLiteral("platform_admins"), {{"user_id", retired}, {"email", "retired@kobu.test"}, {"role", "super_admin"}, {"is_active", false}});
    // The arguments name a real restaurant and a real member and use the exact confirmation
    // phrase. That way the refusal is about the caller and not about bad input.
    const QList<std::pair<QString, QVariantMap>> calls{
        {"kobu_super_admin_create_restaurant", createParams("New", "new-place")},
        {"kobu_super_admin_save_restaurant_settings", {{"p_restaurant_id", restaurant}, {"p_name", "X"}, {"p_slug", "spice-garden"}}},
        {"kobu_super_admin_set_restaurant_member_active", {{"p_restaurant_id", restaurant}, {"p_member_id", memberId}, {"p_active", true}}},
        {"kobu_super_admin_reset_admin_passcode", {{"p_restaurant_id", restaurant}}},
        {"kobu_super_admin_delete_expired_restaurant", {{"p_restaurant_id", restaurant}, {"p_confirmation", "DELETE RESTAURANT DATA"}}},
        {"kobu_log_super_admin_action", {{"p_restaurant_id", restaurant}, {"p_action", "super_admin.restaurant.updated"}}},
    };
    for (const QString& who : {owner, stranger, retired}) {
        actAs(who);
        // The procedure's name is added to the failure message, because the loop would otherwise
        // not show which of the six calls went wrong.
        for (const auto& [name, params] : calls)
            EXPECT_EQ(refusalText(call(name, params)), QStringLiteral("Only a platform administrator can do this.")) << name.toStdString();
    }
    // A restaurant admin cannot write the console's record through a member call either.
    actAs(owner);
    // Any refusal text will do here; only the marker for an accepted call fails the check.
    EXPECT_NE(refusalText(call(QStringLiteral("kobu_assign_restaurant_member"),
                             {{"p_restaurant_id", restaurant}, {"p_email", "cook@spice.test"}, {"p_role", "cook"},
                              {"p_audit", QVariantMap{{"action", "super_admin.user.assigned"}}}})),
              QStringLiteral("<accepted>"));
    // These counts cover all the refused calls above as well: no record was written, the new
    // restaurant was not added, and the seeded restaurant and its single member are still there.
    EXPECT_TRUE(rows(QStringLiteral("platform_audit_logs")).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("restaurants")).size(), 1);
    EXPECT_EQ(rows(QStringLiteral("restaurant_members")).size(), 1);
}

// One call is expected to fill three tables: the restaurant, its first membership and the
// platform's record. The input is untidy on purpose of the check: the email must be stored trimmed
// and in lower case, and the phone must lose its outer spaces but keep the one in the middle.
TEST_F(ConsoleProceduresTest, CreatingARestaurantWritesItItsFirstAdminAndItsRecordTogether)
{
    actAs(platformAdmin);
    QVariantMap params = createParams(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"), QStringLiteral(" Owner@Spice.test "));
    // Replaces the null phone set by createParams(). The address stays null, and the stored row
    // must show it as null too.
    params.insert("p_phone", "  98450 12345 ");
    // The audit map names no actor, no ids and no metadata. The entry checked below must still
    // have them, so they have to be filled in on the backend's side.
    params.insert("p_audit", QVariantMap{{"action", "super_admin.restaurant.created"}, {"entity_label", "Spice Garden"},
                                         {"summary", "Super Admin created restaurant Spice Garden."},
                                         {"details", QVariantMap{{"slug", "spice-garden"}}}});
    const QString id = await(call(QStringLiteral("kobu_super_admin_create_restaurant"), params)).toMap().value("id").toString();
    // The queries below filter by this id, so the test stops here if there is none.
    ASSERT_FALSE(id.isEmpty());
    const Row restaurant = rows(QStringLiteral("restaurants"), QStringLiteral("id"), id).value(0);
    EXPECT_EQ(restaurant.value("name"), QStringLiteral("Spice Garden"));
    EXPECT_EQ(restaurant.value("phone"), QStringLiteral("98450 12345"));
    EXPECT_TRUE(restaurant.value("address").isNull());
    // No parameter asked for these three values; they are the defaults a new restaurant must start
    // with.
    EXPECT_EQ(restaurant.value("is_active"), true);
    EXPECT_EQ(restaurant.value("auto_access_enabled"), false);
    EXPECT_EQ(restaurant.value("app_appearance"), QStringLiteral("system"));
    const Rows members = rows(QStringLiteral("restaurant_members"), QStringLiteral("restaurant_id"), id);
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members.at(0).value("email"), QStringLiteral("owner@spice.test"));
    EXPECT_EQ(members.at(0).value("role"), QStringLiteral("admin"));
    // No user was created with this email, so the membership holds the email alone and is linked
    // to nobody.
    EXPECT_TRUE(members.at(0).value("user_id").isNull());
    const Rows entries = rows(QStringLiteral("platform_audit_logs"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.at(0).value("restaurant_id"), id);
    EXPECT_EQ(entries.at(0).value("entity_id"), id);
    EXPECT_EQ(entries.at(0).value("actor_user_id"), platformAdmin);
    EXPECT_EQ(entries.at(0).value("actor_email"), QStringLiteral("root@kobu.test"));
    EXPECT_EQ(entries.at(0).value("actor_role"), QStringLiteral("super_admin"));
    EXPECT_EQ(entries.at(0).value("metadata"), QVariant(QVariantMap{{"client_source", "super_admin_app"}}));
}

// The first two cases have a valid restaurant and a bad admin, so they show that the restaurant is
// not left behind when its admin is refused. The final create uses the same slug as those cases
// and would be refused as a duplicate if either had left a row.
TEST_F(ConsoleProceduresTest, ARefusedCreateLeavesNothingAndTheSameSlugWorksOnRetry)
{
    createRestaurant(QStringLiteral("Taken"), QStringLiteral("taken"));
    actAs(platformAdmin);
    struct Case {
        QVariantMap params;
        // Compared through QLatin1String, so the expected text has to stay within Latin-1.
        const char* refusal;
    };
    // "TAKEN" gets the format message and not the duplicate one: a slug with capitals is refused
    // as it stands and is not lowered to "taken" first.
    const Case cases[] = {
        {createParams("Spice Garden", "spice-garden", "owner@spice.test", "chef de partie"), "Choose a role: Owner/Admin, Manager, Cook or Waiter."},
        {createParams("Spice Garden", "spice-garden", "owner-at-spice.test"), "Enter a valid admin email address."},
        {createParams("Spice Garden", "Spice Garden"), "Enter a valid slug using only lowercase letters, numbers, and hyphens."},
        {createParams("Taken Again", "TAKEN"), "Enter a valid slug using only lowercase letters, numbers, and hyphens."},
        {createParams("Taken Again", "taken"), "This slug is already used by another restaurant."},
        {createParams("  ", "blank"), "Restaurant name is required."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusalText(call(QStringLiteral("kobu_super_admin_create_restaurant"), c.params)), QLatin1String(c.refusal));
    // The one restaurant is the seeded "Taken"; none of the six refused calls added another.
    EXPECT_EQ(rows(QStringLiteral("restaurants")).size(), 1);
    EXPECT_TRUE(rows(QStringLiteral("restaurant_members")).isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("platform_audit_logs")).isEmpty());

    // The role "owner" is accepted as input but stored as "admin". The count becomes 2: the seeded
    // restaurant and this one.
    await(call(QStringLiteral("kobu_super_admin_create_restaurant"), createParams("Spice Garden", "spice-garden", "owner@spice.test", "owner")));
    EXPECT_EQ(rows(QStringLiteral("restaurants")).size(), 2);
    EXPECT_EQ(rows(QStringLiteral("restaurant_members")).value(0).value("role"), QStringLiteral("admin"));
}

// A restaurant can have two phones, its own in restaurants and the one for bills in
// restaurant_branding. p_bill_phone must change only the second, and p_address must go to the
// restaurant's own row.
TEST_F(ConsoleProceduresTest, EditingWritesEachContactWhereItLives)
{
    const QString id = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
    // The two phones start as "111" and "222", so a value written to the wrong table would show up
    // in the checks.
    await(service(QStringLiteral("restaurants")).eq("id", id).update({{"phone", "111"}, {"address", "Own street 1"}}));
    // The gstin is seeded to show that saving the phone updates the branding row and does not
    // replace it with a new one.
    seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", id}, {"phone_number", "222"}, {"gstin", "29ABCDE1234F1Z5"}});
    actAs(platformAdmin);
    // The form showed the bill phone (from branding) and the restaurant's own address.
    await(call(QStringLiteral("kobu_super_admin_save_restaurant_settings"),
               {{"p_restaurant_id", id}, {"p_name", "Spice Garden Cafe"}, {"p_slug", "spice-garden-cafe"},
                {"p_bill_phone", "333"}, {"p_address", "Own street 2"}}));
    const Row restaurant = rows(QStringLiteral("restaurants"), QStringLiteral("id"), id).value(0);
    EXPECT_EQ(restaurant.value("name"), QStringLiteral("Spice Garden Cafe"));
    EXPECT_EQ(restaurant.value("slug"), QStringLiteral("spice-garden-cafe"));
    // No p_phone was sent, so the restaurant's own number must stay as it was.
    EXPECT_EQ(restaurant.value("phone"), QStringLiteral("111"));
    EXPECT_EQ(restaurant.value("address"), QStringLiteral("Own street 2"));
    const Row branding = rows(QStringLiteral("restaurant_branding"), QStringLiteral("restaurant_id"), id).value(0);
    EXPECT_EQ(branding.value("phone_number"), QStringLiteral("333"));
    EXPECT_EQ(branding.value("gstin"), QStringLiteral("29ABCDE1234F1Z5"));

    // Its own slug stays its own; another restaurant's is refused.
    createRestaurant(QStringLiteral("Other"), QStringLiteral("other"));
    // Saving with an unchanged slug must go through, so the duplicate check has to leave out the
    // restaurant being edited.
    await(call(QStringLiteral("kobu_super_admin_save_restaurant_settings"),
               {{"p_restaurant_id", id}, {"p_name", "Spice Garden Cafe"}, {"p_slug", "spice-garden-cafe"}}));
    EXPECT_EQ(refusalText(call(QStringLiteral("kobu_super_admin_save_restaurant_settings"),
                             {{"p_restaurant_id", id}, {"p_name", "Spice"}, {"p_slug", "other"}})),
              QStringLiteral("This slug is already used by another restaurant."));
    // The slug is well formed and unused, which leaves the unknown id as the reason for the
    // refusal.
    EXPECT_EQ(refusalText(call(QStringLiteral("kobu_super_admin_save_restaurant_settings"),
                             {{"p_restaurant_id", "missing"}, {"p_name", "Spice"}, {"p_slug", "nowhere"}})),
              QStringLiteral("Restaurant not found."));
}

// The rule counts active members who are admin or owner. With two of them, locking the first is
// fine and locking the second is refused; once the first is unlocked, the second can be locked
// after all.
TEST_F(ConsoleProceduresTest, TheLastActiveOwnerAdminCannotBeLocked)
{
    const QString id = createRestaurant();
    const QString firstAdmin = createMember(id, QStringLiteral("admin"));
    const QString secondAdmin = createMember(id, QStringLiteral("owner"));
    // The manager stays active throughout, so the refusal below also shows that a manager does not
    // count as a remaining Owner/Admin.
    createMember(id, QStringLiteral("manager"));
    // createMember() returns the user's id, but the procedure wants the id of the membership row,
    // so this maps one to the other.
    QHash<QString, QString> memberOf;
    for (const Row& row : rows(QStringLiteral("restaurant_members")))
        memberOf.insert(row.value("user_id").toString(), row.value("id").toString());
    actAs(platformAdmin);
    const auto setActive = [&](const QString& user, bool active) {
        return call(QStringLiteral("kobu_super_admin_set_restaurant_member_active"),
                    {{"p_restaurant_id", id}, {"p_member_id", memberOf.value(user)}, {"p_active", active}});
    };
    await(setActive(firstAdmin, false));
    EXPECT_EQ(member(memberOf.value(firstAdmin)).value("is_active"), false);
    EXPECT_EQ(refusalText(setActive(secondAdmin, false)), QStringLiteral("At least one active Owner/Admin must remain for this restaurant."));
    EXPECT_EQ(member(memberOf.value(secondAdmin)).value("is_active"), true);
    // The order matters: the first admin has to be active again before the second is locked, or
    // this would be refused like the attempt above.
    await(setActive(firstAdmin, true));
    await(setActive(secondAdmin, false));
    // The member exists but belongs to the first restaurant. Paired with a newly created one, the
    // membership must count as not found.
    EXPECT_EQ(refusalText(call(QStringLiteral("kobu_super_admin_set_restaurant_member_active"),
                             {{"p_restaurant_id", createRestaurant()}, {"p_member_id", memberOf.value(firstAdmin)}, {"p_active", false}})),
              QStringLiteral("Member not found."));
    // The text "false" would convert to a boolean false in Qt, yet it must be refused by its type.
    // This member is now the last active admin, so a lenient conversion would run into the other
    // refusal instead.
    EXPECT_EQ(refusalText(call(QStringLiteral("kobu_super_admin_set_restaurant_member_active"),
                             {{"p_restaurant_id", id}, {"p_member_id", memberOf.value(firstAdmin)}, {"p_active", "false"}})),
              QStringLiteral("p_active must be true or false."));
}

// The passcode is changed, shown to work, reset by the console and then tried again. After the
// reset the default must be accepted once more and the changed one refused.
TEST_F(ConsoleProceduresTest, PasscodeResetForgetsTheStoredPasscodeAndRecordsNoDigits)
{
    const QString id = createRestaurant(QStringLiteral("Spice Garden"));
    const QString owner = createMember(id, QStringLiteral("admin"));
    actAs(owner);
    // The test never set the current passcode it gives here; it is the default a restaurant has
    // until a passcode is stored.
    await(call(QStringLiteral("kobu_change_admin_passcode"), {{"p_restaurant_id", id}, {"p_current_passcode", "7316"}, {"p_new_passcode", "2468"}}));
    // Runs as whoever is acting at the time, so the test switches back to the owner before it
    // verifies again after the reset.
    const auto verify = [&](const QString& passcode) {
        return await(call(QStringLiteral("verify_restaurant_admin_passcode"), {{"p_restaurant_id", id}, {"p_passcode", passcode}}));
    };
    EXPECT_EQ(verify(QStringLiteral("2468")), QVariant(true));

    actAs(platformAdmin);
    await(call(QStringLiteral("kobu_super_admin_reset_admin_passcode"),
               {{"p_restaurant_id", id},
                {"p_audit", QVariantMap{{"action", "super_admin.restaurant.admin_passcode_reset"},
                                        {"entity_type", "restaurant_branding"},
                                        {"summary", "Admin passcode reset to the default."},
                                        {"details", QVariantMap{{"default_passcode_restored", true}}}}}}));
    // The reset must clear the stored value and not write the default into it; a null column is
    // what brings the default back into force.
    EXPECT_TRUE(rows(QStringLiteral("restaurant_branding"), QStringLiteral("restaurant_id"), id).value(0).value("cancel_override_passcode").isNull());
    actAs(owner);
    EXPECT_EQ(verify(QStringLiteral("7316")), QVariant(true));
    EXPECT_EQ(verify(QStringLiteral("2468")), QVariant(false));
    const Row entry = rows(QStringLiteral("platform_audit_logs")).value(0);
    EXPECT_EQ(entry.value("summary"), QStringLiteral("Admin passcode reset to the default."));
    // The audit map gave an entity type but no id, and the entry must carry the restaurant's id.
    EXPECT_EQ(entry.value("entity_id"), id);
}

// Two restaurants are set up so that the test can show both sides: everything checked for the
// first is gone, and the second keeps its order. The platform's record is the exception and must
// outlive the restaurant it speaks of.
TEST_F(ConsoleProceduresTest, DeletingARestaurantTakesItsRowsAndImagesAndIsRecorded)
{
    const QString id = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
    const QString kept = createRestaurant(QStringLiteral("Kept"), QStringLiteral("kept"));
    const QString owner = createMember(id, QStringLiteral("admin"));
    seedOne(QStringLiteral("orders"), {{"restaurant_id", id}});
    seedOne(QStringLiteral("orders"), {{"restaurant_id", kept}});
    // An earlier entry for the same restaurant, there to show that deletion adds to the record and
    // does not clear it.
    seedOne(QStringLiteral("platform_audit_logs"), {{"restaurant_id", id}, {"action", "super_admin.restaurant.created"}});
    actAs(owner);
    UploadOptions options;
    options.contentType = QStringLiteral("image/png");
    // The eight-byte PNG signature, to match the declared content type, followed by 64 filler
    // bytes. The length is passed explicitly to the constructor.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p');
    // The path starts with the restaurant's id, which ties the image to the restaurant being
    // deleted.
    const QString path = id + QStringLiteral("/menu/dosa/1.png");
    await(backend().storage().upload(EmbeddedStorage::bucketName(), path, png, options));
    // The store's own storage, also when the test calls it through the server.
    auto& storage = dynamic_cast<EmbeddedStorage&>(store().storage());
    const QString file = QDir(storage.root()).filePath(EmbeddedStorage::bucketName() + QLatin1Char('/') + path);
    // The file must be seen to exist first; otherwise the check that it is gone after the deletion
    // would prove nothing.
    ASSERT_TRUE(QFile::exists(file));

    actAs(platformAdmin);
    // The words are right but in lower case, so the phrase is compared with regard to case. The
    // count after it shows that both restaurants are still there.
    EXPECT_EQ(refusalText(call(QStringLiteral("kobu_super_admin_delete_expired_restaurant"),
                             {{"p_restaurant_id", id}, {"p_confirmation", "delete restaurant data"}})),
              QStringLiteral("Confirmation phrase does not match."));
    EXPECT_EQ(rows(QStringLiteral("restaurants")).size(), 2);
    await(call(QStringLiteral("kobu_super_admin_delete_expired_restaurant"),
               {{"p_restaurant_id", id}, {"p_confirmation", "DELETE RESTAURANT DATA"}}));
    EXPECT_TRUE(rows(QStringLiteral("restaurants"), QStringLiteral("id"), id).isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("restaurant_members"), QStringLiteral("restaurant_id"), id).isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("orders"), QStringLiteral("restaurant_id"), id).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("orders"), QStringLiteral("restaurant_id"), kept).size(), 1);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(rows(QStringLiteral("storage_objects"), QStringLiteral("path"), path).isEmpty());
    // Two entries are expected: the seeded one first, then the one the deletion wrote.
    const Rows entries = rows(QStringLiteral("platform_audit_logs"), QStringLiteral("restaurant_id"), id);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(1).value("action"), QStringLiteral("super_admin.restaurant.deleted"));
    // No audit map was sent, so the procedure supplies the label itself. The name has to be kept
    // in the entry because the restaurant's row no longer exists.
    EXPECT_EQ(entries.at(1).value("entity_label"), QStringLiteral("Spice Garden"));
    EXPECT_EQ(entries.at(1).value("actor_email"), QStringLiteral("root@kobu.test"));
}

// Blank fields are treated as not given: an entity type of one space becomes "restaurant" and an
// entity id of one space becomes null. Action and summary are stored trimmed.
TEST_F(ConsoleProceduresTest, TheActionLogFillsItsActorAndKeepsOnlyTheConsolesMetadata)
{
    const QString id = createRestaurant();
    actAs(platformAdmin);
    await(call(QStringLiteral("kobu_log_super_admin_action"),
               {{"p_restaurant_id", id}, {"p_action", " super_admin.user.password_reset "}, {"p_entity_type", " "},
                {"p_entity_id", " "}, {"p_entity_label", "cook@spice.test"}, {"p_summary", " Super Admin reset password for cook@spice.test. "},
                {"p_details", QVariantMap{{"email", "cook@spice.test"}, {"role", "cook"}}},
                {"p_metadata", QVariantMap{{"client_source", "super_admin_app"}, {"actor_email", "forged@x.test"}}}}));
    const Row entry = rows(QStringLiteral("platform_audit_logs")).value(0);
    EXPECT_EQ(entry.value("action"), QStringLiteral("super_admin.user.password_reset"));
    EXPECT_EQ(entry.value("entity_type"), QStringLiteral("restaurant"));
    EXPECT_TRUE(entry.value("entity_id").isNull());
    EXPECT_EQ(entry.value("summary"), QStringLiteral("Super Admin reset password for cook@spice.test."));
    // The metadata above claims another actor. The entry must name the acting user, and the
    // claimed address must not survive in the metadata either.
    EXPECT_EQ(entry.value("actor_email"), QStringLiteral("root@kobu.test"));
    EXPECT_EQ(entry.value("metadata"), QVariant(QVariantMap{{"client_source", "super_admin_app"}}));
    // An action made only of spaces is treated as a missing one.
    EXPECT_EQ(refusalText(call(QStringLiteral("kobu_log_super_admin_action"), {{"p_restaurant_id", id}, {"p_action", "  "}})),
              QStringLiteral("A console entry needs a restaurant and an action."));
}

// The console sends its details as JSON text so that they keep the order
// it wrote them in (a map would sort them); the store keeps the text as
// written and gives it back when asked for the column as text.
TEST_F(ConsoleProceduresTest, ConsoleDetailsKeepTheOrderTheyWereWrittenIn)
{
    const QString id = createRestaurant();
    actAs(platformAdmin);
    // The keys are deliberately out of alphabetical order, so passing the text through a sorted
    // map would change it. The note holds a comma, escaped quotes and a closing brace, which would
    // mislead code that looks for the end of the object without regard to strings.
    const QString details = QStringLiteral(
        R"({"success_count":3,"failed_count":0,"zone":"hall","note":"a, \"b\" }","list":[{"x":1}],"mode":"all","by":"root","area":"north"})");
    await(call(QStringLiteral("kobu_log_super_admin_action"),
               {{"p_restaurant_id", id}, {"p_action", "super_admin.user.password_reset_all"}, {"p_details", details}}));
    // The second way in: here the same text travels inside the audit map of another procedure, and
    // it must be kept just as exactly as when passed directly.
    await(call(QStringLiteral("kobu_super_admin_reset_admin_passcode"),
               {{"p_restaurant_id", id},
                {"p_audit", QVariantMap{{"action", "super_admin.restaurant.admin_passcode_reset"}, {"details", details}}}}));
    const QString columns = QStringLiteral("action, details::text, metadata");
    // Both queries sort by action so that index i means the same entry in each. They cover the two
    // forms of result, a list of rows and a table, which must treat the text cast alike.
    const Rows asRows = await(backend().from(QStringLiteral("platform_audit_logs")).select(columns).order(QStringLiteral("action")).execute());
    const RowTable asTable = await(backend().from(QStringLiteral("platform_audit_logs")).select(columns).order(QStringLiteral("action")).executeTable());
    ASSERT_EQ(asRows.size(), 2);
    ASSERT_EQ(asTable.rowCount, 2);
    for (qsizetype i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(asRows.at(i).value("details"), details);
        EXPECT_EQ(asTable.row(i).value("details"), details);
        // Only the column asked for as text comes as text.
        EXPECT_EQ(asRows.at(i).value("metadata"), QVariant(QVariantMap{{"client_source", "super_admin_app"}}));
    }
    // Read as usual, the details are the map of that text.
    const QVariantMap map = rows(QStringLiteral("platform_audit_logs")).value(0).value("details").toMap();
    EXPECT_EQ(map.value("note"), QStringLiteral("a, \"b\" }"));
    // Eight keys at the top level; the "x" inside the list is not one of them.
    EXPECT_EQ(map.size(), 8);

    // Text that is no JSON object is refused, and nothing is written.
    for (const char* text : {"[1, 2]", "\"{}\"", "{\"a\": 1", "12", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(refusalText(call(QStringLiteral("kobu_log_super_admin_action"),
                                   {{"p_restaurant_id", id}, {"p_action", "super_admin.user.locked"}, {"p_details", QString::fromUtf8(text)}})),
                  QStringLiteral("A console entry's details must be a map."));
    }
    // Still the two entries written at the start of the test.
    EXPECT_EQ(rows(QStringLiteral("platform_audit_logs")).size(), 2);
}

// Both users send exactly the same call, so any difference between the two entries must come from
// who is acting. The client claims the role "admin" in both, yet the administrator's entry must
// say "super_admin".
TEST_F(ConsoleProceduresTest, APlatformAdministratorsWorkspaceEntriesSaySo)
{
    const QString id = createRestaurant();
    const QString owner = createMember(id, QStringLiteral("admin"));
    // The administrator goes first, and the checks below expect his entry at index 0 and the
    // owner's at index 1.
    for (const QString& who : {platformAdmin, owner}) {
        actAs(who);
        await(call(QStringLiteral("kobu_write_audit_log"),
                   {{"p_restaurant_id", id}, {"p_action", "menu.item.created"},
                    {"p_metadata", QVariantMap{{"source", "user_action"}, {"client_actor_role", "admin"}}}}));
    }
    const Rows entries = rows(QStringLiteral("audit_logs"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).value("actor_role"), QStringLiteral("super_admin"));
    EXPECT_EQ(entries.at(0).value("metadata").toMap().value("actor_platform_admin"), true);
    // The added mark must sit beside the metadata the client sent and not replace it.
    EXPECT_EQ(entries.at(0).value("metadata").toMap().value("source"), QStringLiteral("user_action"));
    EXPECT_EQ(entries.at(1).value("actor_role"), QStringLiteral("admin"));
    // For an ordinary member the key must be absent altogether, not present with the value false.
    EXPECT_FALSE(entries.at(1).value("metadata").toMap().contains("actor_platform_admin"));
}

} // namespace
} // namespace kobu::test

/*
 * Takes the gallery pictures of the branding page, the users page and the dialogs for invitation
 * codes and password resets. SetUp seeds a restaurant with its branding and four members; a scene
 * adds what it needs, opens the tab in a role, brings up a page and shoots it. Uploads run through
 * a file picker that hands out prepared paths, so no file window opens. Work that runs as a task
 * is awaited before the picture, since the page would otherwise be shown half filled.
 */
#include "app/features/settings/admin_passcode_work.h"
#include "app/features/settings/branding_work.h"
#include "app/features/settings/restaurant_users_work.h"
#include "app/shared/widgets/invitation_code_dialog.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/password_reset_dialog.h"
#include "app/features/settings/ui/settings_tab.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "platform/file_picker.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/support/test_support.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

namespace kobu::gallery {
namespace {

// Answers each request with the next path of the list and ignores the title and filters it is
// given. Once the list is empty it returns no path, like a choice that was cancelled.
class PathPicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override
    {
        std::optional<QString> path;
        if (!paths.isEmpty())
            path = paths.takeFirst();
        co_return path;
    }
    QStringList paths;
};

// Branding, users and the password reset of a restaurant with its team.
class BrandingUsersScenes : public test::SettingsPageFixture {
protected:
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        seedOne(QStringLiteral("restaurant_branding"),
                {{"restaurant_id", restaurantId},
                 {"restaurant_name", "Lotus by the Lake"},
                 {"hero_tagline", "Lakeside South Indian kitchen"},
                 {"business_address", "12 Lake View Road\nUdaipur 313001"},
                 {"gstin", "08ABCDE1234F1Z5"},
                 {"upi_id", "lotus@upi"}});
        for (const char* email : {"asha.manager@example.test", "ravi.cook@example.test", "meena.cook@example.test",
                                  "kiran.waiter@example.test"}) {
            const QString address = QLatin1String(email);
            // The role is read out of the address: the second piece between the dots holds the
            // role and the host name, and cutting that at the at sign leaves the role, such as
            // manager. A new address has to keep this form.
            addMember(restaurantId, createUser(address), address.section(QLatin1Char('.'), 1, 1).section(QLatin1Char('@'), 0, 0));
        }
    }
    void TearDown() override
    {
        // The picker is a member of this fixture, so the program has to let go of it before the
        // fixture is destroyed.
        setFilePicker(nullptr);
        SettingsPageFixture::TearDown();
    }
    // Usable after showTab, which creates the tab.
    SettingsTabState& shownState() const { return *tab->state(); }
    // Draws a diagonal gradient from one colour to the other and returns the path of the saved
    // file. The ending of the name decides the image format, so banner.jpg becomes a JPEG and
    // logo.png a PNG.
    QString picture(const QString& name, QSize size, QColor from, QColor to)
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.fillRect(image.rect(), gradient);
        // Painting has to be over before the image is saved.
        painter.end();
        const QString path = dir.filePath(name);
        image.save(path);
        return path;
    }
    // Removed together with the pictures when the fixture is destroyed, so the paths are good for
    // one test.
    QTemporaryDir dir;
    PathPicker picker;
};

TEST_F(BrandingUsersScenes, BrandingLocked)
{
    showTab(QStringLiteral("admin"));
    shownState().openBrandingPage();
    test::processEvents();
    // The activity message would otherwise lie over the page in the picture.
    hideKobuTopActivitySnack();
    shoot(tab.get(), QStringLiteral("settings/branding-locked"), {.height = 800});
}

TEST_F(BrandingUsersScenes, BrandingWithPictures)
{
    setFilePicker(&picker);
    // The order has to match the uploads below: the first request gets the banner and the second
    // the logo.
    picker.paths = {picture(QStringLiteral("banner.jpg"), QSize(1500, 900), QColor(0xFF0F766E), QColor(0xFFF59E0B)),
                    picture(QStringLiteral("logo.png"), QSize(400, 400), QColor(0xFFB91C1C), QColor(0xFFFDE68A))};
    showTab(QStringLiteral("admin"));
    shownState().openBrandingPage();
    shownState().setBrandingPasscode(QStringLiteral("7316"));
    test::processEvents();
    auto* work = shownState().tool<SettingsBrandingWork>();
    for (const char* kind : {"banner", "logo"}) {
        // Each upload is finished before the next starts, so the two cannot take each other's
        // path.
        test::await(work->uploadBrandingImage(QLatin1String(kind)));
    }
    // The logo is uploaded last, so its address is the one to wait for.
    waitUntil([&] { return !work->branding().logoImage.isEmpty(); });
    // The unlocked state is set directly; the passcode above is entered but not submitted here.
    shownState().setBrandingUnlocked(true);
    shownState().refreshSettingsState();
    // Pictures load from the store's own address before the shot.
    waitUntil([] { return false; }, 1500);
    hideKobuTopActivitySnack();
    shoot(tab.get(), QStringLiteral("settings/branding-unlocked"), {.height = 2300});
}

TEST_F(BrandingUsersScenes, UsersOfAnOwner)
{
    showTab(QStringLiteral("admin"));
    // The view is awaited to its end, so the page is not shot while opening.
    test::await(shownState().tool<SettingsRestaurantUsersWork>()->openUsersView());
    test::processEvents();
    hideKobuTopActivitySnack();
    shoot(tab.get(), QStringLiteral("settings/users-admin"), {.height = 1900});
}

TEST_F(BrandingUsersScenes, UsersOfAManager)
{
    showTab(QStringLiteral("manager"));
    test::await(shownState().tool<SettingsRestaurantUsersWork>()->openUsersView());
    test::processEvents();
    shoot(tab.get(), QStringLiteral("settings/users-manager"), {.height = 1300});
}

TEST_F(BrandingUsersScenes, UsersWaitingForTheirCode)
{
    // Adds a membership without creating a user account for it, unlike the members from SetUp. The
    // long address shows how the page copes with one.
    seedOne(QStringLiteral("restaurant_members"),
            {{"restaurant_id", restaurantId}, {"email", "new.waiter.with.a.long.address@example.test"}, {"role", "waiter"}});
    showTab(QStringLiteral("admin"));
    test::await(shownState().tool<SettingsRestaurantUsersWork>()->openUsersView());
    test::processEvents();
    hideKobuTopActivitySnack();
    shoot(tab.get(), QStringLiteral("settings/users-waiting"), {.height = 1900});
    // Built by hand with a fixed code and expiry, so the picture does not change from run to run.
    // shootDialog closes the dialog, which deletes it, so the pointer must not be used afterwards.
    auto* dialog = new InvitationCodeDialog(InvitationCode{QStringLiteral("new.waiter.with.a.long.address@example.test"),
                                                           QStringLiteral("K7QM-9XPD-3FHT"),
                                                           QStringLiteral("2026-12-21T04:00:00.000Z")},
                                            QStringLiteral("Waiter access saved for new.waiter.with.a.long.address@example.test."),
                                            tab.get());
    shootDialog(dialog, QStringLiteral("settings/invitation-code"));
}

TEST_F(BrandingUsersScenes, PasswordResetDialog)
{
    showTab(QStringLiteral("admin"));
    auto* users = shownState().tool<SettingsRestaurantUsersWork>();
    test::await(users->openUsersView());
    // The list of users is filled by the awaited call above, so the dialog has to be made after
    // it. Its callback does nothing, as the scene never completes a reset.
    auto* dialog = new SettingsPasswordResetDialog(shownState().restaurant(), QStringLiteral("cook"), users->restaurantUsers(),
                                                   [](const QString&, bool) {}, tab.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    // The password is generated between showing and shooting, which is why shootDialog, doing both
    // in one go, does not fit here.
    test::await(dialog->reset().generatePassword());
    test::processEvents();
    shoot(dialog, QStringLiteral("settings/password-reset"), {.atBothWidths = false});
    dialog->close();
}

} // namespace
} // namespace kobu::gallery

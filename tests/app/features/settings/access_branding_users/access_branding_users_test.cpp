/*
 * Works the settings tab's access, branding and users pages through their widgets and checks the
 * notices shown, the rows stored and the audit entries written. Failures come from backends that
 * forward to the store but refuse, delay or script one kind of call; a test puts one in place
 * while the page is already open. The work behind a click goes on in the event loop, so a test
 * waits for its visible result before it reads the store. Teardown puts the store back as the
 * backend before the base fixture ends.
 */
#include "app/features/settings/admin_passcode_work.h"
#include "app/features/settings/branding_work.h"
#include "app/features/settings/restaurant_access_work.h"
#include "app/features/settings/restaurant_users_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/branding_page.h"
#include "app/features/settings/ui/password_reset_dialog.h"
#include "app/features/settings/ui/restaurant_access_card.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/features/settings/ui/users_page.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/elided_label.h"
#include "platform/file_picker.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/support/loopback_http.h"
#include "tests/support/member_access.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/recording_share.h"
#include "tests/support/slowed_store.h"
#include "tests/support/tab_switch.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTimer>

namespace kobu::test {
namespace {

// Answers each pick with the next path; waits for a release when asked to,
// so two uploads can be held in flight together.
class QueuedPicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override
    {
        // Paths are handed out in the order of the calls, and an empty queue answers nullopt, as
        // if nothing was picked.
        const std::optional<QString> path = paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.takeFirst());
        co_return path;
    }
    QStringList paths;
};

// Refuses writes of one kind to one table, as a store out of reach would.
class RefusingWrites final : public ForwardingBackend {
public:
    // The kind has to match exactly: an instance made for Update lets an Upsert of the same table
    // through. Each test names the kind of write that its page makes.
    RefusingWrites(Backend& inner, QString table, QueryRequest::Kind kind)
        : ForwardingBackend(inner)
        , m_table(std::move(table))
        , m_kind(kind)
    {
    }
    QCoro::Task<Rows> runQuery(QueryRequest request) override
    {
        // Everything else, reads of the same table included, goes on to the real store. The page
        // therefore keeps working up to the one write that fails.
        if (request.table == m_table && request.kind == m_kind)
            throw BackendError(QStringLiteral("Network unreachable"));
        co_return co_await m_inner.runQuery(std::move(request));
    }

private:
    QString m_table;
    QueryRequest::Kind m_kind;
};

// The server function as a scripted answer, after an optional delay.
class ScriptedFunction final : public ForwardingBackend {
public:
    using ForwardingBackend::ForwardingBackend;
    QCoro::Task<FunctionResponse> functions(const QString& name, const QVariantMap& body) override
    {
        // Recorded before the wait and before any refusal, so a test can check what was asked even
        // when the call fails.
        lastBody = body;
        if (delayMs > 0) {
            // Awaiting the timer gives control back to the event loop, so the user can go on, for
            // example close the dialog, while the answer is pending.
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delayMs);
            co_await timer;
        }
        // The fields are read after the delay. A status of 300 or more becomes a FunctionError
        // with errorText as its message; anything lower is returned with the scripted answer.
        if (status >= 300)
            throw FunctionError(status, QVariantMap{{"error", errorText}}, errorText);
        Q_UNUSED(name);
        co_return FunctionResponse{status, answer};
    }
    int status = 200;
    int delayMs = 0;
    QString errorText;
    QVariant answer;
    QVariantMap lastBody;
};

// Stores each picture, then fails on the way back, as a store whose answer
// never arrives whole would.
class StorageFailingOnTheWayBack final : public ForwardingBackend {
public:
    // Holds a reference to the inner store's storage, so the inner backend has to outlive this
    // one. Apart from storage, calls are forwarded unchanged.
    explicit StorageFailingOnTheWayBack(Backend& inner)
        : ForwardingBackend(inner)
        , m_storage(inner.storage())
    {
    }
    Storage& storage() override { return m_storage; }

private:
    class Failing final : public Storage {
    public:
        explicit Failing(Storage& inner)
            : m_inner(inner)
        {
        }
        QCoro::Task<QString> upload(const QString& bucket, const QString& path, const QByteArray& bytes,
                                    const UploadOptions& options) override
        {
            // The upload is awaited to its end first, so the picture is really stored by the time
            // the caller sees a failure.
            co_await m_inner.upload(bucket, path, bytes, options);
            throw BackendError(QStringLiteral("Storage unreachable"));
        }
        // Removing is passed on as it is; just the upload fails.
        QCoro::Task<> remove(const QString& bucket, const QStringList& paths) override { return m_inner.remove(bucket, paths); }
        QString publicUrl(const QString& bucket, const QString& path) const override { return m_inner.publicUrl(bucket, path); }

    private:
        Storage& m_inner;
    };
    Failing m_storage;
};

class AccessBrandingUsersTest : public SettingsPageFixture {
protected:
    // A test's own backend is a local of its body and is already destroyed here, so the store has
    // to be set again before the base teardown makes any call. The picker is a member of this
    // fixture and is likewise unset while it still exists.
    void TearDown() override
    {
        setFilePicker(nullptr);
        setBackend(&store());
        SettingsPageFixture::TearDown();
    }
    SettingsTabState& shownState() const { return *tab->state(); }
    Rows audit(const QString& action)
    {
        return await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), action).execute());
    }
    // Gives an empty Row when the restaurant has no branding yet, so a test can read a column
    // without checking for the row first.
    Row storedBranding()
    {
        return await(service(QStringLiteral("restaurant_branding")).eq(QStringLiteral("restaurant_id"), restaurantId).maybeSingle())
            .value_or(Row());
    }
    // Waits for the exact text to be shown. If two steps in a row give the same notice, the second
    // wait can be met by the first one's text.
    bool noticeIs(const QString& text)
    {
        return waitUntil([&] { return shownNotice() == text; });
    }
    // Writes a plain picture of the given size into a temporary directory that is removed with the
    // fixture. The format has no alpha channel, so these pictures have no see-through parts.
    QString picture(const QString& name, int width, int height, const char* format)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = pictures.filePath(name);
        image.save(path, format);
        return path;
    }
    // Opens the branding page through its card and unlocks it.
    SettingsBrandingPage* unlockedBranding(const QString& passcode = QStringLiteral("7316"))
    {
        click(card(tab.get(), QStringLiteral("Branding")));
        EXPECT_TRUE(waitUntil([&] { return named(QStringLiteral("brandingLockCard")) != nullptr; }));
        QWidget* lock = named(QStringLiteral("brandingLockCard"));
        typeInto(lock->findChild<QLineEdit*>(), passcode);
        click(button(lock, QStringLiteral("Unlock Branding")));
        EXPECT_TRUE(waitUntil([&] { return named(QStringLiteral("brandingForm")) != nullptr; }));
        return tab->findChild<SettingsBrandingPage*>();
    }
    // The shown widget of that name: a page rebuilt for a new state keeps
    // its old widgets hidden until the event loop deletes them.
    QWidget* named(const QString& name) const
    {
        // Waits up to five seconds and returns null when no such widget is shown. If several are,
        // the last one found is taken.
        QWidget* found = nullptr;
        waitUntil(
            [&] {
                for (QWidget* widget : tab->findChildren<QWidget*>(name)) {
                    if (widget->isVisibleTo(tab.get()))
                        found = widget;
                }
                return found != nullptr;
            },
            5000);
        return found;
    }
    template <typename T>
    T* namedAs(const QString& name) const
    {
        return qobject_cast<T*>(named(name));
    }
    // The column names the field's surrounding widget, and the editor is looked up inside it. Null
    // when the page shows no such field.
    QLineEdit* brandingEdit(const QString& column)
    {
        QWidget* field = named(QStringLiteral("brandingField-") + column);
        return field ? field->findChild<QLineEdit*>() : nullptr;
    }
    // The code the dialog shows, read as the user reads it; "Copy" or
    // "Close" then closes it.
    QString closeInvitationDialog(const QString& press = QStringLiteral("Close"))
    {
        QPointer<QDialog> dialog = awaitDialog(QStringLiteral("Invitation Code"));
        if (!dialog)
            return {};
        // The code is read before the button is pressed, because the dialog is deleted on closing.
        // That deletion is also how the wait below sees that it has closed.
        const QString code = dialog->findChild<QLineEdit*>(QStringLiteral("invitationCode"))->text();
        fromInsideTheLoop([dialog, press] { button(dialog, press)->click(); });
        EXPECT_TRUE(waitUntil([&] { return !dialog; }));
        return code;
    }
    QTemporaryDir pictures;
    QueuedPicker picker;
};

TEST_F(AccessBrandingUsersTest, TheAccessSwitchStoresAndMovesBackWhenTheWriteFails)
{
    showTab(QStringLiteral("admin"));
    auto* access = tab->findChild<SettingsRestaurantAccessCard*>();
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->statusPill()->text(), QStringLiteral("Online"));
    click(access->accessSwitch());
    ASSERT_TRUE(noticeIs(QStringLiteral("Restaurant is offline.")));
    // Reads the restaurant's row itself, since the pill and the notice prove only what the page
    // believes.
    EXPECT_EQ(await(service(QStringLiteral("restaurants")).eq(QStringLiteral("id"), restaurantId).single()).value("is_active"), QVariant(false));
    EXPECT_EQ(access->statusPill()->text(), QStringLiteral("Offline"));
    ASSERT_TRUE(waitUntil([&] { return audit(QStringLiteral("settings.restaurant_access.updated")).size() == 1; }));

    // The switch is stored by an update of this table, so this makes just that write fail.
    RefusingWrites unreachable(store(), QStringLiteral("restaurants"), QueryRequest::Kind::Update);
    setBackend(&unreachable);
    click(access->accessSwitch());
    ASSERT_TRUE(noticeIs(QStringLiteral("Could not update restaurant access: Network unreachable")));
    EXPECT_TRUE(shownNoticeIsError());
    // The click had turned the switch on. After the failed write it has to be off again, matching
    // the row stored by the first click.
    EXPECT_FALSE(access->accessSwitch()->isChecked());
    EXPECT_EQ(access->statusPill()->text(), QStringLiteral("Offline"));
    EXPECT_FALSE(shownState().isBusy());
}

// The settings pill keeps one line 29 high; a text longer than its room
// ends in an ellipsis instead of running past the pill.
TEST(SettingsSmallBadgeTest, ALongTextIsCutOnOneLine)
{
    installKobuTheme();
    QWidget row;
    auto* line = new QHBoxLayout(&row);
    line->setContentsMargins(0, 0, 0, 0);
    const QString text = QStringLiteral("Offline until the kitchen reopens after the festival week");
    QLabel* badge = settingsSmallBadge(text, QColor(0xFFFEE2E2), QColor(0xFFB91C1C), &row);
    line->addWidget(badge);
    line->addWidget(new QLabel(QStringLiteral("Admin pages remain accessible."), &row), 1);
    // The badge shares 260 pixels with a second label, far less than the text needs, so it has to
    // be cut.
    row.resize(260, 60);
    row.show();
    processEvents();
    EXPECT_EQ(badge->height(), 29);
    EXPECT_FALSE(badge->text().contains(QLatin1Char('\n')));
    EXPECT_TRUE(badge->text().endsWith(QChar(0x2026))) << badge->text().toStdString();
    // The cut text, ellipsis included, has to fit inside the badge's padding. The full text stays
    // readable as the tooltip.
    EXPECT_LE(badge->fontMetrics().horizontalAdvance(badge->text()), badge->contentsRect().width());
    EXPECT_EQ(badge->toolTip(), text);
}

// The tab of a terminal whose kobu-server (on 127.0.0.1) goes down.
class BrandingOutageTest : public AccessBrandingUsersTest {
protected:
    bool servesThroughServer() const override { return true; }
};

// With the server down the passcode is not checked at all: the unlock says
// so as every other call does, never that the passcode was wrong.
TEST_F(BrandingOutageTest, UnlockingWhileTheServerIsDownSaysTheOutage)
{
    showTab(QStringLiteral("admin"));
    click(card(tab.get(), QStringLiteral("Branding")));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("brandingLockCard")) != nullptr; }));
    QWidget* lock = named(QStringLiteral("brandingLockCard"));
    // The right passcode, so a notice calling it wrong could not be excused by what was typed.
    typeInto(lock->findChild<QLineEdit*>(), QStringLiteral("7316"));
    // The server goes down after the lock card is shown, so the page is loaded normally and the
    // check is the first thing to meet the outage.
    ASSERT_TRUE(stopServer());
    click(button(lock, QStringLiteral("Unlock Branding")));
    const QString outage = QStringLiteral("Could not verify admin passcode: the Kobu server at %1 cannot be reached")
                               .arg(served()->server().url());
    // Waits for the work to end as well as for the text, and allows 15 seconds because the attempt
    // to reach the server may take a while to give up.
    ASSERT_TRUE(waitUntil([&] { return shownNotice().startsWith(outage) && !tab->state()->isBusy(); }, 15000))
        << shownNotice().toStdString();
    // Lets anything still queued run, then looks again, so a later notice replacing the outage
    // would be caught.
    processEvents();
    EXPECT_TRUE(shownNotice().startsWith(outage)) << shownNotice().toStdString();
    EXPECT_TRUE(shownNotice().endsWith(QStringLiteral(" once the server is back."))) << shownNotice().toStdString();
    EXPECT_TRUE(tab->findChildren<QWidget*>(QStringLiteral("brandingForm")).isEmpty());
    ASSERT_TRUE(startServer());
}

TEST_F(AccessBrandingUsersTest, BrandingUnlocksOnlyWithThePasscodeAndSavesWhatChanged)
{
    seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Dosa Point"}});
    showTab(QStringLiteral("admin"));
    click(card(tab.get(), QStringLiteral("Branding")));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("brandingLockCard")) != nullptr; }));
    QWidget* lock = named(QStringLiteral("brandingLockCard"));
    // Not four digits, so it is refused for its form. The next attempt has the right form but the
    // wrong digits and gets a different notice.
    typeInto(lock->findChild<QLineEdit*>(), QStringLiteral("12a"));
    click(button(lock, QStringLiteral("Unlock Branding")));
    ASSERT_TRUE(noticeIs(QStringLiteral("Enter the 4-digit admin passcode.")));
    typeInto(lock->findChild<QLineEdit*>(), QStringLiteral("1111"));
    click(button(lock, QStringLiteral("Unlock Branding")));
    ASSERT_TRUE(noticeIs(QStringLiteral("The admin passcode is incorrect.")));
    // Looks for any widget of that name, hidden ones too: the form must not have been built at
    // all.
    EXPECT_TRUE(tab->findChildren<QWidget*>(QStringLiteral("brandingForm")).isEmpty());

    // The card is looked up anew, because the page may have been rebuilt after the refusals and
    // the earlier pointer could name an old widget.
    typeInto(named(QStringLiteral("brandingLockCard"))->findChild<QLineEdit*>(), QStringLiteral("7316"));
    click(button(named(QStringLiteral("brandingLockCard")), QStringLiteral("Unlock Branding")));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("brandingForm")) != nullptr; }));
    // Another terminal sets the bill logo meanwhile; this save must not
    // write it back empty.
    await(service(QStringLiteral("restaurant_branding"))
              .eq(QStringLiteral("restaurant_id"), restaurantId)
              .update({{"bill_logo_image", "https://elsewhere.test/bill.png"}}));
    // The spaces around the entry must be gone in the stored value.
    typeInto(brandingEdit(QStringLiteral("upi_id")), QStringLiteral("  dosa@upi "));
    click(button(tab.get(), QStringLiteral("Save Branding")));
    ASSERT_TRUE(noticeIs(QStringLiteral("Branding saved.")));
    const Row stored = storedBranding();
    EXPECT_EQ(stored.value("upi_id"), QStringLiteral("dosa@upi"));
    EXPECT_EQ(stored.value("bill_logo_image"), QStringLiteral("https://elsewhere.test/bill.png"));
    // A change of the UPI id has an audit action of its own. As nothing else was changed, the
    // general branding entry must be missing.
    ASSERT_TRUE(waitUntil([&] { return audit(QStringLiteral("settings.branding.upi_updated")).size() == 1; }));
    EXPECT_TRUE(audit(QStringLiteral("settings.branding.updated")).isEmpty());
}

TEST_F(AccessBrandingUsersTest, TwoUploadsInFlightKeepBothPictures)
{
    setFilePicker(&picker);
    // Picks are answered in this order, so the banner has to be clicked before the logo for each
    // to get its own picture.
    picker.paths = {picture(QStringLiteral("hall.png"), 4000, 1800, "PNG"), picture(QStringLiteral("logo.png"), 3000, 3000, "PNG")};
    showTab(QStringLiteral("manager"));
    unlockedBranding();
    auto& work = *shownState().tool<SettingsBrandingWork>();
    // Typed but not saved. The save made by an upload has to carry it along and not drop it.
    typeInto(brandingEdit(QStringLiteral("gstin")), QStringLiteral("29ABCDE1234F1Z5"));
    click(namedAs<QPushButton>(QStringLiteral("upload-banner")));
    // Clicked without waiting for the banner. Each upload ends with a save of the branding, and
    // neither may write the other's picture back to its old value.
    click(namedAs<QPushButton>(QStringLiteral("upload-logo")));
    ASSERT_TRUE(waitUntil([&] { return !work.isUploading(QStringLiteral("banner")) && !work.isUploading(QStringLiteral("logo")); }));
    const Row stored = storedBranding();
    EXPECT_TRUE(stored.value("banner_image").toString().contains(QStringLiteral("/branding/banner/"))) << stored.value("banner_image").toString().toStdString();
    // Both pictures were picked as PNG. The banner is stored as JPEG, while the logo stays PNG.
    EXPECT_TRUE(stored.value("banner_image").toString().endsWith(QStringLiteral(".jpg")));
    EXPECT_TRUE(stored.value("logo_image").toString().endsWith(QStringLiteral(".png")));
    EXPECT_EQ(stored.value("gstin"), QStringLiteral("29ABCDE1234F1Z5"));
    // The page's own copy has to name the same pictures as the row, or a later save could start
    // from old values.
    EXPECT_EQ(work.branding().bannerImage, stored.value("banner_image").toString());
    EXPECT_EQ(work.branding().logoImage, stored.value("logo_image").toString());
    ASSERT_TRUE(waitUntil([&] { return audit(QStringLiteral("settings.branding.image_uploaded")).size() == 2; }));
    // The typed GSTIN went along, so the branding entry was written too.
    EXPECT_FALSE(audit(QStringLiteral("settings.branding.updated")).isEmpty());
}

TEST_F(AccessBrandingUsersTest, AWebpLogoIsTakenWithItsSeeThroughPartsWhite)
{
    setFilePicker(&picker);
    // A green square on a transparent field, lossless.
    picker.paths = {QStringLiteral(KOBU_TEST_SOURCE_DIR "/fixtures/logo.webp")};
    showTab(QStringLiteral("admin"));
    unlockedBranding();
    auto& work = *shownState().tool<SettingsBrandingWork>();
    click(namedAs<QPushButton>(QStringLiteral("upload-logo")));
    // Waits for the row as well as for the upload flag, since the flag is also down before the
    // upload has begun.
    ASSERT_TRUE(waitUntil([&] { return !work.isUploading(QStringLiteral("logo")) && !storedBranding().value("logo_image").toString().isEmpty(); }))
        << shownNotice().toStdString();
    const QString url = storedBranding().value("logo_image").toString();
    // JPEG has no transparency, so the see-through parts have to be filled with a colour before
    // the logo can be stored this way.
    EXPECT_TRUE(url.endsWith(QStringLiteral(".jpg"))) << url.toStdString();
    // Fetches the picture from its stored address, so the test sees what a reader of that address
    // gets, content type included.
    HttpAnswer served = httpGet(url);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.contentType, "image/jpeg");
    const QImage logo = QImage::fromData(served.body, "JPEG");
    ASSERT_EQ(logo.size(), QSize(240, 240));
    // This point lies in the transparent field and must have turned white, not black. The limits
    // are loose because JPEG does not keep exact colours.
    EXPECT_GT(logo.pixelColor(10, 10).lightness(), 240);
    // The centre lies in the green square, which must still be green and not washed over by the
    // fill.
    const QColor middle = logo.pixelColor(120, 120);
    EXPECT_GT(middle.green(), 120);
    EXPECT_LT(middle.red(), 60);
}

// The page is drawn again when the logo arrives; the reader stays where
// the upload was started.
TEST_F(AccessBrandingUsersTest, ALogoUploadKeepsThePagesPlace)
{
    setFilePicker(&picker);
    picker.paths = {picture(QStringLiteral("logo.png"), 600, 600, "PNG")};
    showTab(QStringLiteral("admin"));
    tab->resize(1280, 700);
    SettingsBrandingPage* page = unlockedBranding();
    ASSERT_NE(page, nullptr);
    QScrollBar* bar = page->findChild<QScrollArea*>()->verticalScrollBar();
    // A scroll bar clamps a value above its maximum, so the page has to be long enough before 900
    // can be set and compared later.
    ASSERT_TRUE(waitUntil([bar] { return bar->maximum() > 900; }));
    bar->setValue(900);
    processEvents();
    click(namedAs<QPushButton>(QStringLiteral("upload-logo")));
    auto& work = *shownState().tool<SettingsBrandingWork>();
    // The logo in the page's copy shows that the save is through and not merely that no upload is
    // running.
    ASSERT_TRUE(waitUntil([&] { return !work.isUploading(QStringLiteral("logo")) && !work.branding().logoImage.isEmpty(); }));
    processEvents();
    EXPECT_EQ(bar->value(), 900);
}

TEST_F(AccessBrandingUsersTest, AFailedImageSaveRecordsNoImageEntry)
{
    setFilePicker(&picker);
    picker.paths = {picture(QStringLiteral("logo.jpg"), 300, 300, "JPEG")};
    showTab(QStringLiteral("admin"));
    unlockedBranding();
    // Storing the picture still works; just the branding row is refused. The failure therefore
    // falls after the upload and before the picture is in use.
    RefusingWrites unreachable(store(), QStringLiteral("restaurant_branding"), QueryRequest::Kind::Upsert);
    setBackend(&unreachable);
    click(namedAs<QPushButton>(QStringLiteral("upload-logo")));
    ASSERT_TRUE(noticeIs(QStringLiteral("Could not save branding: Network unreachable"))) << shownNotice().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !shownState().tool<SettingsBrandingWork>()->isUploading(QStringLiteral("logo")); }));
    // With the store reachable again and the queue drained, an entry written late would be there
    // by now. Its absence below then means something.
    setBackend(&store());
    drainEvents();
    EXPECT_TRUE(audit(QStringLiteral("settings.branding.image_uploaded")).isEmpty());
    EXPECT_TRUE(storedBranding().value("logo_image").toString().isEmpty());
}

TEST_F(AccessBrandingUsersTest, ThePasscodeChangesOnlyWithTheCurrentOne)
{
    showTab(QStringLiteral("admin"));
    unlockedBranding();
    QWidget* change = named(QStringLiteral("passcodeChangeCard"));
    ASSERT_NE(change, nullptr);
    // Finds the card and its three editors anew for each attempt, as the page may be rebuilt in
    // between. They are taken in the order current, new, confirm.
    const auto attempt = [&](const QString& current, const QString& next, const QString& confirm) {
        QWidget* card = named(QStringLiteral("passcodeChangeCard"));
        const QList<QLineEdit*> edits = card->findChildren<QLineEdit*>();
        typeInto(edits[0], current);
        typeInto(edits[1], next);
        typeInto(edits[2], confirm);
        click(button(card, QStringLiteral("Save Admin Passcode")));
    };
    // Wrong in two ways: the current passcode does not match and the new one is too short. The
    // notice shows that the current one is judged first.
    attempt(QStringLiteral("0000"), QStringLiteral("12"), QStringLiteral("12"));
    ASSERT_TRUE(noticeIs(QStringLiteral("Current passcode is incorrect.")));
    // The current passcode is right here and the last digit of the confirmation differs, so the
    // mismatch is the one thing to complain about.
    attempt(QStringLiteral("7316"), QStringLiteral("2468"), QStringLiteral("2469"));
    ASSERT_TRUE(noticeIs(QStringLiteral("New passcode and confirm passcode must match exactly.")));
    attempt(QStringLiteral("7316"), QStringLiteral("2468"), QStringLiteral("2468"));
    ASSERT_TRUE(noticeIs(QStringLiteral("Admin passcode saved.")));
    for (QLineEdit* edit : named(QStringLiteral("passcodeChangeCard"))->findChildren<QLineEdit*>())
        EXPECT_TRUE(edit->text().isEmpty());
    // Asks the store's own check, so the change is proved apart from the page: the new passcode is
    // accepted and the old one is not.
    const QVariantMap params{{"p_restaurant_id", restaurantId}, {"p_passcode", "2468"}};
    EXPECT_EQ(await(backend().rpc(QStringLiteral("verify_branding_admin_passcode"), params)), QVariant(true));
    const QVariantMap old{{"p_restaurant_id", restaurantId}, {"p_passcode", "7316"}};
    EXPECT_EQ(await(backend().rpc(QStringLiteral("verify_branding_admin_passcode"), old)), QVariant(false));
    // The stored value must not show the new digits as plain text.
    EXPECT_FALSE(storedBranding().value("cancel_override_passcode").toString().contains(QStringLiteral("2468")));

    // The settings report names the change for what it was.
    ASSERT_TRUE(waitUntil([&] { return audit(QStringLiteral("settings.branding.updated")).size() == 1; }));
    RecordingShare share;
    setDocumentShare(&share);
    // The share is a local of this test, so the global pointer to it has to be cleared however the
    // test is left, a failed ASSERT included.
    const auto unshare = qScopeGuard([] { setDocumentShare(nullptr); });
    showTab(QStringLiteral("admin"));
    click(card(tab.get(), QStringLiteral("Audit Logs")));
    click(card(tab->currentPage(), QStringLiteral("Access/Share Logs")));
    QPushButton* settingsPdf = nullptr;
    // Several areas have a share button of the same name, so the area is first found by its
    // accessible name.
    for (QWidget* area : shown<QWidget>(tab->currentPage())) {
        if (area->objectName() == QLatin1String("auditAreaCard") && area->accessibleName() == QLatin1String("Settings"))
            settingsPdf = area->findChild<QPushButton*>(QStringLiteral("auditSharePdf"));
    }
    ASSERT_NE(settingsPdf, nullptr);
    click(settingsPdf);
    ASSERT_TRUE(waitUntil([&] { return share.shared.size() == 1; })) << shownNotice().toStdString();
    const QString text = readPdf(share.shared[0].first).text.simplified();
    // The change is stored under the general branding action, so the report has to look into the
    // entry to name the passcode. The general sentence must not stand in its place.
    EXPECT_TRUE(text.contains(QStringLiteral("Admin passcode changed."))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Branding settings saved."))) << text.toStdString();
}

// The procedure took the new passcode; the branding save after it failed.
// The passcode stands: the user is told so beside the form's failure, and
// the change is on record.
TEST_F(AccessBrandingUsersTest, ANewPasscodeIsSaidAndRecordedWhenTheFormSavedAfterItFails)
{
    showTab(QStringLiteral("admin"));
    unlockedBranding();
    // The passcode is changed through a procedure, which is forwarded, while the branding row is
    // written by an upsert, which is refused. So the first step succeeds and the second fails.
    RefusingWrites unreachable(store(), QStringLiteral("restaurant_branding"), QueryRequest::Kind::Upsert);
    setBackend(&unreachable);
    QWidget* card = named(QStringLiteral("passcodeChangeCard"));
    ASSERT_NE(card, nullptr);
    const QList<QLineEdit*> edits = card->findChildren<QLineEdit*>();
    typeInto(edits[0], QStringLiteral("7316"));
    typeInto(edits[1], QStringLiteral("2468"));
    typeInto(edits[2], QStringLiteral("2468"));
    click(button(card, QStringLiteral("Save Admin Passcode")));
    // One notice carries both results, because a second one would replace the first. It is shown
    // as an error because of the failed half.
    ASSERT_TRUE(noticeIs(QStringLiteral("Admin passcode saved. Could not save branding: Network unreachable")))
        << shownNotice().toStdString();
    EXPECT_TRUE(shownNoticeIsError());
    setBackend(&store());
    ASSERT_TRUE(waitUntil([&] { return audit(QStringLiteral("settings.branding.updated")).size() == 1; }));
    // The wait above ends with the first entry. Draining the queue before counting again would
    // bring out a second one.
    drainEvents();
    const Rows entries = audit(QStringLiteral("settings.branding.updated"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().value(QStringLiteral("summary")), QStringLiteral("Admin passcode saved."));
    const QVariantMap params{{"p_restaurant_id", restaurantId}, {"p_passcode", "2468"}};
    EXPECT_EQ(await(backend().rpc(QStringLiteral("verify_branding_admin_passcode"), params)), QVariant(true));
}

// A picture uploaded or removed on the branding page while the tab is
// switched to another restaurant during each of the action's waits: a
// change the first restaurant's store took is on record there, pictures
// included, and nothing, not even an upload's failure, shows on the other
// restaurant's page.
TEST_F(AccessBrandingUsersTest, APictureChangeOutlivingARestaurantSwitchIsRecordedThereAndShownNowhere)
{
    const QString secondId = createRestaurant(QStringLiteral("Second Kitchen"), QStringLiteral("second-kitchen"));
    for (const auto& [restaurant, name] : {std::pair(restaurantId, QStringLiteral("Lotus Kitchen")), std::pair(secondId, QStringLiteral("Second Kitchen"))})
        seedOne(QStringLiteral("restaurant_branding"), {{QStringLiteral("restaurant_id"), restaurant}, {QStringLiteral("restaurant_name"), name}});
    UserAccess access = signInAs(QStringLiteral("admin"));
    // The user has to be a member of both restaurants, or the switch would end at a page without
    // access.
    joinRestaurant(*this, access, userId, secondId, QStringLiteral("admin"));
    setFilePicker(&picker);
    const QString logo = picture(QStringLiteral("logo.png"), 300, 300, "PNG");

    SwitchingTab switching;
    switching.fixture = this;
    switching.firstId = restaurantId;
    switching.secondId = secondId;
    // Taken before any case runs, as the state of the second restaurant's rows.
    switching.secondRows = restaurantRows(store(), secondId);
    // Builds a fresh tab on the first restaurant for each run. Messages are cleared and the
    // branding unlocked, so nothing from the run before can count in this one.
    switching.open = [&] {
        // Each run starts with a logo to remove.
        await(service(QStringLiteral("restaurant_branding"))
                  .eq(QStringLiteral("restaurant_id"), restaurantId)
                  .update({{QStringLiteral("logo_image"), QStringLiteral("http://127.0.0.1:9/logo.png")}}));
        snacks.clear();
        errors.clear();
        tab = std::make_unique<SettingsTab>(restaurantSummary(), access, [](const RestaurantSummary&) {}, 1, [] {});
        QObject::connect(tab->state(), &SettingsTabState::snackRequested,
                         [this](const QString& message, bool isError) { (isError ? errors : snacks) << message; });
        showWidget(tab.get(), 1280);
        ASSERT_TRUE(waitUntil([this] { return !tab->state()->isLoading(); }));
        unlockedBranding();
        // Set anew for each run, since a run may or may not have taken the picture from the queue.
        picker.paths = {logo};
    };
    // Passes the same open count along, so the restaurant is the one input that changes.
    switching.switchToSecond = [&, second = restaurantSummary(secondId)] {
        tab->setInputs(second, access, tab->state()->settingsOpenCount());
    };
    switching.messages = [this] { return snacks + errors; };
    switching.settle = [this] { ASSERT_TRUE(waitUntil([this] { return !tab->state()->isLoading(); })); };
    switching.showsSecondOnly = [&] {
        EXPECT_EQ(tab->state()->restaurant().id, secondId);
        EXPECT_FALSE(tab->state()->isBusy());
    };
    // Presses the page's button, then waits while its work runs for the
    // first restaurant.
    const auto press = [this](QString buttonName, QString kind) -> QCoro::Task<> {
        const QString first = tab->state()->restaurant().id;
        click(namedAs<QPushButton>(buttonName));
        // Turns false as soon as the tab shows another restaurant, so the task does not wait on
        // the second one's work. The branding tool is fetched on each check and not kept across a
        // switch.
        const auto running = [&] {
            SettingsTabState& shown = *tab->state();
            return shown.restaurant().id == first && (shown.isBusy() || shown.tool<SettingsBrandingWork>()->isUploading(kind));
        };
        while (running())
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    };
    // Declared outside the cases, so it outlives any work that still uses it when a run ends.
    StorageFailingOnTheWayBack failingStorage(store());
    // The last member names the audit entry that is expected. It is empty for the failing upload,
    // which must leave none.
    const TabSwitchCase cases[] = {
        {"logo upload", [] {}, [&] { return press(QStringLiteral("upload-logo"), QStringLiteral("logo")); },
         QStringLiteral("settings.branding.image_uploaded")},
        {"logo removal", [] {}, [&] { return press(QStringLiteral("remove-logo"), QStringLiteral("logo")); },
         QStringLiteral("settings.branding.image_removed")},
        {"logo upload failing on the way back", [&] { setBackend(&failingStorage); },
         [&] { return press(QStringLiteral("upload-logo"), QStringLiteral("logo")); }, {}},
    };
    for (const TabSwitchCase& c : cases) {
        runTabSwitchCase(switching, c);
        // The failing storage is set by its own case, so the store is put back after each one.
        setBackend(&store());
    }
    // Left alone, the failing upload said so.
    EXPECT_EQ(errors, QStringList {QStringLiteral("Image upload failed: Storage unreachable")});
}

TEST_F(AccessBrandingUsersTest, EachRoleSeesTheRoleCardsItManages)
{
    const struct {
        const char* role;
        QStringList cards;
        int resetButtons;
    } cases[] = {
        {"admin", {"Owner/Admin", "Manager", "Waiter", "Cook"}, 3},
        {"manager", {"Waiter", "Cook"}, 0},
    };
    for (const auto& c : cases) {
        showTab(QLatin1String(c.role));
        click(card(tab.get(), QStringLiteral("Users")));
        ASSERT_TRUE(waitUntil([&] { return tab->findChild<SettingsUsersPage*>() && !shownState().tool<SettingsRestaurantUsersWork>()->isLoading(); }));
        processEvents();
        QStringList titles;
        int resets = 0;
        // Goes through shown widgets only, so a card that exists but is hidden from the role does
        // not count. The titles are compared in order as well.
        for (QWidget* widget : shown<QWidget>(tab.get())) {
            if (widget->objectName().startsWith(QLatin1String("roleCard-")))
                titles << widget->accessibleName();
        }
        for (QPushButton* push : shown<QPushButton>(tab.get()))
            resets += push->text() == QLatin1String("Reset Password");
        EXPECT_EQ(titles, c.cards) << c.role;
        EXPECT_EQ(resets, c.resetButtons) << c.role;
        // The old tab goes before the next role signs in, so its cards cannot be counted for that
        // role.
        tab.reset();
    }
    // A cook reaching the page sees that it is not for them.
    showTab(QStringLiteral("cook"));
    // Opens the view directly and not through a card, so the page itself has to turn the cook
    // away.
    shownState().openView(QStringLiteral("users"));
    ASSERT_TRUE(waitUntil([&] { return tab->findChild<SettingsUsersPage*>() != nullptr; }));
    processEvents();
    EXPECT_TRUE(labelTexts(tab.get()).contains(QStringLiteral("Users unavailable")));
}

TEST_F(AccessBrandingUsersTest, ACookIsAddedByEmailAndTheLastAdminStays)
{
    showTab(QStringLiteral("admin"));
    click(card(tab.get(), QStringLiteral("Users")));
    auto& users = *shownState().tool<SettingsRestaurantUsersWork>();
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("roleCard-cook")) != nullptr && !users.isLoading(); }));
    QWidget* cook = named(QStringLiteral("roleCard-cook"));
    // Typed with spaces and capitals. The notice and the stored row must both have the trimmed,
    // lower-case form.
    typeInto(cook->findChild<QLineEdit*>(), QStringLiteral("  Ravi.Cook@Example.TEST "));
    click(button(cook, QStringLiteral("Add / Save")));
    ASSERT_TRUE(noticeIs(QStringLiteral("Cook access saved for ravi.cook@example.test.")));
    closeInvitationDialog();
    const Rows members = await(service(QStringLiteral("restaurant_members"))
                                   .eq(QStringLiteral("restaurant_id"), restaurantId)
                                   .eq(QStringLiteral("email"), QStringLiteral("ravi.cook@example.test"))
                                   .execute());
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members.first().value("role"), QStringLiteral("cook"));
    ASSERT_TRUE(waitUntil([&] { return audit(QStringLiteral("users.role.assigned")).size() == 1; }));

    // The only admin cannot be removed: the page says so, and so does the store.
    QWidget* admin = named(QStringLiteral("roleCard-admin"));
    click(button(admin, QStringLiteral("Remove")));
    ASSERT_TRUE(noticeIs(QStringLiteral("At least 1 Owner/Admin must remain active. Contact Kobu support to change the primary admin.")));
    const QString adminEmail = users.usersOfRole(QStringLiteral("admin")).first().email;
    // Calls the procedure past the page, so the rule is shown to hold in the store too and not
    // just in the page's own check.
    const QVariantMap params{{"p_restaurant_id", restaurantId}, {"p_email", adminEmail}, {"p_role", "admin"}};
    EXPECT_THROW(await(backend().rpc(QStringLiteral("kobu_remove_restaurant_member"), params)), BackendError);
    EXPECT_EQ(users.usersOfRole(QStringLiteral("admin")).size(), 1);
}

// A role this login does not manage, or an address that is none, is refused
// with its reason before the store is asked; nothing is stored or audited.
TEST_F(AccessBrandingUsersTest, RefusedMemberChangesSayWhyAndChangeNothing)
{
    showTab(QStringLiteral("manager"));
    click(card(tab.get(), QStringLiteral("Users")));
    auto& users = *shownState().tool<SettingsRestaurantUsersWork>();
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("roleCard-cook")) != nullptr && !users.isLoading(); }));
    // Reads the whole rows, so the comparison at the end notices a changed role or code as well as
    // an added or missing member.
    const auto members = [&] {
        return await(service(QStringLiteral("restaurant_members")).eq(QStringLiteral("restaurant_id"), restaurantId).execute());
    };
    const Rows before = members();
    const QString elsewhere = QStringLiteral("someone@example.test");
    // Each notice differs from the one before, so each case shows its own.
    const struct {
        const char* what;
        std::function<void()> act;
        const char* notice;
    } cases[] = {
        {"assign an admin", [&] { await(users.saveRestaurantUserEmail(QStringLiteral("admin"))); },
         "This role cannot be assigned from this login."},
        {"remove a manager", [&] { await(users.removeRestaurantUserEmail(QStringLiteral(" Manager "), elsewhere)); },
         "This role cannot be removed from this login."},
        {"renew an admin's code", [&] { await(users.renewInvitationCode(QStringLiteral("admin"), elsewhere)); },
         "This role cannot be assigned from this login."},
        {"save a cook without an address",
         [&] {
             QWidget* cook = named(QStringLiteral("roleCard-cook"));
             // Has no @ sign, so it is refused as an address before any role or member is looked
             // up.
             typeInto(cook->findChild<QLineEdit*>(), QStringLiteral("ravi.example.test"));
             click(button(cook, QStringLiteral("Add / Save")));
         },
         "Enter a valid email for Cook."},
        {"remove a waiter without an address", [&] { await(users.removeRestaurantUserEmail(QStringLiteral("waiter"), QStringLiteral("  "))); },
         "Enter or choose an email to remove."},
    };
    for (const auto& c : cases) {
        c.act();
        EXPECT_TRUE(noticeIs(QString::fromUtf8(c.notice))) << c.what << ": " << shownNotice().toStdString();
        EXPECT_TRUE(shownNoticeIsError()) << c.what;
        // A refusal must also end the saving state, or the page would stay blocked for the next
        // case.
        EXPECT_FALSE(users.isSaving()) << c.what;
    }
    EXPECT_EQ(members(), before);
    for (const char* action : {"users.role.assigned", "users.role.removed", "users.invitation.renewed"})
        EXPECT_TRUE(audit(QLatin1String(action)).isEmpty()) << action;
}

// The code is shown once, to whoever added the person, and a lost one is
// replaced from the member's line; only the code shown last binds.
TEST_F(AccessBrandingUsersTest, AnAddedWaiterGetsACodeShownOnceAndANewOneOnRequest)
{
    showTab(QStringLiteral("manager"));
    click(card(tab.get(), QStringLiteral("Users")));
    auto& users = *shownState().tool<SettingsRestaurantUsersWork>();
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("roleCard-waiter")) != nullptr && !users.isLoading(); }));
    typeInto(named(QStringLiteral("roleCard-waiter"))->findChild<QLineEdit*>(), QStringLiteral("asha@example.test"));
    click(button(named(QStringLiteral("roleCard-waiter")), QStringLiteral("Add / Save")));
    QPointer<QDialog> shown = awaitDialog(QStringLiteral("Invitation Code"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(labelTexts(shown).contains(QStringLiteral("Waiter access saved for asha@example.test.")));
    const QString first = closeInvitationDialog(QStringLiteral("Copy"));
    // Three groups of four characters from A to Z and 2 to 9. The digits 0 and 1 do not occur in a
    // code.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z2-9]{4}-[A-Z2-9]{4}-[A-Z2-9]{4}$")).match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), first);
    ASSERT_TRUE(noticeIs(QStringLiteral("Invitation code copied.")));

    // Waiting for the code, the member's line offers a new one.
    QWidget* waiter = named(QStringLiteral("roleCard-waiter"));
    ASSERT_NE(waiter, nullptr);
    EXPECT_TRUE(labelTexts(waiter).contains(QStringLiteral("Not signed up")));
    click(button(waiter, QStringLiteral("New Code")));
    const QString second = closeInvitationDialog();
    ASSERT_FALSE(second.isEmpty());
    // Renewing has to make a different code; with the same one, the refusal of the first further
    // down could not hold.
    EXPECT_NE(second, first);
    ASSERT_TRUE(waitUntil([&] { return audit(QStringLiteral("users.invitation.renewed")).size() == 1; }));

    // The first code no longer binds; the second does, and the line then
    // shows a member who signed up.
    tab.reset();
    await(backend().auth().signOut());
    const QVariantMap withFirst{{"restaurant_name", "Asha"}, {QString::fromLatin1(signUpInvitationCodeKey), first}};
    // The refused sign-up must also leave the address free, because the next one uses it again
    // with the second code.
    EXPECT_THROW(await(backend().auth().signUp(QStringLiteral("asha@example.test"), QStringLiteral("secret12"), withFirst)), BackendError);
    const QVariantMap withSecond{{"restaurant_name", "Asha"}, {QString::fromLatin1(signUpInvitationCodeKey), second}};
    const Session asha = *await(backend().auth().signUp(QStringLiteral("asha@example.test"), QStringLiteral("secret12"), withSecond));
    // Signing up binds the account to the member row that was made when the waiter was added, and
    // does not make another.
    EXPECT_EQ(await(service(QStringLiteral("restaurant_members")).eq(QStringLiteral("email"), QStringLiteral("asha@example.test")).single())
                  .value("user_id"),
              asha.user.id);
    showTab(QStringLiteral("manager"));
    click(card(tab.get(), QStringLiteral("Users")));
    // Fetched from the new tab. The earlier reference belonged to the tab that was destroyed above
    // and must not be used any more.
    auto& again = *shownState().tool<SettingsRestaurantUsersWork>();
    ASSERT_TRUE(waitUntil([&] { return !again.isLoading() && again.usersOfRole(QStringLiteral("waiter")).size() == 1; }));
    EXPECT_TRUE(again.usersOfRole(QStringLiteral("waiter")).first().signedUp);
    // A member who has signed up needs no code, so the button has to be gone from the line.
    EXPECT_EQ(button(named(QStringLiteral("roleCard-waiter")), QStringLiteral("New Code")), nullptr);
}

// The branding lock card says what the store says while the check is
// locked, not that the passcode is wrong; one press is one refusal on record.
TEST_F(AccessBrandingUsersTest, BrandingDuringARestaurantLockShowsTheStoresText)
{
    guessPasscodeAsNewManagers(*this, restaurantId, 4);
    // Counted after the wrong guesses, so the difference at the end belongs to this one press.
    const qsizetype failuresBefore = audit(QStringLiteral("security.admin_passcode.failed")).size();
    showTab(QStringLiteral("admin"));
    click(card(tab.get(), QStringLiteral("Branding")));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("brandingLockCard")) != nullptr; }));
    QWidget* lock = named(QStringLiteral("brandingLockCard"));
    // This is the right passcode. The refusal can therefore come from the lock alone, and the
    // notice must give the lock as its reason.
    typeInto(lock->findChild<QLineEdit*>(), QStringLiteral("7316"));
    click(button(lock, QStringLiteral("Unlock Branding")));
    ASSERT_TRUE(noticeIs(QStringLiteral("Too many wrong passcode attempts at this restaurant. Try again in 15 minutes.")))
        << shownNotice().toStdString();
    EXPECT_TRUE(tab->findChildren<QWidget*>(QStringLiteral("brandingForm")).isEmpty());
    EXPECT_EQ(audit(QStringLiteral("security.admin_passcode.failed")).size(), failuresBefore + 1);
}

TEST_F(AccessBrandingUsersTest, TheResetDialogKeepsARefusalAndDropsALateAnswer)
{
    const QString cookId = createUser(QStringLiteral("cook.one@example.test"));
    addMember(restaurantId, cookId, QStringLiteral("cook"));
    showTab(QStringLiteral("admin"));
    click(card(tab.get(), QStringLiteral("Users")));
    auto& users = *shownState().tool<SettingsRestaurantUsersWork>();
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("roleCard-cook")) != nullptr && !users.isLoading(); }));
    // Stands in front of the store, so the first two resets get the answers written here while
    // other calls still reach the real one.
    ScriptedFunction function(store());
    function.status = 403;
    function.errorText = QStringLiteral("Only the owner/admin can reset assigned user passwords.");
    setBackend(&function);

    click(button(named(QStringLiteral("roleCard-cook")), QStringLiteral("Reset Password")));
    auto* dialog = qobject_cast<SettingsPasswordResetDialog*>(awaitDialog(QStringLiteral("Reset Cook Password")));
    ASSERT_NE(dialog, nullptr);
    fromInsideTheLoop([dialog] { dialog->generateButton()->click(); });
    ASSERT_TRUE(noticeIs(QStringLiteral("Could not reset password: Only the owner/admin can reset assigned user passwords.")));
    // After a refusal the dialog stays open and its button works again, so the user can retry
    // without starting over.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->generateButton()->isEnabled());
    EXPECT_EQ(function.lastBody.value("email"), QStringLiteral("cook.one@example.test"));

    // Generate, then close before the answer comes back.
    function.status = 200;
    function.delayMs = 150;
    function.answer = QVariantMap{{"temporary_password", "Secret-123"}};
    QPointer<SettingsPasswordResetDialog> guard(dialog);
    // Both steps run in one callback, so the dialog is closed before the event loop can deliver
    // the answer, which is held back for 150 ms.
    fromInsideTheLoop([dialog] {
        dialog->generateButton()->click();
        dialog->reject();
    });
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    // Twice the delay of the answer, so it has come back by now and would have shown its notice if
    // it were not dropped.
    QTest::qWait(300);
    EXPECT_NE(shownNotice(), QStringLiteral("Temporary password generated for cook.one@example.test."));

    // The real store: a new password that signs the cook in, shown hidden.
    setBackend(&store());
    click(button(named(QStringLiteral("roleCard-cook")), QStringLiteral("Reset Password")));
    // The pointer is set again because the first dialog was deleted when it closed.
    dialog = qobject_cast<SettingsPasswordResetDialog*>(awaitDialog(QStringLiteral("Reset Cook Password")));
    ASSERT_NE(dialog, nullptr);
    fromInsideTheLoop([dialog] { dialog->generateButton()->click(); });
    ASSERT_TRUE(noticeIs(QStringLiteral("Temporary password generated for cook.one@example.test.")));
    EXPECT_EQ(dialog->passwordField()->echoMode(), QLineEdit::Password);
    const QString password = dialog->passwordField()->text();
    EXPECT_FALSE(password.isEmpty());
    fromInsideTheLoop([dialog] { dialog->copyButton()->click(); });
    ASSERT_TRUE(noticeIs(QStringLiteral("Temporary password copied.")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), password);
    ASSERT_TRUE(waitUntil([&] { return audit(QStringLiteral("users.password.reset")).size() == 1; }));
    // The reset is recorded, but the entry must not hold the password that was generated.
    EXPECT_FALSE(audit(QStringLiteral("users.password.reset")).first().value("new_data").toString().contains(password));
    QPointer<SettingsPasswordResetDialog> last(dialog);
    // The dialog may be gone by the time the queued call runs, so the pointer is checked first.
    fromInsideTheLoop([last] {
        if (last)
            last->closeButton()->click();
    });
    EXPECT_TRUE(waitUntil([&] { return last.isNull(); }));
}

} // namespace
} // namespace kobu::test

/*
 * Shows a whole settings tab in a real window and lets a test read and work it as a user would.
 * SetUp installs the recording launcher; showTab signs a member in, builds the tab and waits for
 * its load, and after that the lookups walk the visible widgets while click and typeInto send them
 * events. Lookups give null or an empty list when nothing matches, so their result needs a check
 * before use.
 */
#include "tests/support/settings_page_fixture.h"

#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "tests/support/dialog_steps.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kobu::test {

void SettingsPageFixture::SetUp()
{
    SettingsFixture::SetUp();
    setUrlLauncher(&launcher);
}

void SettingsPageFixture::TearDown()
{
    hideKobuTopActivitySnack();
    // The tab goes before the launcher is detached and the base fixture torn down, so no widget
    // outlives the store or the launcher it may call.
    tab.reset();
    setUrlLauncher(nullptr);
    SettingsFixture::TearDown();
}

void SettingsPageFixture::showWidget(QWidget* window, int width)
{
    window->resize(width, 900);
    window->show();
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

SettingsTab& SettingsPageFixture::showTab(const QString& role, int width)
{
    const UserAccess access = signInAs(role);
    tab = std::make_unique<SettingsTab>(restaurantSummary(), access, [](const RestaurantSummary&) {}, 1,
                                        [this] { ++viewChanges; });
    QObject::connect(tab->state(), &SettingsTabState::snackRequested,
                     [this](const QString& message, bool isError) { (isError ? errors : snacks) << message; });
    showWidget(tab.get(), width);
    // EXPECT, not ASSERT, because gtest's fatal checks need a void function; after a timeout the
    // test goes on with a tab still loading.
    EXPECT_TRUE(waitUntil([this] { return !tab->state()->isLoading(); }));
    processEvents();
    return *tab;
}

SettingsTab& SettingsPageFixture::showTabWithoutRole(int width)
{
    const UserAccess stranger {false, {restaurantSummary()}, {}};
    tab = std::make_unique<SettingsTab>(restaurantSummary(), stranger, [](const RestaurantSummary&) {}, 1, [] {});
    showWidget(tab.get(), width);
    EXPECT_TRUE(waitUntil([this] { return !tab->state()->isLoading(); }));
    return *tab;
}

QStringList SettingsPageFixture::restaurantToolTitles(const QWidget* within)
{
    QStringList titles;
    for (QWidget* section : shown<QWidget>(within)) {
        if (section->objectName() != QLatin1String("restaurantToolsSection"))
            continue;
        for (QWidget* card : shown<QWidget>(section)) {
            if (card->objectName() == QLatin1String("settingsActionToolCard")
                || card->objectName() == QLatin1String("settingsCollapsibleToolCard")
                || card->objectName() == QLatin1String("settingsAppearanceCard")
                || card->objectName() == QLatin1String("settingsRestaurantAccessCard"))
                titles << card->accessibleName();
        }
    }
    return titles;
}

// Takes the first match. Appearance and restaurant access cards are not found here, although
// restaurantToolTitles lists them.
QWidget* SettingsPageFixture::card(const QWidget* within, const QString& title)
{
    for (QWidget* candidate : shown<QWidget>(within)) {
        const QString name = candidate->objectName();
        if ((name == QLatin1String("settingsActionToolCard") || name == QLatin1String("settingsCollapsibleToolCard")
             || name == QLatin1String("settingsSupportButton"))
            && candidate->accessibleName() == title)
            return candidate;
    }
    return nullptr;
}

QDialog* SettingsPageFixture::shownDialog(const QString& title)
{
    return visibleDialog(title);
}

QDialog* SettingsPageFixture::awaitDialog(const QString& title)
{
    QDialog* found = nullptr;
    // The condition stores the dialog it saw, so the pointer returned is the one that ended the
    // wait; after a timeout it is null.
    EXPECT_TRUE(waitUntil([&] { return (found = shownDialog(title)) != nullptr; })) << title.toStdString();
    return found;
}

void SettingsPageFixture::fromInsideTheLoop(std::function<void()> steps)
{
    runInsideTheLoop(std::move(steps));
}

QPushButton* SettingsPageFixture::button(const QWidget* within, const QString& text)
{
    for (QPushButton* candidate : shown<QPushButton>(within)) {
        QString read = candidate->text();
        // The escaped pair is parked as \x01 before lone marks are removed, or it would vanish
        // with them: "Save && &Close" becomes "Save \x01 &Close", then "Save \x01 Close", then
        // "Save & Close".
        read.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
        if (read == text)
            return candidate;
    }
    return nullptr;
}

void SettingsPageFixture::typeInto(QLineEdit* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    // Key events, unlike setText, make the field emit textEdited. With an empty text the field is
    // just left cleared.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

QStringList SettingsPageFixture::labelTexts(const QWidget* within)
{
    QStringList texts;
    for (const QLabel* label : shown<QLabel>(within)) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

void SettingsPageFixture::click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    // If the click opens a dialog with exec, this call returns only when that dialog closes, so
    // the steps for it must be queued with fromInsideTheLoop first.
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    processEvents();
}

QString SettingsPageFixture::shownNotice()
{
    const KobuTopActivityNotice* notice = currentKobuTopActivityNotice();
    return notice ? notice->message() : QString();
}

bool SettingsPageFixture::shownNoticeIsError()
{
    const KobuTopActivityNotice* notice = currentKobuTopActivityNotice();
    return notice && notice->background() == kobuTopActivitySnackColor(std::nullopt, true);
}

} // namespace kobu::test

/*
 * Drives the console page in place of a person: it builds the page on a manual clock, presses its
 * buttons and answers its dialogs. Nearly every helper rests on waitUntil, which keeps the event
 * loop turning until a condition holds, limited by real time. Dialog helpers first wait for a
 * window by title, copy its texts, then queue the press so that it happens inside the running
 * loop. SetUp installs the fixture's file saver and URL launcher for the whole process, and
 * TearDown must take them out again.
 */
#include "tests/app/features/super_admin/console_fixture.h"

#include "app/shared/widgets/top_activity_snack.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace kobu::test {

void ConsoleFixture::SetUp()
{
    // The base comes first, since creating the user below needs what it sets up.
    AppFixture::SetUp();
    setFileSaver(&saver);
    setUrlLauncher(&launcher);
    adminId = createUser(QStringLiteral("root@kobu.test"));
    addPlatformAdmin(adminId);
}

void ConsoleFixture::TearDown()
{
    // The page goes first, then settle() lets leftover work finish while the saver and launcher
    // are still installed. Both are members of this fixture, so they are uninstalled before it is
    // destroyed.
    page.reset();
    hideKobuTopActivitySnack();
    settle();
    setFileSaver(nullptr);
    setUrlLauncher(nullptr);
    AppFixture::TearDown();
}

SuperAdminPage& ConsoleFixture::openConsole(int width)
{
    // The administrator has to be the acting user before the page is built, as the page starts
    // under that identity.
    actAs(adminId);
    // The callback only records the restaurant, so a test can check what was opened without a
    // workspace being built.
    page = std::make_unique<SuperAdminPage>([this](const SuperAdminRestaurant& restaurant) { opened << restaurant; });
    page->resize(width, 900);
    page->show();
    settle();
    // Passes the loading screen's three seconds; the settle() before it lets the page start its
    // wait first.
    clock->advance(3000);
    settle();
    EXPECT_TRUE(waitUntil([this] { return !page->showsLoadingScreen(); }));
    return *page;
}

bool ConsoleFixture::waitUntil(const std::function<bool()>& condition)
{
    // Measures real time, so moving the manual clock neither shortens nor lengthens the limit. A
    // condition that already holds returns at once, with no events processed.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(2);
    }
    return true;
}

QPushButton* ConsoleFixture::visibleButton(const QString& text, const QWidget* within) const
{
    // Without a given widget the fixture's own page is searched, so a test that has not called
    // openConsole() must pass one.
    const QWidget* root = within ? within : page.get();
    const auto find = [&]() -> QPushButton* {
        for (QPushButton* button : root->findChildren<QPushButton*>()) {
            if (button->isVisibleTo(root) && (button->text() == text || button->toolTip() == text))
                return button;
        }
        return nullptr;
    };
    // A part of a card opening shows its buttons from the first frame of its
    // animation on.
    QElapsedTimer timer;
    timer.start();
    // Events run between the searches and may delete the widget searched in. The guarded pointer
    // then ends the wait with null.
    QPointer<const QWidget> alive(root);
    QPushButton* found = find();
    while (!found && alive && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(2);
        found = alive ? find() : nullptr;
    }
    return found;
}

void ConsoleFixture::click(QWidget* widget)
{
    // EXPECT only records the failure, so the return below is what keeps a null widget from being
    // clicked.
    EXPECT_NE(widget, nullptr);
    if (!widget)
        return;
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    processEvents();
}

QDialog* ConsoleFixture::shownDialog(const QString& title)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

QDialog* ConsoleFixture::awaitDialog(const QString& title)
{
    QDialog* found = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (found = shownDialog(title)) != nullptr; })) << title.toStdString();
    return found;
}

QString ConsoleFixture::dialogMessage(QDialog* dialog)
{
    auto* label = dialog ? dialog->findChild<QLabel*>(QStringLiteral("dialogMessage")) : nullptr;
    return label ? label->text() : QString();
}

void ConsoleFixture::fromInsideTheLoop(std::function<void()> steps)
{
    QTimer::singleShot(0, qApp, std::move(steps));
}

void ConsoleFixture::pressInDialog(const QString& title, const QString& button, const std::function<void(QDialog*)>& before)
{
    // The guarded pointer turns null if the dialog is deleted, both before the queued press runs
    // and while its closing is awaited.
    QPointer<QDialog> dialog = awaitDialog(title);
    ASSERT_TRUE(dialog) << title.toStdString();
    fromInsideTheLoop([dialog, button, before] {
        if (!dialog)
            return;
        // Lets the caller fill in or check the dialog in the same turn of the loop, just before
        // the button is pressed.
        if (before)
            before(dialog);
        for (QPushButton* candidate : dialog->findChildren<QPushButton*>()) {
            if (candidate->text() == button) {
                QTest::mouseClick(candidate, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no button " << button.toStdString();
    });
    EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); })) << title.toStdString();
    processEvents();
}

std::pair<QString, QString> ConsoleFixture::answerMessage(const QStringList& titles)
{
    QDialog* dialog = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        for (const QString& title : titles) {
            if ((dialog = shownDialog(title)))
                return true;
        }
        return false;
    })) << titles.join(QLatin1Char('|')).toStdString();
    if (!dialog)
        return {};
    // The texts are copied before OK is pressed, because the dialog may be gone afterwards.
    const std::pair<QString, QString> read{dialog->windowTitle(), dialogMessage(dialog)};
    pressInDialog(read.first, QStringLiteral("OK"));
    return read;
}

std::pair<QString, QString> ConsoleFixture::answerInvitationCode()
{
    QDialog* dialog = awaitDialog(QStringLiteral("Invitation Code"));
    if (!dialog)
        return {};
    // A missing headline or code field gives an empty text, which the tests then see as a
    // mismatch.
    auto* headline = dialog->findChild<QLabel*>(QStringLiteral("invitationHeadline"));
    auto* code = dialog->findChild<QLineEdit*>(QStringLiteral("invitationCode"));
    const std::pair<QString, QString> read{headline ? headline->text() : QString(), code ? code->text() : QString()};
    pressInDialog(QStringLiteral("Invitation Code"), QStringLiteral("Close"));
    return read;
}

QString ConsoleFixture::shownNotice()
{
    KobuTopActivityNotice* notice = currentKobuTopActivityNotice();
    return notice ? notice->message() : QString();
}

bool ConsoleFixture::shownNoticeIsError()
{
    KobuTopActivityNotice* notice = currentKobuTopActivityNotice();
    // An error is told by its colour alone: the notice's background must equal the one the snack
    // uses for errors. No notice counts as no error.
    return notice && notice->background() == kobuTopActivitySnackColor(std::nullopt, true);
}

QJsonArray ConsoleFixture::readCsvWithPython(const QString& path)
{
    QProcess python;
    // Needs python3 on the search path. A failed assert in the script ends it with a non-zero exit
    // code and prints no rows, so the caller gets an empty array besides the failure.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import csv, json, sys\n"
                                                       "raw = open(sys.argv[1], 'rb').read()\n"
                                                       "assert not raw.startswith(b'\\xef\\xbb\\xbf') and not raw.endswith(b'\\n')\n"
                                                       "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                                                       "print(json.dumps(rows))"),
                  path});
    EXPECT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Looks only at what the console has loaded, not at the store. Callers that dereference the result
// rely on the restaurant being in the list.
std::optional<SuperAdminRestaurant> ConsoleFixture::loadedRestaurant(const QString& slug) const
{
    for (const SuperAdminRestaurant& restaurant : state().restaurants()) {
        if (restaurant.slug == slug)
            return restaurant;
    }
    return std::nullopt;
}

QWidget* ConsoleFixture::restaurantCard(const QString& slug) const
{
    for (QWidget* card : page->findChildren<QWidget*>(QStringLiteral("restaurantCard:") + slug)) {
        if (card->isVisibleTo(page.get()))
            return card;
    }
    return nullptr;
}

} // namespace kobu::test

#pragma once

#include "app/features/admin_shell/ui/admin_shell.h"
#include "app/features/super_admin/ui/super_admin_page.h"
#include "app/features/super_admin/ui/super_admin_restaurant_control_scope.h"
#include "app/shared/models/super_admin_restaurant.h"
#include "platform/url_launcher.h"
#include "tests/app/features/auth/app_fixture.h"
#include "tests/support/saving_folder.h"

#include <QJsonArray>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QDialog;
class QPushButton;

namespace kobu::test {

// The shell the application put inside a restaurant opened from the console.
inline AdminShell* workspaceShell(const SuperAdminRestaurantControlScope* scope)
{
    return qobject_cast<AdminShell*>(scope->shell());
}

class RecordingLauncher final : public UrlLauncher {
public:
    bool openUrl(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

// The console on the real store with a manual clock, shown offscreen as a
// platform administrator meets it: through its own buttons and dialogs.
class ConsoleFixture : public AppFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Shows the console as the platform administrator, past its loading
    // screen.
    SuperAdminPage& openConsole(int width = 1440);
    SuperAdminPageState& state() const { return page->state(); }

    // Processes events (and store answers) until the condition holds; false
    // after twenty real seconds.
    bool waitUntil(const std::function<bool()>& condition);
    // The shown button with this text, or its tooltip; waits a little for
    // one that is about to show.
    QPushButton* visibleButton(const QString& text, const QWidget* within = nullptr) const;
    // A left click on the widget, then the events it caused.
    void click(QWidget* widget);
    static QDialog* shownDialog(const QString& title);
    QDialog* awaitDialog(const QString& title);
    // The dialog's message text ("dialogMessage").
    static QString dialogMessage(QDialog* dialog);
    // Runs the steps on the next turn of the running loop (inside a dialog's
    // wait, as a user would act).
    static void fromInsideTheLoop(std::function<void()> steps);
    // Presses the named button of the dialog from inside the loop and waits
    // until the dialog is gone.
    void pressInDialog(const QString& title, const QString& button, const std::function<void(QDialog*)>& before = {});
    // Waits for the first of these message dialogs, reads its title and
    // message and closes it with OK.
    std::pair<QString, QString> answerMessage(const QStringList& titles);
    // Waits for the invitation code dialog, reads what it says was done and
    // the code, and closes it.
    std::pair<QString, QString> answerInvitationCode();
    static QString shownNotice();
    static bool shownNoticeIsError();
    // The CSV file as Python's csv module reads it (rows of texts), after
    // checking it has no byte order mark and no line end after the last row.
    static QJsonArray readCsvWithPython(const QString& path);
    std::optional<SuperAdminRestaurant> loadedRestaurant(const QString& slug) const;
    // The restaurant's card in the list shown now.
    QWidget* restaurantCard(const QString& slug) const;

    std::unique_ptr<SuperAdminPage> page;
    QString adminId;
    SavingFolder saver;
    RecordingLauncher launcher;
    QList<SuperAdminRestaurant> opened;
};

} // namespace kobu::test

#pragma once

#include "app/features/settings/ui/settings_tab.h"
#include "platform/url_launcher.h"
#include "tests/support/settings_test_support.h"

#include <QList>
#include <QUrl>

#include <memory>

class QDialog;
class QLineEdit;
class QPushButton;

namespace kobu::test {

// Keeps the links the tab hands to the system.
class RecordingUrlLauncher : public UrlLauncher {
public:
    QList<QUrl> opened;
    bool openUrl(const QUrl& url) override
    {
        opened << url;
        return true;
    }
};

// The whole Settings tab, shown offscreen, for tests that work it through
// its own widgets.
class SettingsPageFixture : public SettingsFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Signs in as the role and shows the tab at this width; returns once
    // its first load ended.
    SettingsTab& showTab(const QString& role, int width = 1280);
    // The same for a signed-in user without a role in the restaurant.
    SettingsTab& showTabWithoutRole(int width = 1280);
    void showWidget(QWidget* window, int width);

    // Widgets of the kind shown now under the widget, in reading order.
    template <typename T>
    static QList<T*> shown(const QWidget* within)
    {
        QList<T*> found;
        for (T* widget : within->findChildren<T*>()) {
            if (widget->isVisibleTo(within->window()))
                found << widget;
        }
        return found;
    }
    // The titles of the tool cards in the Restaurant Tools section shown now.
    static QStringList restaurantToolTitles(const QWidget* within);
    // A shown card (action, collapsible or support entry) by its title.
    static QWidget* card(const QWidget* within, const QString& title);
    // A shown button by the text the user reads on it ("&&" shows as "&",
    // a lone "&" marks a shortcut and is not shown).
    static QPushButton* button(const QWidget* within, const QString& text);
    // Replaces what a field holds, typing as the user does.
    static void typeInto(QLineEdit* edit, const QString& text);
    static QStringList labelTexts(const QWidget* within);
    // A left click at the centre, then the events it caused.
    static void click(QWidget* widget);
    // The shown dialog of that title, or null.
    static QDialog* shownDialog(const QString& title);
    // Waits for the dialog the last click opened.
    QDialog* awaitDialog(const QString& title);
    // Runs the user's steps on the next turn of the running event loop.
    static void fromInsideTheLoop(std::function<void()> steps);
    static QString shownNotice();
    static bool shownNoticeIsError();

    std::unique_ptr<SettingsTab> tab;
    RecordingUrlLauncher launcher;
};

} // namespace kobu::test

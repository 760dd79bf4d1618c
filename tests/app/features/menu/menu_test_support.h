#pragma once

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/ui/admin_menu_tab.h"
#include "platform/file_picker.h"
#include "tests/support/menu_tab_fixture.h"

#include <QStringList>

class QDialog;
class QPushButton;

namespace kobu {
class MenuItemCard;
}

#include <deque>
#include <functional>
#include <memory>

namespace kobu::test {

// Answers every pick with one path (none cancels) and notes each title with
// its extensions, as "title:ext,ext".
class PathPicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) override
    {
        titles << title + QLatin1Char(':') + extensions.join(QLatin1Char(','));
        co_return path;
    }
    std::optional<QString> path;
    QStringList titles;
};

// Answers the tab's questions from queues the test fills; an empty queue
// cancels.
class ScriptedMenuPrompts : public MenuTabPrompts {
public:
    std::deque<bool> confirmations;
    std::deque<std::optional<QString>> names;
    QStringList confirmMessages;
    int addDialogs = 0;
    // Acts on the edit sheet as the user would; no answer dismisses it.
    std::function<QCoro::Task<std::optional<MenuItemEditResult>>(MenuItemEditSheetState*)> editSheet;

    QCoro::Task<bool> confirmDelete(QString title, QString message) override;
    QCoro::Task<std::optional<QString>> askCategoryName(QString currentName) override;
    QCoro::Task<> showAddMenuItemDialog() override;
    QCoro::Task<std::optional<MenuItemEditResult>> showEditSheet(MenuItemEditSheetState* sheet) override;

    // The Smart CSV confirmation: the results it was shown, and the modes
    // to answer with (none cancels).
    std::deque<std::optional<SmartMenuCsvImportMode>> importModes;
    QList<std::pair<SmartMenuCsvParseResult, SmartMenuCsvParseResult>> importResults;
    QCoro::Task<std::optional<SmartMenuCsvImportMode>> confirmSmartCsvImport(SmartMenuCsvParseResult keep,
                                                                             SmartMenuCsvParseResult replace) override;
};

// The Menu tab's state over the menu tables' fixture.
class MenuFixture : public MenuTabFixture {
protected:
    void TearDown() override;

    // A started state for the role; returns once its first load ended.
    AdminMenuTabState& openTab(const QString& role, bool visible = true);

    QString seedInHouseCategory(const QString& name = QStringLiteral("In house facilities"));
    QString seedRecipe(const QString& itemId, const QString& variantId = {});
    // One unit of the item sold at the counter by the signed-in member.
    void sellOne(const QString& itemId);
    Rows storedCategories();
    const MenuItemSummary* shownItem(const QString& itemId) const;

    // Until the state is not loading and no load runs (the store answers
    // from its own thread); false after twenty real seconds.
    bool settle();

    std::unique_ptr<AdminMenuTabState> state;
    // The state under test: the one openTab made, or the shown tab's.
    AdminMenuTabState* active = nullptr;
    ScriptedMenuPrompts prompts;
    QStringList snacks;
    QStringList errors;
};

// The whole Menu tab shown offscreen and active, for tests that work it
// through its own widgets. Messages land in snacks and errors too.
class MenuPageFixture : public MenuFixture {
protected:
    void TearDown() override;

    AdminMenuTabState& showTab(const QString& role, int width = 1200, int height = 900);
    MenuPage* shownPage() const;
    // The visible widget of this type whose text (or title) is this.
    QPushButton* visibleButton(const QString& text) const;
    // Clicks the card's button of this name ("Edit", "Enable", "Disable",
    // "Delete item") where it is drawn.
    static void clickAction(MenuItemCard* card, const QString& name);
    template <typename Card>
    Card* visibleCard(const QString& title) const
    {
        for (Card* card : tab->findChildren<Card*>()) {
            if (card->isVisibleTo(tab.get()) && card->title() == title)
                return card;
        }
        return nullptr;
    }
    // Every label's text under the widget, in reading order.
    static QStringList labelTexts(const QWidget* within);
    static QString shownNotice();

    std::unique_ptr<AdminMenuTab> tab;
};

} // namespace kobu::test

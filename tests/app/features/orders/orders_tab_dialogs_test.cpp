#include "app/features/orders/ui/cancel_order_passcode_dialog.h"
#include "app/features/orders/ui/orders_tab_dialogs.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "tests/support/test_support.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kobu::test {
namespace {

template <typename T>
std::optional<T> runUntilClosed(QCoro::Task<std::optional<T>> task, QWidget* parent, const std::function<void(QDialog*)>& act)
{
    processEvents();
    auto* dialog = parent->findChild<QDialog*>();
    EXPECT_NE(dialog, nullptr);
    if (dialog)
        act(dialog);
    return await(std::move(task));
}

QPushButton* buttonNamed(QDialog* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

TEST(OrdersTabDialogs, ThePasscodeComesBackAsTypedAndCancelGivesNothing)
{
    QWidget parent;
    OrdersTabDialogs dialogs(&parent);
    const auto typed = runUntilClosed<QString>(dialogs.askCancelPasscode(), &parent, [](QDialog* dialog) {
        auto* field = static_cast<CancelOrderPasscodeDialog*>(dialog)->passcodeField();
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, QStringLiteral("12a45"));
        QTest::keyClick(field, Qt::Key_Return);
    });
    EXPECT_EQ(typed, std::optional<QString>(QStringLiteral("12a4")));

    const auto dismissed = runUntilClosed<QString>(dialogs.askCancelPasscode(), &parent, [](QDialog* dialog) {
        QTest::keyClicks(static_cast<CancelOrderPasscodeDialog*>(dialog)->passcodeField(), QStringLiteral("7316"));
        buttonNamed(dialog, QStringLiteral("Cancel"))->click();
    });
    EXPECT_EQ(dismissed, std::nullopt);
}

TEST(OrdersTabDialogs, TheOwnerPickerStartsOnTheFirstOwnerAndNamesBlankOnesOwner)
{
    QWidget parent;
    OrdersTabDialogs dialogs(&parent);
    const Rows owners{{{QStringLiteral("id"), QStringLiteral("o1")}, {QStringLiteral("name"), QStringLiteral("Arun")}},
                      {{QStringLiteral("id"), QStringLiteral("o2")}, {QStringLiteral("name"), QStringLiteral("  ")}}};
    const auto first = runUntilClosed<Row>(dialogs.pickOwner(owners), &parent, [](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select Owner"));
        auto* combo = dialog->findChild<KobuDropdownFormField*>()->comboBox();
        EXPECT_EQ(combo->itemText(1), QStringLiteral("Owner"));
        buttonNamed(dialog, QStringLiteral("Mark Owner Tab"))->click();
    });
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->value(QStringLiteral("id")), QStringLiteral("o1"));

    const auto second = runUntilClosed<Row>(dialogs.pickOwner(owners), &parent, [](QDialog* dialog) {
        KobuDropdownComboBox* combo = dialog->findChild<KobuDropdownFormField*>()->comboBox();
        combo->setCurrentIndex(1);
        emit combo->activated(1);
        buttonNamed(dialog, QStringLiteral("Mark Owner Tab"))->click();
    });
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->value(QStringLiteral("id")), QStringLiteral("o2"));
}

} // namespace
} // namespace kobu::test

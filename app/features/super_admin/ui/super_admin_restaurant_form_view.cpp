/*
 * Lets an administrator fill in a restaurant's details and save or cancel them. The constructor
 * builds the fields once, loads them from the editor in the page state and then connects them, so
 * each user edit is written straight back to the editor. Unlike a view that recreates its content,
 * rebuild changes the existing widgets in place, which keeps focus and typed text. Saving reads
 * nothing from the widgets here: it calls the editor, which already holds the values.
 */
#include "app/features/super_admin/ui/super_admin_restaurant_form_view.h"

#include "app/features/super_admin/super_admin_member.h"
#include "app/features/super_admin/super_admin_page_state.h"
#include "app/features/super_admin/super_admin_restaurant_editor.h"
#include "app/features/super_admin/ui/super_admin_kit.h"
#include "app/shared/theme/ui/press_motion.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/character_limit.h"
#include "backend/client/text_limits.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

SuperAdminRestaurantFormView::SuperAdminRestaurantFormView(SuperAdminPageState& state, QWidget* parent)
    : SuperAdminScrollView(state, parent)
    , m_name(new QLineEdit)
    , m_slug(new QLineEdit)
    , m_phone(new QLineEdit)
    , m_address(new QPlainTextEdit)
    , m_adminEmail(new QLineEdit)
    , m_role(new QComboBox)
{
    using namespace superadmin;
    setObjectName(QStringLiteral("superAdminRestaurantForm"));
    SuperAdminRestaurantEditor& editor = m_state.editor();
    // Decides the title once; rebuild does not update it, so a form for the other mode needs a new
    // view.
    const bool creating = editor.mode() == SuperAdminRestaurantFormMode::create;
    column()->addWidget(superAdminHeaderCard(creating ? QStringLiteral("Create Restaurant") : QStringLiteral("Edit Restaurant"),
                                             QStringLiteral("Assigns the restaurant's access and its owner account.")));

    auto* card = new SuperAdminFormCard;
    QVBoxLayout* fields = card->column();
    m_name->setObjectName(QStringLiteral("restaurantName"));
    keepNameLine(m_name, textlimit::name);
    fields->addWidget(superAdminLabelled(QStringLiteral("Restaurant Name"), m_name));
    m_slug->setObjectName(QStringLiteral("restaurantSlug"));
    auto* slugBox = superAdminLabelled(QStringLiteral("Slug"), m_slug);
    // Created empty, below the slug field in the same box; rebuild supplies the text.
    m_slugHint = superAdminLabel(QString(), 12, 600, grey, slugBox);
    slugBox->layout()->addWidget(m_slugHint);
    fields->addWidget(slugBox);
    m_phone->setObjectName(QStringLiteral("restaurantPhone"));
    m_phone->setPlaceholderText(QStringLiteral("Optional"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    limitCharacters(m_phone, textlimit::code);
    fields->addWidget(superAdminLabelled(QStringLiteral("Phone"), m_phone));
    m_address->setObjectName(QStringLiteral("restaurantAddress"));
    m_address->setPlaceholderText(QStringLiteral("Optional"));
    // Tab leaves the field instead of inserting a tab character, which matters because Enter adds
    // a line here.
    m_address->setTabChangesFocus(true);
    // The field may grow from two to four text lines plus 30 pixels: with a line spacing of 16
    // that is 62 to 94.
    const int line = m_address->fontMetrics().lineSpacing();
    m_address->setMinimumHeight(2 * line + 30);
    m_address->setMaximumHeight(4 * line + 30);
    fields->addWidget(superAdminLabelled(QStringLiteral("Address"), m_address));
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(border.name()));
    fields->addWidget(divider);
    m_adminEmail->setObjectName(QStringLiteral("adminEmail"));
    m_adminEmail->setPlaceholderText(QStringLiteral("owner@restaurant.com"));
    m_adminEmail->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    fields->addWidget(superAdminLabelled(QStringLiteral("Admin Email"), m_adminEmail));
    m_role->setObjectName(QStringLiteral("primaryUserRole"));
    // The visible label and the stored code are kept apart: the item data holds "admin", "manager"
    // and so on, and both the editor update and the lookup in rebuild work with that code.
    for (const char* role : {"admin", "manager", "cook", "waiter"})
        m_role->addItem(superAdminRoleLabel(QLatin1String(role)), QLatin1String(role));
    m_role->setPlaceholderText(superAdminRoleLabel(QString()));
    fields->addWidget(superAdminLabelled(QStringLiteral("Primary User Role"), m_role));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setFlat(true);
    m_cancel->setMinimumHeight(46);
    m_save = superAdminFilledButton(QStringLiteral("Save"));
    m_save->setObjectName(QStringLiteral("saveRestaurant"));
    // The wrappers go into the layout in place of the buttons, and are kept as members so that
    // rebuild can switch their press feedback.
    m_cancelMotion = superAdminPressScale(m_cancel);
    m_saveMotion = superAdminPressScale(m_save);
    buttons->addWidget(m_cancelMotion, 1);
    buttons->addWidget(m_saveMotion, 1);
    fields->addLayout(buttons);
    column()->addWidget(card);
    column()->addStretch(1);

    // The fields are loaded before the signals are connected. This counts for the address, whose
    // textChanged also fires for text set by code and would write the loaded value back to the
    // editor.
    m_name->setText(editor.nameText());
    m_slug->setText(editor.slugText());
    m_phone->setText(editor.phoneText());
    m_address->setPlainText(editor.addressText());
    m_adminEmail->setText(editor.adminEmailText());
    // textEdited fires for user input but not for setText, so rebuild can refill the slug without
    // calling updateSlug and starting a loop.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.editor().updateName(text); });
    connect(m_slug, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.editor().updateSlug(text); });
    connect(m_phone, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.editor().updatePhone(text); });
    connect(m_address, &QPlainTextEdit::textChanged, this, [this] { m_state.editor().updateAddress(m_address->toPlainText()); });
    connect(m_adminEmail, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.editor().updateAdminEmail(text); });
    // activated reports a choice made by the user, so the setCurrentIndex call in rebuild does not
    // come back here.
    connect(m_role, &QComboBox::activated, this, [this](int index) { m_state.editor().setAdminRole(m_role->itemData(index).toString()); });
    // The keyboard's action moves to the next field.
    connect(m_name, &QLineEdit::returnPressed, m_slug, qOverload<>(&QWidget::setFocus));
    connect(m_slug, &QLineEdit::returnPressed, m_phone, qOverload<>(&QWidget::setFocus));
    connect(m_phone, &QLineEdit::returnPressed, m_address, qOverload<>(&QWidget::setFocus));
    connect(m_adminEmail, &QLineEdit::returnPressed, m_role, qOverload<>(&QWidget::setFocus));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_state.editor().close(); });
    connect(m_save, &QPushButton::clicked, this, [this] { runDetached(m_state.editor().save(), QStringLiteral("[Kobu Super Admin]")); });
    // Has to come last: rebuild uses the slug hint, the buttons and their wrappers, which the
    // initializer list does not set.
    rebuild();
}

// The slug is written only when it differs from the editor's, because setText moves the cursor to
// the end and would disturb someone typing in the middle.
void SuperAdminRestaurantFormView::rebuild()
{
    const SuperAdminRestaurantEditor& editor = m_state.editor();
    // With no mode there is no open form, so the widgets are left as they are.
    if (!editor.mode())
        return;
    // Only text the state changed by itself (a slug refilled from the name).
    if (m_slug->text() != editor.slugText())
        m_slug->setText(editor.slugText());
    m_slugHint->setText(editor.slugHint());
    // findData gives -1 for a role outside the list, which clears the selection and shows the
    // placeholder.
    m_role->setCurrentIndex(m_role->findData(editor.form().adminRole));
    const bool saving = editor.isSaving();
    m_save->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Save"));
    m_save->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    // The members are plain QWidget pointers and the cast is unchecked, so both have to keep
    // coming from superAdminPressScale.
    static_cast<KobuPressMotion*>(m_saveMotion)->setFeedbackEnabled(!saving);
    static_cast<KobuPressMotion*>(m_cancelMotion)->setFeedbackEnabled(!saving);
}

} // namespace kobu

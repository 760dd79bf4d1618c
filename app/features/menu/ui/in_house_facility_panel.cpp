/*
 * Edits the in-house category name and adds facilities through the state's InHouseFacilityEditor,
 * which holds the text of both inputs. Typing goes from the fields to the editor, the buttons
 * start its save and add tasks detached, and rebuild brings the editor's values and the state's
 * flags back to the widgets. The state and its editor must outlive the panel's use of them.
 */
#include "app/features/menu/ui/in_house_facility_panel.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/in_house_facility_editor.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/character_limit.h"
#include "backend/client/text_limits.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kMenuTag = QStringLiteral("[Kobu Menu]");

} // namespace

InHouseFacilityPanel::InHouseFacilityPanel(AdminMenuTabState* state, QWidget* parent)
    : KobuThemedWidget(parent)
    , m_state(state)
    , m_categoryLabel(new QLabel(QStringLiteral("Fixed in-house category name"), this))
    , m_categoryName(new QLineEdit(this))
    , m_saveName(new QPushButton(QStringLiteral("Save Name"), this))
    , m_facilityLabel(new QLabel(QStringLiteral("Facility name"), this))
    , m_facilityName(new QLineEdit(this))
    , m_addFacility(new QPushButton(QStringLiteral("Add Facility"), this))
    , m_current(new QLabel(this))
{
    setObjectName(QStringLiteral("menu-in-house-panel"));
    m_categoryName->setObjectName(QStringLiteral("menu-in-house-category-name"));
    m_facilityName->setObjectName(QStringLiteral("menu-in-house-facility-name"));
    m_categoryName->setAccessibleName(m_categoryLabel->text());
    m_facilityName->setAccessibleName(m_facilityLabel->text());
    keepNameLine(m_categoryName, textlimit::name);
    keepNameLine(m_facilityName, textlimit::name);
    m_current->setWordWrap(true);
    // A label otherwise detects rich text by itself; this way a category name holding markup is
    // shown as it was typed.
    m_current->setTextFormat(Qt::PlainText);
    for (QPushButton* button : {m_saveName, m_addFacility})
        button->setCursor(Qt::PointingHandCursor);
    setToneIcon(m_addFacility, kMenuIconAddBusiness, 18, TextTone::OnPrimary);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_categoryLabel);
    column->addWidget(m_categoryName);
    column->addWidget(m_saveName);
    column->addSpacing(10);
    column->addWidget(m_facilityLabel);
    column->addWidget(m_facilityName);
    column->addWidget(m_addFacility);
    column->addSpacing(6);
    column->addWidget(m_current);

    // The address is kept by the connections below, so inHouseFacility() has to return the same
    // lasting editor, not a temporary.
    InHouseFacilityEditor* editor = &state->inHouseFacility();
    // textEdited fires for the user's edits but not for setText, so the values rebuild puts into
    // the fields are not written back to the editor.
    connect(m_categoryName, &QLineEdit::textEdited, editor, &InHouseFacilityEditor::setCategoryNameInput);
    connect(m_facilityName, &QLineEdit::textEdited, editor, &InHouseFacilityEditor::setFacilityNameInput);
    // The editor is the context object, so Qt drops the connection when the editor is destroyed
    // and a later click cannot reach the captured pointer.
    connect(m_saveName, &QPushButton::clicked, editor, [editor] { runDetached(editor->saveInHouseCategoryName(), kMenuTag); });
    connect(m_addFacility, &QPushButton::clicked, editor, [editor] { runDetached(editor->addInHouseFacility(), kMenuTag); });
    rebuild();
    refreshTheme();
}

void InHouseFacilityPanel::rebuild()
{
    // While the user types, the editor already holds the field's text and both comparisons below
    // are equal. If the editor clears its input, say from "Sauna" to an empty string, they differ
    // and the field is cleared too.
    const InHouseFacilityEditor& editor = m_state->inHouseFacility();
    // Only what changed outside the field is put back: the cursor stays.
    if (m_categoryName->text() != editor.categoryNameInput())
        m_categoryName->setText(editor.categoryNameInput());
    if (m_facilityName->text() != editor.facilityNameInput())
        m_facilityName->setText(editor.facilityNameInput());
    // The fields follow canUse() and the buttons follow isSaving(). Read-only, unlike disabled,
    // still lets the text be focused, selected and copied.
    const bool editable = editor.canUse();
    m_categoryName->setReadOnly(!editable);
    m_facilityName->setReadOnly(!editable);
    m_saveName->setEnabled(!m_state->isSaving());
    m_addFacility->setEnabled(!m_state->isSaving());
    // Shows the name the state holds, which can differ from the text being typed above.
    m_current->setText(QStringLiteral("Current fixed category: ") + m_state->inHouseCategoryName());
}

void InHouseFacilityPanel::applyTheme()
{
    for (QLabel* label : {m_categoryLabel, m_facilityLabel})
        kobuStyleLabel(label, kobuWindowsFont(800, 13), TextTone::Body);
    kobuStyleLabel(m_current, kobuWindowsFont(800), TextTone::Muted);
}

} // namespace kobu

/*
 * Draws the form for adding a menu item and starts its image pick and its save. The widgets are a
 * throwaway view: what the user enters goes straight into the draft held by the tab state, and
 * rebuild() makes a new body from that draft. Typed text is stored without a redraw, while edits
 * that alter the layout, such as adding a variant, go through changed(), which redraws and then
 * tells the host. Changes from the state's side redraw only when signature() differs from the one
 * last drawn. A refused save is kept as a field name and a message, so it can be shown again on
 * the body that replaces the current one.
 */
#include "app/features/menu/ui/add_menu_item_form.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/new_menu_item_form.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "app/features/menu/ui/menu_item_form_parts.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "app/shared/widgets/field_refusal.h"
#include "app/shared/widgets/image_smart.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kMenuTag = QStringLiteral("[Kobu Menu]");

// Runs the save as a detached task. The parameters are taken by value because the button and its
// lambda can be replaced by a redraw while the save is pending. After the await only the copied
// callbacks are used, not the state. onChanged runs whether or not the save succeeded; onSaved
// follows it, and only on success.
QCoro::Task<> saveFromForm(QPointer<AdminMenuTabState> state, std::function<void()> onChanged, std::function<void()> onSaved)
{
    if (!state)
        co_return;
    auto saving = state->newItemForm().addMenuItem();
    const bool saved = co_await std::move(saving);
    if (onChanged)
        onChanged();
    if (saved && onSaved)
        onSaved();
}

// Same pattern as saveFromForm, but the outcome of the pick is not read: onChanged runs once the
// pick ends, whatever came of it.
QCoro::Task<> pickFromForm(QPointer<AdminMenuTabState> state, std::function<void()> onChanged)
{
    if (!state)
        co_return;
    auto picking = state->newItemForm().pickImage();
    co_await std::move(picking);
    if (onChanged)
        onChanged();
}

} // namespace

// The layout stays for the life of the form, while the body inside it is replaced by each rebuild.
// With a null state nothing is connected and rebuild() returns at once, so the form stays empty.
AddMenuItemForm::AddMenuItemForm(AdminMenuTabState* state, std::function<void()> onChanged, std::function<void()> onSaved,
                                 QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_onChanged(std::move(onChanged))
    , m_onSaved(std::move(onSaved))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("menu-add-item-form"));
    m_layout->setContentsMargins(18, 16, 18, 18);
    if (state) {
        // Loads and flags redraw only when something the form shows moved.
        connect(state, &AdminMenuTabState::changed, this, [this] {
            // Typed text is left out of the signature, so a state change that moves nothing else
            // keeps the widgets, and with them the cursor and selection of the field in use.
            if (signature() != m_drawn)
                rebuild();
        });
        // The refusal is stored as well as shown, because the body it is shown on may be replaced
        // by a redraw; rebuild() then shows it once more.
        connect(&state->newItemForm(), &NewMenuItemForm::refused, this, [this](const QString& field, const QString& message) {
            m_refusedField = field;
            m_refusal = message;
            showRefusal();
        });
    }
    rebuild();
}

// Puts the stored refusal on the field whose object name it carries. When that field is not drawn
// or not visible, for example the GST field for a user who cannot edit the menu, the message goes
// to a snack instead. It does not clear the refusal; the callers decide how long it lasts.
void AddMenuItemForm::showRefusal()
{
    if (m_refusal.isEmpty() || !m_body)
        return;
    // Searches the current body, not the whole form: an outgoing body waiting for deletion still
    // holds fields with the same object names.
    QWidget* field = m_body->findChild<QWidget*>(m_refusedField);
    if (field && field->isVisible())
        showFieldRefusal(field, m_refusal);
    else if (m_state)
        m_state->showSnack(m_refusal, true);
}

// For edits made in this form that alter what is drawn. It redraws without comparing signatures,
// and does so before telling the host, so m_drawn is already up to date if the host's reaction
// makes the state signal a change.
void AddMenuItemForm::changed()
{
    rebuild();
    if (m_onChanged)
        m_onChanged();
}

// Joins the values that decide which widgets exist and what they show, apart from typed text. A
// new value that affects the layout from outside the form must be added here, or the state's
// change signal will not redraw it.
QString AddMenuItemForm::signature() const
{
    if (!m_state)
        return {};
    const NewMenuItemForm& form = m_state->newItemForm();
    // Idle, with no image, category "Tea", type "unassigned", categories Tea and Snacks, three
    // inventory items and no ingredients, this gives "0/0//Tea/unassigned/Tea|Snacks/3/0".
    // Inventory and ingredient lists enter by size only, so adding a line changes the signature
    // but editing one in place does not.
    QStringList parts{QString::number(m_state->isSaving()), QString::number(m_state->isUploadingImage()), form.imageUrl,
                      form.category, form.vavuType, m_state->regularCategoryNames().join(QLatin1Char('|')),
                      QString::number(m_state->inventoryItems().size()), QString::number(form.velorDrafts.size())};
    for (const NewMenuVariantDraft& draft : form.variantDrafts)
        parts << draft.key << QString::number(draft.available) << draft.vavuType << QString::number(draft.velorDrafts.size());
    return parts.join(QLatin1Char('/'));
}

// Replaces the body with one drawn from the current draft. Unsaved input survives because the
// fields had already written it to the draft; anything kept only in a widget would be lost here.
void AddMenuItemForm::rebuild()
{
    if (!m_state)
        return;
    // Created before the old body is replaced and restored at the end, once the new fields exist
    // to take the focus.
    const FocusKeeper focus(this);
    // Deletion is deferred because a rebuild often runs inside a signal from a widget in this very
    // body, such as a button's click; deleting it at once would destroy the sender while it is
    // still emitting.
    if (m_body)
        m_body->deleteLater();
    m_body = new QWidget(this);
    m_layout->addWidget(m_body);
    m_drawn = signature();
    NewMenuItemForm& form = m_state->newItemForm();
    const bool saving = m_state->isSaving();
    // The callbacks below live in widgets and detached tasks that can outlast the state. The
    // guarded pointer turns null when the state is destroyed, which is what their checks test.
    QPointer<AdminMenuTabState> state = m_state;
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // 1. Image row.
    auto* imageRow = new QHBoxLayout;
    imageRow->setSpacing(12);
    imageRow->addWidget(new ImagePreviewBox(form.imageUrl.trimmed(), m_body), 0, Qt::AlignTop);
    auto* imageSide = new QVBoxLayout;
    imageSide->setSpacing(6);
    auto* imageButtons = new QHBoxLayout;
    // In Qt button text "&&" draws one ampersand, while a single one would mark a shortcut key.
    // The button is disabled during an upload, so a second pick cannot be started from it.
    QPushButton* pick = formButton(m_state->isUploadingImage() ? QStringLiteral("Compressing...") : QStringLiteral("Pick && Upload"),
                                   kMenuIconUpload, false, m_body);
    pick->setObjectName(QStringLiteral("menu-form-pick-image"));
    pick->setEnabled(!m_state->isUploadingImage());
    QPushButton* remove = formButton(QStringLiteral("Remove Image"), kMenuIconClose, true, m_body);
    remove->setEnabled(!form.imageUrl.trimmed().isEmpty());
    imageButtons->addWidget(pick);
    imageButtons->addWidget(remove);
    imageButtons->addStretch(1);
    imageSide->addLayout(imageButtons);
    imageSide->addWidget(menuLabel(form.imageUrl.trimmed().isEmpty()
                                       ? QStringLiteral("No image selected. Uploads are compressed and saved securely.")
                                       : QStringLiteral("Image selected. Storage URL hidden from restaurant staff."),
                                   600, 12, TextTone::Muted, m_body));
    imageRow->addLayout(imageSide, 1);
    column->addLayout(imageRow);
    const auto onChanged = [this] { changed(); };
    // The task gets the state pointer and a copy of the host's callback, not this form, so it does
    // not depend on the form still existing when the upload ends.
    connect(pick, &QPushButton::clicked, this, [state, notify = m_onChanged] { runDetached(pickFromForm(state, notify), kMenuTag); });
    connect(remove, &QPushButton::clicked, this, [this, state] {
        if (!state)
            return;
        state->newItemForm().imageUrl.clear();
        changed();
    });

    // 2-4. Name, food type, tax codes.
    addNameLine(column, QStringLiteral("menu-form-name"), QStringLiteral("Item name"), form.name,
                [state](const QString& text) { if (state) state->newItemForm().name = text; }, {}, m_body);
    // Choosing a type redraws the form at once, unlike the dropdown on a variant card, which only
    // stores its value.
    KobuDropdownFormField* vavu = vavuTypeDropdown(QStringLiteral("menu-form-vavu"), form.vavuType,
                                                   [this, state](const QString& value) {
                                                       if (!state)
                                                           return;
                                                       state->newItemForm().vavuType = value;
                                                       changed();
                                                   },
                                                   m_body);
    vavu->setEnabled(!saving);
    column->addWidget(vavu);
    // Without this permission the two fields are not drawn, and the draft keeps the SAC code and
    // GST rate it already holds.
    if (m_state->canEditMenu()) {
        auto* codes = new QHBoxLayout;
        codes->setSpacing(12);
        addFormLine(codes, QStringLiteral("menu-form-sac"), QStringLiteral("SAC Code"), form.sacCode,
                    [state](const QString& text) { if (state) state->newItemForm().sacCode = text; },
                    QStringLiteral("Default food service SAC is 996331."), m_body);
        QLineEdit* gst = addFormLine(codes, QStringLiteral("menu-form-gst"), QStringLiteral("GST %"), form.gstPercent,
                                     [state](const QString& text) { if (state) state->newItemForm().gstPercent = text; },
                                     QStringLiteral("Default 5%. Owner/Manager can change this."), m_body);
        gst->setPlaceholderText(QStringLiteral("%"));
        column->addLayout(codes);
    }

    // 5. Price and stock.
    auto* money = new QHBoxLayout;
    money->setSpacing(12);
    // Depends on whether drafts exist, not on whether they are available: one unavailable variant
    // is enough to lock the price field and to swap the item's ingredient editor for a note.
    const bool fromVariants = !form.variantDrafts.isEmpty();
    QLineEdit* price = addFormLine(money, QStringLiteral("menu-form-price"),
                                   fromVariants ? QStringLiteral("Starting Price") : QStringLiteral("Price"), form.price,
                                   [state](const QString& text) { if (state) state->newItemForm().price = text; },
                                   fromVariants ? QStringLiteral("Auto from variants") : QString(), m_body);
    price->setReadOnly(fromVariants);
    price->setEnabled(!fromVariants);
    addFormLine(money, QStringLiteral("menu-form-stock"), QStringLiteral("Stock Count"), form.stock,
                [state](const QString& text) { if (state) state->newItemForm().stock = text; }, {}, m_body);
    column->addLayout(money);

    // 6-7. Category.
    QList<KobuDropdownItem> categories;
    const QStringList regular = m_state->regularCategoryNames();
    for (const QString& name : regular)
        categories.append({name, name});
    categories.append({NewMenuItemForm::kNewCategory, QStringLiteral("New Category")});
    KobuDropdownOptions categoryOptions;
    categoryOptions.labelText = QStringLiteral("Category");
    // The selection must be one of the entries. If the draft says "Tea" and that category has
    // since gone from the menu, the dropdown falls back to the new category entry. The draft
    // itself is not rewritten, so Tea is selected again if it comes back.
    auto* category = new KobuDropdownFormField(
        regular.contains(form.category) ? form.category : NewMenuItemForm::kNewCategory, categories,
        [this, state](const QVariant& value) {
            if (!state)
                return;
            state->newItemForm().category = value.toString().isEmpty() ? NewMenuItemForm::kNewCategory : value.toString();
            changed();
        },
        categoryOptions, m_body);
    category->setObjectName(QStringLiteral("menu-form-category"));
    column->addWidget(category);
    // Mirrors the dropdown's fallback above, so the name field appears whenever the new category
    // entry is the one selected. The two conditions must be kept in step.
    if (form.category == NewMenuItemForm::kNewCategory || !regular.contains(form.category)) {
        addNameLine(column, QStringLiteral("menu-form-new-category"), QStringLiteral("New category name"), form.newCategoryName,
                    [state](const QString& text) { if (state) state->newItemForm().newCategoryName = text; }, {}, m_body);
    }

    // 8. Description.
    addFormText(column, QStringLiteral("menu-form-description"), QStringLiteral("Description"), form.description, 3, 5,
                [state](const QString& text) { if (state) state->newItemForm().description = text; }, m_body);

    // 9. Variants.
    column->addWidget(buildVariants(m_body));

    // 10. Ingredients.
    if (fromVariants) {
        column->addWidget(formNote(QStringLiteral("Velor ingredients are managed inside each variant. Parent item ingredients "
                                                  "are disabled when variants exist."),
                                   m_body));
    } else {
        VelorEditorOptions velor;
        // Needs both the permission and no save in progress, so the ingredients cannot be edited
        // while the draft is being saved.
        velor.editable = !saving && m_state->canConfigureVelor();
        velor.helpText = QStringLiteral("Standalone items can map ingredients here. If variants are added, ingredients move to "
                                        "each variant to prevent double deduction.");
        velor.lines = [state]() -> QList<MenuInventoryRecipeDraft>& { return state->newItemForm().velorDrafts; };
        velor.onChanged = onChanged;
        velor.showError = [state](const QString& message) { if (state) state->showSnack(message, true); };
        column->addWidget(buildVelorRecipeEditor(m_state->inventoryItems(), velor, m_body));
    }

    // 11. Save.
    QPushButton* add = formButton(saving ? QStringLiteral("Adding...") : QStringLiteral("Add Menu Item"), kMenuIconAdd, false, m_body);
    add->setObjectName(QStringLiteral("menu-form-add"));
    add->setEnabled(!saving);
    column->addWidget(add);
    connect(add, &QPushButton::clicked, this, [this, state, notify = m_onChanged, saved = m_onSaved] {
        // A refusal from an earlier attempt stays stored if nothing has redrawn since. Without
        // this, a redraw during the new save would show the old message again.
        m_refusal.clear();
        runDetached(saveFromForm(state, notify, saved), kMenuTag);
    });
    focus.restore(this);
    // A refusal outlives the redraw its save brings.
    if (!m_refusal.isEmpty())
        QTimer::singleShot(0, this, [this] {
            // Waits for the event loop because widgets just added are not visible yet, and
            // showRefusal() would take the snack path. If several redraws queue this, the first
            // run shows and clears the message and the later ones find it empty.
            showRefusal();
            m_refusal.clear();
        });
}

// Builds the variants section with one card per draft. It uses m_state unchecked, so it must be
// called after rebuild()'s null check. The frame belongs to the given parent and goes away with
// that body.
QWidget* AddMenuItemForm::buildVariants(QWidget* parent)
{
    NewMenuItemForm& form = m_state->newItemForm();
    const bool saving = m_state->isSaving();
    QPointer<AdminMenuTabState> state = m_state;
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("menu-form-variants"));
    setSurfaceTone(box, SurfaceTone::Soft);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(menuLabel(QStringLiteral("Variants"), 900, 16, TextTone::Strong, box));
    // Feeds the heading: three drafts with one switched off read "2/3 variants available".
    int available = 0;
    for (const NewMenuVariantDraft& draft : form.variantDrafts)
        available += draft.available ? 1 : 0;
    titles->addWidget(menuLabel(form.variantDrafts.isEmpty()
                                    ? QStringLiteral("Optional. Add variants before saving the item.")
                                    : QStringLiteral("%1/%2 variants available").arg(available).arg(form.variantDrafts.size()),
                                700, 12, TextTone::Muted, box));
    head->addLayout(titles, 1);
    QPushButton* addVariant = formButton(QStringLiteral("Add Variant"), kMenuIconAdd, false, box);
    addVariant->setObjectName(QStringLiteral("menu-form-add-variant"));
    addVariant->setEnabled(!saving);
    head->addWidget(addVariant, 0, Qt::AlignTop);
    column->addLayout(head);
    connect(addVariant, &QPushButton::clicked, this, [this, state] {
        if (!state)
            return;
        state->newItemForm().addVariantDraft();
        changed();
    });
    if (form.variantDrafts.isEmpty()) {
        column->addWidget(menuLabel(QStringLiteral("Example: Veg, Egg, Chicken, Pork. When variants exist, item price becomes "
                                                   "the lowest available variant price."),
                                    600, 12, TextTone::Muted, box));
    }
    for (const NewMenuVariantDraft& draft : form.variantDrafts) {
        // Copied because the callbacks outlive this loop, and adding or removing variants can move
        // or destroy the draft being referred to. They find the draft again by key each time and
        // do nothing if it is gone.
        const QString key = draft.key;
        auto* card = new QFrame(box);
        card->setObjectName(QStringLiteral("menu-form-variant-") + key);
        setSurfaceTone(card, SurfaceTone::Card);
        // The selector names the card because a plain QFrame rule would also match the labels
        // inside it, QLabel being a subclass of QFrame, and give each a red border.
        if (!draft.available)
            card->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid #FECACA; }").arg(card->objectName()));
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(12, 10, 12, 10);
        cardColumn->setSpacing(8);
        QCheckBox* toggle = addAvailabilityRow(cardColumn, draft.available, !saving,
                                               QStringLiteral("menu-form-variant-available-") + key, card);
        connect(toggle, &QCheckBox::toggled, this, [this, state, key](bool on) {
            if (!state || !state->newItemForm().variantDraft(key))
                return;
            state->newItemForm().variantDraft(key)->available = on;
            // Must come before changed(), so the redraw shows the item price that follows from the
            // new availability.
            state->newItemForm().syncPriceFromVariantDrafts();
            changed();
        });
        addNameLine(cardColumn, QStringLiteral("menu-form-variant-name-") + key, QStringLiteral("Variant name"), draft.name,
                    [state, key](const QString& text) {
                        if (state && state->newItemForm().variantDraft(key))
                            state->newItemForm().variantDraft(key)->name = text;
                    },
                    {}, card);
        addFormLine(cardColumn, QStringLiteral("menu-form-variant-price-") + key, QStringLiteral("Price"), draft.price,
                    [this, state, key](const QString& text) {
                        if (!state || !state->newItemForm().variantDraft(key))
                            return;
                        state->newItemForm().variantDraft(key)->price = text;
                        // The item's price follows without redrawing the field being typed in.
                        if (state->newItemForm().syncPriceFromVariantDrafts()) {
                            // The item price is not part of the signature and nothing is redrawn
                            // here, so the field is updated by hand. It sits outside this card,
                            // hence the search through the whole form.
                            if (auto* price = findChild<QLineEdit*>(QStringLiteral("menu-form-price")))
                                price->setText(state->newItemForm().price);
                        }
                    },
                    {}, card);
        KobuDropdownFormField* vavu = vavuTypeDropdown(QStringLiteral("menu-form-variant-vavu-") + key, draft.vavuType,
                                                       [state, key](const QString& value) {
                                                           // Stored without a redraw. The value is part of the
                                                           // signature, so the next change signal from the
                                                           // state will redraw the form.
                                                           if (state && state->newItemForm().variantDraft(key))
                                                               state->newItemForm().variantDraft(key)->vavuType = value;
                                                       },
                                                       card);
        vavu->setEnabled(!saving);
        cardColumn->addWidget(vavu);
        VelorEditorOptions velor;
        velor.editable = !saving && m_state->canConfigureVelor();
        velor.helpText = QStringLiteral("Map ingredients for this variant only. Parent item ingredients are ignored when variants "
                                        "exist.");
        velor.lines = [state, key]() -> QList<MenuInventoryRecipeDraft>& {
            // The editor expects a reference even when the variant or the state is gone. This
            // stand-by list serves that case and is emptied on each use, so nothing written to it
            // carries over to a later call.
            static QList<MenuInventoryRecipeDraft> gone;
            NewMenuVariantDraft* found = state ? state->newItemForm().variantDraft(key) : nullptr;
            return found ? found->velorDrafts : (gone.clear(), gone);
        };
        velor.onChanged = [this] { changed(); };
        velor.showError = [state](const QString& message) { if (state) state->showSnack(message, true); };
        cardColumn->addWidget(buildVelorRecipeEditor(m_state->inventoryItems(), velor, card));
        QPushButton* remove = formButton(QStringLiteral("Delete Variant"), kMenuIconDelete, true, card);
        remove->setObjectName(QStringLiteral("menu-form-variant-delete-") + key);
        setTextTone(remove, TextTone::Danger);
        remove->setEnabled(!saving);
        cardColumn->addWidget(remove, 0, Qt::AlignLeft);
        connect(remove, &QPushButton::clicked, this, [this, state, key] {
            if (!state)
                return;
            // Removing the last variant makes the redraw unlock the price field and bring back the
            // item's own ingredient editor.
            state->newItemForm().removeVariantDraft(key);
            changed();
        });
        column->addWidget(card);
    }
    return box;
}

} // namespace kobu

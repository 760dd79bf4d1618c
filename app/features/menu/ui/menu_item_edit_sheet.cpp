/*
 * Shows the sheet for editing one menu item with its variants, and the small dialog that collects
 * a new variant. MenuItemEditSheetState holds the values being edited, and the sheet is a view
 * that rebuild makes anew from it when the state signals changed. Typed text is written to the
 * state silently, while choices that alter the form also call notifyChanged. Slow work such as
 * saving a variant or picking an image runs as detached tasks on the state, so callbacks hold
 * guarded pointers. Refusals come back through the refused signal, and a successful save stores
 * m_result and accepts the sheet.
 */
#include "app/features/menu/ui/menu_item_edit_sheet.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/menu_item_rules.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "app/features/menu/ui/menu_item_form_parts.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "app/shared/widgets/field_refusal.h"
#include "app/shared/widgets/image_smart.h"
#include "app/shared/widgets/scroll_place.h"
#include "app/shared/widgets/top_activity_snack.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kMenuTag = QStringLiteral("[Kobu Menu]");

// Asks for a new variant and then hands the draft to the state. Both pointers are guarded and
// passed by value, so the coroutine has its own copies while it is suspended. Nothing is asked
// while another variant is being saved.
QCoro::Task<> addVariantFromSheet(QPointer<MenuItemEditSheet> view, QPointer<MenuItemEditSheetState> sheet)
{
    if (!sheet || sheet->isSavingVariant())
        co_return;
    auto asking = askDialog(new AddVariantDialog(sheet->isCook(), view));
    const std::optional<VariantEditDraft> draft = co_await std::move(asking);
    // Checked again because the state may have been destroyed while the dialog was open. An empty
    // draft means the dialog gave no answer.
    if (!draft || !sheet)
        co_return;
    co_await sheet->addVariant(*draft);
}

} // namespace

// With hidePrices there is no price field, and trySave takes the price as 0. The accept button
// leads to trySave, so the dialog stays open until the input passes.
AddVariantDialog::AddVariantDialog(bool hidePrices, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Add New Variant"));
    setMinimumWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(10);
    column->addWidget(menuLabel(QStringLiteral("Add New Variant"), 900, 18, TextTone::Strong, this));
    m_name = addNameLine(column, QStringLiteral("variant-dialog-name"), QStringLiteral("Variant name"), {}, {}, {}, this);
    m_error = menuLabel(QString(), 700, 12, TextTone::Danger, this);
    m_error->hide();
    column->addWidget(m_error);
    if (!hidePrices)
        m_price = addFormLine(column, QStringLiteral("variant-dialog-price"), QStringLiteral("Price"), {}, {}, {}, this);
    column->addWidget(vavuTypeDropdown(QStringLiteral("variant-dialog-vavu"), m_vavuType,
                                       [this](const QString& value) { m_vavuType = value; }, this));
    m_available = new QCheckBox(QStringLiteral("Available"), this);
    m_available->setChecked(true);
    column->addWidget(m_available);
    QDialogButtonBox* buttons = addDialogButtons(this, column, QStringLiteral("Upload Variant"));
    // Drops whatever addDialogButtons connected to accepted. Otherwise the dialog could close
    // without going through the checks in trySave.
    disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
    connect(buttons, &QDialogButtonBox::accepted, this, &AddVariantDialog::trySave);
    m_name->setFocus();
}

// Checks the name first, then the price, and stops at the first problem with the dialog still
// open. The name is trimmed, so one made of spaces counts as missing, and "  Large " is answered
// as "Large".
void AddVariantDialog::trySave()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        m_error->setText(QStringLiteral("Enter the variant name."));
        m_error->show();
        return;
    }
    m_error->hide();
    // Without a price field the value is 0.0, so the refusal below is reached only when m_price
    // exists and its text could not be read as a price.
    const std::optional<double> price = m_price ? typedMenuPrice(m_price->text()) : std::optional<double>(0.0);
    if (!price) {
        showFieldRefusal(m_price, QLatin1String(kInvalidPriceMessage));
        return;
    }
    // Set before accept(), so the answer is complete by the time the dialog reports that it has
    // finished.
    m_answer = {name, *price, m_available->isChecked(), normalizeVavuType(m_vavuType)};
    accept();
}

MenuItemEditSheet::MenuItemEditSheet(MenuItemEditSheetState* sheet, AdminMenuTabState* tab, QWidget* parent)
    : QDialog(parent)
    , m_sheet(sheet)
    , m_tab(tab)
    , m_scroll(new QScrollArea(this))
{
    setWindowTitle(QStringLiteral("Edit Menu Item"));
    setObjectName(QStringLiteral("menu-item-edit-sheet"));
    const QWidget* window = parent ? parent->window() : nullptr;
    const QSize room = window ? window->size() : QSize(1280, 800);
    // A window of 1280 by 800 gives a sheet of 430 by 760, and one of 400 by 600 gives 376 by 560.
    // The floors are 320 and 360. The width can't be dragged beyond 430, while the height has no
    // such limit.
    resize(std::min(430, std::max(320, room.width() - 24)), std::max(360, room.height() - 40));
    setMaximumWidth(430);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);
    // Has to exist before the first rebuild, which puts the new body into the scroll area through
    // it.
    m_place = new KobuScrollPlace(m_scroll);
    if (sheet) {
        connect(sheet, &MenuItemEditSheetState::changed, this, &MenuItemEditSheet::rebuild);
        connect(sheet, &MenuItemEditSheetState::refused, this, &MenuItemEditSheet::showRefusal);
    }
    // The first body is made here, without waiting for a changed signal. With no state, rebuild
    // returns at once and the sheet stays empty.
    rebuild();
}

// On the sheet, where the user is: never in the tab behind it.
void MenuItemEditSheet::showError(const QString& message)
{
    showKobuTopActivitySnack(this, message, std::nullopt, true);
}

// Takes the field as an object name and puts the message on that widget. One that is absent,
// hidden or disabled can't be corrected by the user, such as the price field while variants set
// the price, so the message goes to the sheet as a whole. Renaming a widget in rebuild or
// buildVariants can therefore send its refusals to the general message.
void MenuItemEditSheet::showRefusal(const QString& field, const QString& message)
{
    auto* shown = findChild<QWidget*>(field);
    if (shown && shown->isVisible() && shown->isEnabled()) {
        // Scrolls first, so that the field is in view when its message appears. The margins leave
        // some room around it, more above and below than at the sides.
        m_scroll->ensureWidgetVisible(shown, 24, 80);
        showFieldRefusal(shown, message);
        return;
    }
    showError(message);
}

// Makes the complete form from the state and swaps it for the old one. Whatever a widget holds
// that is not in the state is lost on the next rebuild, so each new field needs a callback that
// writes its value back.
void MenuItemEditSheet::rebuild()
{
    if (!m_sheet)
        return;
    // Made while the old fields still exist, so it can note where the focus is. The matching
    // restore comes at the very end.
    const FocusKeeper focus(this);
    MenuItemEditSheetState& sheet = *m_sheet;
    // The reference above serves while the form is being built. The callbacks run later, when the
    // state may be gone, so they capture this guarded pointer and test it.
    QPointer<MenuItemEditSheetState> state = m_sheet;
    const bool cook = sheet.isCook();
    // When stock is not tracked, the stock field reads "In-house", and it is disabled together
    // with the type and category fields.
    const bool tracked = sheet.stockTracked();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(12);
    column->addWidget(menuLabel(QStringLiteral("Edit Menu Item"), 900, 22, TextTone::Strong, body));

    // The callback stores the text without calling notifyChanged. Announcing each keystroke would
    // replace the field while the user is typing in it.
    QLineEdit* name = addNameLine(column, QStringLiteral("sheet-name"), QStringLiteral("Item name"), sheet.name,
                                  [state](const QString& text) { if (state) state->name = text; },
                                  cook ? QStringLiteral("Cook profile can view item names only.") : QString(), body);
    name->setReadOnly(cook);
    KobuDropdownFormField* vavu = vavuTypeDropdown(QStringLiteral("sheet-vavu"), sheet.vavuType,
                                                   [state](const QString& value) {
                                                       if (!state)
                                                           return;
                                                       state->vavuType = value;
                                                       state->notifyChanged();
                                                   },
                                                   body);
    vavu->setEnabled(tracked);
    column->addWidget(vavu);
    // The row is made only if it will hold at least one of the two fields, so no empty row adds
    // spacing.
    if (!cook && (sheet.inputs().showSacCode || sheet.inputs().showGstPercent)) {
        auto* codes = new QHBoxLayout;
        codes->setSpacing(12);
        if (sheet.inputs().showSacCode)
            addFormLine(codes, QStringLiteral("sheet-sac"), QStringLiteral("SAC Code"), sheet.sacCode,
                        [state](const QString& text) { if (state) state->sacCode = text; },
                        QStringLiteral("Default food service SAC is 996331."), body);
        if (sheet.inputs().showGstPercent)
            addFormLine(codes, QStringLiteral("sheet-gst"), QStringLiteral("GST %"), sheet.gstPercent,
                        [state](const QString& text) { if (state) state->gstPercent = text; },
                        QStringLiteral("Default 5%. Owner/Manager can change this."), body);
        column->addLayout(codes);
    }
    if (!cook)
        addFormText(column, QStringLiteral("sheet-description"), QStringLiteral("Description"), sheet.description, 2, 4,
                    [state](const QString& text) { if (state) state->description = text; }, body);
    // Made for the cook too, because the stock field shares this row with the price.
    auto* money = new QHBoxLayout;
    money->setSpacing(12);
    if (!cook) {
        // Once there are variants the price is derived from them, so the field is relabelled and
        // disabled. It comes back when the last variant is removed and the form is rebuilt.
        const bool fromVariants = !sheet.variants.isEmpty();
        QLineEdit* price = addFormLine(money, QStringLiteral("sheet-price"),
                                       fromVariants ? QStringLiteral("Starting Price") : QStringLiteral("Price"), sheet.price,
                                       [state](const QString& text) { if (state) state->price = text; },
                                       fromVariants ? QStringLiteral("Auto from variants") : QString(), body);
        price->setEnabled(!fromVariants);
    }
    QLineEdit* stock = addFormLine(money, QStringLiteral("sheet-stock"), tracked ? QStringLiteral("Stock") : QStringLiteral("In-house"),
                                   sheet.stock, [state](const QString& text) { if (state) state->stock = text; }, {}, body);
    stock->setEnabled(tracked);
    column->addLayout(money);
    if (!cook) {
        // The entry for a new category comes first, ahead of the existing names. Its value is a
        // fixed marker that the checks below compare with.
        QList<KobuDropdownItem> categories{{MenuItemEditSheetState::kNewCategory, QStringLiteral("Create new category")}};
        for (const QString& category : sheet.inputs().categoryNames)
            categories.append({category, category});
        KobuDropdownOptions options;
        options.labelText = QStringLiteral("Category");
        auto* category = new KobuDropdownFormField(
            sheet.categorySelection, categories,
            [state](const QVariant& value) {
                if (!state)
                    return;
                // An empty value counts as the new-category entry, so the selection is not left
                // blank. The notification brings the rebuild that adds or removes the name field
                // below.
                state->categorySelection = value.toString().isEmpty() ? MenuItemEditSheetState::kNewCategory : value.toString();
                state->notifyChanged();
            },
            options, body);
        category->setObjectName(QStringLiteral("sheet-category"));
        category->setEnabled(tracked);
        column->addWidget(category);
        if (sheet.categorySelection == MenuItemEditSheetState::kNewCategory) {
            QLineEdit* newName = addNameLine(column, QStringLiteral("sheet-new-category"), QStringLiteral("New category name"),
                                             sheet.newCategoryName,
                                             [state](const QString& text) { if (state) state->newCategoryName = text; }, {}, body);
            newName->setEnabled(tracked);
        }
    }

    auto* imageRow = new QHBoxLayout;
    imageRow->setSpacing(12);
    // A URL made of spaces counts as no image. This decides the wording and whether there is
    // anything to remove.
    const bool hasImage = !sheet.imageUrl.trimmed().isEmpty();
    imageRow->addWidget(new ImagePreviewBox(sheet.imageUrl.trimmed(), body), 0, Qt::AlignTop);
    auto* imageSide = new QVBoxLayout;
    if (cook) {
        imageSide->addWidget(menuLabel(hasImage ? QStringLiteral("Image preview only for Cook profile.")
                                                : QStringLiteral("No image preview available."),
                                       600, 12, TextTone::Muted, body));
    } else {
        auto* buttons = new QVBoxLayout;
        buttons->setSpacing(6);
        // The doubled ampersand shows as a single one; on its own it would mark the next character
        // as the shortcut key. While an image is being picked, the button is disabled so that a
        // second pick can't start.
        QPushButton* pick = formButton(sheet.isPickingImage() ? QStringLiteral("Compressing...") : QStringLiteral("Pick && Upload"),
                                       kMenuIconUpload, false, body);
        pick->setObjectName(QStringLiteral("sheet-pick-image"));
        pick->setEnabled(!sheet.isPickingImage());
        QPushButton* remove = formButton(QStringLiteral("Remove Image"), kMenuIconClose, true, body);
        remove->setObjectName(QStringLiteral("sheet-remove-image"));
        remove->setEnabled(hasImage);
        buttons->addWidget(pick, 0, Qt::AlignLeft);
        buttons->addWidget(remove, 0, Qt::AlignLeft);
        imageSide->addLayout(buttons);
        imageSide->addWidget(menuLabel(hasImage ? QStringLiteral("Image selected. Storage URL hidden from restaurant staff.")
                                                : QStringLiteral("No image selected. Uploads are compressed before saving."),
                                       600, 12, TextTone::Muted, body));
        // A click handler can't await the task, so the task is started detached and goes on by
        // itself.
        connect(pick, &QPushButton::clicked, this, [state] {
            if (state)
                runDetached(state->pickImage(), kMenuTag);
        });
        connect(remove, &QPushButton::clicked, this, [state] {
            if (state)
                state->removeImage();
        });
    }
    imageRow->addLayout(imageSide, 1);
    column->addLayout(imageRow);

    column->addWidget(buildVariants(body));
    // The item's own recipe can be edited only while it has no variants. With variants the
    // ingredients belong to them, and a note takes the editor's place.
    if (!sheet.variants.isEmpty()) {
        column->addWidget(formNote(QStringLiteral("Velor ingredients are managed inside each variant. Parent item ingredients "
                                                  "are disabled when variants exist."),
                                   body));
    } else {
        VelorEditorOptions velor;
        velor.editable = sheet.velorEditable();
        velor.helpText = QStringLiteral("Standalone item recipe. If variants are added later, move ingredients into each variant "
                                        "to avoid double deduction.");
        // Gives the editor a reference to the state's own list, so its edits land there directly
        // and not in a copy. The empty argument picks the item's own lines; buildVariants passes a
        // variant's id instead.
        velor.lines = [state]() -> QList<MenuInventoryRecipeDraft>& { return state->velorLines({}); };
        velor.onChanged = [state] { if (state) state->notifyChanged(); };
        velor.showError = [this](const QString& message) { showError(message); };
        velor.onSave = [state] { if (state) runDetached(state->saveVelorRecipes({}), kMenuTag); };
        velor.saving = sheet.isSavingVelorRecipes();
        column->addWidget(buildVelorRecipeEditor(sheet.inputs().inventoryItems, velor, body));
    }

    auto* availableRow = new QHBoxLayout;
    availableRow->addWidget(menuLabel(QStringLiteral("Available"), 800, 14, TextTone::Body, body), 1);
    auto* available = new QCheckBox(body);
    available->setObjectName(QStringLiteral("sheet-available"));
    available->setAccessibleName(QStringLiteral("Available"));
    available->setChecked(sheet.available);
    availableRow->addWidget(available);
    column->addLayout(availableRow);
    // Connected after setChecked above, because toggled also fires when code changes the box. In
    // the other order, building the form for an available item would notify the state and start
    // another rebuild inside this one.
    connect(available, &QCheckBox::toggled, this, [state](bool on) {
        if (!state)
            return;
        state->available = on;
        state->notifyChanged();
    });

    // A variant being saved also holds back saving the item, until the state reports that it is
    // done.
    QPushButton* save = formButton(sheet.isSavingVariant() ? QStringLiteral("Saving...") : QStringLiteral("Save Item Details"), {},
                                   false, body);
    save->setObjectName(QStringLiteral("sheet-save"));
    save->setEnabled(!sheet.isSavingVariant());
    column->addWidget(save);
    connect(save, &QPushButton::clicked, this, [this] {
        if (!m_sheet)
            return;
        // An empty result leaves the sheet open with the user's input in place. Otherwise the
        // result is stored before accept(), so it is ready when the sheet finishes.
        if (const std::optional<MenuItemEditResult> result = m_sheet->save()) {
            m_result = *result;
            accept();
        }
    });
    // Takes up the spare height, so the rows stay together at the top of a tall sheet.
    column->addStretch(1);

    // The new body has to be in place before the focus is restored, because the field to focus is
    // now one of the new ones.
    m_place->setWidget(body);
    focus.restore(this);
}

// Makes the variants box for rebuild, which has already checked that m_sheet is there, and leaves
// placing it to the caller. The object names within a card end in the variant's id, which keeps
// them apart in the sheet and lets showRefusal find the right field after a rebuild.
QWidget* MenuItemEditSheet::buildVariants(QWidget* parent)
{
    MenuItemEditSheetState& sheet = *m_sheet;
    QPointer<MenuItemEditSheetState> state = m_sheet;
    // For the add-variant coroutine, which uses the sheet as the parent of its dialog and may run
    // on after the sheet is gone.
    QPointer<MenuItemEditSheet> view(this);
    const bool cook = sheet.isCook();
    // One flag covers all variants: while one is being saved, the switches, type lists and buttons
    // of the others are disabled as well. The recipe editors follow a flag of their own.
    const bool busy = sheet.isSavingVariant();
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("sheet-variants"));
    setSurfaceTone(box, SurfaceTone::Soft);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    auto* head = new QVBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(menuLabel(QStringLiteral("Variants"), 900, 16, TextTone::Strong, box));
    // With three variants of which one is switched off, this reads "2/3 variants available".
    titles->addWidget(menuLabel(sheet.variants.isEmpty()
                                    ? QStringLiteral("No variants yet.")
                                    : QStringLiteral("%1/%2 variants available").arg(sheet.availableVariantCount()).arg(sheet.variants.size()),
                                700, 12, TextTone::Muted, box));
    head->addLayout(titles, 1);
    if (!cook) {
        QPushButton* add = formButton(busy ? QStringLiteral("Saving...") : QStringLiteral("Add && Upload Variant"), kMenuIconAdd,
                                      false, box);
        add->setObjectName(QStringLiteral("sheet-add-variant"));
        add->setEnabled(!busy);
        head->addWidget(add, 0, Qt::AlignLeft);
        connect(add, &QPushButton::clicked, this, [view, state] { runDetached(addVariantFromSheet(view, state), kMenuTag); });
    }
    column->addLayout(head);
    if (sheet.variants.isEmpty()) {
        column->addWidget(menuLabel(cook ? QStringLiteral("Existing variants can be updated here. Prices are hidden for Cook profile.")
                                         : QStringLiteral("Add variants for sizes, flavours, portions, or in-house facility options. "
                                                          "When variants exist, item price becomes the lowest available variant price."),
                                    600, 12, TextTone::Muted, box));
    }
    for (const MenuVariantSummary& variant : sheet.variants) {
        // Copied, because the callbacks below run long after the loop, when the list it walks
        // through may have changed.
        const QString id = variant.id;
        auto* card = new QFrame(box);
        card->setObjectName(QStringLiteral("sheet-variant-") + id);
        setSurfaceTone(card, SurfaceTone::Card);
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(12, 10, 12, 10);
        cardColumn->setSpacing(8);
        QCheckBox* toggle = addAvailabilityRow(cardColumn, variant.is_available, !busy,
                                               QStringLiteral("sheet-variant-available-") + id, card);
        // A switch is saved at once, without the save button. The update names only the
        // availability, so a name or price still being typed is not part of it.
        connect(toggle, &QCheckBox::toggled, this, [state, id](bool on) {
            if (state)
                runDetached(state->updateVariant(id, {.available = on}), kMenuTag);
        });
        // Filled from the state's text for this id and not from the variant record, so typing that
        // has not been saved yet survives a rebuild.
        QLineEdit* name = addNameLine(cardColumn, QStringLiteral("sheet-variant-name-") + id, QStringLiteral("Variant name"),
                                      sheet.variantNames.value(id),
                                      [state, id](const QString& text) { if (state) state->variantNames[id] = text; },
                                      cook ? QStringLiteral("Cook profile can view variant names only.") : QString(), card);
        name->setReadOnly(cook);
        if (!cook) {
            // Return saves this variant just as its button does. The cook can't edit the name and
            // so gets no such shortcut.
            connect(name, &QLineEdit::returnPressed, this, [state, id] {
                if (state)
                    runDetached(state->saveVariantEdits(id), kMenuTag);
            });
            QLineEdit* price = addFormLine(cardColumn, QStringLiteral("sheet-variant-price-") + id, QStringLiteral("Price"),
                                           sheet.variantPrices.value(id),
                                           [state, id](const QString& text) { if (state) state->variantPrices[id] = text; }, {}, card);
            connect(price, &QLineEdit::returnPressed, this, [state, id] {
                if (state)
                    runDetached(state->saveVariantEdits(id), kMenuTag);
            });
        }
        // Shows the choice kept in the state for this id and falls back to the variant's own type
        // when there is none.
        KobuDropdownFormField* vavu = vavuTypeDropdown(QStringLiteral("sheet-variant-vavu-") + id,
                                                       sheet.variantVavuTypes.value(id, variant.vavu_type),
                                                       [state, id](const QString& value) {
                                                           if (!state)
                                                               return;
                                                           // Noted before the update starts, so a rebuild that
                                                           // happens while it runs shows the new choice and not
                                                           // the old one. Like the switch, this saves at once.
                                                           state->variantVavuTypes[id] = value;
                                                           runDetached(state->updateVariant(id, {.vavuType = value}), kMenuTag);
                                                       },
                                                       card);
        vavu->setEnabled(!busy);
        cardColumn->addWidget(vavu);
        VelorEditorOptions velor;
        velor.editable = sheet.velorEditable();
        velor.helpText = QStringLiteral("Map ingredients for this variant only. Parent item ingredients are not used when variants "
                                        "exist.");
        // The same editor as for the item, here working on the lines kept under this variant's id.
        velor.lines = [state, id]() -> QList<MenuInventoryRecipeDraft>& { return state->velorLines(id); };
        velor.onChanged = [state] { if (state) state->notifyChanged(); };
        velor.showError = [this](const QString& message) { showError(message); };
        velor.onSave = [state, id] { if (state) runDetached(state->saveVelorRecipes(id), kMenuTag); };
        // The flag is not tied to an id, so while one recipe is being saved the editors of all
        // variants show it.
        velor.saving = sheet.isSavingVelorRecipes();
        cardColumn->addWidget(buildVelorRecipeEditor(sheet.inputs().inventoryItems, velor, card));
        auto* actions = new QHBoxLayout;
        // The cook keeps this button under a narrower label, but gets neither the price field nor
        // the delete button.
        QPushButton* saveVariant = formButton(cook ? QStringLiteral("Save Variant Availability") : QStringLiteral("Save Variant"),
                                              {}, true, card);
        saveVariant->setObjectName(QStringLiteral("sheet-variant-save-") + id);
        saveVariant->setEnabled(!busy);
        actions->addWidget(saveVariant);
        // Goes through the same call as Return in the name and price fields, so both ways save
        // alike.
        connect(saveVariant, &QPushButton::clicked, this, [state, id] {
            if (state)
                runDetached(state->saveVariantEdits(id), kMenuTag);
        });
        if (!cook) {
            QPushButton* remove = formButton(QStringLiteral("Delete Variant"), kMenuIconDelete, true, card);
            remove->setObjectName(QStringLiteral("sheet-variant-delete-") + id);
            setTextTone(remove, TextTone::Danger);
            remove->setEnabled(!busy);
            actions->addWidget(remove);
            connect(remove, &QPushButton::clicked, this, [state, id] {
                if (state)
                    runDetached(state->removeVariant(id), kMenuTag);
            });
        }
        actions->addStretch(1);
        cardColumn->addLayout(actions);
        column->addWidget(card);
    }
    return box;
}

} // namespace kobu

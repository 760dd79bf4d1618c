/*
 * Builds the labelled fields, buttons and notes of the menu forms, plus the box and the dialog in
 * which ingredient lines are edited. The box draws one row per line and, on Add or Edit, opens the
 * dialog through a coroutine without blocking the click handler. A line goes into the dialog as a
 * copy and comes back through a callback that writes it into the owner's list and then tells the
 * owner. Rows are not redrawn here, so the owner has to rebuild the box after a change.
 * FocusKeeper is created before such a rebuild and restored after it, matching fields by object
 * name.
 */
#include "app/features/menu/ui/menu_item_form_parts.h"

#include "app/features/menu/menu_item_rules.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/dialog_scroll_body.h"
#include "app/shared/widgets/field_refusal.h"
#include "app/shared/widgets/character_limit.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "backend/client/text_limits.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kMenuTag = QStringLiteral("[Kobu Menu]");

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    return menuLabel(text, 800, 13, TextTone::Body, parent);
}

// The arguments are taken by value because the coroutine outlives the click handler that started
// it. The QPointer turns null if the parent is destroyed while the dialog is open, and then the
// answer is dropped. A dialog closed without an answer leaves the list untouched too.
QCoro::Task<> askRecipeLine(QPointer<QWidget> parent, QList<InventoryItemSummary> items,
                            std::optional<MenuInventoryRecipeDraft> initial,
                            std::function<void(MenuInventoryRecipeDraft)> apply)
{
    auto asking = askDialog(new VelorRecipeDialog(items, initial, parent));
    const std::optional<MenuInventoryRecipeDraft> line = co_await std::move(asking);
    if (line && parent)
        apply(*line);
}

} // namespace

QLineEdit* addFormLine(QBoxLayout* layout, const QString& objectName, const QString& label, const QString& text,
                       std::function<void(const QString&)> onEdited, const QString& help, QWidget* parent)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    QLabel* caption = fieldLabel(label, parent);
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    caption->setBuddy(field);
    column->addWidget(caption);
    column->addWidget(field);
    if (!help.isEmpty()) {
        QLabel* hint = menuLabel(help, 600, 11.5, TextTone::Muted, parent);
        column->addWidget(hint);
        setFieldHelp(field, hint);
    }
    // Side by side, fields line up at the top whatever help they carry.
    if (qobject_cast<QHBoxLayout*>(layout))
        column->addStretch(1);
    layout->addLayout(column);
    // textEdited fires for the user's typing but not for setText, so filling the field from code
    // does not report back to the state it came from. An empty onEdited means the caller reads the
    // text itself later, as VelorRecipeDialog does.
    if (onEdited)
        QObject::connect(field, &QLineEdit::textEdited, field, [onEdited](const QString& value) { onEdited(value); });
    return field;
}

QLineEdit* addNameLine(QBoxLayout* layout, const QString& objectName, const QString& label, const QString& text,
                       std::function<void(const QString&)> onEdited, const QString& help, QWidget* parent)
{
    QLineEdit* field = addFormLine(layout, objectName, label, text, std::move(onEdited), help, parent);
    keepNameLine(field, textlimit::name);
    return field;
}

QPlainTextEdit* addFormText(QBoxLayout* layout, const QString& objectName, const QString& label, const QString& text,
                            int minLines, int maxLines, std::function<void(const QString&)> onEdited, QWidget* parent)
{
    QLabel* caption = fieldLabel(label, parent);
    auto* field = new QPlainTextEdit(text, parent);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    // Tab moves on to the next field instead of putting a tab character into the text.
    field->setTabChangesFocus(true);
    // The height range follows the font, with 14 pixels added to the text lines. At a line spacing
    // of 16, minLines 2 and maxLines 3 give a height between 46 and 62; longer text scrolls.
    const int line = field->fontMetrics().lineSpacing();
    field->setMinimumHeight(line * minLines + 14);
    field->setMaximumHeight(line * maxLines + 14);
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
    if (onEdited)
        QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, onEdited] { onEdited(field->toPlainText()); });
    return field;
}

// The value is normalized on the way in and again on the way out, so the dropdown and onChosen
// deal in the same keys. onChosen is called without a check for an empty function, so the caller
// has to pass one.
KobuDropdownFormField* vavuTypeDropdown(const QString& objectName, const QString& value,
                                        std::function<void(const QString&)> onChosen, QWidget* parent)
{
    KobuDropdownOptions options;
    options.labelText = QStringLiteral("Veg / Non-Veg / Unassigned");
    auto* field = new KobuDropdownFormField(
        normalizeVavuType(value),
        {{QStringLiteral("veg"), QStringLiteral("Veg")},
         {QStringLiteral("non_veg"), QStringLiteral("Non-Veg")},
         {QStringLiteral("unassigned"), QStringLiteral("Unassigned")}},
        [onChosen](const QVariant& chosen) { onChosen(normalizeVavuType(chosen)); }, options, parent);
    field->setObjectName(objectName);
    return field;
}

// The tone of the icon has to go with that of the text: Body on an outlined button, OnPrimary on a
// filled one. An empty icon name gives a button with text alone.
QPushButton* formButton(const QString& text, const QString& icon, bool outlined, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    if (outlined) {
        button->setProperty("kobuOutlined", true);
        if (!icon.isEmpty())
            setToneIcon(button, icon, 16, TextTone::Body);
    } else {
        setTextTone(button, TextTone::OnPrimary);
        if (!icon.isEmpty())
            setToneIcon(button, icon, 16, TextTone::OnPrimary);
    }
    return button;
}

QWidget* formNote(const QString& text, QWidget* parent)
{
    auto* box = new QFrame(parent);
    setSurfaceTone(box, SurfaceTone::Soft);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(menuLabel(text, 800, 12, TextTone::Body, box));
    return box;
}

// The caption is picked once from available and does not follow the switch; the caller connects to
// the returned box and rebuilds the row to change the words. The accessible name stays "Available"
// in both states because the checked state already says which one holds.
QCheckBox* addAvailabilityRow(QBoxLayout* layout, bool available, bool enabled, const QString& objectName, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->addWidget(menuLabel(available ? QStringLiteral("Available") : QStringLiteral("Unavailable"), 900, 13,
                             available ? TextTone::Success : TextTone::Danger, parent),
                   1);
    auto* toggle = new QCheckBox(parent);
    toggle->setObjectName(objectName);
    toggle->setAccessibleName(QStringLiteral("Available"));
    toggle->setChecked(available);
    toggle->setEnabled(enabled);
    row->addWidget(toggle);
    layout->addLayout(row);
    return toggle;
}

// Takes the name of the focused widget and, for a one-line field, its cursor position. Nothing is
// kept when the focus is on root itself, outside it, or on a widget without an object name, and
// restore then does nothing.
FocusKeeper::FocusKeeper(QWidget* root)
{
    QWidget* focused = root->focusWidget();
    if (!focused || !root->isAncestorOf(focused) || focused->objectName().isEmpty())
        return;
    m_name = focused->objectName();
    if (auto* line = qobject_cast<QLineEdit*>(focused))
        m_cursor = line->cursorPosition();
}

void FocusKeeper::restore(QWidget* root) const
{
    if (m_name.isEmpty())
        return;
    // The lookup covers the whole tree below root, so object names have to be unique there. An old
    // field still parented under root could be found in place of its successor.
    QWidget* field = root->findChild<QWidget*>(m_name);
    if (!field)
        return;
    field->setFocus();
    // The text may have become shorter in the rebuild, so the cursor is held to its end: a saved
    // position of 12 in a text of 8 characters becomes 8. For other widgets m_cursor is still -1
    // and only the focus comes back.
    if (auto* line = qobject_cast<QLineEdit*>(field); line && m_cursor >= 0)
        line->setCursorPosition(std::min(m_cursor, int(line->text().size())));
}

// ---- the line dialog ----

VelorRecipeDialog::VelorRecipeDialog(const QList<InventoryItemSummary>& items,
                                     const std::optional<MenuInventoryRecipeDraft>& initial, QWidget* parent)
    : QDialog(parent)
    , m_items(items)
{
    setWindowTitle(QStringLiteral("Velor Ingredient"));
    setMinimumWidth(420);
    // An existing line keeps its stored stock id and unit, even if that item is no longer in the
    // list. A new line starts with the first item and its base unit. The list must not be empty,
    // since first() needs an element; the ingredient box checks this before it opens the dialog.
    m_stockId = initial ? initial->inventory_item_id : items.value(0).id;
    const InventoryItemSummary* stock = findInventoryItem(items, m_stockId);
    if (!stock)
        stock = &items.first();
    m_unit = initial ? initial->unit : stock->base_unit;
    // An empty usage or channel becomes the default here and in the dropdown callbacks below, so
    // neither is ever saved empty. Any other stored key is kept as it is.
    m_usage = initial && !initial->usage_type.isEmpty() ? initial->usage_type : QStringLiteral("ingredient");
    m_appliesTo = initial && !initial->applies_to.isEmpty() ? initial->applies_to : QStringLiteral("all");

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 20, 22, 16);
    outer->setSpacing(12);
    outer->addWidget(menuLabel(QStringLiteral("Velor Ingredient"), 900, 18, TextTone::Strong, this));
    QVBoxLayout* column = addDialogScrollBody(this, outer, 10);
    // The fields belong to the scrolling body, while the error label and the buttons go into the
    // outer layout and stay in view.
    QWidget* body = column->parentWidget();

    QList<KobuDropdownItem> stockEntries;
    for (const InventoryItemSummary& item : items)
        stockEntries.append({item.id, item.name + QStringLiteral(" (") + item.base_unit + QLatin1Char(')')});
    KobuDropdownOptions stockOptions;
    stockOptions.labelText = QStringLiteral("Stock item");
    m_stock = new KobuDropdownFormField(m_stockId, stockEntries, [this](const QVariant& id) { chooseStockItem(id.toString()); },
                                        stockOptions, body);
    m_stock->setObjectName(QStringLiteral("velor-stock-item"));
    column->addWidget(m_stock);
    m_quantity = addFormLine(column, QStringLiteral("velor-quantity"), QStringLiteral("Quantity used per sale"),
                             initial ? exactQuantityText(initial->quantity) : QString(), {}, {}, body);
    // This holder keeps the unit field's place between quantity and usage when fillUnits replaces
    // it. Both the holder and m_stock must exist before the first fillUnits call, which uses them.
    m_unitHolder = new QVBoxLayout;
    column->addLayout(m_unitHolder);
    fillUnits();
    KobuDropdownOptions usageOptions;
    usageOptions.labelText = QStringLiteral("Usage type");
    QList<KobuDropdownItem> usages;
    for (const char* key : {"ingredient", "packaging", "fuel_estimate", "other"})
        usages.append({QString::fromLatin1(key), kobuVelorUsageTypeLabel(QString::fromLatin1(key))});
    auto* usage = new KobuDropdownFormField(
        m_usage, usages,
        [this](const QVariant& value) {
            m_usage = value.toString().isEmpty() ? QStringLiteral("ingredient") : value.toString();
        },
        usageOptions, body);
    usage->setObjectName(QStringLiteral("velor-usage-type"));
    column->addWidget(usage);
    KobuDropdownOptions channelOptions;
    channelOptions.labelText = QStringLiteral("Applies to");
    QList<KobuDropdownItem> channels;
    for (const char* key : {"all", "dine_in", "pickup", "delivery"})
        channels.append({QString::fromLatin1(key), kobuVelorAppliesToLabel(QString::fromLatin1(key))});
    auto* appliesTo = new KobuDropdownFormField(
        m_appliesTo, channels,
        [this](const QVariant& value) { m_appliesTo = value.toString().isEmpty() ? QStringLiteral("all") : value.toString(); },
        channelOptions, body);
    appliesTo->setObjectName(QStringLiteral("velor-applies-to"));
    column->addWidget(appliesTo);
    m_notes = addFormText(column, QStringLiteral("velor-notes"), QStringLiteral("Notes / reason *"),
                          initial ? initial->notes : QString(), 2, 3, {}, body);
    column->addStretch(1);
    m_error = menuLabel(QString(), 800, 12, TextTone::Danger, this);
    m_error->hide();
    outer->addWidget(m_error);

    QDialogButtonBox* buttons = addDialogButtons(this, outer, QStringLiteral("Save"));
    // Save checks the line first; only a complete one closes the dialog.
    disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
    // The Save button is found by its role because the helper hands back only the button box. The
    // cast relies on the accept button being a QPushButton.
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            m_save = static_cast<QPushButton*>(button);
    }
    // Must come after the disconnect, which drops every connection of the accepted signal and
    // would take this one with it.
    connect(buttons, &QDialogButtonBox::accepted, this, &VelorRecipeDialog::trySave);
    resize(460, 560);
}

QComboBox* VelorRecipeDialog::stockCombo() const
{
    return m_stock->comboBox();
}

// Choosing another stock item replaces the unit field, so fetch this pointer anew after such a
// change instead of keeping it.
QComboBox* VelorRecipeDialog::unitCombo() const
{
    return m_unitField ? m_unitField->comboBox() : nullptr;
}

// Goes back to the new item's base unit, since the unit chosen before may not suit it. m_unit has
// to be set before fillUnits, which reads it to decide what to show. The typed quantity is left as
// it is.
void VelorRecipeDialog::chooseStockItem(const QString& id)
{
    m_stockId = id.isEmpty() ? m_items.first().id : id;
    const InventoryItemSummary* stock = findInventoryItem(m_items, m_stockId);
    if (!stock)
        stock = &m_items.first();
    m_unit = stock->base_unit;
    fillUnits();
}

void VelorRecipeDialog::fillUnits()
{
    const InventoryItemSummary* stock = findInventoryItem(m_items, m_stockId);
    const QString base = stock ? stock->base_unit : m_items.first().base_unit;
    const QStringList units = velorUnitsFor(base);
    // Deletion waits for the event loop, so until then the old field shares the holder and the
    // object name with the new one. m_unitField always points to the current one.
    if (m_unitField)
        m_unitField->deleteLater();
    QList<KobuDropdownItem> entries;
    for (const QString& unit : units)
        entries.append({unit, unit});
    KobuDropdownOptions options;
    options.labelText = QStringLiteral("Unit");
    // A stored unit outside the list shows the base unit, and is kept
    // unless the user picks another.
    const QString shown = units.contains(m_unit) ? m_unit : base;
    m_unitField = new KobuDropdownFormField(
        shown, entries, [this, base](const QVariant& value) { m_unit = value.toString().isEmpty() ? base : value.toString(); },
        options, m_stock->parentWidget());
    m_unitField->setObjectName(QStringLiteral("velor-unit"));
    m_unitHolder->addWidget(m_unitField);
}

// Checks the quantity first and then the notes, showing one message at a time and leaving the
// dialog open. Notes are trimmed, so blanks alone count as missing.
void VelorRecipeDialog::trySave()
{
    const std::optional<double> quantity = typedVelorQuantity(m_quantity->text());
    const QString notes = m_notes->toPlainText().trimmed();
    if (!quantity) {
        m_error->setText(QLatin1String(kInvalidVelorQuantityMessage));
        m_error->show();
        return;
    }
    if (notes.isEmpty()) {
        m_error->setText(QStringLiteral("Notes / reason is required for Velor ingredient changes."));
        m_error->show();
        return;
    }
    // The values are matched by position, and five of the six are strings, so swapping two would
    // still compile and mix them up. The answer must be complete before accept(), which signals
    // whoever is waiting to read it.
    m_answer = {m_stockId, *quantity, m_unit, m_usage, m_appliesTo, notes};
    accept();
}

// ---- the ingredient box ----

QWidget* buildVelorRecipeEditor(const QList<InventoryItemSummary>& items, VelorEditorOptions options, QWidget* parent)
{
    // options.lines must be set, and the list it refers to must outlive the box, because the
    // handlers fetch it again on each click. Without editable the rows still show, but Add is
    // disabled and Edit and Remove are left out.
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("velor-recipe-editor"));
    setSurfaceTone(box, SurfaceTone::Soft);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(menuLabel(QStringLiteral("Ingredients"), 900, 14, TextTone::Strong, box));
    titles->addWidget(menuLabel(options.helpText, 700, 11.5, TextTone::Muted, box));
    head->addLayout(titles, 1);
    QPushButton* add = formButton(QStringLiteral("Add"), kMenuIconAdd, false, box);
    add->setEnabled(options.editable);
    head->addWidget(add, 0, Qt::AlignTop);
    column->addLayout(head);

    QPointer<QWidget> guard(box);
    // Serves both Add, which passes no index, and Edit, which passes its row. An index that no
    // longer fits the list opens an empty dialog.
    const auto open = [items, options, guard](std::optional<int> index) {
        if (items.isEmpty()) {
            if (options.showError)
                options.showError(QStringLiteral("Add Stock Room inventory items first."));
            return;
        }
        std::optional<MenuInventoryRecipeDraft> initial;
        if (index && *index < options.lines().size())
            initial = options.lines().at(*index);
        const auto apply = [options, index](MenuInventoryRecipeDraft line) {
            QList<MenuInventoryRecipeDraft>& lines = options.lines();
            if (index && *index < lines.size())
                lines[*index] = line;
            else
                lines.append(line);
            if (options.onChanged)
                options.onChanged();
        };
        // The window is the dialog's parent, not the box, so a rebuild that destroys a box inside
        // a form does not close the open dialog.
        runDetached(askRecipeLine(guard ? guard->window() : nullptr, items, initial, apply), kMenuTag);
    };
    QObject::connect(add, &QPushButton::clicked, box, [open] { open(std::nullopt); });

    const QList<MenuInventoryRecipeDraft> lines = options.lines();
    // With no lines mapped, the hint depends on whether there is any stock to choose from.
    if (lines.isEmpty()) {
        column->addWidget(menuLabel(items.isEmpty() ? QStringLiteral("Add Stock Room inventory items first.")
                                                    : QStringLiteral("No ingredients mapped yet."),
                                    600, std::nullopt, TextTone::Muted, box));
    }
    for (int i = 0; i < lines.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->addWidget(menuLabel(velorLineText(lines.at(i), items), 700, 13, TextTone::Body, box), 1);
        if (options.editable) {
            QPushButton* edit = menuIconButton(kMenuIconEdit, QStringLiteral("Edit ingredient"), TextTone::Body, box);
            QPushButton* remove = menuIconButton(kMenuIconClose, QStringLiteral("Remove ingredient"), TextTone::Danger, box);
            QObject::connect(edit, &QPushButton::clicked, box, [open, i] { open(i); });
            // The row number dates from when the box was built, hence the bounds check. onChanged
            // runs even if nothing was removed, which gives the owner a chance to redraw outdated
            // rows.
            QObject::connect(remove, &QPushButton::clicked, box, [options, i] {
                QList<MenuInventoryRecipeDraft>& stored = options.lines();
                if (i < stored.size())
                    stored.removeAt(i);
                if (options.onChanged)
                    options.onChanged();
            });
            row->addWidget(edit);
            row->addWidget(remove);
        }
        column->addLayout(row);
    }
    // While a save is running the button is disabled and loses its icon, so a second click cannot
    // start another one. The saving flag is read only here, so the owner has to rebuild the box
    // when it changes.
    if (options.onSave) {
        QPushButton* save = formButton(options.saving ? QStringLiteral("Saving...") : QStringLiteral("Save Velor"),
                                       options.saving ? QString() : kMenuIconUpload, true, box);
        save->setObjectName(QStringLiteral("velor-save"));
        save->setEnabled(options.editable && !options.saving);
        QObject::connect(save, &QPushButton::clicked, box, [onSave = options.onSave] { onSave(); });
        column->addWidget(save, 0, Qt::AlignLeft);
    }
    return box;
}

} // namespace kobu

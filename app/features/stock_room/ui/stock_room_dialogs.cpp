/*
 * Builds the dialogs in which stock is moved, corrected, reported low, added, edited and deleted.
 * The constructors stack fields under labels; the save handlers copy what was typed and hand it to
 * runWrite, which disables the button, waits for SettingsStockRoomWork and closes the dialog only
 * on success. The delete dialog writes nothing itself and only yields a reason for its caller. The
 * deleted-item choice also just yields an answer, which the item form awaits in the middle of its
 * save. A write may outlive its dialog, so it works on copies and QPointer guards.
 */
#include "app/features/stock_room/ui/stock_room_dialogs.h"

#include "app/features/stock_room/stock_room_work.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/character_limit.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/dialog_scroll_body.h"
#include "app/shared/widgets/themed_widget.h"
#include "backend/client/text_limits.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

namespace {

// Goes to runDetached along with each write started from these dialogs.
const QString kDialogTag = QStringLiteral("[Kobu Stock Room]");

QLabel* textLine(const QString& text, int weight, double size, TextTone tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Item names and notes are typed by users, so a name such as "<b>Rice</b>" must show as
    // written and not be taken for rich text.
    label->setTextFormat(Qt::PlainText);
    kobuStyleLabel(label, kobuWindowsFont(weight, size), tone);
    return label;
}

// A field under its label, with a caption under it when given.
QWidget* labelled(const QString& label, QWidget* field, const QString& caption, QWidget* parent, QLabel** captionOut = nullptr)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(textLine(label, 700, 12, TextTone::Muted, box));
    // Callers make the field under the dialog; it moves into the box here, so hiding or deleting
    // the box takes the field along.
    field->setParent(box);
    // The label is a separate widget with no buddy link to the field, so a screen reader gets the
    // field's name from here.
    field->setAccessibleName(label);
    column->addWidget(field);
    QLabel* shown = nullptr;
    // The test is for null, not empty: leaving the caption out gives no label, while an empty but
    // non-null caption still makes one, whose text can be set later through captionOut.
    if (!caption.isNull()) {
        shown = textLine(caption, 600, 11, TextTone::Faint, box);
        column->addWidget(shown);
    }
    // Written in both cases, so the caller gets nullptr when there is no caption. The box owns the
    // label; the pointer is only borrowed.
    if (captionOut)
        *captionOut = shown;
    return box;
}

QLineEdit* lineField(const QString& text, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setMinimumHeight(34);
    return edit;
}

// An ingredient's or a supplier's name.
QLineEdit* nameLineField(const QString& text, QWidget* parent)
{
    QLineEdit* edit = lineField(text, parent);
    keepNameLine(edit, textlimit::name);
    return edit;
}

// The input hint only picks the layout of an on-screen keyboard and blocks no character, so the
// text is not sure to be a number. The dialogs pass it on as typed, or through a reader that can
// answer with an error.
QLineEdit* numberField(const QString& text, QWidget* parent)
{
    QLineEdit* edit = lineField(text, parent);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return edit;
}

// An optional code of up to eight digits; the pattern also accepts an empty field. Setting the
// maximum length cuts text that is already there, so a stored code of ten digits would keep its
// first eight.
QLineEdit* makeHsnField(const QString& text, QWidget* parent)
{
    QLineEdit* edit = lineField(text, parent);
    edit->setMaxLength(8);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), edit));
    return edit;
}

// The required multi-line note: two to four lines tall.
QPlainTextEdit* makeNoteField(QWidget* parent)
{
    auto* edit = new QPlainTextEdit(parent);
    // The heights follow the font: with a line spacing of 20 the field is between 2 * 20 + 16 = 56
    // and 4 * 20 + 16 = 96 pixels tall, and longer notes scroll inside it.
    const int line = edit->fontMetrics().lineSpacing();
    edit->setMinimumHeight(line * 2 + 16);
    edit->setMaximumHeight(line * 4 + 16);
    // Without this, Tab would be typed into the note and keyboard users could not move on to the
    // buttons.
    edit->setTabChangesFocus(true);
    return edit;
}

// A form's column of rows, each a field under its label.
struct FormRows {
    // Both pointers are borrowed from the dialog under construction, so a FormRows is cheap to
    // make and is used only inside a constructor.
    QBoxLayout* column;
    // Where the rows are made; the column takes them over.
    QWidget* parent;

    // Adds the row and answers its field.
    template <typename Field>
    Field* add(const QString& label, Field* field, const QString& caption = {}, QLabel** captionOut = nullptr) const
    {
        // Rows are appended, so the order of the add calls is the order on the form. The field
        // comes back with its own type, which lets callers store it in a member in the same
        // statement.
        column->addWidget(labelled(label, field, caption, parent, captionOut));
        return field;
    }
    // The required note's row.
    QPlainTextEdit* addNote(const QString& label, const QString& caption) const { return add(label, makeNoteField(parent), caption); }
};

// Cancel and the write button; the write button does not close the
// dialog by itself.
QPushButton* addWriteButtons(QDialog* dialog, QBoxLayout* layout, const QString& confirm)
{
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // A push button in a dialog is auto-default, so a focused Cancel would take over Enter; with
    // this off, Enter in a line edit goes to the write button.
    cancel->setAutoDefault(false);
    cancel->setFlat(true);
    // ActionRole makes the button box emit neither accepted nor rejected, so a click does only
    // what the caller connects to the returned button. With AcceptRole the box would emit accepted
    // as well.
    QPushButton* write = buttons->addButton(confirm, QDialogButtonBox::ActionRole);
    write->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return write;
}

// Runs the write with its button disabled, closing the dialog when it
// went through. The dialog may be gone by then.
template <typename Dialog>
void runWrite(Dialog* dialog, QPushButton* button, std::function<QCoro::Task<bool>()> write)
{
    // The disabled button doubles as the "write is running" flag, so a second call during a write
    // starts nothing.
    if (!button->isEnabled())
        return;
    button->setEnabled(false);
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // parameters into its frame but reads captures from the lambda object, which is gone once
    // runWrite returns. The frame also keeps `write`, and so whatever it captured, alive until the
    // wait is over.
    const auto run = [](QPointer<Dialog> dialog, QPointer<QPushButton> button, std::function<QCoro::Task<bool>()> write) -> QCoro::Task<> {
        auto task = write();
        const bool done = co_await std::move(task);
        // Button and dialog are checked after the wait, since either may have been deleted
        // meanwhile. A write that answers false leaves the dialog open with its text and an
        // enabled button, ready for another try.
        if (button)
            button->setEnabled(true);
        if (done && dialog)
            dialog->accept();
    };
    runDetached(run(QPointer<Dialog>(dialog), QPointer<QPushButton>(button), std::move(write)), kDialogTag);
}

// The layout is installed on the dialog itself and starts with the title. Callers add either a
// scroll body and then the buttons, or the rows directly.
QVBoxLayout* dialogColumn(QDialog* dialog, const QString& title, int width)
{
    auto* outer = new QVBoxLayout(dialog);
    addDialogTitle(dialog, outer, title);
    dialog->setMinimumWidth(width);
    return outer;
}

// Each entry shows label(value) but carries the raw value as its data, so callers read
// currentData() and never the translated text. A selected value that is not in the list falls back
// to the first entry.
QComboBox* choiceBox(const QStringList& values, const std::function<QString(const QString&)>& label, const QString& selected,
                     QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (const QString& value : values)
        box->addItem(label(value), value);
    const int index = box->findData(selected);
    box->setCurrentIndex(index >= 0 ? index : 0);
    return box;
}

// An entry without a creation time still gets a text, so the optional is never read while empty.
QString entryTime(const InventoryMovementSummary& entry)
{
    return entry.created_at ? formatStockRoomDateTime(*entry.created_at) : QStringLiteral("No time");
}

// The entry's own snapshot of the unit comes first, since the item's base unit can be changed
// later and the old quantity would then be shown in the wrong unit. The item's unit serves entries
// without a snapshot.
QString entryUnit(const InventoryMovementSummary& entry, const InventoryItemSummary& item)
{
    return entry.inventory_item_unit_snapshot.isEmpty() ? item.base_unit : entry.inventory_item_unit_snapshot;
}

// The signed change the entry made to the stock: from 10 to 7 gives -3, from 4 to 9 gives 5. It is
// taken from the two stock levels, so it holds for every movement type, adjustments included.
double entryEffect(const InventoryMovementSummary& entry)
{
    return entry.new_quantity - entry.previous_quantity;
}

} // namespace

// The movement type decides which fields exist. An adjustment has no unit choice, only a purchase
// has cost and supplier, and the HSN field depends on canUseComplianceCodes(); save() therefore
// tests these pointers before using them.
StockMovementDialog::StockMovementDialog(SettingsStockRoomWork& work, const InventoryItemSummary& item, const QString& movementType,
                                         QWidget* parent)
    : StockRoomDialog(parent)
    , m_work(work)
    , m_item(item)
    , m_type(movementType)
{
    QVBoxLayout* outer = dialogColumn(this, stockMovementTitle(movementType), 420);
    // Rows go into the scrolling column and the buttons into `outer`, so Cancel and Save stay in
    // view however long the form gets.
    QVBoxLayout* column = addDialogScrollBody(this, outer, 10, 4);
    column->addWidget(textLine(item.name, 800, 15, TextTone::Strong, this));
    const FormRows fields {column, this};
    const bool adjustment = movementType == QLatin1String("adjustment");
    // For an adjustment the number is the counted stock itself, not a change to it, and it is read
    // in the base unit. The other types take an amount in a unit the user can choose.
    m_quantity = adjustment ? fields.add(QStringLiteral("Actual counted quantity (%1)").arg(item.base_unit), numberField({}, this),
                                       QStringLiteral("Adjustment always uses the item base unit."))
                            : fields.add(QStringLiteral("Quantity"), numberField({}, this));
    if (!adjustment)
        m_unit = fields.add(QStringLiteral("Unit"),
                          choiceBox(stockMovementUnitChoices(item.base_unit), [](const QString& unit) { return unit; }, item.base_unit, this));
    if (movementType == QLatin1String("purchase")) {
        m_cost = fields.add(QStringLiteral("Total cost"), numberField({}, this));
        m_supplier = fields.add(QStringLiteral("Supplier"), nameLineField(item.supplier_name, this));
    }
    if (work.canUseComplianceCodes())
        m_hsn = fields.add(QStringLiteral("HSN code (optional)"), makeHsnField(item.hsn_code, this),
                         QStringLiteral("Saved with this stock entry and the ingredient profile."));
    m_reason = fields.addNote(QStringLiteral("Reason / note *"), QStringLiteral("Required for Stock Ledger records."));
    column->addStretch(1);
    m_save = addWriteButtons(this, outer, QStringLiteral("Save"));
    connect(m_save, &QPushButton::clicked, this, &StockMovementDialog::save);
    m_quantity->setFocus();
}

// Gathers the entry and starts the write. The quantity travels beside it as raw text, because
// reading it is left to recordMovement, while the cost is read here.
void StockMovementDialog::save()
{
    StockMovementEntry entry;
    entry.movementType = m_type;
    // An adjustment has no unit box, so its count is stated in the item's base unit.
    entry.unit = m_unit ? m_unit->currentData().toString() : m_item.base_unit;
    if (m_cost) {
        const StockQuantityReading cost = readStockPurchaseCost(m_cost->text());
        // A cost that cannot be read stops the save before runWrite, so nothing is written, the
        // button stays enabled and the dialog stays open for another try.
        if (!cost.error.isEmpty()) {
            m_work.refuseInput(cost.error);
            return;
        }
        entry.totalCost = cost.quantity;
    }
    entry.supplier = m_supplier ? m_supplier->text() : QString();
    // Where the field is not offered, the item's stored code is passed along, so the entry does
    // not arrive with an empty one.
    entry.hsnCode = m_hsn ? m_hsn->text() : m_item.hsn_code;
    entry.reason = m_reason->toPlainText();
    QPointer<SettingsStockRoomWork> work(&m_work);
    const InventoryItemSummary item = m_item;
    const QString quantity = m_quantity->text();
    // The closure holds copies and a guarded pointer but not `this`, since the dialog can be gone
    // while the write runs. If the work object is gone by the start, a coroutine that answers
    // false stands in, which leaves the dialog open.
    runWrite(this, m_save, [work, item, entry, quantity]() -> QCoro::Task<bool> {
        if (!work)
            return []() -> QCoro::Task<bool> { co_return false; }();
        return work->recordMovement(item, entry, quantity);
    });
}

// Lets the user pick an earlier entry of this item and either reverse it in full or enter what it
// should have been. Picking an entry or a mode runs follow(), which rewrites the texts below;
// without candidates no entry is selected and save() does nothing.
StockCorrectionDialog::StockCorrectionDialog(SettingsStockRoomWork& work, const InventoryItemSummary& item, QWidget* parent)
    : StockRoomDialog(parent)
    , m_work(work)
    , m_item(item)
    , m_candidates(stockCorrectionCandidates(work.movements(), item.id))
{
    QVBoxLayout* outer = dialogColumn(this, QStringLiteral("Correct Stock Entry"), 520);
    QVBoxLayout* column = addDialogScrollBody(this, outer, 10, 4);
    column->addWidget(textLine(item.name, 800, 15, TextTone::Strong, this));
    column->addWidget(textLine(QStringLiteral("The original entry stays in history. Kobu creates a new correction entry so reports "
                                              "remain honest."),
                               600, 12, TextTone::Muted, this));
    column->addWidget(textLine(QStringLiteral("Select entry to correct"), 800, 13, TextTone::Strong, this));
    auto* listScroll = new QScrollArea(this);
    listScroll->setWidgetResizable(true);
    listScroll->setMaximumHeight(260);
    auto* list = new QWidget(listScroll);
    auto* rows = new QVBoxLayout(list);
    rows->setSpacing(6);
    // At most the first 25 candidates are listed. A button's position in m_entries equals its
    // index in m_candidates, and selectEntry relies on that.
    for (int i = 0; i < m_candidates.size() && i < 25; ++i) {
        const InventoryMovementSummary& entry = m_candidates.at(i);
        const QString reason = entry.reason.isEmpty() ? QStringLiteral("No note") : entry.reason;
        // All four values go into one arg() call, which fills the places in a single pass. With
        // chained calls, a note containing "%1" would itself be taken for a place to fill.
        auto* choice = new QRadioButton(QStringLiteral("%1 \u2022 %2\n%3 \u2022 %4")
                                            .arg(stockMovementTitle(entry.movement_type),
                                                 formatSignedStockDelta(entryUnit(entry, item), entryEffect(entry)), entryTime(entry),
                                                 reason.left(120)),
                                        list);
        choice->setAutoExclusive(true);
        connect(choice, &QRadioButton::clicked, this, [this, i] { selectEntry(i); });
        rows->addWidget(choice);
        m_entries << choice;
    }
    // The list is handed over only once its layout is in place, as QScrollArea requires for the
    // content to show.
    listScroll->setWidget(list);
    column->addWidget(listScroll);

    m_selected = textLine({}, 700, 12, TextTone::Body, this);
    column->addWidget(m_selected);
    // Radio buttons exclude each other within one parent. The two modes get a parent of their own,
    // apart from the entry list, so choosing a mode does not clear the chosen entry.
    auto* modes = new QWidget(this);
    auto* modeColumn = new QVBoxLayout(modes);
    modeColumn->setContentsMargins(0, 0, 0, 0);
    m_reverse = new QRadioButton(QStringLiteral("Reverse full entry"), modes);
    m_reverseText = textLine({}, 600, 11, TextTone::Muted, modes);
    m_corrected = new QRadioButton(modes);
    m_correctedText = textLine({}, 600, 11, TextTone::Muted, modes);
    for (QWidget* part : QList<QWidget*>{m_reverse, m_reverseText, m_corrected, m_correctedText})
        modeColumn->addWidget(part);
    connect(m_reverse, &QRadioButton::clicked, this, &StockCorrectionDialog::follow);
    connect(m_corrected, &QRadioButton::clicked, this, &StockCorrectionDialog::follow);
    column->addWidget(modes);
    m_quantity = numberField({}, this);
    // Built with labelled() and not as a FormRows row, because follow() needs the box itself to
    // show or hide it.
    m_quantityBox = labelled(QStringLiteral("Correct quantity"), m_quantity, {}, this);
    // The box was made without a caption, so its title is the only label in it; follow() changes
    // that title to suit the entry.
    m_quantityLabel = m_quantityBox->findChild<QLabel*>();
    column->addWidget(m_quantityBox);
    const FormRows fields {column, this};
    m_hsn = fields.add(QStringLiteral("HSN code (optional)"), makeHsnField(item.hsn_code, this),
                     QStringLiteral("Saved with this correction entry and the ingredient profile."));
    m_reason = fields.addNote(QStringLiteral("Correction reason / note *"), QStringLiteral("Required. Example: Wrong quantity entered."));
    column->addStretch(1);
    m_save = addWriteButtons(this, outer, QStringLiteral("Save Correction"));
    connect(m_save, &QPushButton::clicked, this, &StockCorrectionDialog::save);
    // Comes last because it runs follow(), which uses the texts, the mode buttons and the quantity
    // box made above.
    selectEntry(0);
}

// Runs for a click in the list and once from the constructor. setChecked() does not emit clicked,
// so the changes made here do not call back into this method or follow().
void StockCorrectionDialog::selectEntry(int index)
{
    if (m_candidates.isEmpty())
        return;
    // Set before follow() runs, which reads the entry through this index; save() later uses it
    // too.
    m_selectedIndex = index;
    if (index < m_entries.size())
        m_entries.at(index)->setChecked(true);
    // Another entry starts again from a full reversal.
    m_reverse->setChecked(true);
    // A quantity typed for the previous entry says nothing about this one, so it is not carried
    // over.
    m_quantity->clear();
    follow();
}

// Brings all dependent texts in line with the chosen entry and mode. It only reads the selection
// and changes none of it, so it can be called any number of times.
void StockCorrectionDialog::follow()
{
    if (m_candidates.isEmpty())
        return;
    const InventoryMovementSummary& entry = m_candidates.at(m_selectedIndex);
    const QString unit = entryUnit(entry, m_item);
    const bool adjustment = entry.movement_type == QLatin1String("adjustment");
    m_selected->setText(QStringLiteral("Selected: %1 \u2022 %2 \u2022 %3")
                            .arg(stockMovementTitle(entry.movement_type), formatSignedStockDelta(unit, entryEffect(entry)), entryTime(entry)));
    // The reversal is the entry's effect with its sign turned: an entry that took the stock from
    // 10 to 7 has the effect -3 and is announced as a correction of +3.
    m_reverseText->setText(QStringLiteral("Creates %1 correction.").arg(formatSignedStockDelta(unit, -entryEffect(entry))));
    m_corrected->setText(adjustment ? QStringLiteral("Enter corrected actual count") : QStringLiteral("Enter corrected quantity"));
    m_correctedText->setText(adjustment ? QStringLiteral("Kobu adjusts the current stock by the difference from the original count.")
                                        : QStringLiteral("Kobu adjusts the current stock by the difference from the wrong entry."));
    m_quantityLabel->setText(adjustment ? QStringLiteral("Correct actual count (%1)").arg(m_item.base_unit)
                                        : QStringLiteral("Correct quantity (%1)").arg(m_item.base_unit));
    // labelled() named the field after its first title, so the name has to follow each new title
    // for screen readers.
    m_quantity->setAccessibleName(m_quantityLabel->text());
    m_quantityBox->setVisible(m_corrected->isChecked());
}

void StockCorrectionDialog::save()
{
    if (m_candidates.isEmpty())
        return;
    QPointer<SettingsStockRoomWork> work(&m_work);
    const InventoryItemSummary item = m_item;
    // The entry is copied out, so the write keeps the one chosen at the click even if another is
    // picked while it runs.
    const InventoryMovementSummary entry = m_candidates.at(m_selectedIndex);
    const bool full = !m_corrected->isChecked();
    // Passed on in both modes. Text typed before switching back to the full reversal is still in
    // the hidden field, so `full` is what tells the two cases apart.
    const QString quantity = m_quantity->text();
    const QString hsn = m_hsn->text();
    const QString reason = m_reason->toPlainText();
    // The capture by value takes only the locals above. Naming a member in this body would capture
    // `this` and tie the write to a dialog that may be gone.
    runWrite(this, m_save, [=]() -> QCoro::Task<bool> {
        if (!work)
            return []() -> QCoro::Task<bool> { co_return false; }();
        return work->saveCorrection(item, entry, full, quantity, hsn, reason);
    });
}

// A short form without a scroll body, so the rows and the buttons share one column. The item is
// only shown; the note is the one thing to enter.
StockLowStockDialog::StockLowStockDialog(SettingsStockRoomWork& work, const InventoryItemSummary& item, QWidget* parent)
    : StockRoomDialog(parent)
    , m_work(work)
    , m_item(item)
{
    QVBoxLayout* column = dialogColumn(this, QStringLiteral("Report Low Stock"), 400);
    column->addWidget(textLine(item.name, 800, 15, TextTone::Strong, this));
    column->addWidget(textLine(QStringLiteral("Current: %1 %2 \u00b7 Alert: %3")
                                   .arg(kobuCompactQuantity(item.current_quantity), item.base_unit, item.lowStockLabel()),
                               600, 12, TextTone::Muted, this));
    m_reason = FormRows {column, this}.addNote(QStringLiteral("Low stock note *"),
                                               QStringLiteral("Required. This sends one active alert only, not repeated spam."));
    m_save = addWriteButtons(this, column, QStringLiteral("Send Alert"));
    connect(m_save, &QPushButton::clicked, this, [this] {
        QPointer<SettingsStockRoomWork> work(&m_work);
        const InventoryItemSummary item = m_item;
        const QString note = m_reason->toPlainText();
        runWrite(this, m_save, [work, item, note]() -> QCoro::Task<bool> {
            if (!work)
                return []() -> QCoro::Task<bool> { co_return false; }();
            return work->reportLowStock(item, note);
        });
    });
    m_reason->setFocus();
}

// One form for both cases: a null item means adding. The item is copied into m_item, so the
// pointer need not outlive the constructor, and save() later takes an empty m_item as "add".
StockItemFormDialog::StockItemFormDialog(SettingsStockRoomWork& work, const InventoryItemSummary* item, QWidget* parent)
    : StockRoomDialog(parent)
    , m_work(work)
{
    if (item)
        m_item = *item;
    const StockItemForm start = stockItemFormFor(item);
    // Kept apart from the unit box, because the box cannot show a unit that its list lacks.
    m_chosenUnit = start.baseUnit;
    QVBoxLayout* outer = dialogColumn(this, item ? QStringLiteral("Edit Inventory Item") : QStringLiteral("Add Inventory Item"), 480);
    QVBoxLayout* column = addDialogScrollBody(this, outer, 10, 4);
    const FormRows fields {column, this};
    m_name = fields.add(QStringLiteral("Item name"), nameLineField(start.name, this));
    m_category = fields.add(QStringLiteral("Category"), choiceBox(inventoryCategories(), [](const QString& key) { return kobuInventoryCategoryLabel(key); },
                                                                start.category, this));
    m_unitType = fields.add(QStringLiteral("Unit type"), choiceBox(inventoryUnitTypes(), [](const QString& key) { return kobuInventoryUnitTypeLabel(key); },
                                                                 start.unitType, this));
    // A stored unit outside the list shows pcs, and stays unless changed.
    m_baseUnit = fields.add(QStringLiteral("Base unit"), choiceBox(inventoryUnits(), [](const QString& unit) { return unit; },
                                                                 inventoryUnits().contains(start.baseUnit) ? start.baseUnit : QStringLiteral("pcs"), this));
    m_quantity = numberField(start.quantity, this);
    if (item) {
        // A disabled field keeps its text, so form() still reports the item's quantity although
        // the user cannot edit it here.
        m_quantity->setEnabled(false);
        fields.add(QStringLiteral("Current quantity"), m_quantity, QStringLiteral("Use Adjustment to change current quantity."));
        m_averageCost = numberField(start.averageCost, this);
        m_lastCost = numberField(start.lastCost, this);
        QLabel* averageCaption = nullptr;
        QLabel* lastCaption = nullptr;
        fields.add(QStringLiteral("Average unit cost"), m_averageCost, QString(""), &averageCaption);
        fields.add(QStringLiteral("Last purchase unit cost"), m_lastCost, QString(""), &lastCaption);
        const auto captions = [this, averageCaption, lastCaption] {
            averageCaption->setText(QStringLiteral("Cost per %1 used for reports.").arg(m_chosenUnit));
            lastCaption->setText(QStringLiteral("Latest known cost per %1.").arg(m_chosenUnit));
        };
        captions();
        connect(m_baseUnit, &QComboBox::activated, this, captions);
    } else {
        fields.add(QStringLiteral("Opening quantity"), m_quantity);
        m_openingValue = fields.add(QStringLiteral("Opening stock value"), numberField({}, this), QString(""), &m_openingCaption);
        // The opening cost hint depends on both the value and the quantity, so a change in either
        // one refreshes it.
        connect(m_openingValue, &QLineEdit::textChanged, this, &StockItemFormDialog::followOpeningValue);
        connect(m_quantity, &QLineEdit::textChanged, this, &StockItemFormDialog::followOpeningValue);
        m_name->setFocus();
    }
    connect(m_baseUnit, &QComboBox::activated, this, [this] {
        // `activated` fires only when the user picks an entry, so filling the box in the
        // constructor leaves m_chosenUnit as it was. Picking the entry already shown counts as a
        // choice too.
        m_chosenUnit = m_baseUnit->currentData().toString();
        followOpeningValue();
    });
    m_lowStock = fields.add(QStringLiteral("Low stock alert"), numberField(start.lowStock, this));
    auto* taxes = new QWidget(this);
    auto* taxRow = new QHBoxLayout(taxes);
    taxRow->setContentsMargins(0, 0, 0, 0);
    taxRow->setSpacing(10);
    m_hsn = makeHsnField(start.hsnCode, this);
    m_gst = numberField(start.gstPercent, this);
    m_gst->setPlaceholderText(QStringLiteral("%"));
    taxRow->addWidget(labelled(QStringLiteral("HSN code (optional)"), m_hsn, QStringLiteral("For GST stock records and purchase history."), taxes), 1);
    taxRow->addWidget(labelled(QStringLiteral("GST %"), m_gst, QStringLiteral("Default 5%. Owner/Manager can change this."), taxes), 1);
    column->addWidget(taxes);
    m_supplier = fields.add(QStringLiteral("Supplier (optional)"), nameLineField(start.supplier, this));
    m_reason = fields.addNote(QStringLiteral("Reason / note *"), QStringLiteral("Required for Stock Ledger records."));
    m_reason->setPlainText(start.reason);
    column->addStretch(1);
    m_save = addWriteButtons(this, outer, item ? QStringLiteral("Save Item") : QStringLiteral("Add Item"));
    connect(m_save, &QPushButton::clicked, this, &StockItemFormDialog::save);
    // Sets the first hint when adding. It has to wait until all rows exist, because form() reads
    // the fields below the opening value without checking their pointers.
    followOpeningValue();
    resize(520, 640);
}

// A snapshot of the typed texts, neither trimmed nor parsed. Fields that exist in only one of the
// two cases give an empty string in the other.
StockItemForm StockItemFormDialog::form() const
{
    StockItemForm form;
    form.name = m_name->text();
    form.category = m_category->currentData().toString();
    form.unitType = m_unitType->currentData().toString();
    // Not taken from the box: for a stored unit missing from the list the box shows pcs, while
    // this still gives the stored unit until the user picks an entry.
    form.baseUnit = m_chosenUnit;
    form.quantity = m_quantity->text();
    form.openingValue = m_openingValue ? m_openingValue->text() : QString();
    form.averageCost = m_averageCost ? m_averageCost->text() : QString();
    form.lastCost = m_lastCost ? m_lastCost->text() : QString();
    form.lowStock = m_lowStock->text();
    form.hsnCode = m_hsn->text();
    form.gstPercent = m_gst->text();
    form.supplier = m_supplier->text();
    form.reason = m_reason->toPlainText();
    return form;
}

void StockItemFormDialog::followOpeningValue()
{
    // The caption exists only when adding an item, so calls made while editing end here.
    if (!m_openingCaption)
        return;
    const double cost = stockOpeningUnitCost(form());
    // A cost of zero or less counts as not known yet, and the field's general hint is shown in its
    // place.
    m_openingCaption->setText(cost > 0 ? QStringLiteral("Approx ") + formatCurrency(cost) + QLatin1Char('/') + m_chosenUnit
                                       : QStringLiteral("Optional, used for profit/loss costing"));
}

void StockItemFormDialog::save()
{
    // Checked and saved from the same snapshot. The fields stay editable during the write, so
    // reading them again later could send values that were never checked.
    const StockItemForm typed = form();
    if (!m_work.checkItemForm(typed, m_item.has_value()))
        return;
    QPointer<SettingsStockRoomWork> work(&m_work);
    QPointer<StockItemFormDialog> self(this);
    const std::optional<InventoryItemSummary> existing = m_item;
    runWrite(this, m_save, [work, self, existing, typed]() -> QCoro::Task<bool> {
        // Captures nothing and takes everything by value, as `flow` is a local that is destroyed
        // when the outer lambda returns, while the coroutine may still be waiting. Captured values
        // would then be read from a dead object.
        const auto flow = [](QPointer<SettingsStockRoomWork> work, QPointer<StockItemFormDialog> self,
                             std::optional<InventoryItemSummary> existing, StockItemForm typed) -> QCoro::Task<bool> {
            if (!work)
                co_return false;
            // Editing needs no search for a deleted namesake, so it goes straight to the update.
            if (existing) {
                auto update = work->updateItem(*existing, typed);
                co_return co_await std::move(update);
            }
            // Taken before the first wait and asked again after the lookup and after the question.
            // If it is no longer current, the flow ends with false and writes nothing.
            const RestaurantAction action = work->startAction();
            std::optional<Row> deleted;
            try {
                auto lookup = work->deletedNamesake(typed);
                deleted = co_await std::move(lookup);
            } catch (const std::exception& error) {
                // The failure is reported only while both the work object and the form still
                // exist. Answering false then keeps the form open with what was typed.
                if (work && self)
                    work->reportItemFormFailure(cleanSupabaseErrorText(error));
                co_return false;
            }
            // The form must still exist at this point, since it becomes the parent of the question
            // below.
            if (!action.current() || !self)
                co_return false;
            if (deleted) {
                // A deleted row may lack a value, so each one has a fallback: the typed name, the
                // category "other" and the chosen unit.
                const QString name = stringValue(deleted->value(QStringLiteral("name")), typed.name.trimmed());
                const QString category = kobuInventoryCategoryLabel(stringValue(deleted->value(QStringLiteral("category")), QStringLiteral("other")));
                const QString unit = stringValue(deleted->value(QStringLiteral("base_unit")), typed.baseUnit);
                auto* ask = new StockDeletedItemChoiceDialog(name, category, unit, self);
                auto choice = askDialog(ask);
                // No value means the question was cancelled, which gives up the save but leaves
                // the form open.
                const std::optional<QString> chosen = co_await std::move(choice);
                if (!action.current() || !chosen)
                    co_return false;
                // Any answer other than "reconnect" goes on to createItem below, the same path as
                // when no deleted namesake was found. The word must match the one the choice
                // dialog sets.
                if (*chosen == QLatin1String("reconnect")) {
                    auto reconnect = work->reconnectItem(*deleted, typed);
                    co_return co_await std::move(reconnect);
                }
            }
            auto create = work->createItem(typed);
            co_return co_await std::move(create);
        };
        return flow(work, self, existing, typed);
    });
}

// Asks whether to continue a deleted ingredient's history or start anew. Cancelling closes the
// dialog without setting m_choice.
StockDeletedItemChoiceDialog::StockDeletedItemChoiceDialog(const QString& name, const QString& category, const QString& baseUnit,
                                                           QWidget* parent)
    : QDialog(parent)
{
    QVBoxLayout* column = dialogColumn(this, QStringLiteral("Ingredient was deleted before"), 420);
    column->addWidget(textLine(QStringLiteral("%1 already has old Stock Ledger history (%2 \u2022 %3).\n\nReconnect old history to continue "
                                              "the same ingredient, or create a fresh ingredient from today.")
                                   .arg(name, category, baseUnit),
                               600, 13, TextTone::Body, this));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setFlat(true);
    cancel->setAutoDefault(false);
    QPushButton* fresh = buttons->addButton(QStringLiteral("Create Fresh"), QDialogButtonBox::ActionRole);
    fresh->setAutoDefault(false);
    QPushButton* reconnect = buttons->addButton(QStringLiteral("Reconnect History"), QDialogButtonBox::ActionRole);
    // Enter reconnects the history. The other two buttons have auto-default turned off, so moving
    // the focus to them does not change that.
    reconnect->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(fresh, &QPushButton::clicked, this, [this] {
        // Set before accept(), which emits its signals before it returns; code resumed by them
        // must already find the choice.
        m_choice = QStringLiteral("fresh");
        accept();
    });
    connect(reconnect, &QPushButton::clicked, this, [this] {
        m_choice = QStringLiteral("reconnect");
        accept();
    });
    column->addWidget(buttons);
}

// Only asks for confirmation and a reason. It starts no write and so needs no runWrite: a click
// either closes the dialog at once or leaves it open.
StockDeleteItemDialog::StockDeleteItemDialog(SettingsStockRoomWork& work, const InventoryItemSummary& item, QWidget* parent)
    : StockRoomDialog(parent)
{
    QVBoxLayout* column = dialogColumn(this, QStringLiteral("Delete ingredient?"), 420);
    column->addWidget(textLine(QStringLiteral("Delete %1?\n\nIt will disappear from active Stock Ledger and Velor ingredient selection. "
                                              "Previous movements, completed order deductions and reports will keep the old history.")
                                   .arg(item.name),
                               600, 13, TextTone::Body, this));
    // The stock it holds leaves the books through a ledger entry, said here.
    if (const QString writeOff = stockItemDeletionWriteOffText(item); !writeOff.isEmpty()) {
        // Shown only when there is a write-off text for this item; otherwise the row is left out
        // and no gap remains.
        QLabel* note = textLine(writeOff, 600, 13, TextTone::Body, this);
        note->setObjectName(QStringLiteral("stockDeleteWriteOff"));
        column->addWidget(note);
    }
    m_reason = FormRows {column, this}.addNote(QStringLiteral("Reason / note *"), QStringLiteral("Required for Stock Ledger records."));
    m_save = addWriteButtons(this, column, QStringLiteral("Delete"));
    // The dialog keeps no reference to the work object, just this guard inside the click handler.
    // If the object is gone, or checkReason refuses the note, Delete does nothing more and the
    // dialog stays open.
    QPointer<SettingsStockRoomWork> guard(&work);
    connect(m_save, &QPushButton::clicked, this, [this, guard] {
        if (guard && guard->checkReason(m_reason->toPlainText()))
            accept();
    });
}

// Read by the caller after the dialog was accepted. Outer spaces and line breaks are removed here,
// whereas checkReason was given the text as typed.
QString StockDeleteItemDialog::answer() const
{
    return m_reason->toPlainText().trimmed();
}

} // namespace kobu

/*
 * Builds the three Settings pages of the ownership ledger: the owners list, one owner's tab orders
 * and the payout calculator. The pages hold widgets, while the data lives in the shared work
 * object; clicks call into it, and its changes come back through the follow callbacks, which
 * redraw from its current state. Actions that need an answer run as coroutines: they open a
 * dialog, wait, check that the action still applies and then hand the answer to the work object.
 * Each page sets up its widgets before it starts following, since the redraw uses them.
 */
#include "app/features/ledgers/ownership/ui/ownership_pages.h"

#include "app/features/ledgers/ownership/ownership_work.h"
#include "app/shared/app/settings_tool.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/settings/settings_scroll_page.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/features/ledgers/workforce/ui/workforce_dialogs.h"
#include "app/features/ledgers/workforce/ui/workforce_pages.h"
#include "app/features/ledgers/workforce/workforce_values.h"
#include "app/shared/theme/application_style.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/wrap_layout.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

namespace icon {
// These are Qt resource paths written as plain strings, so a wrong one is not caught when
// compiling.
const QString accountBalance = QStringLiteral(":/icons/workforce/account_balance.svg");
const QString personAdd = QStringLiteral(":/icons/console/person_add.svg");
const QString edit = QStringLiteral(":/icons/console/edit.svg");
const QString remove = QStringLiteral(":/icons/orders/delete.svg");
const QString calendar = QStringLiteral(":/icons/orders/calendar.svg");
const QString pdf = QStringLiteral(":/icons/settings/picture_as_pdf.svg");
const QString chevron = QStringLiteral(":/icons/settings/chevron_right.svg");
} // namespace icon

const QString kLedger = QStringLiteral("Ownership Ledger");

// A label at the left taking the free width, the amount at the right.
QWidget* amountLine(const QString& label, const QString& amount, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    QLabel* name = settingsLabel(label, 700, 13, TextTone::Body, line);
    // Wrapping together with the stretch factor lets a long owner name run onto more lines instead
    // of squeezing the amount at the right.
    name->setWordWrap(true);
    row->addWidget(name, 1);
    QLabel* value = settingsLabel(amount, 900, 13, TextTone::Strong, line);
    value->setObjectName(QStringLiteral("tavinAmount"));
    // The figure carries its label as accessible name, so assistive tools can tell which amount it
    // is; the number alone would not say.
    value->setAccessibleName(label);
    row->addWidget(value, 0, Qt::AlignRight | Qt::AlignVCenter);
    return line;
}

QWidget* heading(const QString& text, QWidget* parent)
{
    QLabel* label = settingsLabel(text, 900, 15, TextTone::Strong, parent);
    label->setContentsMargins(0, 12, 0, 4);
    return label;
}

// A row that runs its action when pressed anywhere on it.
class PressableRow : public QWidget {
public:
    // The action must be callable, because it is invoked without a check and an empty
    // std::function throws when called.
    PressableRow(std::function<void()> action, QWidget* parent)
        : QWidget(parent)
        , m_action(std::move(action))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Qt delivers the release to the widget that took the press even when the pointer has left
        // it. The bounds test therefore lets a user cancel by dragging off the row before letting
        // go, and other mouse buttons do nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_action();
    }

private:
    std::function<void()> m_action;
};

// Handles both adding and editing: without an owner the dialog's answer becomes a new record, with
// one it updates that record. The owner is a copy, so a list reload while the dialog is open
// cannot change what is being edited.
QCoro::Task<> editOwner(QPointer<SettingsTavinOwnershipWork> work, std::optional<TavinOwnerRecord> owner, QWidget* parent)
{
    // Taken before the dialog opens and tested after it closes. Waiting can last as long as the
    // user likes, and an answer that arrives when the action is no longer current must not be
    // saved.
    const RestaurantAction action = work->startAction();
    const std::optional<TavinOwnerEditorDialog::Answer> entry = co_await askDialog(new TavinOwnerEditorDialog(owner, parent));
    // A cancelled dialog gives no entry, which ends here without a write.
    if (!action.current() || !entry)
        co_return;
    co_await work->saveOwner(owner, entry->name, entry->share);
}

// Asks before deleting and passes on the same record that the question named, since both use this
// function's own copy.
QCoro::Task<> confirmDeleteOwner(QPointer<SettingsTavinOwnershipWork> work, TavinOwnerRecord owner, QWidget* parent)
{
    const QList<TavinConfirmDialog::Line> lines {
        {QStringLiteral("Delete %1 from the active owners list? Existing owner tab records remain available in the database.").arg(owner.name)}};
    const RestaurantAction action = work->startAction();
    auto* dialog = new TavinConfirmDialog(QStringLiteral("Delete Owner Record"), lines, QStringLiteral("Delete"), parent);
    const bool confirmed = co_await openDialog(dialog);
    // Both conditions are needed: a confirmation counts for nothing once the action has lapsed,
    // and closing the dialog without confirming leaves the owner in place.
    if (action.current() && confirmed)
        co_await work->deleteOwner(owner);
}

// Serves both date buttons; the flag decides which end of the range is offered in the picker and
// which setter receives the result.
QCoro::Task<> pickPayoutDay(QPointer<SettingsTavinOwnershipWork> work, QPointer<SettingsFrame> frame, bool from, QWidget* parent)
{
    if (!work)
        co_return;
    const QDate wanted = from ? work->payoutFrom() : work->payoutTo();
    const std::optional<QDate> picked = co_await pickTavinLedgerDate(frame.data(), wanted, {}, parent);
    // The work object is tested again because it may have been destroyed while the picker was
    // open. A cancelled picker leaves the range as it was.
    if (!work || !picked)
        co_return;
    if (from)
        work->setPayoutFrom(*picked);
    else
        work->setPayoutTo(*picked);
}

// Checks the range, asks for the deduction method, then leaves calculation, PDF and error messages
// to the work object.
QCoro::Task<> calculatePayout(QPointer<SettingsTavinOwnershipWork> work, QPointer<SettingsFrame> frame, QWidget* parent)
{
    if (!work || !frame)
        co_return;
    // The range is checked before the method dialog opens, so nobody has to choose a method for a
    // period that is then refused.
    const QString refusal = work->payoutRangeRefusal();
    if (!refusal.isEmpty()) {
        frame->showSnack(refusal, true);
        co_return;
    }
    // Started after the range check, so it covers the time the method dialog is open. Cancelling
    // that dialog returns no mode and nothing is calculated.
    const RestaurantAction action = work->startAction();
    const std::optional<QString> mode = co_await askDialog(new TavinDeductionModeDialog(parent));
    if (!action.current() || !mode)
        co_return;
    co_await work->calculateAndPrintTavinPayout(*mode);
}

// Used for amounts that may fall below zero, such as the profit pool and final payouts. Plain
// totals such as sales go through formatCurrency instead.
QString signedMoney(double amount)
{
    return formatSignedCurrency(amount);
}

// Shows the main figures of the PDF in short form. The summary is read while the card is being
// built and not kept, so the reference needs to stay valid for this call alone.
QWidget* payoutSummaryCard(const TavinPayoutSummary& summary, QWidget* parent)
{
    auto* card = new TavinPanelCard(QStringLiteral("Latest Payout Calculation"),
                                    summary.deductionLabel + QStringLiteral(" - ") + tavinAuditDateText(summary.from) + QStringLiteral(" to ")
                                        + tavinAuditDateText(summary.to),
                                    parent);
    card->setObjectName(QStringLiteral("tavinPayoutSummary"));
    QVBoxLayout* column = card->content();
    column->addWidget(amountLine(QStringLiteral("Sales included"), formatCurrency(summary.salesTotal), card));
    column->addWidget(amountLine(QStringLiteral("Owner tabs recorded"), formatCurrency(summary.ownerTabTotal), card));
    column->addWidget(amountLine(QStringLiteral("Salary paid records"), formatCurrency(summary.salaryPaidTotal), card));
    column->addWidget(amountLine(QStringLiteral("Stock purchases"), formatCurrency(summary.stockPurchaseTotal), card));
    column->addWidget(amountLine(summary.deductionLabel, formatCurrency(summary.stockDeductionTotal), card));
    // Uses the same note text as the report's calculation method section, so the two explain the
    // stock cost in the same words.
    QLabel* stockNote = settingsLabel(tavinStockCostNote(summary), 600, 12, TextTone::Muted, card);
    stockNote->setObjectName(QStringLiteral("tavinStockCostNote"));
    stockNote->setWordWrap(true);
    column->addWidget(stockNote);
    column->addWidget(amountLine(QStringLiteral("Profit pool"), signedMoney(summary.profitPool), card));
    column->addWidget(heading(QStringLiteral("Owner Profit Sharing"), card));
    // With no share lines the card ends here, which also leaves out the settlement section below.
    if (summary.ownerShareLines.isEmpty()) {
        column->addWidget(settingsLabel(QStringLiteral("No owner share records are available."), 600, 13, TextTone::Muted, card));
        return card;
    }
    for (const TavinOwnerShareLine& line : summary.ownerShareLines) {
        const QString name = line.ownerName;
        column->addWidget(amountLine(name + QStringLiteral(" base share (") + tavinCleanNumber(line.appliedPercent) + QStringLiteral("%)"),
                                     signedMoney(line.baseShare), card));
        // The own tabs amount is stored as a positive number and negated for display, so 250 is
        // shown as a deduction of 250. This line and the recovery line are left out at zero; an
        // owner with neither gets just the base share and the final payout.
        if (line.ownOwnerTabs > 0)
            column->addWidget(amountLine(name + QStringLiteral(" own owner tabs"), signedMoney(-line.ownOwnerTabs), card));
        if (line.recoveryShare > 0)
            column->addWidget(amountLine(name + QStringLiteral(" recovery from other owner tabs"), signedMoney(line.recoveryShare), card));
        column->addWidget(amountLine(name + QStringLiteral(" final payout"), signedMoney(line.finalPayout), card));
    }
    // The heading appears only together with payments to list. The PDF explains an empty
    // settlement in words, whereas the card simply omits the section.
    if (!summary.settlementLines.isEmpty()) {
        column->addWidget(heading(QStringLiteral("Settlement Statement"), card));
        for (const TavinOwnerSettlementLine& line : summary.settlementLines)
            column->addWidget(amountLine(line.fromOwnerName + QStringLiteral(" pays ") + line.toOwnerName, formatCurrency(line.amount), card));
    }
    return card;
}

} // namespace

// ---- owners ----

TavinOwnersPage::TavinOwnersPage(SettingsFrame& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsTavinOwnershipWork>())
{
    setObjectName(QStringLiteral("settings-tavin-owners-view-%1").arg(state.viewOpenCount()));
    SettingsScrollPage* page = tavinLedgerPage(this, state, QStringLiteral("Owners"),
        QStringLiteral("Create owner records, assign share percentages, and review owner tab orders by owner."));
    auto* panel = new TavinPanelCard(QStringLiteral("Owner Records"), QStringLiteral("Owner share percentages are used by the payout calculator."),
                                     page);
    QPushButton* add = tavinLargeButton(QStringLiteral("Add Owner"), icon::personAdd, panel);
    // A QPointer turns null when the work object is destroyed. The click handlers and the
    // coroutines they start hold this instead of a bare pointer or the page.
    QPointer<SettingsTavinOwnershipWork> work(&m_work);
    tavinOnClick(add, [work](QWidget* at) { return editOwner(work, std::nullopt, at); });
    m_list.placeIn(panel, add, page);
    // Following starts before the load is requested, so the page is already listening when the
    // load state changes.
    m_list.follow(this, &m_work, [this] { rebuildList(); });
    m_work.ensureOwnersLoaded();
}

// Redraws the owner list from the work object's current state. The stages run in order: skip if
// nothing visible changed, show loading or failure, show the empty message, and finally draw the
// cards.
void TavinOwnersPage::rebuildList()
{
    // The strings form a fingerprint of what the list shows, and an equal one leaves the existing
    // widgets alone. Any new field drawn on a card must be added here, or its change will not
    // appear. Shares are compared to four decimals: 33.33331 and 33.33334 both become 33.3333 and
    // count as equal.
    QStringList shape {QString::number(int(m_work.ownersLoad())), m_work.ownersError()};
    for (const TavinOwnerRecord& owner : m_work.owners())
        shape << owner.id << owner.name << QString::number(owner.sharePercent, 'f', 4);
    if (!m_list.startRedraw(shape))
        return;
    // Stops here unless the list is loaded. The callback can start a new load after a failure,
    // because only the loaded and loading states hold ensureOwnersLoaded back.
    if (!m_list.showLoad(tavinListLoad(m_work.ownersLoad()), this, [this] { m_work.ensureOwnersLoaded(); },
                         QStringLiteral("Loading owner records..."), kLedger, m_work.ownersError()))
        return;
    // This test must follow the load check. The list is also empty before the first load finishes,
    // and the page would otherwise claim that there are no owners.
    if (m_work.owners().isEmpty()) {
        m_list.showEmpty(QStringLiteral("No owners added"), QStringLiteral("Add owner records before using Owner Tab orders."));
        return;
    }
    for (int i = 0; i < m_work.owners().size(); ++i)
        m_list.add(ownerCard(i, m_list.holder()));
}

// Builds one card: a pressable heading that opens the owner's page, with the Edit and Delete
// buttons below it.
QWidget* TavinOwnersPage::ownerCard(int index, QWidget* parent)
{
    // Copied out of the list because the handlers below outlive this call, and a reload may
    // replace the list they would otherwise point into.
    const TavinOwnerRecord owner = m_work.owners().at(index);
    const auto [card, column] = tavinRecordCard(QStringLiteral("tavinOwnerCard"), owner.name, parent);
    QPointer<SettingsTavinOwnershipWork> work(&m_work);
    auto* open = new PressableRow([work, owner] {
        if (work)
            work->openTavinOwnerDetail(owner);
    }, card);
    open->setObjectName(QStringLiteral("tavinOwnerOpen"));
    QHBoxLayout* row = tavinRecordHeading(icon::accountBalance, owner.name,
                                          QStringLiteral("Share ") + tavinCleanNumber(owner.sharePercent) + QStringLiteral("%"), open);
    auto* chevron = new KobuSharpSvgIcon(icon::chevron, std::nullopt, 20, 20, open);
    chevron->setColorTone(TextTone::Muted);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    open->setLayout(row);
    column->addWidget(open);
    KobuWrapLayout* wrap = tavinButtonRow(card);
    // The helper returns the wrapping layout, not a widget. The widget that carries it must be the
    // buttons' parent, and it is what goes into the card's column.
    QWidget* buttons = wrap->parentWidget();
    QPushButton* edit = tavinLedgerButton(QStringLiteral("Edit"), icon::edit, false, buttons);
    tavinOnClick(edit, [work, owner](QWidget* at) { return editOwner(work, owner, at); });
    QPushButton* remove = tavinLedgerButton(QStringLiteral("Delete"), icon::remove, false, buttons);
    tavinOnClick(remove, [work, owner](QWidget* at) { return confirmDeleteOwner(work, owner, at); });
    wrap->addWidget(edit);
    wrap->addWidget(remove);
    column->addWidget(buttons);
    return card;
}

// ---- one owner's tabs ----

TavinOwnerDetailPage::TavinOwnerDetailPage(SettingsFrame& state, QWidget* parent)
    : QWidget(parent)
    , m_work(*state.tool<SettingsTavinOwnershipWork>())
    , m_ownerId(m_work.selectedOwnerId())
{
    // The owner id is fixed when the page is built, so a later selection does not switch this page
    // to another owner. The id is read through m_work, which means that m_work must be declared
    // before it in the class.
    setObjectName(QStringLiteral("settings-tavin-owner-detail-view-%1-%2").arg(state.viewOpenCount()).arg(m_ownerId));
    // A name made of spaces alone would give a blank title, so it is trimmed and replaced by a
    // general word.
    const QString name = m_work.selectedOwnerName().trimmed();
    SettingsScrollPage* page = tavinLedgerPage(this, state, name.isEmpty() ? QStringLiteral("Owner") : name,
                                               QStringLiteral("Owner tab order details assigned to this owner."));
    page->column()->addLayout(m_list.layout());
    page->column()->addStretch(1);
    m_list.follow(this, &m_work, [this] { rebuildList(); });
    m_work.ensureOwnerTabsLoaded(m_ownerId);
}

// Follows the same stages as the owners list, but an empty result still gets a panel, because the
// total belongs in its subtitle.
void TavinOwnerDetailPage::rebuildList()
{
    const SettingsTavinOwnershipWork::OwnerTabs tabs = m_work.ownerTabs(m_ownerId);
    // The total is part of the fingerprint because it covers tabs beyond the newest ones listed.
    // If an older tab changes, the rows stay the same and the total is the only sign that a redraw
    // is due.
    QStringList shape {QString::number(int(tabs.load)), tabs.error, QString::number(tabs.total, 'f', 4)};
    for (const TavinOwnerTabRecord& tab : tabs.newest)
        shape << tab.orderNumber << tab.detailText() << QString::number(tab.tabTotal, 'f', 4);
    if (!m_list.startRedraw(shape))
        return;
    if (!m_list.showLoad(tavinListLoad(tabs.load), this, [this] { m_work.ensureOwnerTabsLoaded(m_ownerId); },
                         QStringLiteral("Loading owner tab orders..."), kLedger, tabs.error))
        return;
    auto* panel = new TavinPanelCard(QStringLiteral("Owner Tab Orders"),
                                     QStringLiteral("Total owner tab value: ") + formatCurrency(tabs.total), m_list.holder());
    panel->setObjectName(QStringLiteral("tavinOwnerTabs"));
    // There is no return after the empty card; the loop below then has nothing to go through and
    // the panel is still added at the end.
    if (tabs.newest.isEmpty()) {
        panel->content()->addWidget(new EmptyStateCard(QStringLiteral("No owner tabs yet"),
                                                       QStringLiteral("Owner Tab orders selected from the Orders page will appear here."),
                                                       panel));
    }
    for (const TavinOwnerTabRecord& tab : tabs.newest) {
        QFrame* row = settingsSurface(SurfaceTone::Soft, panel);
        row->setObjectName(QStringLiteral("tavinOwnerTabRow"));
        row->setAccessibleName(tab.orderNumber);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(12);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(settingsLabel(tab.orderNumber, 900, 14, TextTone::Strong, row));
        text->addWidget(settingsLabel(tab.detailText(), 600, 12, TextTone::Muted, row));
        line->addLayout(text, 1);
        line->addWidget(settingsLabel(formatCurrency(tab.tabTotal), 900, 14, TextTone::Strong, row), 0,
                        Qt::AlignVCenter);
        panel->content()->addWidget(row);
        panel->content()->addSpacing(8);
    }
    m_list.add(panel);
}

// ---- payout calculator ----

TavinPayoutPage::TavinPayoutPage(SettingsFrame& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsTavinOwnershipWork>())
{
    // Sets up the calculator's controls without their current values. Date texts, switch states
    // and the button's caption are filled in by refresh, so there is one place that copies the
    // work object's state to the screen.
    setObjectName(QStringLiteral("settings-tavin-payout-view-%1").arg(state.viewOpenCount()));
    SettingsScrollPage* page = tavinLedgerPage(this, state, QStringLiteral("Payout Calculator"),
        QStringLiteral("Calculate payout using sales, owner tabs, salary payments, stock purchases, and one selected stock deduction method."));
    auto* panel = new TavinPanelCard(QStringLiteral("Date Range & Inputs"),
                                     QStringLiteral("Future dates are locked. Select the date range and factors to include, then choose the "
                                                    "stock deduction method when generating the report."),
                                     page);
    QPointer<SettingsTavinOwnershipWork> work(&m_work);
    QPointer<SettingsFrame> frame(&state);

    KobuWrapLayout* periodWrap = tavinButtonRow(panel);
    QWidget* periods = periodWrap->parentWidget();
    // The second text of each pair is the key passed to setTavinPayoutPeriod. A misspelled key
    // would go unnoticed, since unknown values select the monthly period.
    for (const auto& [label, period] : {std::pair {"Daily", "daily"}, std::pair {"Weekly", "weekly"}, std::pair {"Monthly", "monthly"}}) {
        QPushButton* button = tavinLedgerButton(QLatin1String(label), QString(), false, periods);
        const QString key = QLatin1String(period);
        connect(button, &QPushButton::clicked, this, [work, key] {
            if (work)
                work->setTavinPayoutPeriod(key);
        });
        periodWrap->addWidget(button);
    }
    panel->content()->addWidget(periods);
    panel->content()->addSpacing(10);

    KobuWrapLayout* dateWrap = tavinButtonRow(panel);
    QWidget* dates = dateWrap->parentWidget();
    m_from = tavinLedgerButton(QString(), icon::calendar, false, dates);
    m_from->setObjectName(QStringLiteral("tavinPayoutFrom"));
    tavinOnClick(m_from, [work, frame](QWidget* at) { return pickPayoutDay(work, frame, true, at); });
    m_to = tavinLedgerButton(QString(), icon::calendar, false, dates);
    m_to->setObjectName(QStringLiteral("tavinPayoutTo"));
    tavinOnClick(m_to, [work, frame](QWidget* at) { return pickPayoutDay(work, frame, false, at); });
    dateWrap->addWidget(m_from);
    dateWrap->addWidget(m_to);
    panel->content()->addWidget(dates);
    panel->content()->addSpacing(10);

    using Setter = void (SettingsTavinOwnershipWork::*)(bool);
    // The order here must match the list of states in refresh, because a checkbox and its state
    // are paired by position alone.
    const QList<std::pair<QString, Setter>> switches {
        {QStringLiteral("Include owner tabs"), &SettingsTavinOwnershipWork::setIncludeOwnerTabs},
        {QStringLiteral("Include salary paid records"), &SettingsTavinOwnershipWork::setIncludeSalaryPayments},
        {QStringLiteral("Include stock purchase value"), &SettingsTavinOwnershipWork::setIncludeStockPurchases},
    };
    for (const auto& [label, setter] : switches) {
        auto* box = new QCheckBox(label, panel);
        box->setFont(kobuWindowsFont(700, 13));
        setTextTone(box, TextTone::Body);
        // The handler captures this plain copy of the member pointer, so it does not depend on the
        // loop's own binding.
        const Setter set = setter;
        connect(box, &QCheckBox::toggled, this, [work, set](bool on) {
            if (work)
                (work->*set)(on);
        });
        m_switches.append(box);
        panel->content()->addWidget(box);
    }
    // Refers to the stock purchase switch directly above it; the left margin indents the note
    // under that switch, so it should stay next to it.
    QLabel* note = settingsLabel(QStringLiteral("This is treated as a selected payout expense factor."), 600, 12, TextTone::Muted, panel);
    note->setContentsMargins(26, 0, 0, 0);
    panel->content()->addWidget(note);
    panel->content()->addSpacing(14);

    m_calculate = tavinLargeButton(QString(), icon::pdf, panel);
    m_calculate->setObjectName(QStringLiteral("tavinPayoutCalculate"));
    tavinOnClick(m_calculate, [work, frame](QWidget* at) { return calculatePayout(work, frame, at); });
    panel->content()->addWidget(m_calculate);
    page->column()->addWidget(panel);
    page->column()->addSpacing(12);
    page->column()->addLayout(m_result.layout());
    page->column()->addStretch(1);
    // This comes last because refresh uses the date buttons, the switches and the calculate
    // button, all of which must exist by then.
    m_result.follow(this, &m_work, [this] { refresh(); });
}

// Copies the work object's state into the controls on each change, then replaces the result card
// if a different result is to be shown.
void TavinPayoutPage::refresh()
{
    m_from->setText(QStringLiteral("From ") + tavinAuditDateText(m_work.payoutFrom()));
    m_to->setText(QStringLiteral("To ") + tavinAuditDateText(m_work.payoutTo()));
    // One entry per switch, in the order in which they were created. Adding a switch without an
    // entry here would make the loop read past the end of this list.
    const QList<bool> on {m_work.includeOwnerTabs(), m_work.includeSalaryPayments(), m_work.includeStockPurchases()};
    for (int i = 0; i < m_switches.size(); ++i) {
        // Setting a checkbox from code also emits toggled, which would call the work object's
        // setter from inside a redraw. The blocker silences that until the end of each pass.
        const QSignalBlocker quiet(m_switches[i]);
        m_switches[i]->setChecked(on[i]);
    }
    const bool busy = m_work.isPayoutBusy();
    // The button is disabled during a run, so a second calculation cannot be started from it
    // before the first one ends.
    m_calculate->setEnabled(!busy);
    // A single ampersand in a button's text marks a shortcut key; doubling it shows one ampersand.
    m_calculate->setText(busy ? QStringLiteral("Generating Report...") : QStringLiteral("Calculate Payout && Generate PDF"));
    // The summary is drawn again only when another one is shown.
    const std::optional<TavinPayoutSummary>& summary = m_work.lastPayoutSummary();
    // The serial number stands for the result. Storing a new one raises it, for example from 4 to
    // 5, and the card is rebuilt even if the figures are equal; changing the busy state alone
    // leaves it at 4 and keeps the card. Without a summary there is no card to add.
    if (!m_result.startRedraw({summary ? QString::number(m_work.payoutResultSerial()) : QString()}))
        return;
    if (summary)
        m_result.add(payoutSummaryCard(*summary, m_result.holder()));
}

// Links each view name to a function that creates its page under the given parent. The written
// return type gives all three functions the same signature, although each creates a different page
// class. The names come from the work class, so navigation and registration use the same
// constants.
void registerOwnershipWidgets(SettingsPageTable& table)
{
    table.addPage(SettingsTavinOwnershipWork::kOwnersView,
                  [](SettingsFrame& state, QWidget* parent) -> QWidget* { return new TavinOwnersPage(state, parent); });
    table.addPage(SettingsTavinOwnershipWork::kOwnerDetailView,
                  [](SettingsFrame& state, QWidget* parent) -> QWidget* { return new TavinOwnerDetailPage(state, parent); });
    table.addPage(SettingsTavinOwnershipWork::kPayoutView,
                  [](SettingsFrame& state, QWidget* parent) -> QWidget* { return new TavinPayoutPage(state, parent); });
}

} // namespace kobu

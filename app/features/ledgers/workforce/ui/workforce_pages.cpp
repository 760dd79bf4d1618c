/*
 * Builds the ledger's home page and staff payroll page, along with the buttons, cards and record
 * list that make them up. registerWorkforceWidgets hands the page builders to the settings table,
 * and the home page's cards open child views through the work object. TavinStaffPage places its
 * list, follows the work object's changed signal and then asks for the staff; the list is redrawn
 * only when the joined text of what it shows differs. A click starts a coroutine flow on its own,
 * so buttons guard the work object with a QPointer and carry copies of what they need.
 */
#include "app/features/ledgers/workforce/ui/workforce_pages.h"

#include "app/shared/app/settings_tool.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/settings/settings_scroll_page.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/settings/settings_tool_cards.h"
#include "app/features/ledgers/workforce/ui/workforce_flows.h"
#include "app/features/ledgers/workforce/workforce_work.h"
#include "app/shared/theme/application_style.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/wrap_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kTag = QStringLiteral("[Kobu Workforce]");

namespace icon {
const QString badge = QStringLiteral(":/icons/workforce/badge.svg");
const QString accountBalance = QStringLiteral(":/icons/workforce/account_balance.svg");
const QString calculate = QStringLiteral(":/icons/workforce/calculate.svg");
const QString requestQuote = QStringLiteral(":/icons/workforce/request_quote.svg");
const QString eventAvailable = QStringLiteral(":/icons/workforce/event_available.svg");
const QString history = QStringLiteral(":/icons/workforce/history.svg");
const QString checklist = QStringLiteral(":/icons/workforce/checklist.svg");
const QString receipt = QStringLiteral(":/icons/orders/receipt_long.svg");
const QString personAdd = QStringLiteral(":/icons/console/person_add.svg");
const QString tune = QStringLiteral(":/icons/console/tune.svg");
const QString payments = QStringLiteral(":/icons/orders/payments.svg");
const QString edit = QStringLiteral(":/icons/console/edit.svg");
const QString remove = QStringLiteral(":/icons/orders/delete.svg");
} // namespace icon

} // namespace

// Every ledger button: outlined, or filled in the primary colours.
QPushButton* tavinLedgerButton(const QString& text, const QString& svg, bool filled, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(kobuWindowsFont(800, 13));
    if (filled) {
        button->setProperty("kobuChoice", QStringLiteral("selected"));
        // As tall as the outlined buttons beside it.
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 0 14px; border-radius: 16px; min-height: 38px; }"));
        if (!svg.isEmpty())
            setToneIcon(button, svg, 16, TextTone::OnPrimary);
    } else {
        button->setProperty("kobuOutlined", true);
        setTextTone(button, TextTone::Strong);
        if (!svg.isEmpty())
            setToneIcon(button, svg, 16, TextTone::Strong);
    }
    return button;
}

// Runs a flow from a button without holding the page: the page may be
// rebuilt while a dialog is open.
void tavinOnClick(QPushButton* button, std::function<QCoro::Task<>(QWidget*)> flow)
{
    // The button is the connection's context, so the closure, with flow inside it, goes when the
    // button does, even while a dialog is open. A coroutine lambda reads its captures from that
    // closure, so one passed here must not use them after its first wait. The window, not the
    // page, is given as the dialogs' parent.
    QObject::connect(button, &QPushButton::clicked, button, [button, flow] { runDetached(flow(button->window()), kTag); });
}

QPushButton* tavinLargeButton(const QString& text, const QString& svg, QWidget* parent)
{
    QPushButton* button = tavinLedgerButton(text, svg, true, parent);
    // A second setStyleSheet replaces the first whole, so padding and radius are repeated here
    // beside the taller min-height.
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 0 14px; border-radius: 16px; min-height: 42px; }"));
    return button;
}

// Gives the layout, not the row: the caller reaches the row widget through parentWidget(), makes
// its buttons children of it, and has to add it to a layout itself.
KobuWrapLayout* tavinButtonRow(QWidget* parent, int gap)
{
    auto* row = new QWidget(parent);
    auto* wrap = new KobuWrapLayout(gap, gap, row);
    wrap->setContentsMargins(0, 0, 0, 0);
    return wrap;
}

TavinRecordCard tavinRecordCard(const QString& objectName, const QString& name, QWidget* parent)
{
    QFrame* card = settingsSurface(SurfaceTone::Soft, parent);
    card->setObjectName(objectName);
    card->setAccessibleName(name);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    return {card, column};
}

// The labels and the icon are made as children of parent, while the returned row has no parent
// yet; the caller must add it to a layout of that same widget. The text column takes the spare
// width and the icon keeps to the top.
QHBoxLayout* tavinRecordHeading(const QString& svg, const QString& name, const QString& detail, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new SettingsToolIcon(svg, parent), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(settingsLabel(name, 900, 15, TextTone::Strong, parent));
    text->addWidget(settingsLabel(detail, 600, 13, TextTone::Muted, parent));
    row->addLayout(text, 1);
    return row;
}

// The layout starts without a parent, so holder() gives null until placeIn has put it in a panel.
TavinRecordList::TavinRecordList(int spacing)
    : m_layout(new QVBoxLayout)
{
    m_layout->setSpacing(spacing);
}

QWidget* TavinRecordList::holder() const
{
    return m_layout->parentWidget();
}

// Calls redraw on three occasions: when the tool changes, when the theme changes and once right
// away. Call it after placeIn, as that first redraw already needs holder() as the parent of its
// cards.
void TavinRecordList::follow(QWidget* page, SettingsTool* tool, std::function<void()> redraw)
{
    QObject::connect(tool, &SettingsTool::changed, page, redraw);
    redrawOnThemeChange(page, [this, redraw] {
        // A theme change leaves the shape as it was, so the remembered text is cleared or
        // startRedraw would skip the redraw.
        m_shown.clear();
        redraw();
    });
    redraw();
}

// True means the list was emptied and the caller must fill it again; false means nothing changed
// and the cards stay. The shape needs some text in it, as an empty one equals the cleared m_shown
// and draws nothing.
bool TavinRecordList::startRedraw(const QStringList& shape)
{
    // The separator keeps neighbouring values apart: without it "ab", "c" and "a", "bc" would both
    // join to "abc", and a change between them would be missed.
    const QString next = shape.join(QChar(0x1F));
    if (next == m_shown)
        return false;
    m_shown = next;
    // takeAt hands over the item, which is deleted here, but not its widget. Hiding takes the
    // widget off the screen at once; deleteLater waits for the event loop, since the redraw may
    // have begun in a click on that very widget, such as Retry.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    return true;
}

bool TavinRecordList::showLoad(TavinListLoad load, QObject* context, std::function<void()> reload, const QString& loading,
                               const QString& ledger, const QString& error)
{
    switch (load) {
    case TavinListLoad::Idle:
        // The reload waits for the event loop instead of running inside the redraw, where a change
        // it signals would start a second redraw within the first. The timer is dropped if context
        // is destroyed before it fires. Until then Idle shows the same card as Loading.
        QTimer::singleShot(0, context, std::move(reload));
        [[fallthrough]];
    case TavinListLoad::Loading:
        add(new LoadingCard(loading, holder()));
        return false;
    case TavinListLoad::Failed:
        // arg works on the fixed text alone and the error is joined on afterwards, so a percent
        // sign in the error is left as it is.
        add(new WarningCard(QStringLiteral("Database setup required"),
                            QStringLiteral("The %1 needs its included database setup applied before records can be loaded. Details: ")
                                    .arg(ledger)
                                + error,
                            holder()));
        return false;
    case TavinListLoad::Loaded:
        break;
    }
    return true;
}

void TavinRecordList::showEmpty(const QString& title, const QString& text)
{
    add(new EmptyStateCard(title, text, holder()));
}

void TavinRecordList::add(QWidget* widget)
{
    m_layout->addWidget(widget);
}

// main goes into the panel outside m_layout, so a redraw does not remove it. From here on holder()
// is the panel, and the closing stretch takes up the spare height below it.
void TavinRecordList::placeIn(TavinPanelCard* panel, QPushButton* main, SettingsScrollPage* page)
{
    panel->content()->addWidget(main);
    panel->content()->addSpacing(14);
    panel->content()->addLayout(m_layout);
    page->column()->addWidget(panel);
    page->column()->addStretch(1);
}

// Sets page's one layout, so the caller adds to the returned scroll page's column and not to page.
// No stretch is added here; placeIn closes the column.
SettingsScrollPage* tavinLedgerPage(QWidget* page, SettingsFrame& state, const QString& title, const QString& subtitle)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new SettingsScrollPage(page);
    outer->addWidget(scroll);
    scroll->column()->addWidget(new SettingsIntroCard(state.displayRestaurantName(), title, subtitle, scroll));
    scroll->column()->addSpacing(12);
    return scroll;
}

TavinPanelCard::TavinPanelCard(const QString& title, const QString& subtitle, QWidget* parent)
    : KobuCardFrame(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(settingsLabel(title, 900, 18, TextTone::Strong, this));
    column->addSpacing(4);
    column->addWidget(settingsLabel(subtitle, 600, 13, TextTone::Muted, this));
    column->addSpacing(14);
    m_content = new QVBoxLayout;
    m_content->setSpacing(0);
    column->addLayout(m_content);
    refreshTheme();
}

void TavinPanelCard::applyTheme()
{
    setCardLook(kobuSurface(this), kobuBorder(this), 28);
}

namespace {

// The ledger home's cards, laid out for the layout in use.
class TavinOperationsPage : public KobuThemedWidget {
public:
    TavinOperationsPage(SettingsFrame& state, QWidget* parent)
        : KobuThemedWidget(parent)
        , m_state(state)
        , m_page(new SettingsScrollPage(this))
    {
        setObjectName(QStringLiteral("settings-tavin-operations-home-view-%1").arg(state.viewOpenCount()));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_page);
        // Items added to the column: 0 the intro card, 1 the gap, 2 the stretch. applyTheme puts
        // the tool cards in at 2, which pushes the stretch down, so a change in this order must be
        // matched there.
        m_page->column()->addWidget(new SettingsIntroCard(
            state.displayRestaurantName(), QStringLiteral("Workforce & Ownership Ledger"),
            QStringLiteral("Keep payroll records, owner share records, owner tabs and payout calculations together."), m_page));
        m_page->column()->addSpacing(12);
        m_page->column()->addStretch(1);
        // Comes last, since applyTheme needs the filled column and, being virtual, cannot reach
        // this class from the base constructor.
        refreshTheme();
    }

protected:
    void applyTheme() override
    {
        if (m_section && m_sectionDesktop == isDesktop())
            return;
        m_sectionDesktop = isDesktop();
        if (m_section) {
            m_section->hide();
            m_section->deleteLater();
        }
        m_section = buildSection(m_sectionDesktop);
        // After a switch of layout the new section takes place 2 and the hidden old one moves to
        // 3, where it takes no room until it is deleted.
        m_page->column()->insertWidget(2, m_section);
    }

private:
    QWidget* buildSection(bool desktop)
    {
        struct Tool {
            const char* title;
            const char* action;
            const char* description;
            QString icon;
            const char* view;
        };
        const QList<Tool> tools {
            {"Staff Payroll", "Open Staff",
             "Create staff records, track attendance, apply salary additions or deductions, and record salary payments.",
             icon::badge, "tavinStaff"},
            {"Owners", "Open Owners", "Create owners with profit share percentages and review owner tab orders by owner.",
             icon::accountBalance, "tavinOwners"},
            {"Payout Calculator", "Open Calculator",
             "Calculate daily, weekly, monthly, or custom payout reports with owner tabs, salaries, and stock usage.",
             icon::calculate, "tavinPayout"},
            {"GST-Ready Report Generator", "Open Generator",
             "Generate accountant-ready GST CSV, XLSX, or PDF reports with confirmed SAC, HSN, GSTIN, item tax, sales, and "
             "stock purchase records.",
             icon::requestQuote, "tavinGstReport"},
        };
        QList<QWidget*> cards;
        QPointer<SettingsTavinOperationsWork> ledger(m_state.tool<SettingsTavinOperationsWork>());
        for (const Tool& tool : tools) {
            const QString view = QLatin1String(tool.view);
            // Made without a parent, as the section they are handed to is built only after the
            // loop.
            cards << settingsActionCard(m_state, QLatin1String(tool.title), QLatin1String(tool.description), tool.icon,
                                        QLatin1String(tool.action),
                                        [ledger, view] {
                                            if (ledger)
                                                ledger->openTavinOperationsChildView(view);
                                        },
                                        nullptr);
        }
        auto* section = new SettingsSection(QStringLiteral("Ledger Tools"), QStringLiteral("Open a ledger section to continue."),
                                            cards, desktop, 12, m_page);
        section->setObjectName(QStringLiteral("tavinLedgerTools"));
        return section;
    }

    SettingsFrame& m_state;
    SettingsScrollPage* m_page;
    QWidget* m_section = nullptr;
    bool m_sectionDesktop = true;
};

} // namespace

QWidget* buildTavinOperationsView(SettingsFrame& state, QWidget* parent)
{
    return new TavinOperationsPage(state, parent);
}

// The work object has to exist before the page is built, as m_work is bound to it at once. The
// list must be placed before it follows, and the staff are asked for last, when the list already
// hears of changes.
TavinStaffPage::TavinStaffPage(SettingsFrame& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsTavinOperationsWork>())
{
    setObjectName(QStringLiteral("settings-tavin-staff-view-%1").arg(state.viewOpenCount()));
    SettingsScrollPage* page = tavinLedgerPage(
        this, state, QStringLiteral("Staff Payroll"),
        QStringLiteral("Create staff records, enter salaries, record attendance, manage salary adjustments, and save salary payments."));
    auto* panel = new TavinPanelCard(QStringLiteral("Staff Records"),
                                     QStringLiteral("Use salary payments as signed records for future reference."), page);
    KobuWrapLayout* wrap = tavinButtonRow(panel, 10);
    QWidget* reports = wrap->parentWidget();
    QPointer<SettingsTavinOperationsWork> work(&m_work);
    QPushButton* payments = tavinLedgerButton(QStringLiteral("Complete Staff Payment History"), icon::receipt, false, reports);
    tavinOnClick(payments, [work](QWidget* at) -> QCoro::Task<> {
        if (work)
            co_await showTavinAllStaffPaymentHistoryDialog(work, at);
    });
    QPushButton* attendance = tavinLedgerButton(QStringLiteral("Staff Attendance History"), icon::checklist, false, reports);
    tavinOnClick(attendance, [work](QWidget* at) -> QCoro::Task<> {
        if (work)
            co_await showTavinAllStaffAttendanceHistoryDialog(work, at);
    });
    wrap->addWidget(payments);
    wrap->addWidget(attendance);
    panel->content()->addWidget(reports);
    panel->content()->addSpacing(12);
    QPushButton* add = tavinLargeButton(QStringLiteral("Add Staff"), icon::personAdd, panel);
    tavinOnClick(add, [work](QWidget* at) -> QCoro::Task<> {
        if (work)
            co_await showAddTavinStaffDialog(work, at);
    });
    m_list.placeIn(panel, add, page);
    m_list.follow(this, &m_work, [this] { rebuildList(); });
    m_work.ensureStaffLoaded();
}

void TavinStaffPage::rebuildList()
{
    // Only a change of what the list shows redraws it.
    QStringList shape {QString::number(int(m_work.staffLoad())), m_work.staffLoadError()};
    // The id and the three values on the card go into the shape; a further value drawn there has
    // to be added here or its change would not show. Salaries are compared to three decimals, so
    // 100.0001 and 100.0002 both read 100.000 and cause no redraw.
    for (const TavinStaffMember& member : m_work.staffMembers())
        shape << member.id << member.name << member.roleCategory << QString::number(member.salaryAmount, 'f', 3);
    if (!m_list.startRedraw(shape))
        return;
    const TavinListLoad load = tavinListLoad(m_work.staffLoad());
    const auto reload = [this] {
        // This runs later from the timer, and by then another caller may have started the load, so
        // the state is checked again.
        if (m_work.staffLoad() == SettingsTavinOperationsWork::StaffLoad::Idle)
            m_work.ensureStaffLoaded();
    };
    if (!m_list.showLoad(load, this, reload, QStringLiteral("Loading staff records..."), QStringLiteral("Workforce Ledger"),
                         m_work.staffLoadError())) {
        if (load == TavinListLoad::Failed) {
            // A failed load is not kept: the page offers to read again.
            QPushButton* retry = tavinLedgerButton(QStringLiteral("Retry"), icon::history, false, m_list.holder());
            retry->setObjectName(QStringLiteral("tavinStaffRetry"));
            QPointer<SettingsTavinOperationsWork> work(&m_work);
            connect(retry, &QPushButton::clicked, retry, [work] {
                if (work)
                    work->ensureStaffLoaded();
            });
            // Placed through layout() because add() takes no alignment; left aligned, the button
            // keeps its own width. The next redraw clears it with the card.
            m_list.layout()->addWidget(retry, 0, Qt::AlignLeft);
        }
        return;
    }
    // Reached only once the load is done, so an empty list here means that there are no staff, not
    // that they are still on the way.
    if (m_work.staffMembers().isEmpty()) {
        m_list.showEmpty(QStringLiteral("No staff added"), QStringLiteral("Add staff records to begin payroll tracking."));
        return;
    }
    for (int i = 0; i < m_work.staffMembers().size(); ++i)
        m_list.add(staffCard(i, m_list.holder()));
}

QWidget* TavinStaffPage::staffCard(int index, QWidget* parent)
{
    // A copy, because the button lambdas below keep it after the list may have been reloaded; a
    // flow gets the member as this card showed it.
    const TavinStaffMember member = m_work.staffMembers().at(index);
    const auto [card, column] = tavinRecordCard(QStringLiteral("tavinStaffCard"), member.name, parent);
    column->addLayout(tavinRecordHeading(icon::badge, member.name,
                                         tavinRoleLabel(member.roleCategory) + QStringLiteral(" - Salary ") + formatCurrency(member.salaryAmount),
                                         card));
    KobuWrapLayout* wrap = tavinButtonRow(card);
    QWidget* buttons = wrap->parentWidget();
    QPointer<SettingsTavinOperationsWork> work(&m_work);
    using Flow = QCoro::Task<> (*)(SettingsTavinOperationsWork*, TavinStaffMember, QWidget*);
    // The flows share one signature, so a single loop can build the buttons; the bool is the
    // filled flag, set for Salary Paid alone.
    const QList<std::tuple<QString, QString, bool, Flow>> actions {
        {QStringLiteral("Attendance"), icon::eventAvailable, false, &showTavinAttendanceDialog},
        {QStringLiteral("Addition / Deduction"), icon::tune, false, &showTavinSalaryAdjustmentDialog},
        {QStringLiteral("Salary Paid"), icon::payments, true, &showTavinSalaryPaymentDialog},
        {QStringLiteral("Salary History"), icon::history, false, &showTavinSalaryHistoryDialog},
        {QStringLiteral("Edit"), icon::edit, false, &showEditTavinStaffDialog},
        {QStringLiteral("Delete"), icon::remove, false, &confirmDeleteTavinStaff},
    };
    for (const auto& [label, svg, filled, flow] : actions) {
        QPushButton* button = tavinLedgerButton(label, svg, filled, buttons);
        // flow is a structured binding into the local actions list, and such bindings cannot be
        // captured before C++20, so the function pointer is copied first.
        const Flow run = flow;
        tavinOnClick(button, [work, member, run](QWidget* at) -> QCoro::Task<> {
            if (work)
                co_await run(work, member, at);
        });
        wrap->addWidget(button);
    }
    column->addWidget(buttons);
    return card;
}

void registerWorkforceWidgets(SettingsPageTable& table)
{
    table.addPage(SettingsTavinOperationsWork::kHomeView,
                  [](SettingsFrame& state, QWidget* parent) { return buildTavinOperationsView(state, parent); });
    table.addPage(SettingsTavinOperationsWork::kStaffView,
                  [](SettingsFrame& state, QWidget* parent) -> QWidget* { return new TavinStaffPage(state, parent); });
    table.addCard(settings_card::workforce, [](SettingsFrame& state, bool, QWidget* parent) {
        // The card may still be clicked after the work object is gone; the guarded pointer then
        // makes the click do nothing.
        QPointer<SettingsTavinOperationsWork> work(state.tool<SettingsTavinOperationsWork>());
        return settingsActionCard(state, QStringLiteral("Workforce & Ownership Ledger"),
                                  QStringLiteral("Keep staff payroll, owner shares, owner tabs and payout calculations in one ledger."),
                                  settings_icon::groups, QStringLiteral("Open Ledger"),
                                  [work] {
                                      if (work)
                                          work->openTavinOperationsView();
                                  },
                                  parent);
    });
}

} // namespace kobu

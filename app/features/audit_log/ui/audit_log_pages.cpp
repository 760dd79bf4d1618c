/*
 * Builds the audit log screens of the settings area and registers them, with the card that leads
 * to them, in the page table. SettingsAuditLogWork holds the data: the pages read logs, filters
 * and dates from it, and clicks call back into it through guarded pointers. The Logs and
 * Access/Share pages do not patch their widgets when the tool emits changed; they retire the old
 * content and build it again from the current state. What has to survive a rebuild is therefore
 * kept outside the rebuilt widgets, such as the set of open entries and the search field. The home
 * page is built once and does not listen for changes.
 */
#include "app/features/audit_log/ui/audit_log_pages.h"

#include "app/features/audit_log/audit_log_work.h"
#include "app/shared/app/settings_tool.h"
#include "app/shared/widgets/settings/settings_date_range.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/settings/settings_scroll_page.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/settings/settings_tool_cards.h"
#include "app/shared/theme/ui/press_motion.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/collapsible.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/themed_widget.h"
#include "app/shared/widgets/wrap_layout.h"
#include "platform/clock.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kobu {

namespace {

// Given to each runDetached call here, so the two PDF and load tasks and the date question run
// under one tag.
const QString kAuditTag = QStringLiteral("[Kobu Audit]");

namespace icon {
// Paths starting with ":/" are looked up in Qt's resources at run time, so a mistyped or renamed
// icon still compiles and only shows up as a missing picture.
const QString group = QStringLiteral(":/icons/settings/groups.svg");
const QString wallet = QStringLiteral(":/icons/audit/wallet.svg");
const QString inventory = QStringLiteral(":/icons/settings/inventory.svg");
const QString receipt = QStringLiteral(":/icons/orders/receipt_long.svg");
const QString payments = QStringLiteral(":/icons/orders/payments.svg");
const QString accounts = QStringLiteral(":/icons/settings/manage_accounts.svg");
const QString tune = QStringLiteral(":/icons/console/tune.svg");
const QString warning = QStringLiteral(":/icons/audit/warning.svg");
const QString search = QStringLiteral(":/icons/settings/manage_search.svg");
const QString find = QStringLiteral(":/icons/console/search.svg");
const QString refresh = QStringLiteral(":/icons/refresh_rounded.svg");
const QString label = QStringLiteral(":/icons/audit/label.svg");
const QString person = QStringLiteral(":/icons/audit/person.svg");
const QString category = QStringLiteral(":/icons/audit/category.svg");
const QString clock = QStringLiteral(":/icons/settings/schedule.svg");
const QString notes = QStringLiteral(":/icons/audit/notes.svg");
const QString dateRange = QStringLiteral(":/icons/audit/date_range.svg");
const QString today = QStringLiteral(":/icons/audit/today.svg");
const QString calendar = QStringLiteral(":/icons/orders/calendar.svg");
const QString share = QStringLiteral(":/icons/settings/share.svg");
const QString chevron = QStringLiteral(":/icons/settings/chevron_right.svg");
const QString menu = QStringLiteral(":/icons/settings/restaurant_menu.svg");
const QString pos = QStringLiteral(":/icons/console/point_of_sale.svg");
const QString analytics = QStringLiteral(":/icons/console/analytics.svg");
} // namespace icon

// Picks the icon by substring, and the first matching group wins, so the order of the tests is
// part of the result. "order.cancelled" contains both "order" and "cancel" and gets the receipt,
// because the warning group is tested near the end. Moving a group up or down changes the icon of
// actions that match several groups.
QString auditActionIcon(const QString& action)
{
    // The action is lowered once here and the words are compared as written, so a new word in the
    // lists must be lower case to match.
    const QString a = action.toLower();
    const auto any = [&a](std::initializer_list<const char*> words) {
        for (const char* word : words) {
            if (a.contains(QLatin1String(word)))
                return true;
        }
        return false;
    };
    if (any({"workforce", "staff", "salary"}))
        return icon::group;
    if (any({"owner", "payout", "ownership"}))
        return icon::wallet;
    if (any({"stock", "inventory"}))
        return icon::inventory;
    if (any({"order"}))
        return icon::receipt;
    if (any({"payment"}))
        return icon::payments;
    if (any({"user", "role"}))
        return icon::accounts;
    if (any({"setting", "access"}))
        return icon::tune;
    if (any({"delete", "cancel"}))
        return icon::warning;
    return icon::search;
}

// Compares the whole action, ignoring case, unlike the substring search of auditActionIcon:
// "stock.item.tax_updated" matches, a longer action containing it does not. The entry card uses
// the answer to decide which text becomes its title.
bool isTaxFieldAuditAction(const QString& action)
{
    static const QStringList actions {QStringLiteral("menu.item.tax_updated"),  QStringLiteral("menu.item.sac_changed"),
                                      QStringLiteral("menu.item.gst_changed"),  QStringLiteral("stock.item.tax_updated"),
                                      QStringLiteral("stock.item.hsn_changed"), QStringLiteral("stock.item.gst_changed")};
    return actions.contains(action.toLower());
}

// Reuses the action wording for entity types, but replaces the generic "Audit Action" with
// "General". The entry card compares against that word to leave out an Item line that says
// nothing, so the two texts must stay in step.
QString auditEntityLabel(const QString& entityType)
{
    const QString label = auditHumanActionLabel(entityType);
    return label == QLatin1String("Audit Action") ? QStringLiteral("General") : label;
}

// Limits the label to a number of text lines by height: with a line spacing of 18 and two lines
// the cap is 18 * 2 + 2 = 38 pixels. Longer text is cut off without an ellipsis. The font is
// measured at the time of the call, so it has to be set before; a later font change does not move
// the cap.
QLabel* clampLines(QLabel* label, int lines)
{
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
    return label;
}

// One row of the opened entry card: icon, a name in a fixed 48 pixel column so that the values of
// all rows line up, and the value taking the remaining width.
QWidget* readableLine(const QString& iconPath, const QString& label, const QString& value, QWidget* parent)
{
    QFrame* box = settingsSurface(SurfaceTone::Soft, parent);
    box->setObjectName(QStringLiteral("auditReadableLine"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    auto* glyph = new KobuSharpSvgIcon(iconPath, std::nullopt, 16, 16, box);
    glyph->setColorTone(TextTone::Muted);
    row->addWidget(glyph, 0, Qt::AlignTop);
    QLabel* name = settingsLabel(label, 800, 12, TextTone::Muted, box);
    name->setFixedWidth(48);
    row->addWidget(name, 0, Qt::AlignTop);
    // A value of nothing but spaces counts as empty and is drawn as "-", so the row never stands
    // there without a value.
    const QString shown = value.trimmed().isEmpty() ? QStringLiteral("-") : value.trimmed();
    row->addWidget(settingsLabel(shown, 600, 13, TextTone::Body, box), 1);
    return box;
}

// Identifies an entry across rebuilds by its action, its time to the millisecond and its text,
// because the cards themselves are thrown away. A missing time leaves the middle part empty.
// Entries equal in all three parts share one key, and therefore one remembered open state.
QString entryKey(const AuditLogSummary& entry)
{
    return entry.action + QLatin1Char('|') + (entry.createdAt ? entry.createdAt->toString(Qt::ISODateWithMs) : QString()) +
           QLatin1Char('|') + entry.whatText;
}

// The selected look, a heavier font and the kobuChoice property, is fixed when the chip is made.
// Nothing updates an existing chip; a new selection appears when buildResults makes the chips
// again.
QPushButton* chip(const QString& text, bool selected, bool desktop, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("auditActionChip"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(kobuWindowsFont(selected ? 800 : 700, desktop ? 12 : 13));
    button->setMinimumHeight(desktop ? 30 : 36);
    button->setProperty("kobuChoice", selected ? "selected" : "plain");
    return button;
}

QWidget* summaryTile(const QString& iconPath, const QString& label, int value, QWidget* parent)
{
    QFrame* tile = settingsSurface(SurfaceTone::Soft, parent);
    tile->setObjectName(QStringLiteral("auditSummaryTile"));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* glyph = new KobuSharpSvgIcon(iconPath, std::nullopt, 16, 16, tile);
    glyph->setColorTone(TextTone::Muted);
    top->addWidget(glyph);
    top->addWidget(settingsLabel(label, 800, 12, TextTone::Muted, tile), 1);
    column->addLayout(top);
    QLabel* number = settingsLabel(QString::number(value), 900, 20, TextTone::Strong, tile);
    number->setObjectName(QStringLiteral("auditSummaryValue"));
    number->setAccessibleName(label);
    column->addWidget(number);
    return tile;
}

// Builds the entry page with its two action cards, or a warning when the tool refuses access. The
// permission is read once here, so a later change only shows when the page is built again. The
// page is created without a parent, and the receiver has to take it over.
QWidget* buildAuditLogsHome(SettingsFrame& state)
{
    auto* page = new SettingsScrollPage;
    page->setObjectName(QStringLiteral("auditLogsHome"));
    QVBoxLayout* column = page->column();
    column->setSpacing(12);
    column->addWidget(new SettingsIntroCard(state.displayRestaurantName(), QStringLiteral("Audit Logs"),
                                            QStringLiteral("Review direct actions by Owner/Admin, Manager, Waiter, and Cook. "
                                                           "Open Logs to see the most recent 30 records."),
                                            page));
    SettingsAuditLogWork* work = state.tool<SettingsAuditLogWork>();
    if (!work->canUseAuditLogs()) {
        column->addWidget(new WarningCard(QStringLiteral("Audit Logs unavailable"),
                                          QStringLiteral("Only the restaurant Owner/Admin or Manager can view audit logs."), page));
    } else {
        // The button callbacks may run long after this function has returned. The QPointer becomes
        // null when the tool is destroyed, so a late click does nothing instead of using a dead
        // object.
        QPointer<SettingsAuditLogWork> tool(work);
        column->addWidget(settingsActionCard(
            state, QStringLiteral("Logs"),
            QStringLiteral("Open the latest 30 direct user-action logs. Filters and collapsible records are inside this Logs "
                           "section."),
            icon::search, QStringLiteral("Open Logs"),
            [tool] {
                if (tool)
                    tool->openAuditLogEntriesView();
            },
            page));
        column->addWidget(settingsActionCard(
            state, QStringLiteral("Access/Share Logs"),
            QStringLiteral("Create page-wise audit log PDFs for Menu, Orders, POS, Analytics, and Settings."), icon::share,
            QStringLiteral("Open Access/Share Logs"),
            [tool] {
                if (tool)
                    tool->openAuditAccessShareLogsView();
            },
            page));
    }
    column->addStretch(1);
    return page;
}

// Turns a stored yyyy-MM-dd text into the button caption: the fifth of March becomes "05 Mar"
// followed by the year. Blank text asks for a date, and text that does not parse is shown as
// today. The fixed English locale keeps the month names independent of the system language.
QString dateButtonText(const QString& field)
{
    if (field.trimmed().isEmpty())
        return QStringLiteral("Select date");
    QDate date = QDate::fromString(field.trimmed(), QStringLiteral("yyyy-MM-dd"));
    // Converted to local time before the date is taken, since near midnight the UTC day can differ
    // from the user's day.
    if (!date.isValid())
        date = clock().nowUtc().toLocalTime().date();
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("dd MMM yyyy"));
}

// Keys not listed here fall through to the tune icon, so a new area gets an icon even before it
// has its own.
QString areaIcon(const QString& key)
{
    if (key == QLatin1String("menu"))
        return icon::menu;
    if (key == QLatin1String("orders"))
        return icon::receipt;
    if (key == QLatin1String("pos"))
        return icon::pos;
    if (key == QLatin1String("analytics"))
        return icon::analytics;
    return icon::tune;
}

} // namespace

// ---- the entry card ----

AuditLogEntryCard::AuditLogEntryCard(const AuditLogSummary& entry, bool open, QWidget* parent)
    : QWidget(parent)
    , m_open(open)
{
    // The texts and lines are filled in once from the entry and are not updated later; afterwards
    // only the open state changes, through setOpen.
    setObjectName(QStringLiteral("auditLogCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Created without a parent because it is handed to the press motion wrapper at the end of the
    // constructor, and that wrapper is what goes into the outer layout.
    QFrame* card = settingsSurface(SurfaceTone::Card, nullptr);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    m_header = new QWidget(card);
    m_header->setCursor(Qt::PointingHandCursor);
    // Only the header is watched, so a click on the opened lines does not close the card.
    m_header->installEventFilter(this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new SettingsToolIcon(auditActionIcon(entry.action), m_header), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    const QString label = auditHumanActionLabel(entry.action);
    // Without a text of its own the entry falls back to the action label, and title and subtitle
    // then read the same.
    const QString what = entry.whatText.trimmed().isEmpty() ? label : entry.whatText.trimmed();
    // For tax field changes the two texts trade places: the description becomes the title with
    // room for four lines, and the action label goes below with two. For other actions the label
    // leads with two lines and the description follows with four.
    const bool taxField = isTaxFieldAuditAction(entry.action);
    m_title = clampLines(settingsLabel(taxField ? what : label, 900, 15, TextTone::Strong, m_header), taxField ? 4 : 2);
    m_subtitle = clampLines(settingsLabel(taxField ? label : what, 600, 13, TextTone::Body, m_header), taxField ? 2 : 4);
    m_title->setObjectName(QStringLiteral("auditLogCardTitle"));
    m_subtitle->setObjectName(QStringLiteral("auditLogCardSubtitle"));
    QLabel* meta = clampLines(
        settingsLabel(entry.actorLabel + QStringLiteral(" • ") + formatAuditTime(entry.createdAt), 700, 12, TextTone::Muted, m_header),
        1);
    meta->setObjectName(QStringLiteral("auditLogCardMeta"));
    for (QLabel* text : {m_title, m_subtitle, meta}) {
        // The labels let the mouse through, so presses and releases on the text land on m_header
        // itself, where the event filter sees them.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(text);
    }
    row->addLayout(texts, 1);
    auto* chevron = new KobuSharpSvgIcon(icon::chevron, std::nullopt, 20, 20, m_header);
    chevron->setColorTone(TextTone::Muted);
    // A quarter turn, 90 degrees, marks the open state. It is set directly here because toggled is
    // emitted only on later changes, not for the state the card starts in.
    chevron->setTurns(open ? 0.25 : 0);
    row->addWidget(chevron, 0, Qt::AlignTop);
    connect(this, &AuditLogEntryCard::toggled, chevron, [chevron](bool isOpen) { chevron->setTurns(isOpen ? 0.25 : 0); });
    column->addWidget(m_header);

    auto* lines = new QWidget;
    auto* linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    linesColumn->setSpacing(6);
    const QString area = auditEntityLabel(entry.entityType);
    // An entry without a label of its own is named after its area, so Item and Area can show the
    // same text.
    const QString item = entry.entityLabel.trimmed().isEmpty() ? area : entry.entityLabel.trimmed();
    // Also records the row names in display order in m_lineLabels, so adding rows through this
    // helper keeps that list equal to what is on screen.
    const auto addLine = [&](const QString& iconPath, const QString& name, const QString& value) {
        linesColumn->addWidget(readableLine(iconPath, name, value, lines));
        m_lineLabels << name;
    };
    // Leaves out an Item line that would only say "General", whatever its case. With a blank
    // entity label and an area of "General", the card starts at User and still shows General under
    // Area.
    if (!item.trimmed().isEmpty() && item.trimmed().compare(QLatin1String("general"), Qt::CaseInsensitive) != 0)
        addLine(icon::label, QStringLiteral("Item"), item);
    addLine(icon::person, QStringLiteral("User"), entry.actorLabel);
    addLine(icon::category, QStringLiteral("Area"), area);
    addLine(icon::clock, QStringLiteral("Time"), formatAuditTime(entry.createdAt));
    // The reason is shown when there is one, or for stock ledger entries, which get a standard
    // sentence if it is empty. Recipe updates of this one action never show it. The test does not
    // trim, so a reason made of spaces still gets its line and readableLine draws it as "-".
    if (entry.action.compare(QLatin1String("velor.recipe.updated"), Qt::CaseInsensitive) != 0 &&
        (!entry.whyText.isEmpty() || entry.isStockLedger)) {
        addLine(icon::notes, QStringLiteral("Why"),
                entry.whyText.isEmpty() ? QStringLiteral("Stock action recorded for inventory tracking.") : entry.whyText);
    }
    m_body = new KobuCollapsible(open, lines, 220, card);
    column->addWidget(m_body);
    outer->addWidget(new KobuPressMotion(KobuPressKind::WindowsButtonMotion, card, true, this));
}

// Returns the text as displayed, so for a tax field change this is the description and subtitle()
// gives the action label.
QString AuditLogEntryCard::title() const
{
    return m_title->text();
}

QString AuditLogEntryCard::subtitle() const
{
    return m_subtitle->text();
}

// Changes the state and then reports it. Calling it with the present state returns early, so
// toggled is emitted once per real change. The member and the body are updated before the signal,
// and listeners asking the card see the new state.
void AuditLogEntryCard::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    m_body->setExpanded(open);
    emit toggled(open);
}

bool AuditLogEntryCard::eventFilter(QObject* watched, QEvent* event)
{
    // Toggles on release rather than press. Qt keeps sending the mouse to the widget that was
    // pressed, so a release can arrive with the pointer outside the header; the rectangle test
    // lets the user cancel by dragging away. The event is passed on afterwards, not swallowed.
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint()))
            setOpen(!m_open);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the Logs page ----

AuditLogEntriesPage::AuditLogEntriesPage(SettingsFrame& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsAuditLogWork>())
    , m_page(new SettingsScrollPage(this))
{
    setObjectName(QStringLiteral("auditLogEntriesPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_page);
    QVBoxLayout* column = m_page->column();
    column->setSpacing(12);
    column->addWidget(new SettingsIntroCard(state.displayRestaurantName(), QStringLiteral("Logs"),
                                            QStringLiteral("Most recent 30 direct user actions only."), m_page));
    // Without access the constructor ends before the slots, the search field and the signal
    // connections exist. The page then stays a plain warning for its whole life, and rebuild and
    // resizeEvent recognise this case by the missing m_resultsSlot.
    if (!m_work.canUseAuditLogs()) {
        column->addWidget(new WarningCard(QStringLiteral("Logs unavailable"),
                                          QStringLiteral("Only the restaurant Owner/Admin or Manager can view logs."), m_page));
        column->addStretch(1);
        return;
    }
    QFrame* panel = settingsSurface(SurfaceTone::Card, m_page);
    panel->setObjectName(QStringLiteral("auditLogPanel"));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 16, 16, 16);
    panelColumn->setSpacing(12);
    // Holds the header that rebuild replaces. The search field sits between this slot and the
    // results slot and is created only once, so typing does not lose the focus or the cursor when
    // the list below is built anew.
    m_headerSlot = new QVBoxLayout;
    m_headerSlot->setContentsMargins(0, 0, 0, 0);
    panelColumn->addLayout(m_headerSlot);
    panelColumn->addWidget(settingsLabel(QStringLiteral("Filter activity"), 900, 14, TextTone::Strong, panel));
    QPointer<SettingsAuditLogWork> work(&m_work);
    auto* search = new SettingsTextField(QStringLiteral("Search logs"), m_work.search(), [work](const QString& text) {
        if (work)
            work->setSearch(text);
    }, panel);
    m_search = search->lineEdit();
    m_search->setObjectName(QStringLiteral("auditLogSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search action, role, item, category, price, or reason"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(toneIcon(icon::find, 16, TextTone::Muted), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(40);
    panelColumn->addWidget(search);
    m_resultsSlot = new QVBoxLayout;
    m_resultsSlot->setContentsMargins(0, 0, 0, 0);
    panelColumn->addLayout(m_resultsSlot);
    column->addWidget(panel);
    column->addStretch(1);

    // Connected only after the slots and m_search are in place, because rebuild uses all of them
    // without further checks.
    connect(&m_work, &SettingsAuditLogWork::changed, this, &AuditLogEntriesPage::rebuild);
    redrawOnThemeChange(this, [this] { rebuild(); });
    rebuild();
}

// Builds again only when the width crosses between the desktop and the compact layout. rebuild
// stores the new value in m_desktop, so further resizing within one layout costs nothing. This
// also corrects a first build made in the constructor, before the page had its final size.
void AuditLogEntriesPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_resultsSlot && kobuIsDesktopLayout(this) != m_desktop)
        rebuild();
}

void AuditLogEntriesPage::rebuild()
{
    if (!m_resultsSlot)
        return;
    // Read before the two builders run, since both choose their controls or sizes by it.
    m_desktop = kobuIsDesktopLayout(this);
    settingsRetireWidget(m_header);
    m_header = buildHeader(nullptr);
    m_headerSlot->addWidget(m_header);
    // Qt does not show a child added to an already visible parent right away, so the new part is
    // shown explicitly.
    m_header->show();
    settingsRetireWidget(m_results);
    m_results = buildResults(nullptr);
    m_resultsSlot->addWidget(m_results);
    m_results->show();
    // Brings the field in line when the tool's search was changed elsewhere. Writing only on a
    // difference matters while the user types: setText would move the cursor to the end even for
    // the same text.
    if (m_search->text() != m_work.search())
        m_search->setText(m_work.search());
    // A fresh load starts the list at its top.
    if (m_shownLoadCount != m_work.loadCount()) {
        // Remembering the count lets a rebuild with the same count, for example after a theme
        // change, leave the scroll position alone.
        m_shownLoadCount = m_work.loadCount();
        m_page->scrollArea()->verticalScrollBar()->setValue(0);
    }
}

QWidget* AuditLogEntriesPage::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new SettingsToolIcon(icon::search, header));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(settingsLabel(QStringLiteral("Logs"), 900, 17, TextTone::Strong, header));
    texts->addWidget(settingsLabel(QStringLiteral("Showing up to 30 latest human actions."), 600, 12, TextTone::Muted, header));
    row->addLayout(texts, 1);
    // The compact layout gets its own Refresh button. While a load runs it is disabled and a
    // spinner stands beside it in place of its icon, so a second load cannot be started from here.
    if (!m_desktop) {
        auto* refresh = new QPushButton(QStringLiteral("Refresh"), header);
        refresh->setObjectName(QStringLiteral("auditLogRefresh"));
        refresh->setFlat(true);
        refresh->setFont(kobuWindowsFont(800, 13));
        refresh->setEnabled(!m_work.isLoading());
        setTextTone(refresh, TextTone::Body);
        if (m_work.isLoading()) {
            auto* spinner = new KobuSpinner(16, 2, header);
            row->addWidget(spinner);
        } else {
            setToneIcon(refresh, icon::refresh, 18, TextTone::Body);
        }
        QPointer<SettingsAuditLogWork> work(&m_work);
        // Two lifetimes are covered: the connection ends with the page, which is its context
        // object, and the QPointer covers the tool.
        connect(refresh, &QPushButton::clicked, this, [work] {
            if (work)
                runDetached(work->loadAuditLogs(true), kAuditTag);
        });
        row->addWidget(refresh);
    }
    return header;
}

QWidget* AuditLogEntriesPage::buildResults(QWidget* parent)
{
    auto* results = new QWidget(parent);
    auto* column = new QVBoxLayout(results);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QPointer<SettingsAuditLogWork> work(&m_work);

    auto* chips = new QWidget(results);
    chips->setObjectName(QStringLiteral("auditActionChips"));
    auto* wrap = new KobuWrapLayout(8, 8, chips);
    // The chip shows the readable text, but the comparison and the click use the raw filter value,
    // so rewording a label does not affect filtering.
    const auto addChip = [&](const QString& text, const QString& filter) {
        QPushButton* button = chip(text, m_work.actionFilter() == filter, m_desktop, chips);
        connect(button, &QPushButton::clicked, this, [work, filter] {
            if (work)
                work->setActionFilter(filter);
        });
        wrap->addWidget(button);
    };
    addChip(QStringLiteral("All actions"), QStringLiteral("all"));
    for (const QString& action : m_work.chipActions())
        addChip(auditHumanActionLabel(action), action);
    column->addWidget(chips);

    const QList<AuditLogSummary> shown = m_work.shownLogs();
    // Counted from the filtered list, not from all loaded logs, so the tiles always describe the
    // cards below them and change with the search and the chips.
    const AuditLogStrip strip = SettingsAuditLogWork::summaryStrip(shown);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    tiles->addWidget(summaryTile(icon::receipt, QStringLiteral("Logs"), strip.logs, results), 1);
    tiles->addWidget(summaryTile(icon::group, QStringLiteral("Users"), strip.users, results), 1);
    tiles->addWidget(summaryTile(icon::inventory, QStringLiteral("Stock"), strip.stock, results), 1);
    column->addLayout(tiles);

    // The loading card appears only when there is nothing to show yet. During a refresh with 30
    // logs already loaded, the second test is true and the old cards stay visible; on a first load
    // with none, both tests fail and the loading card takes their place.
    if (!m_work.isLoading() || !m_work.logs().isEmpty()) {
        if (shown.isEmpty()) {
            // The wording separates two cases: nothing loaded at all, or logs present but none
            // passing the search and filter.
            column->addWidget(new EmptyStateCard(
                QStringLiteral("No logs found"),
                m_work.logs().isEmpty()
                    ? QStringLiteral("Direct user actions will appear here after Owner/Admin, Manager, Waiter, or Cook use "
                                     "tracked buttons.")
                    : QStringLiteral("No logs match the selected search or action filter."),
                results));
        } else {
            auto* cards = new QVBoxLayout;
            cards->setSpacing(8);
            for (const AuditLogSummary& entry : shown) {
                const QString key = entryKey(entry);
                auto* card = new AuditLogEntryCard(entry, m_openEntries.contains(key), results);
                // Stores the open state in the page, because the next rebuild replaces this card.
                // If an opened entry is filtered out and later returns, its key is still in the
                // set and it comes back open.
                connect(card, &AuditLogEntryCard::toggled, this, [this, key](bool open) {
                    if (open)
                        m_openEntries.insert(key);
                    else
                        m_openEntries.remove(key);
                });
                cards->addWidget(card);
            }
            column->addLayout(cards);
        }
    } else {
        column->addWidget(new LoadingCard(QStringLiteral("Loading logs..."), results));
    }
    return results;
}

// ---- the Access/Share Logs page ----

AuditAccessShareLogsPage::AuditAccessShareLogsPage(SettingsFrame& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsAuditLogWork>())
    , m_page(new SettingsScrollPage(this))
{
    setObjectName(QStringLiteral("auditAccessSharePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_page);
    // Both sources are needed: the buttons depend on the tool's sharing area and on whether the
    // frame is busy, and either can change without the other.
    connect(&m_work, &SettingsAuditLogWork::changed, this, &AuditAccessShareLogsPage::rebuild);
    connect(&m_state, &SettingsFrame::changed, this, &AuditAccessShareLogsPage::rebuild);
    redrawOnThemeChange(this, [this] { rebuild(); });
    rebuild();
}

// Replaces the whole content, including the permission check, so this page can move between the
// warning and the cards while it is open.
void AuditAccessShareLogsPage::rebuild()
{
    settingsRetireWidget(m_content);
    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new SettingsIntroCard(m_state.displayRestaurantName(), QStringLiteral("Access/Share Logs"),
                                            QStringLiteral("Generate page-wise PDF audit reports for the selected date range."),
                                            m_content));
    if (!m_work.canUseAuditLogs()) {
        column->addWidget(new WarningCard(QStringLiteral("Access/Share Logs unavailable"),
                                          QStringLiteral("Only the restaurant Owner/Admin or Manager can share audit log reports."),
                                          m_content));
    } else {
        column->addWidget(dateRangeCard(m_content));
        // One running PDF blocks the buttons of all areas. If the sharing area is "menu", that
        // card reads "Making PDF" with a spinner, and the others keep "Share PDF" but are
        // disabled.
        const bool anySharing = !m_work.sharingArea().isEmpty();
        QPointer<SettingsAuditLogWork> work(&m_work);
        for (const AuditAccessArea& area : auditAccessAreas()) {
            QFrame* card = settingsSurface(SurfaceTone::Card, m_content);
            card->setObjectName(QStringLiteral("auditAreaCard"));
            card->setAccessibleName(area.title);
            auto* row = new QHBoxLayout(card);
            row->setContentsMargins(14, 14, 14, 14);
            row->setSpacing(12);
            row->addWidget(new SettingsToolIcon(areaIcon(area.key), card), 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(3);
            texts->addWidget(settingsLabel(area.title, 900, 16, TextTone::Strong, card));
            texts->addWidget(settingsLabel(area.description, 600, 13, TextTone::Body, card));
            texts->addWidget(settingsLabel(QStringLiteral("PDF includes all direct user-action logs."), 700, 12, TextTone::Muted, card));
            row->addLayout(texts, 1);
            const bool making = m_work.sharingArea() == area.key;
            auto* button = new QPushButton(making ? QStringLiteral("Making PDF") : QStringLiteral("Share PDF"), card);
            button->setObjectName(QStringLiteral("auditSharePdf"));
            button->setFont(kobuWindowsFont(800, 13));
            button->setMinimumHeight(40);
            setTextTone(button, TextTone::OnPrimary);
            const bool enabled = !anySharing && !m_state.isBusy();
            button->setEnabled(enabled);
            if (making) {
                auto* spinner = new KobuSpinner(16, 2, button);
                // The spinner is placed by hand, as the button has no layout. Starting at 10 and
                // 16 wide it ends at 26, inside the 30 pixels of padding that push the text aside;
                // 12 above and 12 below fill the minimum height of 40. Change these numbers
                // together.
                spinner->move(10, 12);
                button->setStyleSheet(QStringLiteral("padding-left: 30px;"));
            } else {
                setToneIcon(button, icon::share, 16, TextTone::OnPrimary);
            }
            // Copied because the click comes after the loop has ended, when the area reference can
            // no longer be used.
            const QString key = area.key;
            connect(button, &QPushButton::clicked, this, [work, key] {
                if (work)
                    runDetached(work->shareAuditAccessLogsPdf(key), kAuditTag);
            });
            row->addWidget(settingsMotionButton(button, enabled), 0, Qt::AlignVCenter);
            column->addWidget(card);
        }
    }
    column->addStretch(1);
    m_page->column()->addWidget(m_content);
    m_content->show();
}

// Shows the range as it stands in the tool. The buttons here never change their own captions; they
// change the tool's dates, and the next rebuild makes a new card with them.
QWidget* AuditAccessShareLogsPage::dateRangeCard(QWidget* parent)
{
    QFrame* card = settingsSurface(SurfaceTone::Card, parent);
    card->setObjectName(QStringLiteral("auditDateRangeCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new SettingsToolIcon(icon::dateRange, card));
    top->addWidget(settingsLabel(QStringLiteral("Report date range"), 900, 16, TextTone::Strong, card), 1);
    auto* todayButton = new QPushButton(QStringLiteral("Today"), card);
    todayButton->setObjectName(QStringLiteral("auditDateToday"));
    todayButton->setFlat(true);
    todayButton->setFont(kobuWindowsFont(800, 13));
    setTextTone(todayButton, TextTone::Body);
    setToneIcon(todayButton, icon::today, 16, TextTone::Body);
    QPointer<SettingsAuditLogWork> work(&m_work);
    connect(todayButton, &QPushButton::clicked, this, [work] {
        if (work)
            work->resetAccessShareDateRange();
    });
    top->addWidget(todayButton);
    column->addLayout(top);

    auto* dates = new QHBoxLayout;
    dates->setSpacing(10);
    // One pass for each end of the range. The flag chooses the caption, the object name and the
    // stored date, and travels with the click so that pickDate changes the right end.
    for (const bool isFrom : {true, false}) {
        const QString label = isFrom ? QStringLiteral("From") : QStringLiteral("To");
        auto* box = new QPushButton(card);
        box->setObjectName(isFrom ? QStringLiteral("auditDateFrom") : QStringLiteral("auditDateTo"));
        box->setAccessibleName(label);
        box->setCursor(Qt::PointingHandCursor);
        // A QPushButton takes its size from its own text and icon, not from a layout placed inside
        // it, so the height for the two text lines has to be given here.
        box->setMinimumHeight(52);
        box->setProperty("kobuChoice", "plain");
        auto* inside = new QHBoxLayout(box);
        inside->setContentsMargins(12, 6, 12, 6);
        inside->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        QLabel* name = settingsLabel(label, 700, 11, TextTone::Muted, box);
        QLabel* value = settingsLabel(dateButtonText(isFrom ? m_work.accessFrom() : m_work.accessTo()), 800, 14, TextTone::Strong, box);
        value->setObjectName(QStringLiteral("auditDateValue"));
        for (QLabel* text : {name, value}) {
            // The labels and the calendar icon lie on top of the button; letting the mouse through
            // leaves the whole surface clickable.
            text->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(text);
        }
        inside->addLayout(texts, 1);
        auto* glyph = new KobuSharpSvgIcon(icon::calendar, std::nullopt, 18, 18, box);
        glyph->setColorTone(TextTone::Muted);
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(glyph);
        connect(box, &QPushButton::clicked, this, [this, isFrom] { pickDate(isFrom); });
        dates->addWidget(box, 1);
    }
    column->addLayout(dates);
    QLabel* selected = settingsLabel(QStringLiteral("Selected: ") + m_work.accessShareDateRangeLabel(), 700, 13, TextTone::Body, card);
    selected->setObjectName(QStringLiteral("auditDateSelected"));
    column->addWidget(selected);
    return card;
}

void AuditAccessShareLogsPage::pickDate(bool isFrom)
{
    QPointer<SettingsAuditLogWork> work(&m_work);
    const QDate today = clock().nowUtc().toLocalTime().date();
    // The dialog gets the window as its parent, not m_content, so a rebuild while it is open does
    // not take it away.
    auto* picker = new SettingsDatePickerDialog(isFrom ? QStringLiteral("From") : QStringLiteral("To"),
                                                m_work.safeAccessInitialDate(isFrom).toString(QStringLiteral("yyyy-MM-dd")), today,
                                                window());
    // Captures nothing and takes everything as parameters on purpose. Parameters are copied into
    // the coroutine and live as long as it does, while captures belong to the lambda object, which
    // is gone once pickDate returns and the dialog is still open.
    const auto ask = [](QPointer<SettingsAuditLogWork> work, SettingsDatePickerDialog* picker, bool isFrom) -> QCoro::Task<> {
        const std::optional<QString> chosen = co_await askDialog(picker);
        // The tool may have been destroyed while the dialog was open, so it is tested after the
        // wait, not before. An empty answer means no date was chosen, and the range stays as it
        // was.
        if (!work || !chosen)
            co_return;
        const QDate date = QDate::fromString(*chosen, QStringLiteral("yyyy-MM-dd"));
        // Text that does not parse is dropped, so the tool only receives real dates.
        if (date.isValid())
            work->pickAccessShareDate(isFrom, date);
    };
    runDetached(ask(work, picker, isFrom), kAuditTag);
}

// The card's button opens the audit home view, and the cards there lead on to the other two. Each
// page is made by its function when the table asks for it, so registering creates no widgets.
void registerAuditLogWidgets(SettingsPageTable& table)
{
    table.addCard(settings_card::auditLogs, [](SettingsFrame& state, bool, QWidget* parent) {
        QPointer<SettingsAuditLogWork> work(state.tool<SettingsAuditLogWork>());
        return settingsActionCard(state, QStringLiteral("Audit Logs"),
                                  QStringLiteral("Open audit tools for direct actions by Owner/Admin, Manager, Waiter, and Cook."),
                                  icon::search, QStringLiteral("Open Audit Logs"),
                                  [work] {
                                      if (work)
                                          work->openAuditLogsView();
                                  },
                                  parent);
    });
    // The parent is ignored here, as buildAuditLogsHome returns a page without one; the other two
    // pages pass it on to their constructors.
    table.addPage(QStringLiteral("auditLogs"), [](SettingsFrame& state, QWidget*) { return buildAuditLogsHome(state); });
    table.addPage(QStringLiteral("auditLogEntries"),
                  [](SettingsFrame& state, QWidget* parent) { return new AuditLogEntriesPage(state, parent); });
    table.addPage(QStringLiteral("auditAccessShareLogs"),
                  [](SettingsFrame& state, QWidget* parent) { return new AuditAccessShareLogsPage(state, parent); });
}

} // namespace kobu

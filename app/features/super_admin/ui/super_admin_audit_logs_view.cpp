/*
 * Shows the audit history of the selected restaurant, drawn from the state behind m_state.audit().
 * The constructor lays down two lasting parts, the header and the controls card, and then calls
 * rebuild(), which renews the changing controls and replaces everything below those two parts.
 * User actions go to the audit state, which does the loading, filtering and exporting; the view
 * shows the outcome when rebuild() runs again. The search field survives a rebuild, so its text
 * and cursor are not lost while someone types.
 */
#include "app/features/super_admin/ui/super_admin_audit_logs_view.h"

#include "app/features/super_admin/super_admin_audit_logs_state.h"
#include "app/features/super_admin/super_admin_page_state.h"
#include "app/features/super_admin/super_admin_values.h"
#include "app/features/super_admin/ui/super_admin_audit_log_tile.h"
#include "app/features/super_admin/ui/super_admin_kit.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/collapsible.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kLogTag = QStringLiteral("[Kobu Super Admin]");

// "From" / "To" with the chosen day under it.
QPushButton* dateRangeButton(const QString& label, const QString& value)
{
    // The button has no text of its own. Its face is a layout of labels, which is why the
    // accessible name has to be set separately.
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setObjectName(QStringLiteral("auditDate:") + label);
    button->setAccessibleName(label);
    button->setFixedHeight(62);
    button->setStyleSheet(QStringLiteral("QPushButton { border-radius: 18px; padding: 0; min-height: 0; border: 1px solid %1; }")
                              .arg(superadmin::borderStrong.name()));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(10);
    auto* icon = new QLabel(button);
    icon->setPixmap(kobuSvgPixmap(superadmin::icon("calendar"), QSizeF(18, 18), superadmin::ink, 2.0));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(superAdminLabel(label, 11, 700, superadmin::grey, button));
    auto* shown = new KobuElidedLabel(value, 1, button);
    superAdminStyleLabel(shown, kobuWindowsFont(900, 14), superadmin::ink);
    texts->addWidget(shown);
    row->addLayout(texts, 1);
    // Mouse events pass through the labels to the button, so its whole face reacts. This has to
    // come after the last label is added, because findChildren sees just those that exist by now.
    for (QLabel* label : button->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

} // namespace

SuperAdminAuditLogsView::SuperAdminAuditLogsView(SuperAdminPageState& state, QWidget* parent)
    : SuperAdminScrollView(state, parent)
    , m_search(new QLineEdit)
{
    using namespace superadmin;
    setObjectName(QStringLiteral("superAdminAuditLogs"));
    // Read once: rebuild() leaves the header alone, so it keeps the name of the restaurant that
    // was selected when the view was made.
    const std::optional<SuperAdminRestaurant> restaurant = m_state.audit().selectedRestaurant();
    auto* header = superAdminHeaderCard(QStringLiteral("Audit Logs"), restaurant ? restaurant->name : QString(),
                                        QStringLiteral("Latest restaurant and Super Admin actions. Use the date range below to "
                                                       "download complete logs for selected days."));
    column()->addWidget(header);

    auto* controls = new SuperAdminFormCard;
    m_searchRow = new QHBoxLayout;
    m_search->setObjectName(QStringLiteral("auditSearch"));
    m_search->setAccessibleName(QStringLiteral("Search logs"));
    m_search->setPlaceholderText(QStringLiteral("Action, user, item, order..."));
    m_search->setMinimumHeight(54);
    m_search->addAction(QIcon(kobuSvgPixmap(icon("search"), QSizeF(20, 20), grey, 2.0)), QLineEdit::LeadingPosition);
    // Puts back a query kept in the state. The handler below listens to textEdited, which fires
    // for the user's typing but not for setText, so filling the field does not write the query
    // back.
    m_search->setText(m_state.audit().searchQuery());
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.audit().setSearchQuery(text); });
    m_searchRow->addWidget(superAdminLabelled(QStringLiteral("Search logs"), m_search), 1);
    controls->column()->addLayout(m_searchRow);

    auto* chipScroll = new QScrollArea;
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolled by the wheel or by moving focus along the chips.
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(40);
    m_chips = new QWidget;
    m_chipRow = new QHBoxLayout(m_chips);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(8);
    chipScroll->setWidget(m_chips);
    controls->column()->addWidget(chipScroll);
    m_dates = new QHBoxLayout;
    m_dates->setSpacing(10);
    controls->column()->addLayout(m_dates);
    m_download = new QVBoxLayout;
    controls->column()->addLayout(m_download);
    column()->addWidget(controls);
    // Has to come last, because rebuild() uses the rows created above, and those members hold no
    // value before that.
    rebuild();
}

// Replaces the refresh button, the chips, the date buttons and the download button with new ones,
// so their look and enabled state follow the audit state without separate update code.
void SuperAdminAuditLogsView::rebuildControls()
{
    using namespace superadmin;
    SuperAdminAuditLogsState& audit = m_state.audit();
    const std::optional<SuperAdminRestaurant> restaurant = audit.selectedRestaurant();

    // There is no button yet on the first run. Later the old one is hidden at once so it does not
    // show beside its successor, and deleted later so that a click handler of it still running can
    // finish.
    if (m_refresh) {
        m_searchRow->removeWidget(m_refresh);
        m_refresh->hide();
        m_refresh->deleteLater();
    }
    QPushButton* refresh = superAdminFilledButton(QString(), audit.isLoading() ? nullptr : "refresh");
    refresh->setObjectName(QStringLiteral("auditRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    refresh->setFixedSize(54, 54);
    refresh->setStyleSheet(QStringLiteral("QPushButton { border-radius: 18px; padding: 0; }"));
    refresh->setEnabled(!audit.isLoading());
    if (audit.isLoading()) {
        auto* spinner = new KobuSpinner(18, 2, refresh);
        spinner->setColor(white);
        // Centres the spinner in the button: (54 - 18) / 2 = 18.
        spinner->move(18, 18);
    }
    connect(refresh, &QPushButton::clicked, this, [this] { runDetached(m_state.audit().loadAuditLogs(true), kLogTag); });
    // m_refresh keeps the wrapper and not the button, since the wrapper is what sits in the row
    // and has to be removed next time.
    m_refresh = superAdminPressScale(refresh, !audit.isLoading());
    // The search field has a caption above it. Bottom alignment puts the button level with the
    // field instead of the caption.
    m_searchRow->addWidget(m_refresh, 0, Qt::AlignBottom);

    clearLayout(m_chipRow);
    for (const SuperAdminAuditGroupChip& chip : superAdminAuditGroupChips()) {
        auto* button = new QPushButton(chip.label);
        button->setObjectName(QStringLiteral("auditChip:") + chip.key);
        button->setProperty("kobuChoice", audit.group() == chip.key ? QStringLiteral("selected") : QStringLiteral("plain"));
        button->setFont(kobuWindowsFont(800, 13));
        button->setFixedHeight(36);
        button->setStyleSheet(QStringLiteral("QPushButton { min-height: 0; border-radius: 14px; padding: 0 14px; }"));
        // The handler keeps its own copy of the key, so it does not depend on the list being
        // looped over here.
        const QString key = chip.key;
        connect(button, &QPushButton::clicked, this, [this, key] { m_state.audit().setGroup(key); });
        m_chipRow->addWidget(button);
    }
    // Takes up the spare width so the chips stay together on the left.
    m_chipRow->addStretch(1);

    clearLayout(m_dates);
    // superAdminFormatDate takes a timestamp as text, so the day is first turned into its first
    // moment, normally 00:00 local time, in ISO form.
    QPushButton* from = dateRangeButton(QStringLiteral("From"), superAdminFormatDate(audit.fromDate().startOfDay().toString(Qt::ISODate)));
    // pickDate(true) chooses the start of the range and pickDate(false), below, its end.
    connect(from, &QPushButton::clicked, this, [this] { runDetached(m_state.audit().pickDate(true), kLogTag); });
    m_dates->addWidget(superAdminPressScale(from), 1);
    QPushButton* to = dateRangeButton(QStringLiteral("To"), superAdminFormatDate(audit.toDate().startOfDay().toString(Qt::ISODate)));
    connect(to, &QPushButton::clicked, this, [this] { runDetached(m_state.audit().pickDate(false), kLogTag); });
    m_dates->addWidget(superAdminPressScale(to), 1);

    clearLayout(m_download);
    const bool downloading = audit.isDownloading();
    auto* download = new SuperAdminSmallButton(downloading ? QStringLiteral("Preparing CSV...") : QStringLiteral("Download selected days"),
                                               "download", downloading);
    download->setObjectName(QStringLiteral("auditDownload"));
    download->setMinimumHeight(46);
    // With no restaurant selected the button gets no handler and a click does nothing. Otherwise
    // the handler holds a copy, so the export is for the restaurant that was selected when the
    // button was built.
    if (restaurant) {
        const SuperAdminRestaurant shown = *restaurant;
        connect(download, &QPushButton::clicked, this, [this, shown] { runDetached(m_state.audit().downloadLogsForRange(shown), kLogTag); });
    }
    m_download->addWidget(superAdminPressScale(download, !downloading));
}

void SuperAdminAuditLogsView::rebuild()
{
    rebuildControls();
    // The 2 keeps the header and the controls card, the first two items of the column. Another
    // lasting widget added in the constructor would need this number raised.
    clearLayout(column(), 2);
    SuperAdminAuditLogsState& audit = m_state.audit();
    // An error does not end the rebuild: rows loaded earlier are still listed under the notice.
    if (!audit.loadError().isEmpty())
        column()->addWidget(new SuperAdminNoticeCard(QStringLiteral("Could not load audit logs: ") + audit.loadError(), true));
    const QList<SuperAdminAuditLogSummary> shown = audit.filteredLogs();
    // The spinner appears just for a load with nothing to show yet. A refresh with rows already
    // loaded falls through to the next case and keeps them on screen. The last case tells an empty
    // history from a filter that hides every loaded row.
    if (audit.isLoading() && audit.logs().isEmpty()) {
        auto* spinner = new KobuSpinner(28, 2.5);
        spinner->setColor(superadmin::ink);
        column()->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (!shown.isEmpty()) {
        for (int i = 0; i < shown.size(); ++i) {
            const SuperAdminAuditLogSummary& log = shown.at(i);
            const bool expanded = audit.isExpanded(log.id);
            // Built from the log's id and not its position, so the key stays the same when a
            // filter moves the row. The details and the arrow share it.
            const QString key = QStringLiteral("log:") + log.id;
            auto* tile = new SuperAdminAuditLogTile(log, expanded, collapsible(key, expanded, SuperAdminAuditLogTile::detailsBox(log)),
                                                    expandArrow(key, expanded, nullptr));
            // `log` refers into the local list, which is gone once rebuild() returns, so the
            // handler has to hold a copy of the id.
            const QString id = log.id;
            connect(tile, &SuperAdminAuditLogTile::tapped, this, [this, id] { m_state.audit().toggleLog(id); });
            column()->addWidget(entry(QStringLiteral("logs"), i, tile));
        }
    } else if (audit.loadError().isEmpty() || !audit.logs().isEmpty()) {
        // A failed read is said above, never passed off as an empty history.
        column()->addWidget(new SuperAdminNoticeCard(audit.logs().isEmpty() ? QStringLiteral("No audit logs found for this restaurant yet.")
                                                                            : QStringLiteral("No audit logs match the current search/filter."),
                                                     false));
    }
    // Pushes the rows to the top when they do not fill the height.
    column()->addStretch(1);
}

} // namespace kobu

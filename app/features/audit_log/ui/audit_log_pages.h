#pragma once

#include "app/features/audit_log/audit_log_summary.h"

#include <QSet>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kobu {

class KobuCollapsible;
class SettingsAuditLogWork;
class SettingsPageTable;
class SettingsScrollPage;
class SettingsFrame;

// One entry of the Logs page: closed it shows the sentence, who and when;
// opened it adds the item, user, area, time and reason lines.
class AuditLogEntryCard : public QWidget {
    Q_OBJECT
public:
    AuditLogEntryCard(const AuditLogSummary& entry, bool open, QWidget* parent = nullptr);
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    QString title() const;
    QString subtitle() const;
    // The labels of the lines shown when open, in order.
    QStringList lineLabels() const { return m_lineLabels; }

signals:
    void toggled(bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_header;
    QLabel* m_title;
    QLabel* m_subtitle;
    KobuCollapsible* m_body;
    QStringList m_lineLabels;
    bool m_open;
};

// The Logs page: the hero card, then the search over the loaded entries,
// the action chips, the summary tiles and the entry cards. The search field
// stays while the rest follows the state.
class AuditLogEntriesPage : public QWidget {
    Q_OBJECT
public:
    AuditLogEntriesPage(SettingsFrame& state, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildResults(QWidget* parent);

    SettingsFrame& m_state;
    SettingsAuditLogWork& m_work;
    SettingsScrollPage* m_page;
    QVBoxLayout* m_headerSlot = nullptr;
    QVBoxLayout* m_resultsSlot = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_results = nullptr;
    QLineEdit* m_search = nullptr;
    QSet<QString> m_openEntries;
    bool m_desktop = true;
    int m_shownLoadCount = -1;
};

// The Access/Share Logs page: the date range and one card per area.
class AuditAccessShareLogsPage : public QWidget {
    Q_OBJECT
public:
    AuditAccessShareLogsPage(SettingsFrame& state, QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* dateRangeCard(QWidget* parent);
    void pickDate(bool isFrom);

    SettingsFrame& m_state;
    SettingsAuditLogWork& m_work;
    SettingsScrollPage* m_page;
    QWidget* m_content = nullptr;
};

void registerAuditLogWidgets(SettingsPageTable& table);

} // namespace kobu

#pragma once

#include "app/features/super_admin/ui/super_admin_scroll_view.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kobu {

// One restaurant's merged audit history: search, groups, the days of the
// CSV export and the newest rows.
class SuperAdminAuditLogsView : public SuperAdminScrollView {
    Q_OBJECT
public:
    SuperAdminAuditLogsView(SuperAdminPageState& state, QWidget* parent = nullptr);
    void rebuild() override;
    QLineEdit* searchField() const { return m_search; }

private:
    void rebuildControls();

    QLineEdit* m_search;
    QHBoxLayout* m_searchRow;
    QWidget* m_refresh = nullptr;
    QWidget* m_chips;
    QHBoxLayout* m_chipRow;
    QHBoxLayout* m_dates;
    QVBoxLayout* m_download;
};

} // namespace kobu

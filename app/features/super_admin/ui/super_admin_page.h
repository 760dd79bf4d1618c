#pragma once

#include "app/features/super_admin/super_admin_page_state.h"
#include "app/features/super_admin/ui/super_admin_scroll_view.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace kobu {

class KobuDirectionalViewSwitcher;
class SuperAdminDialogs;

// The platform administrators' console: its loading screen until the
// access check ends, then the app bar over the one view the state names.
class SuperAdminPage : public QWidget {
    Q_OBJECT
public:
    using OpenRestaurant = SuperAdminPageState::OpenRestaurant;

    explicit SuperAdminPage(OpenRestaurant openRestaurant, QWidget* parent = nullptr);
    ~SuperAdminPage() override;

    SuperAdminPageState& state() const { return *m_state; }
    QString title() const;
    // The view shown now (null on the loading screen).
    SuperAdminScrollView* currentView() const { return m_view; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* logoutButton() const { return m_logout; }
    bool showsLoadingScreen() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void sync();
    SuperAdminScrollView* makeView();

    SuperAdminPageState* m_state;
    std::unique_ptr<SuperAdminDialogs> m_dialogs;
    QStackedWidget* m_screens;
    QWidget* m_loading;
    QWidget* m_main;
    QLabel* m_title;
    QPushButton* m_back;
    QPushButton* m_refresh;
    QPushButton* m_logout;
    KobuDirectionalViewSwitcher* m_switcher;
    QPointer<SuperAdminScrollView> m_view;
};

} // namespace kobu

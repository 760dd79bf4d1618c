#pragma once

#include "app/shared/app/shell_tab_host.h"

#include <QObject>

namespace kobu {

// A tab whose own screens are not built yet: it keeps the restaurant it was
// handed and answers the shell as a tab on its main page does.
class PlaceholderTabState : public QObject {
    Q_OBJECT
public:
    PlaceholderTabState(int tabIndex, QObject* parent = nullptr);

    int tabIndex() const { return m_tabIndex; }
    QString title() const;
    // "list" for Menu, Orders and Settings, "menu" for POS; none for Analytics.
    QString currentView() const { return m_currentView; }
    const ShellTabInputs& inputs() const { return m_inputs; }
    // How many times a new restaurant id reached the tab.
    int restaurantLoads() const { return m_restaurantLoads; }
    int refreshCount() const { return m_refreshCount; }
    int resetCount() const { return m_resetCount; }

    void setInputs(const ShellTabInputs& inputs);
    QCoro::Task<> refreshFromShell();
    void resetToMainPageFromFooter();
    void handleShellBackButton();
    // The hooks the shell calls; Analytics answers only the refresh.
    ShellTabHooks hooks();

signals:
    void changed();

private:
    int m_tabIndex;
    QString m_currentView;
    ShellTabInputs m_inputs;
    int m_restaurantLoads = 0;
    int m_refreshCount = 0;
    int m_resetCount = 0;
};

} // namespace kobu

#pragma once

#include "app/shared/widgets/themed_widget.h"

#include <QPointer>

#include <functional>

class QVBoxLayout;

namespace kobu {

class AdminMenuTabState;

// The new-item form drawn from the tab's form values. Typing changes the
// values only; everything else redraws the form, keeping the focused field.
class AddMenuItemForm : public QWidget {
    Q_OBJECT
public:
    AddMenuItemForm(AdminMenuTabState* state, std::function<void()> onChanged, std::function<void()> onSaved,
                    QWidget* parent = nullptr);

    void rebuild();

private:
    void changed();
    void showRefusal();
    QString signature() const;
    QWidget* buildVariants(QWidget* parent);

    QPointer<AdminMenuTabState> m_state;
    std::function<void()> m_onChanged;
    std::function<void()> m_onSaved;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    QString m_drawn;
    // The newest refusal, shown at its field again after a redraw.
    QString m_refusedField;
    QString m_refusal;
};

} // namespace kobu

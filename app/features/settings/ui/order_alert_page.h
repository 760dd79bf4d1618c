#pragma once

#include <QWidget>

#include <optional>

namespace kobu {

// The 44-pixel status tile: a green check (ready), a grey question mark
// (unknown) or an orange warning sign (not ready).
class OrderAlertStatusIcon : public QWidget {
    Q_OBJECT
public:
    explicit OrderAlertStatusIcon(std::optional<bool> ready, QWidget* parent = nullptr);
    std::optional<bool> ready() const { return m_ready; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<bool> m_ready;
};

} // namespace kobu

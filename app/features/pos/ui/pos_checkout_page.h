#pragma once

#include "app/features/pos/ui/pos_page.h"

#include <QHash>

namespace kobu {

// The "checkout" view: order details, cart lines, charges, discounts, the
// bill summary and Place Order.
class PosCheckoutPage : public PosPage {
    Q_OBJECT
public:
    explicit PosCheckoutPage(POSTabState* state, QWidget* parent = nullptr);

protected:
    QWidget* buildContent() override;
    void beforeRebuild() override;
    void afterRebuild() override;

private:
    // Sections keep their open state across redraws.
    QHash<QString, bool> m_sectionOpen;
    bool m_addressFocused = false;
    int m_addressCursor = 0;
};

} // namespace kobu

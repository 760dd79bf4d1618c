#pragma once

#include "app/shared/models/menu_records.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

class AdminMenuTabState;

// The edit sheet's variant writes, each written at once: the row, the
// item's base price kept at its variants' lowest, and one audit entry. A
// failed write is followed by a full load.
class MenuVariantEditor : public QObject {
    Q_OBJECT
public:
    explicit MenuVariantEditor(AdminMenuTabState& tab);

    QCoro::Task<std::optional<MenuVariantSummary>> addVariant(MenuItemSummary item, QString name, double price, bool available,
                                                              QString vavuType);
    QCoro::Task<std::optional<MenuVariantSummary>> updateVariant(MenuItemSummary item, MenuVariantSummary variant,
                                                                 MenuVariantSummary::Changes changes);
    QCoro::Task<bool> removeVariant(MenuItemSummary item, MenuVariantSummary variant);

private:
    QCoro::Task<> syncBasePrice(QString itemId, QList<MenuVariantSummary> variants);
    MenuItemSummary currentItem(const MenuItemSummary& given) const;
    void replaceVariantsLocally(const QString& itemId, const QList<MenuVariantSummary>& variants);

    AdminMenuTabState& m_tab;
};

} // namespace kobu

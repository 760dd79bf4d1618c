#pragma once

#include "app/shared/models/menu_records.h"

#include <QObject>

#include <QCoro/QCoroTask>

namespace kobu {

class AdminMenuTabState;

// One variant row of the new-item form.
struct NewMenuVariantDraft {
    QString key;
    QString name;
    QString price;
    bool available = true;
    QString vavuType = QStringLiteral("unassigned");
    QList<MenuInventoryRecipeDraft> velorDrafts;

    bool hasInput() const { return !name.trimmed().isEmpty() || !price.trimmed().isEmpty(); }
};

// The new-item form's values, kept by the tab so that they survive closing
// the dialog, and its save: the item, its variants and their recipe lines
// in one store call, so a failure leaves nothing behind.
class NewMenuItemForm : public QObject {
    Q_OBJECT
public:
    static inline const QString kNewCategory = QStringLiteral("__new__");

    explicit NewMenuItemForm(AdminMenuTabState& tab);

    QString name;
    QString description;
    QString price;
    QString stock;
    QString sacCode = QStringLiteral("996331");
    QString gstPercent = QStringLiteral("5");
    QString newCategoryName;
    QString imageUrl;
    QString vavuType = QStringLiteral("unassigned");
    QString category = kNewCategory;
    QList<NewMenuVariantDraft> variantDrafts;
    QList<MenuInventoryRecipeDraft> velorDrafts;
    int variantDraftCounter = 0;

    void addVariantDraft();
    void removeVariantDraft(const QString& key);
    NewMenuVariantDraft* variantDraft(const QString& key);
    QList<NewMenuVariantDraft> variantInputs() const;
    double lowestPriceForVariantDrafts(double fallback) const;
    // Writes the variants' price into the price text; false when unchanged.
    bool syncPriceFromVariantDrafts();
    // The "Pick & Upload" action: the uploaded picture becomes the item's.
    QCoro::Task<> pickImage();
    // Validates and saves; true when the item was created.
    QCoro::Task<bool> addMenuItem();
    void clear();

signals:
    // A typed value the form cannot take: the field's object name (as the
    // form names its fields) and why, for the form to show at the field.
    void refused(const QString& field, const QString& message);

private:
    void refuse(const QString& field, const QString& message);

    AdminMenuTabState& m_tab;
};

} // namespace kobu

#pragma once

#include "app/features/super_admin/super_admin_form.h"
#include "app/shared/models/super_admin_restaurant.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

class SuperAdminPageState;

// A restaurant's record from the console: the create and edit form with its
// checks and save, and the deletion of the restaurant with all its data.
class SuperAdminRestaurantEditor : public QObject {
    Q_OBJECT
public:
    explicit SuperAdminRestaurantEditor(SuperAdminPageState& page);

    std::optional<SuperAdminRestaurantFormMode> mode() const { return m_mode; }
    const SuperAdminRestaurantFormState& form() const { return m_form; }
    bool isSaving() const { return m_saving; }
    // The fields as typed.
    QString nameText() const { return m_nameText; }
    QString slugText() const { return m_slugText; }
    QString phoneText() const { return m_phoneText; }
    QString addressText() const { return m_addressText; }
    QString adminEmailText() const { return m_adminEmailText; }
    // "Used for /r/" and the slug field's text, or "restaurant-slug".
    QString slugHint() const;

    void openCreate();
    void openEdit(const SuperAdminRestaurant& restaurant);
    // In create mode a new name refills the slug field.
    void updateName(const QString& text);
    void updateSlug(const QString& text);
    void updatePhone(const QString& text);
    void updateAddress(const QString& text);
    void updateAdminEmail(const QString& text);
    void setAdminRole(const QString& role);
    // Closes the form unless it is being saved.
    void close();
    // Drops the form without a view change (another view opens instead).
    void discard();
    QCoro::Task<> save();

    QCoro::Task<> deleteRestaurantData(SuperAdminRestaurant restaurant);

private:
    void setForm(std::optional<SuperAdminRestaurantFormMode> mode, const SuperAdminRestaurantFormState& form);

    SuperAdminPageState& m_page;
    std::optional<SuperAdminRestaurantFormMode> m_mode;
    SuperAdminRestaurantFormState m_form;
    bool m_saving = false;
    QString m_nameText;
    QString m_slugText;
    QString m_phoneText;
    QString m_addressText;
    QString m_adminEmailText;
};

// The phrase a deletion must be confirmed with.
inline const QString kSuperAdminDeletionPhrase = QStringLiteral("DELETE RESTAURANT DATA");

} // namespace kobu

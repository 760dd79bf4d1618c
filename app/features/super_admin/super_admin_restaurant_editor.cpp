/*
 * Holds the restaurant form and runs its two backend writes, the save and the deletion.
 * openCreate() and openEdit() fill the form, the update methods keep the typed text and the form
 * record in step, and save() checks them, sends one RPC and reloads the page's list. Views learn
 * of a change through the page's notifyChanged(), since this class declares no signal of its own.
 * While m_saving is set, close(), discard() and a second save() do nothing. Both writes suspend at
 * dialogs and backend calls, so they test a guarded pointer after a wait before touching the
 * object again.
 */
#include "app/features/super_admin/super_admin_restaurant_editor.h"

#include "app/features/super_admin/super_admin_action_log.h"
#include "app/features/super_admin/super_admin_member_actions.h"
#include "app/features/super_admin/super_admin_member.h"
#include "app/features/super_admin/super_admin_page_state.h"
#include "app/features/super_admin/super_admin_values.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QPointer>

#include <stdexcept>

namespace kobu {

// The page is the QObject parent as well as the reference, so this object is deleted with the page
// and m_page stays valid for as long as the object lives.
SuperAdminRestaurantEditor::SuperAdminRestaurantEditor(SuperAdminPageState& page)
    : QObject(&page)
    , m_page(page)
{
}

QString SuperAdminRestaurantEditor::slugHint() const
{
    return QStringLiteral("Used for /r/") + (m_slugText.isEmpty() ? QStringLiteral("restaurant-slug") : m_slugText);
}

// Replaces the mode, the record and the typed texts together, so nothing from an earlier form
// survives. No mode with an empty record is the closed state. It does not notify; callers do so
// once their other changes are in place.
void SuperAdminRestaurantEditor::setForm(std::optional<SuperAdminRestaurantFormMode> mode, const SuperAdminRestaurantFormState& form)
{
    m_mode = mode;
    m_form = form;
    m_nameText = form.name;
    m_slugText = form.slug;
    m_phoneText = form.phone;
    m_addressText = form.address;
    m_adminEmailText = form.adminEmail;
}

void SuperAdminRestaurantEditor::openCreate()
{
    m_page.setViewDirection(1);
    m_page.clearErrorText();
    // Creating starts from no restaurant, so the detail selection is dropped; openEdit() leaves it
    // as it was.
    m_page.setDetailRestaurantId({});
    setForm(SuperAdminRestaurantFormMode::create, {});
    m_page.notifyChanged();
}

void SuperAdminRestaurantEditor::openEdit(const SuperAdminRestaurant& restaurant)
{
    const std::optional<SuperAdminRestaurantMember> primary = m_page.primaryMember(restaurant.id);
    SuperAdminRestaurantFormState form;
    form.restaurantId = restaurant.id;
    form.name = restaurant.name;
    form.slug = restaurant.slug;
    form.phone = m_page.restaurantBillingPhone(restaurant);
    form.address = m_page.restaurantBillingAddress(restaurant);
    // Records whether each contact came from the bill contact, because save() picks the parameter
    // to write back to from these two flags.
    form.phoneIsBillContact = m_page.hasBillingPhone(restaurant);
    form.addressIsBillContact = m_page.hasBillingAddress(restaurant);
    form.adminEmail = primary ? primary->email : QString();
    // Without a primary member the role starts as "admin". A stored role that the normalizer does
    // not recognise leaves this empty, a case save() handles on its own.
    form.adminRole = primary ? superAdminNormalizeRestaurantRole(primary->role) : QStringLiteral("admin");
    m_page.setViewDirection(1);
    m_page.clearErrorText();
    setForm(SuperAdminRestaurantFormMode::edit, form);
    m_page.notifyChanged();
}

void SuperAdminRestaurantEditor::updateName(const QString& text)
{
    m_nameText = text;
    m_form.name = text;
    // Only a new restaurant's slug follows the name, and each change of the name then overwrites a
    // slug typed by hand. In edit mode the slug stays put, so renaming does not alter the /r/
    // path.
    if (m_mode == SuperAdminRestaurantFormMode::create) {
        m_form.slug = superAdminNormalizeSlug(text);
        m_slugText = m_form.slug;
    }
    m_page.notifyChanged();
}

void SuperAdminRestaurantEditor::updateSlug(const QString& text)
{
    // The field keeps the raw text, so a hyphen just typed at the end is not stripped under the
    // cursor: "blue-" stays in the field while the record holds "blue".
    m_slugText = text;
    m_form.slug = superAdminNormalizeSlug(text);
    m_page.notifyChanged();
}

void SuperAdminRestaurantEditor::updatePhone(const QString& text)
{
    m_phoneText = text;
    m_form.phone = text;
    m_page.notifyChanged();
}

void SuperAdminRestaurantEditor::updateAddress(const QString& text)
{
    m_addressText = text;
    m_form.address = text;
    m_page.notifyChanged();
}

void SuperAdminRestaurantEditor::updateAdminEmail(const QString& text)
{
    m_adminEmailText = text;
    m_form.adminEmail = text;
    m_page.notifyChanged();
}

void SuperAdminRestaurantEditor::setAdminRole(const QString& role)
{
    const QString normalized = superAdminNormalizeRestaurantRole(role);
    // An unrecognised role is ignored and the earlier choice stays.
    if (normalized.isEmpty())
        return;
    m_form.adminRole = normalized;
    m_page.notifyChanged();
}

void SuperAdminRestaurantEditor::close()
{
    // Closing during a save would empty the form that a failed save needs to show again, so it is
    // refused until m_saving is cleared.
    if (m_saving)
        return;
    m_page.setViewDirection(-1);
    setForm(std::nullopt, {});
    m_page.notifyChanged();
}

void SuperAdminRestaurantEditor::discard()
{
    if (!m_saving)
        setForm(std::nullopt, {});
}

QCoro::Task<> SuperAdminRestaurantEditor::save()
{
    if (m_saving || !m_mode)
        co_return;
    QPointer<SuperAdminRestaurantEditor> self(this);
    SuperAdminPrompts& prompts = m_page.prompts();
    const bool creating = m_mode == SuperAdminRestaurantFormMode::create;
    const QString name = m_nameText.trimmed();
    // The slug is normalized again from the typed text, so "Blue Cafe" is checked and saved as
    // "blue-cafe". It fails the check below only when nothing usable is left, as with "!!!".
    const QString slug = superAdminNormalizeSlug(m_slugText);
    const QString email = superAdminNormalizeEmail(m_adminEmailText);
    const SuperAdminRestaurantFormState form = m_form;

    QString problem;
    QString problemTitle;
    if (name.isEmpty()) {
        problem = QStringLiteral("Restaurant name is required.");
        problemTitle = QStringLiteral("Missing restaurant name");
    } else if (!superAdminIsValidSlug(slug)) {
        problem = QStringLiteral("Enter a valid slug using only lowercase letters, numbers, and hyphens.");
        problemTitle = QStringLiteral("Invalid slug");
    } else if (!email.isEmpty() && !email.contains(QLatin1Char('@'))) {
        problem = QStringLiteral("Enter a valid admin email address.");
        problemTitle = QStringLiteral("Invalid admin email");
    } else {
        for (const SuperAdminRestaurant& other : m_page.restaurants()) {
            // The form's own id is skipped so that an edit can keep its slug; a new restaurant has
            // no id to skip. The search covers just the list the page has loaded.
            if (other.slug.toLower() == slug.toLower() && other.id != form.restaurantId) {
                problem = QStringLiteral("This slug is already used by another restaurant.");
                problemTitle = QStringLiteral("Slug already exists");
                break;
            }
        }
    }
    // A primary user whose stored role the console does not know keeps it:
    // that address is left alone, and a new address needs a role chosen.
    bool assign = !email.isEmpty();
    if (problem.isEmpty() && assign && form.adminRole.isEmpty()) {
        const std::optional<SuperAdminRestaurantMember> primary = m_page.primaryMember(form.restaurantId);
        if (primary && primary->email == email) {
            // Leaves both admin parameters out of the call, so the unknown stored role is not
            // overwritten while the other fields are still saved.
            assign = false;
        } else {
            problem = QStringLiteral("Choose the primary user's role.");
            problemTitle = QStringLiteral("Missing role");
        }
    }
    if (!problem.isEmpty()) {
        co_await prompts.showMessage(problem, problemTitle);
        co_return;
    }
    if (!creating && form.restaurantId.isEmpty())
        co_return;

    // Set before the first wait of the write itself, so a second press of Save returns at the top
    // of this method. It stays set through the reload.
    m_saving = true;
    m_page.notifyChanged();
    // A blank field is sent as null rather than as an empty string, so clearing a contact reaches
    // the backend as "no value".
    const QVariant phone = superAdminNullableTextOrNull(m_phoneText);
    const QVariant address = superAdminNullableTextOrNull(m_addressText);
    // The audit entry is built from the same checked values as the parameters and travels in the
    // same call as p_audit, not in a second request.
    const SuperAdminAction entry = superadmin_entries::restaurantSaved(creating, name, slug, email, form.adminRole,
                                                                       form.restaurantId);
    QVariantMap params{{QStringLiteral("p_name"), name},
                       {QStringLiteral("p_slug"), slug},
                       {QStringLiteral("p_audit"), entry.toAuditParam()}};
    if (assign) {
        params.insert(QStringLiteral("p_admin_email"), email);
        params.insert(QStringLiteral("p_admin_role"), form.adminRole);
    }
    QString failure;
    QString failureTitle = QStringLiteral("Save failed");
    bool saved = false;
    // The first user's invitation code, when the store made one.
    std::optional<InvitationCode> invitation;
    try {
        if (creating) {
            params.insert(QStringLiteral("p_phone"), phone);
            params.insert(QStringLiteral("p_address"), address);
            const QVariant result = co_await backend().rpc(QStringLiteral("kobu_super_admin_create_restaurant"), params);
            // An answer without an id counts as a failure: the throw lands in the std::exception
            // handler below, saved stays false and the form stays open.
            if (superAdminNormalizeText(result.toMap().value(QStringLiteral("id"))).isEmpty())
                throw std::runtime_error(std::string("Exception: Restaurant was created, but no ID was returned."));
            invitation = InvitationCode::fromAnswer(result);
        } else {
            // Each contact goes back where it was read from.
            params.insert(QStringLiteral("p_restaurant_id"), form.restaurantId);
            // A phone that openEdit() took from the bill contact goes out as p_bill_phone, and
            // p_phone is then absent from the call; otherwise it is the reverse. The address
            // follows its own flag, so the two can go to different places.
            params.insert(form.phoneIsBillContact ? QStringLiteral("p_bill_phone") : QStringLiteral("p_phone"), phone);
            params.insert(form.addressIsBillContact ? QStringLiteral("p_bill_address") : QStringLiteral("p_address"), address);
            invitation = InvitationCode::fromAnswer(co_await backend().rpc(QStringLiteral("kobu_super_admin_save_restaurant_settings"), params));
        }
        saved = true;
    } catch (const BackendError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QStringLiteral("Could not save restaurant: ") + cleanSupabaseErrorText(error);
    }
    // The page may have been destroyed during the call; m_saving and m_page must not be touched
    // then.
    if (!self)
        co_return;
    if (!saved) {
        // Cleared before the message is shown, so the form can be used again with its typed text
        // intact.
        m_saving = false;
        m_page.notifyChanged();
        co_await prompts.showMessage(failure, failureTitle);
        co_return;
    }
    co_await m_page.loadRestaurants();
    if (!self)
        co_return;
    // Must come before close(), which returns at once while a save is running and would leave the
    // form open.
    m_saving = false;
    close();
    const QString done = creating ? QStringLiteral("Restaurant created successfully.") : QStringLiteral("Restaurant updated successfully.");
    if (invitation)
        co_await presentInvitationCode(prompts, *invitation, done);
    else
        co_await prompts.showMessage(done, creating ? QStringLiteral("Restaurant created") : QStringLiteral("Restaurant updated"));
}

// The restaurant is taken by value because the coroutine still needs its id and name after several
// waits, by which time the reload may have replaced the page's list.
QCoro::Task<> SuperAdminRestaurantEditor::deleteRestaurantData(SuperAdminRestaurant restaurant)
{
    QPointer<SuperAdminRestaurantEditor> self(this);
    SuperAdminPrompts& prompts = m_page.prompts();
    const bool confirmed = co_await prompts.confirmDataDeletion(restaurant);
    if (!self || !confirmed)
        co_return;
    // Set only after the confirmation, so a cancelled dialog never marks the restaurant busy. The
    // key has the form "<id>:delete".
    m_page.setBusyKey(restaurant.id + QStringLiteral(":delete"));
    QString failure;
    try {
        const QVariantMap params{{QStringLiteral("p_restaurant_id"), restaurant.id},
                                 {QStringLiteral("p_confirmation"), kSuperAdminDeletionPhrase}};
        co_await backend().rpc(QStringLiteral("kobu_super_admin_delete_expired_restaurant"), params);
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        co_await prompts.showMessage(QStringLiteral("Could not delete restaurant data: ") + failure, QStringLiteral("Delete failed"));
    } else {
        m_page.setViewDirection(-1);
        // The detail selection is cleared before the reload so that it does not keep pointing at
        // the deleted restaurant while the new list is fetched.
        m_page.setDetailRestaurantId({});
        co_await m_page.loadRestaurants();
        if (!self)
            co_return;
        co_await prompts.showMessage(QStringLiteral("%1 and its data were deleted.").arg(restaurant.name),
                                     QStringLiteral("Restaurant deleted"));
    }
    // Reached after success and failure alike, once the closing message is dismissed, so the busy
    // key does not outlive the operation.
    if (self)
        m_page.setBusyKey({});
}

} // namespace kobu

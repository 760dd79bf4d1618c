#include "app/features/settings/admin_passcode_work.h"

#include "app/features/settings/branding_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

namespace kobu {

namespace {

bool isFourDigits(const QString& passcode)
{
    return passcode.size() == 4;
}

QVariantMap verifyParams(const QString& restaurantId, const QString& passcode)
{
    return {{QStringLiteral("p_restaurant_id"), restaurantId}, {QStringLiteral("p_passcode"), passcode}};
}

QVariantMap changeParams(const QString& restaurantId, const QString& current, const QString& next)
{
    return {{QStringLiteral("p_restaurant_id"), restaurantId},
            {QStringLiteral("p_current_passcode"), current},
            {QStringLiteral("p_new_passcode"), next}};
}

// The entry a passcode change is on record with, as its branding save
// writes it.
void recordPasscodeAudit(const SettingsFrame& tab, const RestaurantSummary& restaurant, const RestaurantBrandingSettings& branding)
{
    for (const BrandingAuditEntry& entry : brandingSaveAuditEntries(branding, branding, QStringLiteral("Admin passcode saved."))) {
        AuditLogDetails details;
        details.oldData = entry.oldData;
        details.newData = entry.newData;
        runDetached(kobuWriteAuditLog(tab.access(), entry.action, entry.entityLabel, entry.entityType, restaurant, entry.summary, details),
                    QStringLiteral("[Kobu Branding]"));
    }
}

} // namespace

SettingsAdminPasscodeWork::SettingsAdminPasscodeWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
}

void SettingsAdminPasscodeWork::restaurantChanged()
{
    m_current.clear();
    m_new.clear();
    m_confirm.clear();
}

namespace {

// The store could not be asked (a server or its database out of reach):
// no answer about the passcode at all.
bool isOutage(const std::exception& error)
{
    const auto* failure = dynamic_cast<const BackendError*>(&error);
    return failure
        && (failure->code() == QLatin1String(errorcode::unreachable) || failure->code() == QLatin1String(errorcode::outcomeUnknown));
}

} // namespace

QCoro::Task<SettingsAdminPasscodeWork::Verdict> SettingsAdminPasscodeWork::verifyAdminPasscode(QString passcode)
{
    const RestaurantAction action(frame(), this);
    Verdict verdict;
    const QString digits = sanitizeSettingsPasscode(passcode);
    if (!isFourDigits(digits))
        co_return verdict;
    const QVariantMap params = verifyParams(action.id(), digits);
    std::optional<QString> firstError;
    try {
        const QVariant answer = co_await backend().rpc(QStringLiteral("verify_branding_admin_passcode"), params);
        if (answer.typeId() == QMetaType::Bool) {
            verdict.confirmed = answer.toBool();
            co_return verdict;
        }
    } catch (const std::exception& error) {
        firstError = cleanSupabaseErrorText(error);
        // A locked check is locked for the other procedure too: asking it
        // would only record the same refusal twice. An outage answers
        // neither: it is said as every call says it.
        if (isAdminPasscodeLock(error)) {
            verdict.lockedMessage = *firstError;
            co_return verdict;
        }
        if (isOutage(error)) {
            verdict.lockedMessage = QStringLiteral("Could not verify admin passcode: ") + *firstError;
            co_return verdict;
        }
    }
    if (!action.current())
        co_return verdict;
    try {
        const QVariant answer = co_await backend().rpc(QStringLiteral("verify_restaurant_admin_passcode"), params);
        verdict.confirmed = answer.typeId() == QMetaType::Bool && answer.toBool();
    } catch (const std::exception& error) {
        if (!action.current())
            co_return verdict;
        const QString text = cleanSupabaseErrorText(error);
        if (isAdminPasscodeLock(error)) {
            verdict.lockedMessage = text;
        } else if (isOutage(error)) {
            verdict.lockedMessage = QStringLiteral("Could not verify admin passcode: ") + text;
        } else if (firstError) {
            frame().showSnack(QStringLiteral("Could not verify admin passcode through the server."), true);
        } else {
            frame().showSnack(QStringLiteral("Could not verify admin passcode: ") + text, true);
        }
    }
    co_return verdict;
}

QCoro::Task<> SettingsAdminPasscodeWork::unlockBranding()
{
    // The branding lock is the tab's own; this tool lives in the Settings tab.
    auto& tab = static_cast<SettingsTabState&>(frame());
    const RestaurantAction action(tab, this);
    const QString passcode = sanitizeSettingsPasscode(tab.brandingPasscode());
    if (!isFourDigits(passcode)) {
        tab.showSnack(QStringLiteral("Enter the 4-digit admin passcode."), true);
        co_return;
    }
    if (tab.isBusy())
        co_return;
    tab.setBusy(true);
    const Verdict verdict = co_await verifyAdminPasscode(passcode);
    if (!action.current())
        co_return;
    tab.setBusy(false);
    if (!verdict.confirmed) {
        tab.showSnack(verdict.lockedMessage.isEmpty() ? QStringLiteral("The admin passcode is incorrect.") : verdict.lockedMessage, true);
        co_return;
    }
    tab.setBrandingPasscode(QString());
    tab.setBrandingUnlocked(true);
    tab.refreshSettingsState();
    tab.showSnack(QStringLiteral("Branding unlocked."));
}

QCoro::Task<> SettingsAdminPasscodeWork::saveCancelOverridePasscode()
{
    SettingsFrame& tab = frame();
    const RestaurantAction action(tab, this);
    const QString current = sanitizeSettingsPasscode(m_current);
    const QString next = sanitizeSettingsPasscode(m_new);
    const QString confirm = sanitizeSettingsPasscode(m_confirm);
    if (!isFourDigits(current)) {
        tab.showSnack(QStringLiteral("Enter the current 4-digit passcode."), true);
        co_return;
    }
    if (tab.isBusy())
        co_return;
    tab.setBusy(true);
    const Verdict verdict = co_await verifyAdminPasscode(current);
    if (!action.current())
        co_return;
    tab.setBusy(false);
    QString refusal;
    if (!verdict.confirmed)
        refusal = verdict.lockedMessage.isEmpty() ? QStringLiteral("Current passcode is incorrect.") : verdict.lockedMessage;
    else if (!isFourDigits(next))
        refusal = QStringLiteral("Enter a new 4-digit numeric passcode.");
    else if (!isFourDigits(confirm))
        refusal = QStringLiteral("Confirm the new 4-digit passcode.");
    else if (next != confirm)
        refusal = QStringLiteral("New passcode and confirm passcode must match exactly.");
    if (!refusal.isEmpty()) {
        tab.showSnack(refusal, true);
        co_return;
    }
    // The new passcode goes only to the procedure that checks the current
    // one; the rest of the form follows as a branding save.
    const RestaurantBrandingSettings branding = tab.values().branding;
    bool stored = false;
    {
        SettingsBusyScope busy(tab);
        try {
            co_await backend().rpc(QStringLiteral("kobu_change_admin_passcode"), changeParams(action.id(), current, next));
            stored = true;
        } catch (const std::exception& error) {
            if (action.current())
                tab.showSnack(QStringLiteral("Could not save branding: ") + cleanSupabaseErrorText(error), true);
        }
    }
    if (!action.current()) {
        // The new passcode stands; it is on record under its restaurant.
        if (stored && action.alive())
            recordPasscodeAudit(tab, action.restaurant(), branding);
        co_return;
    }
    if (stored) {
        // The new passcode stands once the procedure answered, whatever
        // becomes of the rest of the form: said and on record either way.
        bool formSaved = false;
        if (SettingsBrandingWork* work = tab.tool<SettingsBrandingWork>()) {
            formSaved = co_await work->saveBranding(std::nullopt, QStringLiteral("Admin passcode saved."),
                                                    QStringLiteral("Admin passcode saved. Could not save branding: "));
        }
        // The form's save records the change with itself; without it, the
        // change is on record alone.
        if (!formSaved && action.alive())
            recordPasscodeAudit(tab, action.restaurant(), branding);
    }
    if (!action.current())
        co_return;
    m_current.clear();
    m_new.clear();
    m_confirm.clear();
    emit changed();
}

SettingsToolDescriptor adminPasscodeToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("admin passcode");
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsAdminPasscodeWork(frame); };
    return tool;
}

} // namespace kobu

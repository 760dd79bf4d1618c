/*
 * Loads, edits and saves one restaurant's packaging charge, delivery charge and GST split. The
 * fields are kept as typed text; the examples and the save turn that text into numbers through the
 * helpers at the top. A save first passes inputRefusal(), then copies the fields into a
 * ChargeValues, reads the old row for the audit, and tries the stored procedure, an upsert, and at
 * last an insert or update. Since the tab can switch restaurant or close during any wait, the
 * coroutines check for that after each one before touching the fields.
 */
#include "app/features/settings/order_charge_work.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/typed_number.h"
#include "backend/client/backend.h"
#include "platform/clock.h"

#include <QMetaMethod>
#include <cmath>

namespace kobu {

namespace {

const QString kTable = QStringLiteral("restaurant_order_settings");
const QString kLoadColumns = QStringLiteral("restaurant_id, packaging_per_item, delivery_charge, gst_enabled, gst_percent, "
                                            "cgst_split_percent, sgst_split_percent, updated_at");

// Text that does not read counts as 0, so the examples still show an amount while someone is
// typing. The save refuses such text through inputRefusal() before it gets here.
double chargeValue(const QString& text)
{
    // To the paisa, as the bill charges it.
    return readTypedNumber(text, TypedNumberField::money(0)).value_or(0);
}

// A GST share to two decimals, as bills split the tax; an empty one is half.
double splitValue(const QString& text)
{
    // The fallback matters only for text that does not read as a number; inputRefusal() turns that
    // away before it calls this.
    return readTypedNumber(text, TypedNumberField::percent(50)).value_or(kobuCleanTaxSplitPercent(text));
}

// Takes a real bool or the exact text "true". Anything else, such as a null, "1" or "TRUE", counts
// as off.
bool isTrue(const QVariant& value)
{
    return value.typeId() == QMetaType::Bool ? value.toBool() : value.toString() == QLatin1String("true");
}

// The values of one save, as typed and cleaned.
struct ChargeValues {
    // Filled in one go before the save first waits, so the procedure, the direct write and the
    // audit all work from the same numbers even if the fields change meanwhile.
    QString restaurantId;
    double packaging = 0;
    double delivery = 0;
    bool gst = false;
    double cgst = 50;
    double sgst = 50;
};

// Brace-built maps stay out of the coroutines: g++ 12 miscompiles them there.
Row directRow(const ChargeValues& v)
{
    // The whole row for a write without the procedure. gst_percent is written as 0 whatever the
    // switch says, and updated_at is the time at which the row was built, not the time it was
    // stored.
    return {{QStringLiteral("restaurant_id"), v.restaurantId},
            {QStringLiteral("packaging_per_item"), v.packaging},
            {QStringLiteral("delivery_charge"), v.delivery},
            {QStringLiteral("gst_enabled"), v.gst},
            {QStringLiteral("gst_percent"), 0.0},
            {QStringLiteral("cgst_split_percent"), v.cgst},
            {QStringLiteral("sgst_split_percent"), v.sgst},
            {QStringLiteral("updated_at"), clock().nowUtc().toString(Qt::ISODateWithMs)}};
}

QVariantMap procedureParameters(const ChargeValues& v)
{
    // Unlike directRow(), this sends neither gst_percent nor updated_at.
    return {{QStringLiteral("p_restaurant_id"), v.restaurantId},
            {QStringLiteral("p_packaging_per_item"), v.packaging},
            {QStringLiteral("p_delivery_charge"), v.delivery},
            {QStringLiteral("p_gst_enabled"), v.gst},
            {QStringLiteral("p_cgst_split_percent"), v.cgst},
            {QStringLiteral("p_sgst_split_percent"), v.sgst}};
}

QVariantMap auditValues(const Row& row)
{
    // Converts a stored row to plain numbers and a bool under the same five keys that
    // recordChargesAudit() keeps for the new values, so old and new can be compared key by key.
    return {{QStringLiteral("packaging_per_item"), doubleValue(row.value(QStringLiteral("packaging_per_item")))},
            {QStringLiteral("delivery_charge"), doubleValue(row.value(QStringLiteral("delivery_charge")))},
            {QStringLiteral("gst_enabled"), isTrue(row.value(QStringLiteral("gst_enabled")))},
            {QStringLiteral("cgst_split_percent"), kobuCleanTaxSplitPercent(row.value(QStringLiteral("cgst_split_percent")))},
            {QStringLiteral("sgst_split_percent"), kobuCleanTaxSplitPercent(row.value(QStringLiteral("sgst_split_percent")))}};
}

// Runs detached, so the save does not wait for the log entry. An empty oldData means that there
// was no earlier row or that it could not be read.
void recordChargesAudit(const SettingsFrame& tab, const RestaurantSummary& restaurant, const ChargeValues& v,
                        const std::optional<QVariantMap>& oldData)
{
    AuditLogDetails details;
    details.entityId = v.restaurantId;
    details.oldData = oldData;
    Row next = directRow(v);
    next.remove(QStringLiteral("restaurant_id"));
    next.remove(QStringLiteral("gst_percent"));
    next.remove(QStringLiteral("updated_at"));
    details.newData = next;
    runDetached(kobuWriteAuditLog(tab.access(), QStringLiteral("settings.preassigned_charges.updated"), QStringLiteral("Pre-assigned Charges"),
                                  kTable, restaurant, QStringLiteral("Pre-assigned charges changed."), details),
                QStringLiteral("[Kobu Charges]"));
}

} // namespace

QString settingsMoneyInputText(double amount)
{
    // A charge of 0 becomes an empty field, which chargeValue() reads back as 0.
    if (!std::isfinite(amount) || amount <= 0)
        return QString();
    const double whole = std::round(amount);
    // Absorbs floating point noise: 12.0004 is shown as "12".
    if (std::abs(amount - whole) < 0.001)
        return QString::number(qint64(whole));
    QString text = QString::number(amount, 'f', 2);
    // 12.5 is printed as "12.50" and cut to "12.5". The loop stops at the decimal point, so 10.004
    // goes from "10.00" to "10." and then to "10" without losing the zero of the ten.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

SettingsOrderChargeWork::SettingsOrderChargeWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
    setDefaults();
}

void SettingsOrderChargeWork::setDefaults()
{
    // Sets the fields without emitting changed(); load() emits it after calling this.
    m_packaging = QStringLiteral("10");
    m_delivery = QStringLiteral("40");
    m_cgst = QStringLiteral("50");
    m_sgst = QStringLiteral("50");
    m_gstBillEnabled = false;
}

void SettingsOrderChargeWork::restaurantChanged()
{
    // Drops the previous restaurant's charges at once, so they are not left in the fields while
    // the next restaurant's row is still to be loaded.
    setDefaults();
}

QCoro::Task<> SettingsOrderChargeWork::load()
{
    // The tool may be destroyed while the read is under way, so self has to be tested before any
    // member or frame() is used again.
    QPointer<SettingsOrderChargeWork> self(this);
    const QString restaurantId = frame().restaurant().id;
    try {
        Query read = backend().from(kTable);
        read.select(kLoadColumns)
            .eq(QStringLiteral("restaurant_id"), restaurantId)
            .limit(1);
        const std::optional<Row> row = co_await read.maybeSingle();
        // An answer for a restaurant that is no longer shown is dropped without a signal;
        // otherwise it would put one restaurant's charges in another's fields.
        if (!self || frame().restaurant().id != restaurantId)
            co_return;
        // No row means that nothing has been saved for this restaurant yet, which is not an error:
        // the defaults appear without a message.
        if (!row) {
            setDefaults();
        } else {
            m_packaging = settingsMoneyInputText(doubleValue(row->value(QStringLiteral("packaging_per_item"))));
            m_delivery = settingsMoneyInputText(doubleValue(row->value(QStringLiteral("delivery_charge"))));
            m_gstBillEnabled = isTrue(row->value(QStringLiteral("gst_enabled")));
            m_cgst = kobuPercentInputText(kobuCleanTaxSplitPercent(row->value(QStringLiteral("cgst_split_percent"))));
            m_sgst = kobuPercentInputText(kobuCleanTaxSplitPercent(row->value(QStringLiteral("sgst_split_percent"))));
        }
    } catch (const std::exception&) {
        if (!self)
            co_return;
        setDefaults();
        frame().showSnack(QStringLiteral("Could not load pre-assigned charges. Using defaults for now."), true);
    }
    emit changed();
}

void SettingsOrderChargeWork::setPackagingText(const QString& text)
{
    // Stored exactly as typed, even if it does not read, so that half-typed text is not rewritten
    // under the cursor. The same holds for the three setters below.
    m_packaging = text;
    frame().refreshSettingsState();
}

void SettingsOrderChargeWork::setDeliveryText(const QString& text)
{
    m_delivery = text;
    frame().refreshSettingsState();
}

void SettingsOrderChargeWork::setCgstText(const QString& text)
{
    m_cgst = text;
    frame().refreshSettingsState();
}

void SettingsOrderChargeWork::setSgstText(const QString& text)
{
    m_sgst = text;
    frame().refreshSettingsState();
}

void SettingsOrderChargeWork::setGstBillEnabled(bool enabled)
{
    // Changes only the field; the store hears of it with the next save.
    m_gstBillEnabled = enabled;
    frame().refreshSettingsState();
}

QString SettingsOrderChargeWork::splitLine() const
{
    // The two-argument arg() fills both places in one pass, so a percent sign in the first value
    // cannot be mistaken for a placeholder.
    return QStringLiteral("Current split: CGST %1 • SGST %2")
        .arg(kobuPercentDisplayText(kobuCleanTaxSplitPercent(m_cgst)), kobuPercentDisplayText(kobuCleanTaxSplitPercent(m_sgst)));
}

QString SettingsOrderChargeWork::pickupExampleAmount() const
{
    // With the default packaging charge of 10 this is 3 × 10 = 30.
    return formatCurrency(3 * chargeValue(m_packaging));
}

QString SettingsOrderChargeWork::pickupExampleCaption() const
{
    return QStringLiteral("3 items × ") + formatCurrency(chargeValue(m_packaging));
}

QString SettingsOrderChargeWork::deliveryExampleAmount() const
{
    // Delivery is charged once and packaging per item: the defaults give 40 + 3 × 10 = 70.
    return formatCurrency(chargeValue(m_delivery) + 3 * chargeValue(m_packaging));
}

// Checks the fields in a fixed order and reports the first that fails. Both shares must be known
// to read before they are added, because splitValue() would replace unreadable text with a cleaned
// value and hide the mistake.
std::optional<TypedFieldRefusal> SettingsOrderChargeWork::inputRefusal() const
{
    // An empty charge is none; an empty share is the default 50.
    if (!readTypedNumber(m_packaging, TypedNumberField::money(0)))
        return TypedFieldRefusal{QStringLiteral("packaging"), QStringLiteral("Enter a valid packaging charge per item.")};
    if (!readTypedNumber(m_delivery, TypedNumberField::money(0)))
        return TypedFieldRefusal{QStringLiteral("delivery"), QStringLiteral("Enter a valid delivery charge.")};
    const TypedNumberField share = TypedNumberField::percent(50);
    const QString shares = QStringLiteral("Enter valid CGST and SGST percentages.");
    if (!readTypedNumber(m_cgst, share))
        return TypedFieldRefusal{QStringLiteral("cgst"), shares};
    if (!readTypedNumber(m_sgst, share))
        return TypedFieldRefusal{QStringLiteral("sgst"), shares};
    const double sum = splitValue(m_cgst) + splitValue(m_sgst);
    // The tolerance is below one step of the second decimal. 33.33 and 66.67 pass despite rounding
    // noise, while 33.33 and 66.66 miss by 0.01 and are refused.
    if (std::abs(sum - 100.0) > 0.005)
        return TypedFieldRefusal{QStringLiteral("sgst"), QStringLiteral("CGST and SGST shares must add up to 100%.")};
    return std::nullopt;
}

QCoro::Task<> SettingsOrderChargeWork::saveOrderChargeSettings()
{
    SettingsFrame& tab = frame();
    // Ties the save to the restaurant shown now. After each wait, action tells whether that
    // restaurant is still the one on the tab.
    const RestaurantAction action(tab, this);
    if (tab.isBusy())
        co_return;
    // A charge that does not read would be saved as none, and a split that
    // is not the whole GST would bill more or less than the items carry.
    if (const std::optional<TypedFieldRefusal> refusal = inputRefusal()) {
        // Without a panel listening, the refusal would go unseen, so it is shown as a snack
        // instead.
        if (isSignalConnected(QMetaMethod::fromSignal(&SettingsOrderChargeWork::fieldRefused)))
            emit fieldRefused(refusal->field, refusal->message);
        else
            tab.showSnack(refusal->message, true);
        co_return;
    }
    ChargeValues values;
    values.restaurantId = action.id();
    values.packaging = chargeValue(m_packaging);
    values.delivery = chargeValue(m_delivery);
    values.gst = m_gstBillEnabled;
    values.cgst = splitValue(m_cgst);
    values.sgst = splitValue(m_sgst);
    const QString restaurantId = values.restaurantId;
    const Row direct = directRow(values);

    std::optional<QVariantMap> oldData;
    // This read serves only the audit. If it fails, oldData stays empty and the save goes on.
    try {
        Query previous = backend().from(kTable);
        previous.select(QStringLiteral("packaging_per_item, delivery_charge, gst_enabled, cgst_split_percent, sgst_split_percent"))
            .eq(QStringLiteral("restaurant_id"), restaurantId)
            .limit(1);
        const std::optional<Row> row = co_await previous.maybeSingle();
        if (!action.current())
            co_return;
        if (row)
            oldData = auditValues(*row);
    } catch (const std::exception&) {
        if (!action.current())
            co_return;
    }

    // Once stored, the change is audited under its own restaurant, even when
    // the tab shows another one by the time the store answers.
    const auto storedElsewhere = [&] {
        // Returns true when the caller must stop. If the tab is gone, nothing more is done; if it
        // shows another restaurant, the audit is written here. Call it only once a write has
        // succeeded, and return on true, or the end of the save would record the same change a
        // second time.
        if (!action.alive())
            return true;
        if (action.current())
            return false;
        recordChargesAudit(tab, action.restaurant(), values, oldData);
        return true;
    };
    SettingsBusyScope busy(tab);
    // Starts as the typed switch, is replaced by the procedure's answer if there is one, and then
    // by the value read back from the table.
    bool stored = values.gst;
    try {
        bool saved = false;
        try {
            const QVariant answer =
                co_await backend().rpc(QStringLiteral("kobu_save_order_charge_settings"), procedureParameters(values));
            const QList<Row> rows = asRows(answer);
            // An answer without rows does not count as saved, so the direct write below is tried
            // next.
            if (!rows.isEmpty()) {
                stored = isTrue(rows.first().value(QStringLiteral("gst_enabled")));
                saved = true;
            }
            // A finished write must still be audited when the restaurant has changed; if nothing
            // was stored, leaving quietly is enough.
            if (saved ? storedElsewhere() : !action.current())
                co_return;
        } catch (const BackendError& error) {
            // Only a store without the procedure gets the direct write; a
            // refusal stands.
            if (error.code() != QLatin1String(errorcode::unknownProcedure))
                throw;
        }
        // The catch above comes here without having checked the tab, and the direct write must not
        // start for a restaurant that is no longer shown.
        if (!action.current())
            co_return;
        // True after a successful procedure call, which skips both fallbacks.
        bool upserted = saved;
        if (!saved) {
            try {
                // Conflicts are matched on restaurant_id, so an existing row is replaced rather
                // than doubled. A failure is swallowed here because the insert or update below
                // still follows.
                co_await backend().from(kTable).upsert(Rows(1, direct), QStringLiteral("restaurant_id"));
                upserted = true;
            } catch (const std::exception&) {
            }
            if (upserted ? storedElsewhere() : !action.current())
                co_return;
        }
        // Last resort: a plain insert or update; only its failure is shown.
        if (!upserted) {
            Query existing = backend().from(kTable);
            existing.select(QStringLiteral("restaurant_id")).eq(QStringLiteral("restaurant_id"), restaurantId).limit(1);
            const std::optional<Row> row = co_await existing.maybeSingle();
            if (!action.current())
                co_return;
            if (!row) {
                co_await backend().from(kTable).insert(direct);
            } else {
                // The key is left out of the patch because the filter already names the row; the
                // filter is also what keeps the update to this one restaurant.
                Row patch = direct;
                patch.remove(QStringLiteral("restaurant_id"));
                Query update = backend().from(kTable);
                update.eq(QStringLiteral("restaurant_id"), restaurantId);
                co_await update.update(patch);
            }
            if (storedElsewhere())
                co_return;
        }
        // The write is already done at this point, so a failed read is not reported as a failed
        // save; the switch then keeps the value known so far.
        try {
            Query readBack = backend().from(kTable);
            readBack.select(QStringLiteral("gst_enabled")).eq(QStringLiteral("restaurant_id"), restaurantId).limit(1);
            const std::optional<Row> row = co_await readBack.maybeSingle();
            if (storedElsewhere())
                co_return;
            if (row)
                stored = isTrue(row->value(QStringLiteral("gst_enabled")));
        } catch (const std::exception&) {
            if (storedElsewhere())
                co_return;
        }
        // Puts the saved values back in their tidy form, replacing the typed text: "12.50" becomes
        // "12.5" and a charge of 0 an empty field.
        m_gstBillEnabled = stored;
        m_packaging = settingsMoneyInputText(values.packaging);
        m_delivery = settingsMoneyInputText(values.delivery);
        m_cgst = kobuPercentInputText(values.cgst);
        m_sgst = kobuPercentInputText(values.sgst);
        // Reached only while the restaurant is still shown. The other ways out after a successful
        // write have gone through storedElsewhere(), so the change is logged once.
        recordChargesAudit(tab, action.restaurant(), values, oldData);
        tab.showSnack(QStringLiteral("Pre-assigned charges saved."));
    } catch (const std::exception& error) {
        if (!action.current())
            co_return;
        // Comes from the procedure's refusal or from the last resort. The fields have not been
        // rewritten yet, so the typed text is still there for another try.
        tab.showSnack(QStringLiteral("Could not save pre-assigned charges: ") + cleanSupabaseErrorText(error), true);
    }
    if (action.current())
        tab.refreshSettingsState();
}

SettingsToolDescriptor orderChargeToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("order charges");
    tool.views = {settingsDesktopToolPage(QStringLiteral("settingsOrderChargesTool"), QStringLiteral("Pre-assigned Charges"),
                                          QStringLiteral("Set packaging, delivery, and GST split settings for customer orders."))};
    // The card depends on the user's "charges" right for the restaurant that the frame shows when
    // this is called.
    tool.cards = {{9, settings_card::charges, [](const SettingsFrame& frame) {
                       return frame.access().canAccessSettingsTool(frame.restaurant(), QStringLiteral("charges"));
                   }}};
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsOrderChargeWork(frame); };
    return tool;
}

} // namespace kobu

/*
 * Adds one named procedure to the embedded backend, which saves a restaurant's packaging charge,
 * delivery charge and GST split. A call passes the parameter check, the role checks, the number
 * checks and the split check in that order, and each of them refuses by throwing before the write
 * is reached. The write is an upsert run as the service rather than as the caller, so the caller's
 * role has to be settled first.
 */
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"
#include "backend/embedded/store_figures.h"

#include <cmath>

namespace kobu {

namespace {

// Reads one numeric parameter or refuses the call. A missing name gives an invalid QVariant, whose
// conversion fails, so an absent amount is refused rather than saved as zero.
double numberParameter(const QVariantMap& params, const QString& name)
{
    bool ok = false;
    const double value = params.value(name).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw refusal(QStringLiteral("Enter valid charges and GST percentages."));
    return value;
}

// Stores the restaurant's one row of order charges and answers it as a
// one-row list. Splits that do not make up the whole GST are refused: a
// bill would otherwise charge more or less GST than its items carry.
QVariant saveOrderChargeSettings(StoreTransaction& transaction, const QVariantMap& params)
{
    const QString name = QStringLiteral("kobu_save_order_charge_settings");
    checkParameters(name, params,
                    {QStringLiteral("p_restaurant_id"), QStringLiteral("p_packaging_per_item"), QStringLiteral("p_delivery_charge"),
                     QStringLiteral("p_gst_enabled"), QStringLiteral("p_cgst_split_percent"), QStringLiteral("p_sgst_split_percent")});
    const QString restaurantId = params.value(QStringLiteral("p_restaurant_id")).toString().trimmed();
    const StoreCaller& caller = transaction.caller();
    // Membership is tested before the role, so a caller from outside the restaurant gets a
    // different message from a member whose role is too low.
    if (!callerHolds(caller, restaurantId, role::member))
        throw refusal(QStringLiteral("This restaurant is not among your restaurants."));
    if (!callerHolds(caller, restaurantId, role::admin | role::manager))
        throw refusal(QStringLiteral("Only Owner/Admin or Manager can change order charges."));
    const double packaging = numberParameter(params, QStringLiteral("p_packaging_per_item"));
    const double delivery = numberParameter(params, QStringLiteral("p_delivery_charge"));
    const double cgst = numberParameter(params, QStringLiteral("p_cgst_split_percent"));
    const double sgst = numberParameter(params, QStringLiteral("p_sgst_split_percent"));
    // Refused as the direct write refuses them (a negative amount by the
    // table's own check as the row goes in).
    checkEnteredFigures(QStringLiteral("restaurant_order_settings"), {{QStringLiteral("packaging_per_item"), packaging},
                                                                      {QStringLiteral("delivery_charge"), delivery},
                                                                      {QStringLiteral("cgst_split_percent"), cgst},
                                                                      {QStringLiteral("sgst_split_percent"), sgst}});
    // The tolerance absorbs floating-point error, not a real gap: 50 and 49.99 miss by 0.01 and
    // are refused.
    if (std::abs(cgst + sgst - 100.0) > 0.005)
        throw refusal(QStringLiteral("CGST and SGST shares must add up to 100%."));
    QueryRequest request;
    request.kind = QueryRequest::Kind::Upsert;
    request.table = QStringLiteral("restaurant_order_settings");
    // A second save for the same restaurant conflicts on this column and so updates the existing
    // row instead of adding another.
    request.onConflict = QStringLiteral("restaurant_id");
    request.rows = {{{QStringLiteral("restaurant_id"), restaurantId},
                     {QStringLiteral("packaging_per_item"), packaging},
                     {QStringLiteral("delivery_charge"), delivery},
                     {QStringLiteral("gst_enabled"), params.value(QStringLiteral("p_gst_enabled")).toBool()},
                     {QStringLiteral("gst_percent"), 0.0},
                     {QStringLiteral("cgst_split_percent"), cgst},
                     {QStringLiteral("sgst_split_percent"), sgst},
                     {QStringLiteral("updated_at"), transaction.now()}}};
    const Rows stored = transaction.runAsService(request);
    QVariantList answer;
    for (const Row& row : stored)
        answer.append(row);
    return answer;
}

} // namespace

void registerSettingsProcedures(EmbeddedBackend& backend)
{
    // The name repeats the one saveOrderChargeSettings hands to checkParameters, so change both
    // together.
    backend.registerProcedure(QStringLiteral("kobu_save_order_charge_settings"), saveOrderChargeSettings);
}

} // namespace kobu

#pragma once

#include "app/shared/models/inventory_records.h"
#include "app/shared/models/restaurant_summary.h"
#include "app/shared/models/user_access.h"
#include "backend/client/types.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

class RealtimeChannel;
struct ChangeEvent;

enum class KobuWindowsInAppAlertKind { newOrder, lowStock };

struct KobuWindowsInAppAlert {
    QString id;
    KobuWindowsInAppAlertKind kind = KobuWindowsInAppAlertKind::newOrder;
    QString title;
    QString message;
    QString orderId;
    QString restaurantId;
    QString orderNumber;
};

struct KobuPendingOrderNavigation {
    QString orderId;
    QString restaurantId;
    QString orderNumber;
};

// The alert on screen, or none; listeners hear every change of it.
class KobuWindowsInAppAlertNotifier : public QObject {
    Q_OBJECT
public:
    const std::optional<KobuWindowsInAppAlert>& value() const { return m_value; }
    void setValue(std::optional<KobuWindowsInAppAlert> value);

signals:
    void changed();

private:
    std::optional<KobuWindowsInAppAlert> m_value;
};

// A request to open an order, consumed by the shell when it reads it.
class KobuPendingOrderNavigationNotifier : public QObject {
    Q_OBJECT
public:
    const std::optional<KobuPendingOrderNavigation>& value() const { return m_value; }
    void setValue(std::optional<KobuPendingOrderNavigation> value);

signals:
    void changed();

private:
    std::optional<KobuPendingOrderNavigation> m_value;
};

KobuWindowsInAppAlertNotifier& kobuWindowsInAppAlertNotifier();
KobuPendingOrderNavigationNotifier& kobuPendingOrderNavigationNotifier();

// Push set-up at start-up; a desktop has nothing to register.
QCoro::Task<> initializeKobuPushNotifications();
void registerRestaurantForPushNotifications(const RestaurantSummary& restaurant);
QCoro::Task<> kobuFirebaseMessagingBackgroundHandler(QVariantMap message);

// Keeps the one live-alert channel on this restaurant; attaching again for
// the same restaurant keeps the channel.
void attachKobuForegroundOrderRealtimeNotifications(const RestaurantSummary& restaurant);
void detachKobuForegroundOrderRealtimeNotifications();
// The live-alert channel, or nullptr when none is attached.
RealtimeChannel* kobuForegroundAlertChannel();

// The four alert rules, each given one change.
void handleKobuWindowsOrderInsert(const ChangeEvent& change);
void handleKobuWindowsInventoryItemUpdate(const ChangeEvent& change);
void handleKobuWindowsInventoryMovementInsert(const ChangeEvent& change);
void handleKobuWindowsAuditLogInsert(const ChangeEvent& change);

void showKobuWindowsInAppAlert(KobuWindowsInAppAlertKind kind, const QString& message, const QString& title,
                               const QString& orderId = {}, const QString& orderNumber = {},
                               const QString& restaurantId = {});
void playKobuWindowsAlertSound(KobuWindowsInAppAlertKind kind);
bool kobuWindowsShouldSuppressLowStockAlert(const QString& itemId, double currentQuantity);
bool kobuWindowsShouldSuppressManualLowStockReport(const QString& itemId);

QVariantMap kobuRealtimeRecordMap(const QVariant& value);
QVariantMap kobuJsonMapValue(const QVariant& value);
QString kobuCleanPayloadValue(const QVariant& value);
QString kobuWindowsQuantityText(const QString& unit, double quantity);
QString kobuWindowsOrderNumberLabel(const Row& order);
QString kobuWindowsOrderTypeLabel(const Row& order);

// Detaches the alerts, clears the shown one, stops its sound, drops the
// device's push token.
QCoro::Task<> stopPushTokenRefreshListener();
// Never fails; on the desktop no token is held, so no backend call is made.
QCoro::Task<> deactivateCurrentRestaurantPushToken();

// A staff member's manual low-stock report of one stock item, with its
// audit entry. Throws BackendError when the report is refused.
QCoro::Task<> reportInventoryLowStockAlert(UserAccess access, RestaurantSummary restaurant, InventoryItemSummary item,
                                           QString note);

} // namespace kobu

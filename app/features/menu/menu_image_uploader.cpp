/*
 * Takes a picture from the platform's picker through compression and upload to a public URL,
 * keeping the tab's uploading flag set meanwhile. The restaurant and the user's access are copied
 * before the first wait, so the storage path and audit entry belong to the restaurant the upload
 * began in. After each wait the tab is touched only while the action is still current. Failures
 * end as a message and an empty result, not as an exception to the caller.
 */
#include "app/features/menu/menu_image_uploader.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/menu_item_rules.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/utils/menu_image_compression.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "backend/client/storage.h"
#include "platform/clock.h"

#include <QPointer>

namespace kobu {

namespace {

const QString kBucket = QStringLiteral("restaurant-menu-images");

} // namespace

// Both arguments are taken by value because the coroutine outlives the call expression that starts
// it. A failed upload leaves by exception, so no URL is given for a picture that was not stored.
QCoro::Task<QString> uploadCompressedMenuImage(QString path, CompressedMenuImage image)
{
    UploadOptions options;
    options.contentType = image.contentType;
    options.cacheControl = QStringLiteral("31536000");
    options.upsert = true;
    auto uploading = backend().storage().upload(kBucket, path, image.bytes, options);
    co_await std::move(uploading);
    co_return backend().storage().publicUrl(kBucket, path);
}

// The tab is the QObject parent and so owns the uploader, which is why a plain reference to it is
// enough.
MenuImageUploader::MenuImageUploader(AdminMenuTabState& tab)
    : QObject(&tab)
    , m_tab(tab)
{
}

QCoro::Task<std::optional<QString>> MenuImageUploader::pickAndUpload(QString itemId)
{
    const RestaurantAction action(m_tab);
    m_tab.setUploadingImage(true);
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = m_tab.access();
    std::optional<QString> url;
    try {
        auto picking = kobuPickImageBytesForPlatform(QStringLiteral("Select menu image"));
        const std::optional<KobuPickedImageBytes> picked = co_await std::move(picking);
        // A cancelled picker or an empty file ends quietly: no message, no upload and no audit
        // entry.
        if (!picked || picked->bytes.isEmpty()) {
            if (action.current())
                m_tab.setUploadingImage(false);
            co_return std::nullopt;
        }
        auto compressing = compressMenuImageBytes(picked->bytes);
        const CompressedMenuImage image = co_await std::move(compressing);
        const QString path = menuImageStoragePath(restaurant.id, itemId, clock().nowUtc().toMSecsSinceEpoch(), image.extension);
        auto uploading = uploadCompressedMenuImage(path, image);
        url = co_await std::move(uploading);
        const qint64 before = roundedKilobytes(image.originalBytes);
        const qint64 after = roundedKilobytes(image.bytes.size());
        // A blank itemId means the item has no row yet; the audit entry then carries no entity id
        // and is worded for a new item.
        const bool existing = !itemId.trimmed().isEmpty();
        AuditLogDetails details;
        if (existing)
            details.entityId = itemId;
        details.newData = QVariantMap{{QStringLiteral("path"), path},
                                      {QStringLiteral("original_kb"), before},
                                      {QStringLiteral("compressed_kb"), after}};
        runDetached(kobuWriteAuditLog(access, QStringLiteral("menu.image.uploaded"),
                                      existing ? QStringLiteral("Menu item image") : QStringLiteral("New menu item image"),
                                      QStringLiteral("menu_image"), restaurant,
                                      existing ? QStringLiteral("Image uploaded for a menu item.")
                                               : QStringLiteral("Image uploaded for a new menu item."),
                                      details),
                    QStringLiteral("[Kobu Audit]"));
        if (action.current())
            m_tab.showSnack(QStringLiteral("Image compressed and uploaded. %1 KB -> %2 KB.").arg(before).arg(after));
    } catch (const std::exception& error) {
        // The URL may already be set if something after the upload threw, so it is dropped to keep
        // the rule that a failure gives none.
        url.reset();
        if (action.current())
            m_tab.showSnack(QStringLiteral("Image upload failed: ") + cleanSupabaseErrorText(error), true);
    }
    if (action.current())
        m_tab.setUploadingImage(false);
    co_return url;
}

} // namespace kobu

#pragma once

#include "backend/client/types.h"

#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace kobu {

class EmbeddedBackend;

namespace menu_store {

// A list parameter; a missing or null one is empty, anything else refused.
QVariantList listParameter(const QVariantMap& params, const QString& name);
// Only the allowed columns of a map sent for a new row; ids, restaurant and
// deletion markers stay the store's.
Row pickColumns(const QVariant& source, const QSet<QString>& allowed, const QString& what);

} // namespace menu_store

} // namespace kobu

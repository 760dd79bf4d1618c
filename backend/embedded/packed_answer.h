#pragma once

#include "backend/embedded/packed_rows.h"

#include <QVariant>

#include <memory>

namespace kobu {

// A procedure's answer of many rows, packed on the store's thread. The
// backend unpacks it on the caller's thread: as the list of maps every
// caller of the procedure gets, or as a table for a caller that asks so.
struct PackedAnswer {
    std::shared_ptr<const PackedRows> rows;
};

inline QVariant packedAnswer(PackedRows rows)
{
    return QVariant::fromValue(PackedAnswer{std::make_shared<const PackedRows>(std::move(rows))});
}

} // namespace kobu

Q_DECLARE_METATYPE(kobu::PackedAnswer)

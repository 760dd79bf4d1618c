#pragma once

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

// Small helpers the record readers share.
namespace kobu {

// The label of a stored key, compared trimmed and lower-cased.
QString labelFor(const QVariant& key, std::initializer_list<std::pair<const char*, const char*>> labels,
    const char* otherwise);

// A compact quantity followed by a space and its unit ("0.25 kg").
QString quantityWithUnit(double quantity, const QString& unit);

} // namespace kobu

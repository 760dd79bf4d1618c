#pragma once

#include "app/features/audit_log/audit_text.h"
#include "backend/client/types.h"

#include <QString>
#include <QVarLengthArray>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string_view>

// One stored audit row read once for everything the log makes of it: the
// sentence, the reason, the search text and the checks. The log reads a few
// dozen fields of every entry; a tree search with a string compare at each
// step per read was much of its cost.
namespace kobu {

// A map's fields in a flat list, found by name. Holds the map itself, so
// the values it points at stay put.
class AuditFields {
public:
    AuditFields() = default;
    explicit AuditFields(QVariantMap map);
    AuditFields(const AuditFields&) = delete;
    AuditFields& operator=(const AuditFields&) = delete;

    // Null when absent.
    const QVariant* find(const char* name) const
    {
        const qsizetype size = qsizetype(std::strlen(name));
        for (const Field& field : m_fields) {
            if (field.size == size && sameName(field.name, name, size))
                return field.value;
        }
        return nullptr;
    }
    // An invalid value when absent, as QVariantMap::value gives.
    const QVariant& operator[](const char* name) const
    {
        const QVariant* value = find(name);
        return value ? *value : absent();
    }
    const QVariantMap& map() const { return m_map; }

    static const QVariant& absent() { return s_absent; }

private:
    static bool sameName(const char16_t* stored, const char* name, qsizetype size)
    {
        for (qsizetype i = 0; i < size; ++i) {
            if (stored[i] != char16_t(static_cast<unsigned char>(name[i])))
                return false;
        }
        return true;
    }

    struct Field {
        const char16_t* name;
        qsizetype size;
        const QVariant* value;
    };
    inline static const QVariant s_absent;
    QVariantMap m_map;
    QVarLengthArray<Field, 12> m_fields;
};

struct AuditEntry {
    explicit AuditEntry(const Row& row);

    AuditFields columns;
    // The JSON columns as maps (JSON-object text decoded), empty otherwise.
    AuditFields fresh;
    AuditFields old;
    AuditFields meta;
    AuditFields details;
};

// Plain case-sensitive search: the texts searched are short, and QString's
// own search sets up more than it saves on them.
inline bool auditHolds(const QString& text, std::u16string_view needle)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype last = text.size() - qsizetype(needle.size());
    if (needle.empty())
        return last >= 0;
    for (qsizetype i = 0; i <= last; ++i) {
        if (data[i] == needle[0] && std::equal(needle.begin() + 1, needle.end(), data + i + 1))
            return true;
    }
    return false;
}

// text.toLower(), without Qt's case tables for plain ASCII text.
inline QString auditLowered(const QString& text)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    char16_t any = 0;
    bool upper = false;
    for (qsizetype i = 0; i < size; ++i) {
        any |= data[i];
        upper |= char16_t(data[i] - u'A') < 26;
    }
    if (any >= 0x80)
        return text.toLower();
    if (!upper)
        return text;
    QString lowered(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(lowered.data());
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char16_t(data[i] + (char16_t(data[i] - u'A') < 26 ? u'a' - u'A' : 0));
    return lowered;
}

using AuditValueRef = std::reference_wrapper<const QVariant>;
// auditFirstText over values read in place.
QString auditFirstOf(std::initializer_list<AuditValueRef> values, int maxLength = 220);

// The change helpers over fields read in place.
bool auditValueChanged(const AuditFields& oldData, const AuditFields& newData, const char* key);
void auditAddChangeIfPresent(QStringList& parts, const AuditFields& oldData, const AuditFields& newData, const char* key,
                             const QString& label, const AuditFormatter& formatter = {});

QString auditActorText(const AuditEntry& entry);
QString auditPlainSummary(const AuditEntry& entry);
AuditSentence auditSentence(const AuditEntry& entry);
QString auditSearchText(const AuditEntry& entry, const QString& plainSummary, const QString& whatText, const QString& whyText);

} // namespace kobu

#include "app/shared/utils/order_line_names.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace kobu {

namespace {

QString removeTrailing(const QString& text, const QString& pattern)
{
    const QRegularExpression trailing(pattern, QRegularExpression::CaseInsensitiveOption);
    return QString(text).remove(trailing);
}

bool isAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

char asciiLower(QChar c)
{
    const char16_t code = c.unicode();
    return char(code >= u'A' && code <= u'Z' ? code + (u'a' - u'A') : code);
}

bool endsWithIgnoringAsciiCase(QStringView text, qsizetype end, QStringView suffix)
{
    if (end < suffix.size())
        return false;
    const qsizetype start = end - suffix.size();
    for (qsizetype i = 0; i < suffix.size(); ++i) {
        if (asciiLower(text[start + i]) != asciiLower(suffix[i]))
            return false;
    }
    return true;
}

// Where `open variant close`, with an optional space around each part,
// starts when it ends the text; -1 when it does not. Both texts went
// through simplified(), so a space here can only be one of the optional ones.
qsizetype trailingVariantStart(QStringView text, QStringView variant, QChar open, std::optional<QChar> close)
{
    qsizetype end = text.size();
    if (close) {
        if (end < 1 || text[end - 1] != *close)
            return -1;
        --end;
        if (end > 0 && text[end - 1] == QLatin1Char(' '))
            --end;
    }
    if (!endsWithIgnoringAsciiCase(text, end, variant))
        return -1;
    qsizetype start = end - variant.size();
    if (start > 0 && text[start - 1] == QLatin1Char(' '))
        --start;
    if (start < 1 || text[start - 1] != open)
        return -1;
    --start;
    if (start > 0 && text[start - 1] == QLatin1Char(' '))
        --start;
    return start;
}

// The simplified name with its trailing variant taken off (maybe empty).
QString withoutTrailingVariant(const QString& name, const QString& variant)
{
    if (isAscii(name) && isAscii(variant)) {
        // Same result as the patterns below without compiling them per line;
        // they stay for other text, whose case folding is Unicode's.
        QString cleaned = name;
        if (const qsizetype dash = trailingVariantStart(cleaned, variant, QLatin1Char('-'), std::nullopt); dash >= 0)
            cleaned.truncate(dash);
        if (const qsizetype bracket = trailingVariantStart(cleaned, variant, QLatin1Char('('), QLatin1Char(')')); bracket >= 0)
            cleaned.truncate(bracket);
        return cleaned.trimmed();
    }
    const QString literal = QRegularExpression::escape(variant);
    const QString cleaned = removeTrailing(name, QStringLiteral("\\s*-\\s*") + literal + QStringLiteral("\\s*$"));
    return removeTrailing(cleaned, QStringLiteral("\\s*\\(\\s*") + literal + QStringLiteral("\\s*\\)\\s*$")).trimmed();
}

} // namespace

QString orderLineNameWithoutVariant(const QString& itemName, const QString& variantName)
{
    const QString name = itemName.simplified();
    const QString variant = variantName.simplified();
    if (variant.isEmpty())
        return name;
    const QString cleaned = withoutTrailingVariant(name, variant);
    return cleaned.isEmpty() ? itemName.trimmed() : cleaned;
}

bool orderLineNameHoldsVariant(const QString& itemName, const QString& variantName)
{
    const QString name = itemName.simplified();
    const QString variant = variantName.simplified();
    return !variant.isEmpty() && withoutTrailingVariant(name, variant) != name;
}

QString orderLineNameWithVariant(const QString& itemName, const QString& variantName)
{
    const QString name = itemName.trimmed();
    const QString variant = variantName.trimmed();
    if (variant.isEmpty() || orderLineNameHoldsVariant(itemName, variantName))
        return name;
    return name + QStringLiteral(" - ") + variant;
}

} // namespace kobu

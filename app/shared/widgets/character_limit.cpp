#include "app/shared/widgets/character_limit.h"

#include "app/shared/utils/single_line_text.h"
#include "backend/client/text_limits.h"

#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace kobu {

namespace {

// The first max code points, never half of a surrogate pair.
QString firstCodePoints(const QString& text, qsizetype max)
{
    qsizetype units = 0;
    for (qsizetype taken = 0; taken < max && units < text.size(); ++taken) {
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

class CharacterLimit : public QValidator {
public:
    CharacterLimit(int max, bool nameLine, QLineEdit* field)
        : QValidator(field)
        , m_max(max)
        , m_nameLine(nameLine)
        , m_accepted(field->text())
    {
        // The field shows the edited text while it asks: the text before
        // the edit is kept here.
        connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { m_accepted = text; });
    }

    State validate(QString& input, int& position) const override
    {
        if (m_nameLine && holdsControlCharacters(input)) {
            // The cursor stays after what was typed or pasted.
            position -= int(std::count_if(input.cbegin(), input.cbegin() + std::clamp(position, 0, int(input.size())),
                                          isControlCharacter));
            input = withoutControlCharacters(input);
        }
        if (textCharacters(input) <= m_max)
            return Acceptable;
        // A full field takes nothing more; a paste is cut to fit.
        if (textCharacters(m_accepted) >= m_max)
            return Invalid;
        input = firstCodePoints(input, m_max);
        position = std::min(position, int(input.size()));
        return Acceptable;
    }

private:
    int m_max;
    bool m_nameLine;
    QString m_accepted;
};

} // namespace

void limitCharacters(QLineEdit* field, int maxCharacters)
{
    // No UTF-16 cap of its own: the validator counts.
    field->setMaxLength(32767);
    field->setValidator(new CharacterLimit(maxCharacters, false, field));
}

void keepNameLine(QLineEdit* field, int maxCharacters)
{
    field->setMaxLength(32767);
    field->setValidator(new CharacterLimit(maxCharacters, true, field));
}

} // namespace kobu

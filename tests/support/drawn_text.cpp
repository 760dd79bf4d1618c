/*
 * Reads back the text that labels put on screen, so a test can compare it with what a user sees.
 */
#include "tests/support/drawn_text.h"

#include "app/shared/widgets/painted_label.h"

#include <QLabel>
#include <QTextDocument>

namespace kobu::test {

QString drawnText(QLabel* label)
{
    // A label is polished before it is drawn.
    label->ensurePolished();
    const QString text = label->text();
    const Qt::TextFormat format = label->textFormat();
    // Automatic format counts as plain unless Qt's own guess finds markup.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    // The document resolves tags and entities, so "<b>5</b>" reads as "5".
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

QStringList drawnTexts(const QWidget* within)
{
    QStringList texts;
    for (QWidget* widget : within->findChildren<QWidget*>()) {
        // Asked relative to the window, so this also works while the window itself is not shown.
        if (!widget->isVisibleTo(within->window()))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty())
            texts << drawnText(label);
        // A painted label draws its characters, never markup.
        else if (auto* painted = qobject_cast<KobuPaintedLabel*>(widget); painted && !painted->text().isEmpty())
            texts << painted->text();
    }
    return texts;
}

} // namespace kobu::test

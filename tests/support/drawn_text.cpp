#include "tests/support/drawn_text.h"

#include <QLabel>
#include <QTextDocument>

namespace kobu::test {

QString drawnText(QLabel* label)
{
    // A label is polished before it is drawn.
    label->ensurePolished();
    const QString text = label->text();
    const Qt::TextFormat format = label->textFormat();
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

QStringList drawnTexts(const QWidget* within)
{
    QStringList texts;
    for (QLabel* label : within->findChildren<QLabel*>()) {
        if (label->isVisibleTo(within->window()) && !label->text().isEmpty())
            texts << drawnText(label);
    }
    return texts;
}

} // namespace kobu::test

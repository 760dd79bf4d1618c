#include "app/shared/widgets/plain_text_labels.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace kobu {

namespace {

// A label is polished before it is first drawn or shown, whoever built it.
class PlainTextLabels : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            auto* label = qobject_cast<QLabel*>(watched);
            if (label && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
        }
        return false;
    }
};

} // namespace

void installPlainTextLabels()
{
    static QPointer<PlainTextLabels> installed;
    if (installed || !qApp)
        return;
    installed = new PlainTextLabels(qApp);
    qApp->installEventFilter(installed);
}

} // namespace kobu

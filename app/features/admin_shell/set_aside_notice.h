#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <utility>

namespace kobu {

// What a database upgrade could not keep as it was and this restaurant's
// admins were not told yet: rows set aside, and rows kept with a safe value
// because other rows refer to them, counted per table.
struct SetAsideNotice {
    QList<std::pair<QString, qint64>> setAside;
    QList<std::pair<QString, qint64>> kept;

    bool isEmpty() const { return setAside.isEmpty() && kept.isEmpty(); }
    static SetAsideNotice fromAnswer(const QVariant& answer);
    // The window's text, plain.
    QString text() const;
};

// Asks the store, which counts the rows as told from then on: an admin sees
// them once.
QCoro::Task<SetAsideNotice> takeSetAsideNotice(QString restaurantId);

} // namespace kobu

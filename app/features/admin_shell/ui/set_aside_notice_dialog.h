#pragma once

#include <QDialog>
#include <QPointer>

#include <QCoro/QCoroTask>

namespace kobu {

struct SetAsideNotice;

// Tells an admin what a database upgrade set aside.
class SetAsideNoticeDialog : public QDialog {
    Q_OBJECT
public:
    explicit SetAsideNoticeDialog(const SetAsideNotice& notice, QWidget* parent = nullptr);
};

// Asks the store for the restaurant's notice and, when there is one and the
// parent still lives, shows it.
QCoro::Task<> offerSetAsideNotice(QPointer<QWidget> parent, QString restaurantId);

} // namespace kobu

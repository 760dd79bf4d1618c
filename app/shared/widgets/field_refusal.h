#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

class QLabel;

namespace kobu {

// Says why a typed value was refused right under its field, on the field's
// own window (a sheet or dialog as well as the main window): the note stays
// until the field's text changes, the field goes, or another refusal of the
// same window takes its place. The field takes the focus with its text
// selected, so the fix is typed at once.
void showFieldRefusal(QWidget* field, const QString& message);
// The refusal shown under the field now, or an empty text.
QString shownFieldRefusal(const QWidget* field);
// The field's help line (its hint under it): a refusal goes under the help,
// never over it.
void setFieldHelp(QWidget* field, QWidget* help);

// The note itself: a box over the window, kept under its field (and its
// help line) while the field moves (a scrolled form), within the part of the
// window the form shows in, and hidden while the field is out of sight.
// A field inside a closed section opens the section first.
class FieldRefusalNote : public QFrame {
    Q_OBJECT
public:
    FieldRefusalNote(QWidget* field, const QString& message);

    QWidget* field() const { return m_field; }
    QString message() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach(QWidget* field);
    void watch();
    void reattach();
    void place();

    QPointer<QWidget> m_field;
    // The field's object name: a form drawn again gives it anew.
    QString m_name;
    QLabel* m_label;
    // A field shown only now (its section opening) is scrolled to once.
    bool m_broughtIntoView = false;
};

} // namespace kobu

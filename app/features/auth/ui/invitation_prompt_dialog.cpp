/*
 * Asks for an invitation code and hands it to the access gate. join() locks the buttons and starts
 * a detached coroutine, which awaits the gate's answer and passes it to finishJoin() if the dialog
 * still exists. An empty answer means success and closes the dialog; other text is shown as the
 * refusal and the buttons are unlocked for another try.
 */
#include "app/features/auth/ui/invitation_prompt_dialog.h"

#include "app/features/auth/restaurant_access_gate_state.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/themed_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

// A named coroutine: the dialog may close while the store answers.
QCoro::Task<> runJoin(QPointer<RestaurantAccessGateState> gate, QPointer<InvitationPromptDialog> dialog,
                      std::function<void(InvitationPromptDialog*, QString)> finish, QString code)
{
    if (!gate)
        co_return;
    const QString refusal = co_await gate->acceptInvitation(code);
    // Closing the dialog does not cancel the request; the invitation may still be bound, and only
    // the display of the answer is dropped.
    if (dialog)
        finish(dialog.data(), refusal);
}

} // namespace

InvitationPromptDialog::InvitationPromptDialog(RestaurantAccessGateState& gate, int waiting, QWidget* parent)
    : QDialog(parent)
    , m_gate(gate)
    , m_code(new QLineEdit(this))
    , m_error(new QLabel(this))
    , m_join(new QPushButton(QStringLiteral("Join"), this))
    , m_later(new QPushButton(QStringLiteral("Not now"), this))
{
    setMinimumWidth(420);
    setMaximumWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    addDialogTitle(this, column, QStringLiteral("Invitation waiting"));
    auto* text = new QLabel(this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setText(waiting > 1 ? QStringLiteral("%1 invitations wait for this email address. Enter an invitation code you were given "
                                               "to take that place; each code is entered on its own.")
                                    .arg(waiting)
                              : QStringLiteral("An invitation waits for this email address. Enter the invitation code you were "
                                               "given to take that place."));
    kobuStyleLabel(text, kobuWindowsFont(600, 13), TextTone::Body);
    column->addWidget(text);
    m_code->setObjectName(QStringLiteral("invitationCode"));
    m_code->setAccessibleName(QStringLiteral("Invitation code"));
    m_code->setPlaceholderText(QStringLiteral("Invitation code"));
    m_code->setMinimumHeight(44);
    column->addWidget(m_code);
    m_error->setObjectName(QStringLiteral("invitationError"));
    // The refusal can be text from the store. Plain text shows it literally, where the label's
    // automatic format could read it as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    kobuStyleLabel(m_error, kobuWindowsFont(700, 12), TextTone::Danger);
    m_error->hide();
    column->addWidget(m_error);
    auto* note = new QLabel(QStringLiteral("No code? Ask whoever added you for a new one."), this);
    kobuStyleLabel(note, kobuWindowsFont(600, 12), TextTone::Muted);
    column->addWidget(note);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_later->setFlat(true);
    // An auto-default button becomes the default when it gets the focus; switching that off keeps
    // Join as the button that Return presses.
    m_later->setAutoDefault(false);
    m_join->setDefault(true);
    actions->addWidget(m_later);
    actions->addWidget(m_join);
    column->addLayout(actions);
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_join, &QPushButton::clicked, this, &InvitationPromptDialog::join);
    connect(m_code, &QLineEdit::returnPressed, this, &InvitationPromptDialog::join);
}

QString InvitationPromptDialog::errorText() const
{
    return m_error->isVisible() ? m_error->text() : QString();
}

void InvitationPromptDialog::join()
{
    // The disabled button doubles as the "request running" mark. Return in the field also leads
    // here and is not blocked by the button's state, so without this test a second press would
    // send the code again.
    if (!m_join->isEnabled())
        return;
    m_join->setEnabled(false);
    m_later->setEnabled(false);
    m_join->setText(QStringLiteral("Joining..."));
    m_error->hide();
    // The lambda is made inside the class because finishJoin() is private and runJoin() is a free
    // function. The text is read now, so later edits do not change the request.
    runDetached(runJoin(&m_gate, this, [](InvitationPromptDialog* dialog, QString refusal) { dialog->finishJoin(refusal); },
                        m_code->text()),
                QStringLiteral("[Kobu Access]"));
}

// On success the gate has already begun reloading before this runs. After a refusal the typed code
// is left in the field so that it can be corrected.
void InvitationPromptDialog::finishJoin(const QString& refusal)
{
    if (refusal.isEmpty()) {
        accept();
        return;
    }
    m_join->setEnabled(true);
    m_later->setEnabled(true);
    m_join->setText(QStringLiteral("Join"));
    m_error->setText(refusal);
    m_error->show();
}

} // namespace kobu

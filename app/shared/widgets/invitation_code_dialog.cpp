/*
 * Lays out one column: the title, an optional headline, whom the code is for, the code in a large
 * read-only field, two notes and the two buttons. The constructor does it all from the invitation
 * it is given, and only the code field is kept as a member, for codeField().
 */
#include "app/shared/widgets/invitation_code_dialog.h"

#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/themed_widget.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kobu {

namespace {

QLabel* plainLabel(const QString& text, int weight, int size, TextTone tone, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text is set before the text itself, so a "<" or "&" in a headline or an address is
    // shown as typed and never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    kobuStyleLabel(label, kobuWindowsFont(weight, size), tone);
    return label;
}

} // namespace

InvitationCodeDialog::InvitationCodeDialog(const InvitationCode& invitation, const QString& headline, QWidget* parent)
    : QDialog(parent)
    , m_code(new QLineEdit(invitation.code, this))
{
    setMinimumWidth(440);
    setMaximumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    addDialogTitle(this, column, QStringLiteral("Invitation Code"));
    // Without a headline no label is made, so the column has no empty row with its spacing.
    if (!headline.isEmpty()) {
        QLabel* done = plainLabel(headline, 700, 14, TextTone::Body, this);
        done->setObjectName(QStringLiteral("invitationHeadline"));
        column->addWidget(done);
    }
    column->addWidget(plainLabel(QStringLiteral("Invitation code for %1").arg(invitation.email), 700, 12, TextTone::Muted, this));
    m_code->setObjectName(QStringLiteral("invitationCode"));
    m_code->setAccessibleName(QStringLiteral("Invitation code"));
    // Read-only still lets the code be selected and copied by hand, which a disabled field would
    // not.
    m_code->setReadOnly(true);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setMinimumHeight(48);
    // The style hint matters where no family has this name: Qt then looks for another fixed-pitch
    // font.
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(22);
    mono.setBold(true);
    m_code->setFont(mono);
    column->addWidget(m_code);
    // Both values go into one arg() call. With two chained calls, a "%2" inside the address would
    // be replaced by the expiry text.
    column->addWidget(plainLabel(
        QStringLiteral("Give this code to the person yourself. They enter it as \"Invitation code\" when they sign up with %1, "
                       "or when Kobu asks for it after they sign in. It works once, until %2. Without it that address gets "
                       "no access.")
            .arg(invitation.email, invitation.expiryText()),
        600, 12, TextTone::Muted, this));
    column->addWidget(plainLabel(QStringLiteral("This code is shown only now. If it is lost, make a new one."), 700, 12,
                                 TextTone::Body, this));
    addDialogButtons(this, column, QStringLiteral("Copy"), QStringLiteral("Close"));
}

} // namespace kobu

/*
 * Builds the login, sign-up and change-password cards from one table and keeps them in step with
 * LoginPageState. Typing writes straight into the state, buttons and Return call its methods, and
 * each changed() signal brings syncFromState() to rewrite fields, texts, button states and message
 * boxes. A card's index in the table, in the stack and in the button and box lists is the number
 * of its mode, so these orders must agree. Switching cards while the page is visible fades between
 * a picture of the old page and one of the new.
 */
#include "app/features/auth/ui/login_page.h"

#include "app/features/auth/login_page_state.h"
#include "app/shared/app/startup_probe.h"
#include "app/shared/theme/application_style.h"
#include "app/shared/theme/theme_mode.h"
#include "app/shared/theme/ui/press_motion.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/card_frame.h"
#include "app/shared/widgets/character_limit.h"
#include "app/shared/widgets/fade_overlay.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kEyeOpen = QStringLiteral(":/icons/visibility_rounded.svg");
const QString kEyeClosed = QStringLiteral(":/icons/visibility_off_rounded.svg");

// Ties one input to the state string it edits. The name becomes the widget's object name, by which
// field() finds it across all cards, so it must be unique: the sign-up address is "signupEmail"
// because "email" belongs to the login card. buildCard() also compares names to add the two helper
// texts.
struct FieldLayout {
    QString name;
    QString label;
    QString LoginPageState::*value;
    bool password;
};

// One card per mode: its fields, its buttons and its identity.
struct CardLayout {
    QString identity;
    QList<FieldLayout> fields;
    QString primaryLabel;
    QString busyLabel;
    QString secondaryLabel;
};

// The order follows LoginPageState::Mode: Login is 0, Signup 1 and ChangePassword 2. Moving an
// entry without the enum would show the wrong card for a mode and run the wrong action. The list
// is built on the first call and shared afterwards, so the returned reference stays valid.
const QList<CardLayout>& cardLayouts()
{
    static const QList<CardLayout> layouts{
        {QStringLiteral("kobu-login-card"),
            {{QStringLiteral("email"), QStringLiteral("Email address"), &LoginPageState::email, false},
                {QStringLiteral("password"), QStringLiteral("Password"), &LoginPageState::password, true}},
            QStringLiteral("Login"), QStringLiteral("Signing in..."), QStringLiteral("Create restaurant account")},
        {QStringLiteral("kobu-signup-card"),
            {{QStringLiteral("signupRestaurantName"), QStringLiteral("Restaurant name"),
                 &LoginPageState::signupRestaurantName, false},
                {QStringLiteral("signupEmail"), QStringLiteral("Email address"), &LoginPageState::signupEmail, false},
                {QStringLiteral("signupPassword"), QStringLiteral("Password"), &LoginPageState::signupPassword, true},
                {QStringLiteral("signupConfirmPassword"), QStringLiteral("Confirm password"),
                    &LoginPageState::signupConfirmPassword, true},
                {QStringLiteral("signupInvitationCode"), QStringLiteral("Invitation code"),
                    &LoginPageState::signupInvitationCode, false}},
            QStringLiteral("Confirm Sign-Up"), QStringLiteral("Signing up..."), QStringLiteral("Back to login")},
        {QStringLiteral("kobu-change-password-card"),
            {{QStringLiteral("changeEmail"), QStringLiteral("Email address"), &LoginPageState::changeEmail, false},
                {QStringLiteral("currentPassword"), QStringLiteral("Current password"),
                    &LoginPageState::currentPassword, true},
                {QStringLiteral("newPassword"), QStringLiteral("New password"), &LoginPageState::newPassword, true},
                {QStringLiteral("confirmNewPassword"), QStringLiteral("Confirm new password"),
                    &LoginPageState::confirmNewPassword, true}},
            QStringLiteral("Save password"), QStringLiteral("Saving..."), QStringLiteral("Back to login")},
    };
    return layouts;
}

class AuthCard : public KobuCardFrame {
public:
    explicit AuthCard(QWidget* parent)
        : KobuCardFrame(parent)
    {
        refreshTheme();
    }

protected:
    void applyTheme() override { setCardLook(kobuSurface(this), kobuBorder(this), 26); }
};

// The logo on the hero background above the cards.
class AuthHeroCard : public KobuCardFrame {
public:
    explicit AuthHeroCard(QWidget* parent)
        : KobuCardFrame(parent)
    {
        setFixedHeight(172);
        auto* layout = new QVBoxLayout(this);
        KobuSvgAssetOptions options;
        options.size = 140;
        m_logo = kobuWindowsSharpSvgAsset(this, QStringLiteral(":/icons/kobu_logo.svg"), options, this);
        layout->addWidget(m_logo, 0, Qt::AlignCenter);
        refreshTheme();
    }

protected:
    void applyTheme() override
    {
        // The hero colour serves as the border too, so no outline shows around the logo.
        setCardLook(kobuHeroBackground(this), kobuHeroBackground(this), 28);
    }

private:
    KobuSharpSvgIcon* m_logo;
};

// Open while the password is hidden; drawn in the theme's colours.
QIcon eyeIcon(const QLineEdit* field)
{
    const bool hidden = field->echoMode() == QLineEdit::Password;
    return toneIcon(hidden ? kEyeOpen : kEyeClosed, 20, TextTone::Muted, field->devicePixelRatioF());
}

QLabel* messageBox(QWidget* parent)
{
    auto* box = new QLabel(parent);
    box->setWordWrap(true);
    box->setMargin(12);
    // Hidden from the start so that an empty box takes no room; syncFromState() shows it once
    // there is a message.
    box->hide();
    return box;
}

// The colours are fixed in the style sheet when this runs, so it has to run again after a theme
// change; syncFromState() does so on each pass.
void styleMessageBox(QLabel* box, bool isError)
{
    const bool dark = kobuIsDark(box);
    QColor background;
    QColor text;
    if (isError) {
        background = kobuArgb(dark ? 0xFF3A1518 : 0xFFFEE2E2);
        text = kobuArgb(dark ? 0xFFFCA5A5 : 0xFF991B1B);
    } else {
        background = kobuArgb(dark ? 0xFF14301F : 0xFFDCFCE7);
        text = kobuArgb(dark ? 0xFF86EFAC : 0xFF166534);
    }
    box->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 14px; font-weight: 700; }")
                           .arg(kobuCssColor(background), kobuCssColor(text)));
}

} // namespace

// The cards are built before the first syncFromState(), because that method indexes the button and
// box lists for all three modes and uses the hint and the link that buildCard() creates.
LoginPage::LoginPage(QWidget* parent)
    : QWidget(parent)
    , m_state(new LoginPageState(this))
{
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    auto* centring = new QVBoxLayout(content);
    centring->setContentsMargins(20, 28, 20, 28);
    auto* column = new QWidget(content);
    m_content = content;
    if (startupProbeEnabled())
        content->installEventFilter(this);
    column->setMaximumWidth(390);
    // Centred between stretches rather than by alignment: an aligned item's
    // height is worked out for the whole width, and a message that wraps in
    // the narrower column would be cut to the lines it takes there.
    auto* across = new QHBoxLayout;
    across->addStretch(1);
    // The large factor gives the column nearly all the width until its maximum stops it. With 960
    // available it takes 390 and the stretches share the other 570, about 285 each; with 300
    // available it gets about 299.
    across->addWidget(column, 1000);
    across->addStretch(1);
    centring->addStretch(1);
    centring->addLayout(across);
    centring->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AuthHeroCard(column));
    layout->addSpacing(22);
    m_title = new QLabel(column);
    m_subtitle = new QLabel(column);
    m_title->setObjectName(QStringLiteral("title"));
    kobuStyleLabel(m_title, kobuWindowsFont(900, 27), TextTone::Strong);
    kobuStyleLabel(m_subtitle, kobuWindowsFont(600, 13), TextTone::Muted);
    layout->addWidget(m_title);
    layout->addSpacing(4);
    layout->addWidget(m_subtitle);
    layout->addSpacing(18);
    m_cards = new QStackedWidget(column);
    // Added in mode order, so the stack's index can be set directly from the mode.
    for (int mode = 0; mode < 3; ++mode)
        m_cards->addWidget(buildCard(mode));
    layout->addWidget(m_cards);

    connect(m_state, &LoginPageState::changed, this, &LoginPage::syncFromState);
    // The message boxes and the eye icons carry colours of their own.
    redrawOnThemeChange(this, [this] {
        syncFromState();
        // An eye icon keeps the colours it was drawn with and has to be made anew. Fields without
        // an eye have no action here and are passed over.
        for (QLineEdit* edit : findChildren<QLineEdit*>()) {
            for (QAction* action : edit->actions())
                action->setIcon(eyeIcon(edit));
        }
    });
    syncFromState();
}

// Builds the card at this index of the table and appends its buttons and message boxes to the
// page's lists. It must therefore be called once per mode, in ascending order. Each card needs at
// least one field, since the last one is connected to the card's action after the loop.
QWidget* LoginPage::buildCard(int mode)
{
    const CardLayout& form = cardLayouts().at(mode);
    auto* card = new AuthCard(this);
    card->setObjectName(form.identity);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    QLineEdit* previous = nullptr;
    for (const FieldLayout& fieldLayout : form.fields) {
        auto* edit = new QLineEdit(card);
        edit->setObjectName(fieldLayout.name);
        edit->setPlaceholderText(fieldLayout.label);
        edit->setMinimumHeight(46);
        auto member = fieldLayout.value;
        // textEdited fires for the user's typing but not for setText(), so syncFieldsFromState()
        // does not write back into the state it is copying from. Code that fills a field with
        // setText() must set the state's string itself.
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) { (*m_state).*member = text; });
        if (fieldLayout.name == QLatin1String("signupRestaurantName")) {
            keepNameLine(edit, 80);
            auto* helper = new QLabel(QStringLiteral("Used for branding and the customer ordering link."), card);
            kobuStyleLabel(helper, kobuWindowsFont(600, 12), TextTone::Muted);
            layout->addWidget(edit);
            layout->addWidget(helper);
        } else if (fieldLayout.name == QLatin1String("signupInvitationCode")) {
            auto* helper = new QLabel(card);
            helper->setObjectName(QStringLiteral("signupInvitationCodeHint"));
            // Kept because its wording depends on the state; syncFromState() fills it in.
            m_invitationHint = helper;
            helper->setWordWrap(true);
            kobuStyleLabel(helper, kobuWindowsFont(600, 12), TextTone::Muted);
            layout->addWidget(edit);
            layout->addWidget(helper);
        } else {
            layout->addWidget(edit);
        }
        if (fieldLayout.password) {
            edit->setEchoMode(QLineEdit::Password);
            auto* eye = edit->addAction(eyeIcon(edit), QLineEdit::TrailingPosition);
            eye->setToolTip(QStringLiteral("Show password"));
            eye->setObjectName(fieldLayout.name + QStringLiteral("Eye"));
            connect(eye, &QAction::triggered, edit, [edit, eye] {
                // Read before the switch, so it holds the old mode. On the first click it is true:
                // the field becomes readable, eyeIcon() sees the new mode and gives the closed
                // eye, and the tooltip offers "Hide password".
                const bool hidden = edit->echoMode() == QLineEdit::Password;
                edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
                eye->setIcon(eyeIcon(edit));
                eye->setToolTip(hidden ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
            });
        }
        // Return walks down the card: on the login card it goes from the address to the password.
        // After the loop, previous is the last field, whose Return submits instead.
        if (previous)
            connect(previous, &QLineEdit::returnPressed, edit, [edit] { edit->setFocus(); });
        previous = edit;
    }

    // Shared by Return in the last field and the primary button. It passes no inputs, because
    // typing has already stored them in the state.
    auto run = [this, mode] {
        switch (mode) {
        case 0:
            runDetached(m_state->signIn(), QStringLiteral("[Kobu Auth]"));
            break;
        case 1:
            runDetached(m_state->signUpUser(), QStringLiteral("[Kobu Auth]"));
            break;
        default:
            runDetached(m_state->changePassword(), QStringLiteral("[Kobu Auth]"));
            break;
        }
    };
    // Submitting the last field runs the card's action (not on the change
    // card's first fields, which only move on).
    connect(previous, &QLineEdit::returnPressed, this, run);

    // Each card has its own pair of boxes, although the state holds just one error and one info
    // text; syncFromState() writes the same texts to all of them.
    QLabel* error = messageBox(card);
    QLabel* info = messageBox(card);
    error->setObjectName(QStringLiteral("errorBox"));
    info->setObjectName(QStringLiteral("infoBox"));
    layout->addWidget(error);
    layout->addWidget(info);
    m_errorBoxes.append(error);
    m_infoBoxes.append(info);

    auto* primary = new QPushButton(form.primaryLabel, card);
    primary->setObjectName(QStringLiteral("primaryButton"));
    primary->setMinimumHeight(48);
    connect(primary, &QPushButton::clicked, this, run);
    // The wrapper goes into the layout in the button's place, while the lists keep the button
    // itself for its text and enabled state.
    layout->addWidget(new KobuWindowsButtonMotion(primary, true, card));
    auto* secondary = new QPushButton(form.secondaryLabel, card);
    secondary->setObjectName(QStringLiteral("secondaryButton"));
    secondary->setFlat(true);
    secondary->setMinimumHeight(46);
    // From the login card this leads to sign-up; from both other cards it leads back to login.
    connect(secondary, &QPushButton::clicked, this, [this, mode] {
        if (mode == 0)
            m_state->openSignup();
        else
            m_state->openLogin();
    });
    layout->addWidget(new KobuWindowsButtonMotion(secondary, true, card));
    m_primaryButtons.append(primary);
    m_secondaryButtons.append(secondary);
    // Only the login card leads to the password change, so there is a single link and not a list.
    if (mode == 0) {
        m_changePasswordLink = new QPushButton(QStringLiteral("Change password"), card);
        m_changePasswordLink->setObjectName(QStringLiteral("changePasswordButton"));
        m_changePasswordLink->setFlat(true);
        m_changePasswordLink->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
        connect(m_changePasswordLink, &QPushButton::clicked, m_state, &LoginPageState::openChangePassword);
        layout->addWidget(new KobuWindowsButtonMotion(m_changePasswordLink, true, card));
    }
    return card;
}

// Gives null for a name that no field carries, so callers have to test the result.
QLineEdit* LoginPage::field(const QString& name) const
{
    return findChild<QLineEdit*>(name);
}

QString LoginPage::errorText() const { return m_state->errorMessage(); }
QString LoginPage::infoText() const { return m_state->infoMessage(); }

// Carries inputs that the state rewrote back into the widgets. Equal texts are left alone because
// setText() would move the cursor to the end and drop the undo history while someone is typing.
void LoginPage::syncFieldsFromState()
{
    for (const CardLayout& card : cardLayouts()) {
        for (const FieldLayout& fieldLayout : card.fields) {
            QLineEdit* edit = field(fieldLayout.name);
            const QString& value = (*m_state).*(fieldLayout.value);
            if (edit && edit->text() != value)
                edit->setText(value);
        }
    }
}

// Brings the whole page in line with the state and can be called at any time; a pass without a
// change of mode or before the page is visible does no fade. The order matters for the fade: the
// old picture is taken before the stack switches, the new one after the texts and boxes are set.
void LoginPage::syncFromState()
{
    syncFieldsFromState();
    const int mode = int(m_state->mode());
    // A change of mode cross-fades the old screen into the new one.
    const bool fade = m_cards->currentIndex() != mode && isVisible();
    // The whole page is pictured: the cards' shadows lie on the page.
    const QPixmap before = fade ? grab() : QPixmap();
    m_cards->setCurrentIndex(mode);
    setObjectName(QStringLiteral("kobu-auth-") + m_state->modeWord());
    m_title->setText(m_state->title());
    m_subtitle->setText(m_state->subtitle());
    // In card order. During a sign-up it is false, true, false, so only the middle card shows
    // "Signing up..." and has its buttons disabled.
    const bool busy[3] = {m_state->isSigningIn(), m_state->isSigningUp(), m_state->isChangingPassword()};
    for (int i = 0; i < 3; ++i) {
        const CardLayout& card = cardLayouts().at(i);
        m_primaryButtons[i]->setText(busy[i] ? card.busyLabel : card.primaryLabel);
        m_primaryButtons[i]->setEnabled(!busy[i]);
        m_secondaryButtons[i]->setEnabled(!busy[i]);
        styleMessageBox(m_errorBoxes[i], true);
        styleMessageBox(m_infoBoxes[i], false);
        m_errorBoxes[i]->setText(m_state->errorMessage());
        m_errorBoxes[i]->setVisible(!m_state->errorMessage().isEmpty());
        m_infoBoxes[i]->setText(m_state->infoMessage());
        m_infoBoxes[i]->setVisible(!m_state->infoMessage().isEmpty());
    }
    // Locked with the login card's other buttons, so the card cannot be left through the link
    // while a sign-in runs.
    m_changePasswordLink->setEnabled(!m_state->isSigningIn());
    // Whether a code is needed is the store's to say: a server may take new
    // accounts only with one, so the hint claims nothing until it is known.
    m_invitationHint->setText(m_state->invitationCodeRequired()
                                  ? QStringLiteral("Required here: the code you were given when someone added you to a restaurant.")
                                  : QStringLiteral("The code you were given when someone added you to a restaurant."));
    if (fade) {
        // Layout changes normally wait for the event loop. Applying them now lets the second
        // picture show the new card in its final place and size.
        m_content->layout()->activate();
        // Fades still running end before the second grab(), so the new picture holds the page
        // itself and not an older overlay on top of it.
        KobuFadeOverlay::endAll(this);
        new KobuFadeOverlay(this, rect(), 220, {before, QPoint(), QEasingCurve::InCubic},
                            KobuFadeOverlay::Picture{grab(), QPoint(), QEasingCurve::OutCubic}, kobuSurfaceSoft(this));
    }
}

void LoginPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kobuSurfaceSoft(this));
}

bool LoginPage::eventFilter(QObject* watched, QEvent* event)
{
    // The scroll area's viewport is opaque, so the page itself is never
    // painted; its content is. Report once the cards have been drawn.
    if (watched == m_content && event->type() == QEvent::Paint) {
        // Removed at the first paint, so the report is made once and later repaints pass without
        // this check.
        m_content->removeEventFilter(this);
        // A filter sees the event before the widget does, so nothing is drawn yet at this point.
        // The zero timer puts the report behind the current paint in the event loop.
        QTimer::singleShot(0, this, [] { startupScreenPainted("login"); });
    }
    // The event is passed on unconsumed, otherwise the first paint of the content would be lost.
    return QWidget::eventFilter(watched, event);
}

} // namespace kobu

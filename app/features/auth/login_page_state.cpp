/*
 * Holds the logic of the login, sign-up and change-password forms. Each action copies and checks
 * its fields, reports a problem through fail(), or raises its busy flag and hands over to a free
 * coroutine that talks to the backend. Those coroutines hold the page through a QPointer, because
 * the page may be destroyed while they wait. When they end they lower the flag and emit changed()
 * once, so the message and the idle state appear together.
 */
#include "app/features/auth/login_page_state.h"

#include "app/shared/app/appearance.h"
#include "app/shared/constants/kobu_constants.h"
#include "app/shared/notifications/live_alerts.h"
#include "backend/client/backend.h"

#include <QRegularExpression>

namespace kobu {

namespace {

QString cleanEmail(const QString& text) { return text.trimmed().toLower(); }
// A backend's message shown on its own: it may be worded to follow an
// action's words ("the Kobu server at ... cannot be reached").
QString shownAlone(QString message)
{
    // An empty message has no first character to read, so it is returned unchanged.
    if (!message.isEmpty())
        message[0] = message.at(0).toUpper();
    return message;
}
// Asks only for an '@' somewhere in the text, so "a@b" passes.
bool validEmail(const QString& email) { return !email.isEmpty() && email.contains(QLatin1Char('@')); }
// Characters as the user sees them, not UTF-16 units.
qsizetype charCount(const QString& text) { return text.toUcs4().size(); }

const QString kSignupCompleteNotice =
    QStringLiteral("Account created. Your restaurant workspace is being prepared.");
const QString kConfirmEmailNotice =
    QStringLiteral("Account created. Confirm your email address, then come back and log in.");

} // namespace

QString kobuSignupRedirectUrl()
{
    QString origin = kobuOrderingSiteOrigin();
    // The path added below starts with a slash, so one at the end of the origin would be doubled.
    if (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin + QStringLiteral("/auth/callback");
}

// Derived from two flags. The open functions clear one when they set the other, and with both
// clear the mode is Login.
LoginPageState::Mode LoginPageState::mode() const
{
    if (m_showSignup)
        return Mode::Signup;
    return m_showChangePassword ? Mode::ChangePassword : Mode::Login;
}

QString LoginPageState::modeWord() const
{
    switch (mode()) {
    case Mode::Signup:
        return QStringLiteral("signup");
    case Mode::ChangePassword:
        return QStringLiteral("change-password");
    case Mode::Login:
        break;
    }
    return QStringLiteral("login");
}

QString LoginPageState::title() const
{
    switch (mode()) {
    case Mode::Signup:
        return QStringLiteral("Create Kobu account");
    case Mode::ChangePassword:
        return QStringLiteral("Change password");
    case Mode::Login:
        break;
    }
    return QStringLiteral("Welcome to Kobu");
}

QString LoginPageState::subtitle() const
{
    return mode() == Mode::ChangePassword ? QStringLiteral("Update your restaurant account password")
                                          : QStringLiteral("Restaurant POS + QR Ordering");
}

// clearInfo decides whether an earlier notice stays beside the error. Sign-in and password change
// keep it; sign-up removes it.
void LoginPageState::fail(const QString& message, bool clearInfo)
{
    m_errorMessage = message;
    if (clearInfo)
        m_infoMessage.clear();
    emit changed();
}

void LoginPageState::openSignup()
{
    m_showSignup = true;
    m_showChangePassword = false;
    m_errorMessage.clear();
    m_infoMessage.clear();
    // Carries over an address already typed on the login form; openChangePassword() does the same
    // for its own field.
    signupEmail = cleanEmail(email);
    emit changed();
}

void LoginPageState::openChangePassword()
{
    m_showChangePassword = true;
    m_showSignup = false;
    m_errorMessage.clear();
    m_infoMessage.clear();
    changeEmail = cleanEmail(email);
    emit changed();
}

// Unlike the other two, this leaves m_infoMessage alone, so a notice stays readable on the login
// form.
void LoginPageState::openLogin()
{
    m_showSignup = false;
    m_showChangePassword = false;
    m_errorMessage.clear();
    emit changed();
}

QString LoginPageState::normalizedSignupRestaurantName() const
{
    // Inner runs of white space, tabs included, become one space: "  Blue   Fig " gives "Blue
    // Fig".
    return signupRestaurantName.trimmed().replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

// "Joe's Café & Bar" becomes "joes-caf-bar". Quotes are removed first, or the name would start
// with "joe-s"; then each run outside a-z and 0-9, here "é & ", turns into one hyphen. A name with
// no such letters or digits gives an empty slug.
QString LoginPageState::normalizedSignupRestaurantSlug(const QString& name)
{
    QString slug = name.trimmed().toLower();
    slug.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
    slug.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    while (slug.startsWith(QLatin1Char('-')))
        slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    return slug;
}

// The arguments are taken by value, so they live in the coroutine for its whole run. Success sets
// no message here: AuthGateState listens for the session change and picks the next page.
QCoro::Task<> runSignIn(QPointer<LoginPageState> page, QString email, QString password)
{
    try {
        // Awaited before the sign-in starts, so the look cached for this address is applied first.
        auto cachedAppearance = applyCachedKobuAppearanceForEmail(email);
        co_await std::move(cachedAppearance);
        auto signingIn = backend().auth().signInWithPassword(email, password);
        co_await std::move(signingIn);
    } catch (const BackendError& error) {
        if (page)
            page->m_errorMessage = shownAlone(error.message());
    } catch (const std::exception& error) {
        if (page)
            page->m_errorMessage = QStringLiteral("Login failed. ") + QString::fromUtf8(error.what());
    }
    if (!page)
        co_return;
    // Reached after success and after a caught error alike, so the form does not stay busy.
    page->m_isSigningIn = false;
    emit page->changed();
}

QCoro::Task<> LoginPageState::signIn()
{
    const QString e = cleanEmail(email);
    const QString p = password;
    if (!validEmail(e)) {
        fail(QStringLiteral("Enter a valid email address."), false);
        co_return;
    }
    if (p.isEmpty()) {
        fail(QStringLiteral("Enter your password."), false);
        co_return;
    }
    // Set before the first wait, so views can show the busy state while the request runs. After
    // the hand-over this method no longer touches its members.
    m_isSigningIn = true;
    m_errorMessage.clear();
    emit changed();
    auto work = runSignIn(QPointer<LoginPageState>(this), e, p);
    co_await std::move(work);
}

namespace {

// Expects the name already normalized, as signUpUser() passes it. A blank invitation code is left
// out instead of being sent as an empty value.
QVariantMap signUpMetadata(const QString& name, const QString& invitationCode)
{
    QVariantMap metadata{
        {QStringLiteral("restaurant_name"), name},
        {QStringLiteral("restaurant_slug"), LoginPageState::normalizedSignupRestaurantSlug(name)},
    };
    // The store binds the invitation with it and keeps it nowhere.
    if (!invitationCode.trimmed().isEmpty())
        metadata.insert(QString::fromLatin1(signUpInvitationCodeKey), invitationCode.trimmed());
    return metadata;
}

} // namespace

QCoro::Task<> runSignUp(QPointer<LoginPageState> page, QString name, QString email, QString password, QString invitationCode)
{
    try {
        const QVariantMap metadata = signUpMetadata(name, invitationCode);
        const QString redirect = kobuSignupRedirectUrl();
        auto signingUp = backend().auth().signUp(email, password, metadata, redirect);
        const std::optional<Session> session = co_await std::move(signingUp);
        // A session means the account is signed in already. Without one the address must be
        // confirmed first, so the page returns to the login form with the email filled in.
        if (session) {
            auto cachedAppearance = applyCachedKobuAppearanceForEmail(email);
            co_await std::move(cachedAppearance);
            if (page)
                page->m_infoMessage = kSignupCompleteNotice;
        } else if (page) {
            page->m_infoMessage = kConfirmEmailNotice;
            page->email = email;
            page->m_showSignup = false;
        }
    } catch (const BackendError& error) {
        if (page) {
            // The message is shown in either case, but the code is marked as required only if none
            // was entered. A refusal of a code the user did enter leaves that flag as it was.
            page->m_errorMessage = shownAlone(error.message());
            // Both refusals that want a code name it so.
            if (invitationCode.trimmed().isEmpty() && error.message().contains(QLatin1String("invitation code"), Qt::CaseInsensitive))
                page->m_invitationCodeRequired = true;
        }
    } catch (const std::exception& error) {
        if (page)
            page->m_errorMessage = QStringLiteral("Sign-up failed. ") + QString::fromUtf8(error.what());
    }
    if (!page)
        co_return;
    page->m_isSigningUp = false;
    emit page->changed();
}

QCoro::Task<> LoginPageState::signUpUser()
{
    const QString name = normalizedSignupRestaurantName();
    const QString e = cleanEmail(signupEmail);
    const QString p = signupPassword;
    QString problem;
    // The first failed check wins, so one problem is shown at a time. Names of 2 to 80 characters
    // pass, counted after normalizing, so extra spaces do not use up the limit.
    if (charCount(name) < 2)
        problem = QStringLiteral("Enter the restaurant name.");
    else if (charCount(name) > 80)
        problem = QStringLiteral("Restaurant name must be 80 characters or less.");
    else if (!validEmail(e))
        problem = QStringLiteral("Enter a valid email address.");
    else if (charCount(p) < 6)
        problem = QStringLiteral("Password must be at least 6 characters.");
    else if (p != signupConfirmPassword)
        problem = QStringLiteral("Passwords do not match.");
    if (!problem.isEmpty()) {
        fail(problem, true);
        co_return;
    }
    m_isSigningUp = true;
    m_errorMessage.clear();
    m_infoMessage.clear();
    emit changed();
    auto work = runSignUp(QPointer<LoginPageState>(this), name, e, p, signupInvitationCode);
    co_await std::move(work);
}

// Signing in with the current password both proves it and gives the session that updatePassword()
// works on. A wrong one throws there, before anything is changed.
QCoro::Task<> runPasswordChange(QPointer<LoginPageState> page, QString email, QString current, QString next)
{
    try {
        Auth& auth = backend().auth();
        auto checkingCurrent = auth.signInWithPassword(email, current);
        co_await std::move(checkingCurrent);
        auto updating = auth.updatePassword(next);
        co_await std::move(updating);
        // Stopped before signOut(), while the session still exists.
        co_await stopPushTokenRefreshListener();
        co_await auth.signOut();
        auto cachedAppearance = applyCachedKobuAppearanceForEmail(email);
        co_await std::move(cachedAppearance);
        if (!page)
            co_return;
        // Runs only when every step above succeeded. After an error the typed fields stay, so the
        // user can correct one and try again.
        page->m_infoMessage = QStringLiteral("Password changed. Login with your new password.");
        page->m_showSignup = false;
        page->m_showChangePassword = false;
        page->email = email;
        page->password.clear();
        page->currentPassword.clear();
        page->newPassword.clear();
        page->confirmNewPassword.clear();
    } catch (const BackendError& error) {
        if (page)
            page->m_errorMessage = shownAlone(error.message());
    } catch (const std::exception& error) {
        if (page)
            page->m_errorMessage = QStringLiteral("Could not change password. ") + QString::fromUtf8(error.what());
    }
    if (!page)
        co_return;
    page->m_isChangingPassword = false;
    emit page->changed();
}

// The current password is only checked for being filled in here; whether it is right shows when
// runPasswordChange() signs in with it. Passwords are not trimmed, so spaces count.
QCoro::Task<> LoginPageState::changePassword()
{
    const QString e = cleanEmail(changeEmail);
    QString problem;
    if (!validEmail(e))
        problem = QStringLiteral("Enter the email for this account.");
    else if (currentPassword.isEmpty())
        problem = QStringLiteral("Enter the current password.");
    else if (charCount(newPassword) < 6)
        problem = QStringLiteral("New password must be at least 6 characters.");
    else if (newPassword != confirmNewPassword)
        problem = QStringLiteral("New password fields must match exactly.");
    if (!problem.isEmpty()) {
        fail(problem, false);
        co_return;
    }
    m_isChangingPassword = true;
    m_errorMessage.clear();
    m_infoMessage.clear();
    emit changed();
    auto work = runPasswordChange(QPointer<LoginPageState>(this), e, currentPassword, newPassword);
    co_await std::move(work);
}

} // namespace kobu

/*
 * Holds the sign-in form's state and runs two paths. E-mail and password go through submit into
 * the auth service, whose answer arrives in signedIn. A provider goes through `flow_`, then
 * signInWithIdpTokens, then signedIn. The setters emit canSubmitChanged only when canSubmit
 * actually flips, by comparing the value before and after. QPointer guards callbacks that outlive
 * the model, and providerRunning_ makes late answers of an ended provider flow do nothing.
 */
#include "account/LoginViewModel.h"

#include "account/AccountRecords.h"
#include "platform/AuthService.h"

#include <QHash>

#include <QPointer>
#include <algorithm>

LoginViewModel::LoginViewModel(AuthService& auth, RealtimeDatabase* database, QObject* parent)
    : QObject(parent)
    , auth_(auth)
    , database_(database) {}

// Clearing goes through the setters so QML gets each change signal.
void LoginViewModel::reset() {
    setEmail(QString());
    setPassword(QString());
    setErrorKey(QString());
}

void LoginViewModel::setEmail(const QString& email) {
    if (email_ != email) {
        // With an empty password, typing an e-mail leaves canSubmit false, so only emailChanged is
        // emitted.
        const bool could = canSubmit();
        email_ = email;
        Q_EMIT emailChanged();
        if (could != canSubmit()) {
            Q_EMIT canSubmitChanged();
        }
    }
}

void LoginViewModel::setPassword(const QString& password) {
    if (password_ != password) {
        const bool could = canSubmit();
        password_ = password;
        Q_EMIT passwordChanged();
        if (could != canSubmit()) {
            Q_EMIT canSubmitChanged();
        }
    }
}

bool LoginViewModel::canSubmit() const {
    // The e-mail is trimmed, so "  " does not count; the password is taken as typed, so spaces
    // alone count.
    return !busy_ && !email_.trimmed().isEmpty() && !password_.isEmpty();
}

void LoginViewModel::signIn() {
    submit(Request::SignIn);
}

void LoginViewModel::createAccount() {
    submit(Request::SignUp);
}

void LoginViewModel::cancel() {
    // Only while the browser still waits. After the tokens go to the server, a busy screen ignores
    // cancel.
    if (waitingForBrowser_) {
        flow_->cancel();
        // endProviderFlow clears providerRunning_, so the flow's later answer returns early.
        endProviderFlow(Failure{Failure::Cancelled, QStringLiteral("CANCELLED")});
        return;
    }
    if (!busy_) {
        Q_EMIT finished(false);
    }
}

void LoginViewModel::setProviderSignIn(ProviderSignIn* flow,
                                       const QList<SignInProvider>& providers) {
    flow_ = flow;
    // Without a flow the list is emptied, so signInWith finds no provider and never calls a null
    // `flow_`.
    providers_ = flow ? providers : QList<SignInProvider>();
    Q_EMIT providersChanged();
}

QStringList LoginViewModel::providers() const {
    QStringList names;
    for (const SignInProvider& provider : providers_) {
        names << provider.name;
    }
    return names;
}

void LoginViewModel::signInWith(const QString& providerName) {
    const auto provider =
        std::find_if(providers_.cbegin(), providers_.cend(),
                     [&](const SignInProvider& p) { return p.name == providerName; });
    // `busy_` covers both a running form request and another provider flow.
    if (busy_ || provider == providers_.cend()) {
        return;
    }
    setErrorKey({});
    providerError_.clear();
    providerRunning_ = true;
    waitingForBrowser_ = true;
    setBusy(true);
    QPointer<LoginViewModel> self(this);
    flow_->start(*provider, [self](const std::optional<ProviderSignIn::Result>& result,
                                   const std::optional<Failure>& error) {
        if (!self || !self->providerRunning_) {
            return;
        }
        // busy stays true while the server checks the token. busyChanged is emitted because
        // waitingForBrowser notifies through it.
        self->waitingForBrowser_ = false;
        Q_EMIT self->busyChanged();
        if (!result) {
            // A missing result without an error ends with a default Failure.
            self->endProviderFlow(error.value_or(Failure{}));
            return;
        }
        self->auth_.signInWithIdpTokens(result->idToken, result->nonce, result->accessToken,
                                        [self](const std::optional<Failure>& signInError) {
                                            if (!self || !self->providerRunning_) {
                                                return;
                                            }
                                            if (signInError) {
                                                self->endProviderFlow(*signInError);
                                                return;
                                            }
                                            // Cleared first, so a cancel during signedIn's signals
                                            // finds no running provider flow.
                                            self->providerRunning_ = false;
                                            self->signedIn(std::nullopt);
                                        });
    });
}

// Cancelled or failed: the screen closes and nobody is signed in.
void LoginViewModel::endProviderFlow(const Failure& error) {
    providerRunning_ = false;
    waitingForBrowser_ = false;
    providerError_ = error.message;
    setBusy(false);
    Q_EMIT finished(false);
}

void LoginViewModel::submit(Request request) {
    // canSubmit is false while busy, so a second tap does nothing until the first answer.
    if (!canSubmit()) {
        return;
    }
    setErrorKey({});
    setBusy(true);
    AuthService& auth = auth_;
    QPointer<LoginViewModel> self(this);
    auto done = [self](const std::optional<Failure>& error) {
        if (self) {
            self->signedIn(error);
        }
    };
    const QString email = email_.trimmed();
    if (request == Request::SignIn) {
        auth.signIn(email, password_, std::move(done));
    } else {
        auth.signUp(email, password_, std::move(done));
    }
}

void LoginViewModel::signedIn(const std::optional<Failure>& error) {
    setBusy(false);
    if (error) {
        // A refusal keeps the screen open with the e-mail and password as typed.
        setErrorKey(errorKeyFor(*error));
        return;
    }
    const std::optional<AuthUser> user = auth_.currentUser();
    if (user && database_) {
        // Records only when the service reports a user and a database exists.
        AccountRecords::recordSignIn(*database_, user->uid, user->email);
    }
    password_.clear();
    Q_EMIT passwordChanged();
    // A success without a current user ends the flow as not signed in.
    Q_EMIT finished(user.has_value());
}

QString LoginViewModel::errorKeyFor(const Failure& failure) {
    // Checked before the message, so a lost connection never maps to a server code.
    if (failure.code == Failure::Unreachable) {
        return QStringLiteral("sign_in_no_connection");
    }
    // Built once. For example "EMAIL_EXISTS" gives "sign_in_email_exists", and any unlisted
    // message gives "sign_in_failed".
    static const QHash<QString, QString> keys = {
        {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("sign_in_wrong_credentials")},
        {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("sign_in_wrong_credentials")},
        {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("sign_in_wrong_credentials")},
        {QStringLiteral("EMAIL_EXISTS"), QStringLiteral("sign_in_email_exists")},
        {QStringLiteral("WEAK_PASSWORD"), QStringLiteral("sign_in_weak_password")},
        {QStringLiteral("INVALID_EMAIL"), QStringLiteral("sign_in_invalid_email")},
        {QStringLiteral("MISSING_EMAIL"), QStringLiteral("sign_in_invalid_email")},
        {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"),
         QStringLiteral("sign_in_too_many_attempts")},
    };
    return keys.value(failure.message, QStringLiteral("sign_in_failed"));
}

void LoginViewModel::setBusy(bool busy) {
    if (busy_ != busy) {
        // For example, setBusy(true) on a filled form flips canSubmit from true to false.
        const bool could = canSubmit();
        busy_ = busy;
        Q_EMIT busyChanged();
        if (could != canSubmit()) {
            Q_EMIT canSubmitChanged();
        }
    }
}

void LoginViewModel::setErrorKey(const QString& key) {
    if (errorKey_ != key) {
        errorKey_ = key;
        Q_EMIT errorKeyChanged();
    }
}

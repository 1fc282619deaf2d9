#include "account/LoginViewModel.h"

#include "account/AccountRecords.h"
#include "platform/AuthService.h"

#include <QHash>
#include <QPointer>

LoginViewModel::LoginViewModel(AuthService& auth, RealtimeDatabase* database, QObject* parent)
    : QObject(parent)
    , auth_(auth)
    , database_(database) {}

void LoginViewModel::reset() {
    setEmail(QString());
    setPassword(QString());
    setErrorKey(QString());
}

void LoginViewModel::setEmail(const QString& email) {
    if (email_ != email) {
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
    return !busy_ && !email_.trimmed().isEmpty() && !password_.isEmpty();
}

void LoginViewModel::signIn() {
    submit(Request::SignIn);
}

void LoginViewModel::createAccount() {
    submit(Request::SignUp);
}

void LoginViewModel::cancel() {
    Q_EMIT finished(false);
}

void LoginViewModel::submit(Request request) {
    if (!canSubmit()) {
        return;
    }
    setErrorKey({});
    setBusy(true);
    AuthService& auth = auth_;
    QPointer<LoginViewModel> self(this);
    auto done = [self](const std::optional<QString>& error) {
        if (!self) {
            return;
        }
        self->setBusy(false);
        if (error) {
            self->setErrorKey(errorKeyFor(*error));
            return;
        }
        const std::optional<AuthUser> user = self->auth_.currentUser();
        if (user && self->database_) {
            AccountRecords::recordSignIn(*self->database_, user->uid, user->email);
        }
        self->password_.clear();
        Q_EMIT self->passwordChanged();
        Q_EMIT self->finished(user.has_value());
    };
    const QString email = email_.trimmed();
    if (request == Request::SignIn) {
        auth.signIn(email, password_, std::move(done));
    } else {
        auth.signUp(email, password_, std::move(done));
    }
}

QString LoginViewModel::errorKeyFor(const QString& serviceError) {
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
        {QStringLiteral("NETWORK_ERROR"), QStringLiteral("sign_in_no_connection")},
    };
    return keys.value(serviceError, QStringLiteral("sign_in_failed"));
}

void LoginViewModel::setBusy(bool busy) {
    if (busy_ != busy) {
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

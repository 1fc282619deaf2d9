#pragma once

#include "platform/AuthService.h"

#include <QObject>

// The accounts service of the QML tests: each sign-in or sign-up waits until the test answers it,
// so a test sees the busy state and every refusal the server can give.
class TestAuth : public QObject, public AuthService {
    Q_OBJECT
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(QString lastRequest MEMBER lastRequest_ NOTIFY pendingChanged)

public:
    std::optional<AuthUser> currentUser() const override { return user_; }
    void signUp(const QString& email, const QString&, Completion completion) override {
        start(QStringLiteral("signUp ") + email, std::move(completion));
    }
    void signIn(const QString& email, const QString&, Completion completion) override {
        start(QStringLiteral("signIn ") + email, std::move(completion));
    }
    void signInWithIdp(const QString& idToken, const QString&, Completion completion) override {
        start(QStringLiteral("signInWithIdp ") + idToken, std::move(completion));
    }
    void signOut() override { user_.reset(); }
    void deleteCurrentUser(Completion completion) override {
        user_.reset();
        completion(std::nullopt);
    }
    QString idToken() const override { return {}; }

    bool pending() const { return static_cast<bool>(pending_); }
    // A user signed in before the test starts (the root view reads it at its next start).
    Q_INVOKABLE void signInAs(const QString& uid, const QString& email) {
        user_ = AuthUser{uid, email};
    }
    Q_INVOKABLE void forgetUser() { user_.reset(); }
    // Ends the waiting request: an empty `error` signs the user in.
    Q_INVOKABLE void answer(const QString& error) {
        Completion completion = std::exchange(pending_, {});
        if (error.isEmpty()) {
            const bool withProvider = lastRequest_.startsWith(QStringLiteral("signInWithIdp"));
            user_ = AuthUser{QStringLiteral("uid-1"),
                             withProvider ? std::nullopt
                                          : std::optional(lastRequest_.section(u' ', 1))};
        }
        Q_EMIT pendingChanged();
        completion(error.isEmpty()             ? std::nullopt
                   : error == u"NETWORK_ERROR" ? std::optional(Failure::unreachable())
                                               : std::optional(Failure::fromHttp(400, error)));
    }

Q_SIGNALS:
    void pendingChanged();

private:
    void start(const QString& request, Completion completion) {
        lastRequest_ = request;
        pending_ = std::move(completion);
        Q_EMIT pendingChanged();
    }

    std::optional<AuthUser> user_;
    Completion pending_;
    QString lastRequest_;
};

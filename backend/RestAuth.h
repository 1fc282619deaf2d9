#pragma once

#include "backend/ServerFault.h"

#include "backend/SignedInAccount.h"
#include "backend/TokenSource.h"
#include "platform/AuthService.h"
#include "platform/Scheduler.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

class QNetworkReply;

// Accounts of kestrova-server: sign-up, sign-in with e-mail and password, sign-out, deletion,
// and ID tokens refreshed before they expire. The signed-in user survives restarts in a private
// file of the profile; the ID token lives in memory only. A failure's message is the server's code
// ("EMAIL_EXISTS", "INVALID_LOGIN_CREDENTIALS", …), or "NETWORK_ERROR" when it cannot be reached.
class RestAuth final : public QObject, public AuthService, public TokenSource {
    Q_OBJECT
public:
    RestAuth(Scheduler& scheduler, QUrl serverUrl, QString accountFile, QObject* parent = nullptr);
    ~RestAuth() override;

    std::optional<AuthUser> currentUser() const override;
    void signUp(const QString& email, const QString& password, Completion completion) override;
    void signIn(const QString& email, const QString& password, Completion completion) override;
    void signInWithIdp(const QString& idToken, const QString& nonce,
                       Completion completion) override;
    void signInWithIdpTokens(const QString& idToken, const QString& nonce,
                             const QString& accessToken, Completion completion) override;
    // Forgets the user here and asks the server to revoke this device's refresh token, so a
    // copy of it mints nothing any more.
    void signOut() override;
    // Revokes every refresh token of the user (all devices), then forgets the user here; on an
    // error the user stays signed in.
    void signOutEverywhere(Completion completion);
    // A revocation of a sign-out is still on its way to the server.
    bool revoking() const { return revocations_ > 0; }
    // Why the last exchange with the server gave no usable answer; nothing after a good one.
    const std::optional<ServerFault>& lastFault() const { return lastFault_; }
    void deleteCurrentUser(Completion completion) override;
    QString idToken() const override { return idToken_; }

    void withToken(TokenCallback callback) override;
    void tokenRejected(const QString& idToken) override;

signals:
    // Somebody signed in or out, or the account went away.
    void userChanged();

private:
    struct Answer {
        int status = 0; // 0: the server could not be reached
        QJsonObject body;
        Failure failure() const;
    };
    using AnswerHandler = std::function<void(const Answer&)>;

    void post(const QString& route, const QJsonObject& body, const QString& token,
              AnswerHandler handler);
    void startSession(const Answer& answer, Completion completion);
    void refresh();
    void finishRefresh(const QString& token);
    void forgetUser();
    bool tokenIsFresh() const;

    Scheduler& scheduler_;
    QUrl serverUrl_;
    QString accountFile_;
    QNetworkAccessManager network_;

    std::optional<SignedInAccount> account_;
    QString idToken_;
    Scheduler::Clock::time_point tokenExpiry_{};
    bool refreshing_ = false;
    int revocations_ = 0;
    std::optional<ServerFault> lastFault_;
    QList<TokenCallback> waitingForToken_;
};

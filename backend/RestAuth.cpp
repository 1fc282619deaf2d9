/*
 * Talks to the server's auth/v1 routes and keeps the signed-in account, its ID token and the
 * token's expiry. Every request goes through post, which turns the reply into an Answer whose
 * status is 0 when nothing usable came back. The sign-up and sign-in routes hand that Answer to
 * startSession, which stores the account on disk and the token in memory. withToken gives callers
 * a fresh token, or queues them behind one refresh; finishRefresh or forgetUser then empties that
 * queue. Completions and userChanged are posted to the main thread through the scheduler rather
 * than run inside the call.
 */
#include "backend/RestAuth.h"

#include "backend/NetworkReplies.h"
#include "backend/ServerAddress.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

Q_LOGGING_CATEGORY(authLog, "kestrova.auth")

namespace {
using namespace std::chrono_literals;

constexpr auto requestTimeout = 60s;
// A token with less left than this is refreshed before use.
constexpr auto refreshMargin = 5min;

} // namespace

// The account is read from its file here, so currentUser answers at once after a restart. The ID
// token is not stored, so the first withToken always refreshes.
RestAuth::RestAuth(Scheduler& scheduler, QUrl serverUrl, QString accountFile, QObject* parent)
    : QObject(parent)
    , scheduler_(scheduler)
    , serverUrl_(std::move(serverUrl))
    , accountFile_(std::move(accountFile))
    , account_(SignedInAccount::load(accountFile_)) {
    // Without a cache, answers that carry tokens are kept in no cache, and every request reaches
    // the server.
    network_.setCache(nullptr);
    // A redirect to another origin would carry the user's token there: none is followed.
    network_.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

RestAuth::~RestAuth() {
    // Runs first, while the members that the reply handlers touch still exist.
    NetworkReplies::abortAll(network_, this);
}

std::optional<AuthUser> RestAuth::currentUser() const {
    if (!account_) {
        return std::nullopt;
    }
    // An empty stored e-mail is reported as std::nullopt rather than as an empty string.
    return AuthUser{account_->uid, account_->email.isEmpty() ? std::optional<QString>()
                                                             : std::optional(account_->email)};
}

void RestAuth::signUp(const QString& email, const QString& password, Completion completion) {
    // Both e-mail routes send the same body and end in startSession; only the route differs.
    post(QStringLiteral("accounts:signUp"),
         {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}, {},
         [this, completion](const Answer& answer) { startSession(answer, completion); });
}

void RestAuth::signIn(const QString& email, const QString& password, Completion completion) {
    post(QStringLiteral("accounts:signInWithPassword"),
         {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}, {},
         [this, completion](const Answer& answer) { startSession(answer, completion); });
}

void RestAuth::signInWithIdp(const QString& idToken, const QString& nonce, Completion completion) {
    // No access token is passed, so the body below leaves it out.
    signInWithIdpTokens(idToken, nonce, {}, std::move(completion));
}

void RestAuth::signInWithIdpTokens(const QString& idToken, const QString& nonce,
                                   const QString& accessToken, Completion completion) {
    QJsonObject body{{QStringLiteral("idToken"), idToken}, {QStringLiteral("nonce"), nonce}};
    // The access token is added only when one is given; otherwise the body holds just idToken and
    // nonce.
    if (!accessToken.isEmpty()) {
        body.insert(QStringLiteral("accessToken"), accessToken);
    }
    post(QStringLiteral("accounts:signInWithIdp"), body, {},
         [this, completion](const Answer& answer) { startSession(answer, completion); });
}

void RestAuth::startSession(const Answer& answer, Completion completion) {
    // Any status other than 200 fails here. That includes status 0, which post gives for an
    // unreachable server or for a success that is not a JSON object. The account signed in before
    // stays as it was.
    if (answer.status != 200) {
        scheduler_.onMain([completion, error = answer.failure()] { completion(error); });
        return;
    }
    const QString previousUid = account_ ? account_->uid : QString();
    // Replaces whatever account was signed in before. A field missing from the body reads as an
    // empty string.
    account_ = SignedInAccount{answer.body.value(QStringLiteral("localId")).toString(),
                               answer.body.value(QStringLiteral("email")).toString(),
                               answer.body.value(QStringLiteral("refreshToken")).toString()};
    idToken_ = answer.body.value(QStringLiteral("idToken")).toString();
    // expiresIn is a number of seconds, sent as a JSON number or a string;
    // toVariant().toLongLong() takes either. For example, "3600" puts the expiry an hour from now.
    // A missing value gives 0, so the token is stale at once.
    tokenExpiry_ = scheduler_.now() +
                   std::chrono::seconds(
                       answer.body.value(QStringLiteral("expiresIn")).toVariant().toLongLong());
    // A failed save keeps the user signed in for this run only. It is logged, not reported to the
    // completion.
    if (!account_->save(accountFile_)) {
        qCWarning(authLog) << "the signed-in user could not be kept in" << accountFile_;
    }
    // The completion runs even if this object is gone; only the signal needs the object alive.
    scheduler_.onMain([self = QPointer(this), completion] {
        if (self) {
            emit self->userChanged();
        }
        completion(std::nullopt);
    });
}

void RestAuth::signOut() {
    if (!account_) {
        return;
    }
    // The user is signed out here whatever the server answers; an unreachable server keeps the
    // token until the account is deleted or signed out everywhere.
    ++revocations_;
    // The refresh token is read here, before forgetUser below clears account_. revoking() stays
    // true until this request is answered.
    post(QStringLiteral("accounts:signOut"),
         {{QStringLiteral("refreshToken"), account_->refreshToken}}, {},
         [self = QPointer(this)](const Answer& answer) {
             if (!self) {
                 return;
             }
             // Any answer ends the revocation, a failure included; a failure is only logged.
             --self->revocations_;
             if (answer.status != 200) {
                 qCWarning(authLog)
                     << "the refresh token was not revoked:" << answer.failure().message;
             }
         });
    forgetUser();
}

void RestAuth::signOutEverywhere(Completion completion) {
    if (!account_) {
        // Even without an account, the failure goes through the main thread, so the completion
        // never runs inside this call.
        scheduler_.onMain([completion] {
            completion(Failure{Failure::Refused, QStringLiteral("USER_NOT_FOUND")});
        });
        return;
    }
    // The uid is captured so that an answer arriving after another user signed in does not sign
    // that other user out.
    const QString uid = account_->uid;
    withToken([this, completion, uid](const QString& token) {
        // The body carries no refresh token: the bearer token names the user. If the account went
        // away while this request waited, withToken gives an empty token and the request goes
        // without Authorization.
        post(QStringLiteral("accounts:signOut"), {{QStringLiteral("everywhere"), true}}, token,
             [this, completion, uid](const Answer& answer) {
                 if (answer.status != 200) {
                     scheduler_.onMain(
                         [completion, error = answer.failure()] { completion(error); });
                     return;
                 }
                 if (account_ && account_->uid == uid) {
                     forgetUser();
                 }
                 scheduler_.onMain([completion] { completion(std::nullopt); });
             });
    });
}

void RestAuth::forgetUser() {
    account_.reset();
    idToken_.clear();
    SignedInAccount::forget(accountFile_);
    // The queue is swapped out before the callbacks run. A callback may call withToken again, and
    // with no account it is answered at once with an empty token. Each waiting caller is released
    // with an empty token rather than left waiting.
    const QList<TokenCallback> waiting = std::exchange(waitingForToken_, {});
    for (const TokenCallback& callback : waiting) {
        callback({});
    }
    // The signal is posted rather than emitted, so it arrives after this call has returned to its
    // caller.
    scheduler_.onMain([self = QPointer(this)] {
        if (self) {
            emit self->userChanged();
        }
    });
}

void RestAuth::deleteCurrentUser(Completion completion) {
    if (!account_) {
        scheduler_.onMain([completion] {
            completion(Failure{Failure::Refused, QStringLiteral("USER_NOT_FOUND")});
        });
        return;
    }
    const QString uid = account_->uid;
    // Same pattern as signOutEverywhere: the uid is captured, forgetUser runs only if that user is
    // still signed in, and the completion runs on the main thread either way.
    withToken([this, completion, uid](const QString& token) {
        post(QStringLiteral("accounts:delete"), {}, token,
             [this, completion, uid](const Answer& answer) {
                 if (answer.status == 200) {
                     if (account_ && account_->uid == uid) {
                         forgetUser();
                     }
                     scheduler_.onMain([completion] { completion(std::nullopt); });
                 } else {
                     scheduler_.onMain(
                         [completion, error = answer.failure()] { completion(error); });
                 }
             });
    });
}

bool RestAuth::tokenIsFresh() const {
    // With an expiry 3600 s away, the token stays fresh for 55 minutes. An empty token is never
    // fresh, whether it was never fetched or was cleared by tokenRejected or forgetUser.
    return !idToken_.isEmpty() && scheduler_.now() + refreshMargin < tokenExpiry_;
}

void RestAuth::withToken(TokenCallback callback) {
    // Without an account, the callback runs inside this call with an empty token; with a fresh
    // token, it runs inside this call with that token. Otherwise it waits for finishRefresh or
    // forgetUser.
    if (!account_) {
        callback({});
        return;
    }
    if (tokenIsFresh()) {
        callback(idToken_);
        return;
    }
    // Queued before refresh() so that a refresh already running also answers this callback;
    // refresh() then returns at once.
    waitingForToken_ << std::move(callback);
    refresh();
}

void RestAuth::tokenRejected(const QString& idToken) {
    // Only the token held now is dropped, so a late rejection of an older token does not throw
    // away a newer one. The next withToken then refreshes.
    if (!idToken.isEmpty() && idToken == idToken_) {
        idToken_.clear();
    }
}

void RestAuth::refresh() {
    // Only one refresh runs at a time; callers arriving meanwhile just join waitingForToken_.
    if (refreshing_ || !account_) {
        return;
    }
    refreshing_ = true;
    // If the user signed out or changed before the answer, the waiters below are released with an
    // empty token.
    const QString uid = account_->uid;
    post(QStringLiteral("token"), {{QStringLiteral("refreshToken"), account_->refreshToken}}, {},
         [this, uid](const Answer& answer) {
             refreshing_ = false;
             if (!account_ || account_->uid != uid) {
                 finishRefresh({});
                 return;
             }
             if (answer.status == 200) {
                 idToken_ = answer.body.value(QStringLiteral("idToken")).toString();
                 tokenExpiry_ =
                     scheduler_.now() +
                     std::chrono::seconds(
                         answer.body.value(QStringLiteral("expiresIn")).toVariant().toLongLong());
                 finishRefresh(idToken_);
             } else if (answer.status == 400 || answer.status == 401 || answer.status == 403) {
                 // The account was deleted or its tokens revoked: nobody is signed in any more.
                 qCWarning(authLog) << "the refresh token was refused:" << answer.failure().message;
                 // forgetUser also releases every waiting caller, with an empty token.
                 forgetUser();
             } else {
                 // Not reachable now: requests go out with what we have and are retried.
                 finishRefresh(idToken_);
             }
         });
}

void RestAuth::finishRefresh(const QString& token) {
    const QList<TokenCallback> waiting = std::exchange(waitingForToken_, {});
    for (const TokenCallback& callback : waiting) {
        callback(token);
    }
}

void RestAuth::post(const QString& route, const QJsonObject& body, const QString& token,
                    AnswerHandler handler) {
    // The URL is auth/v1/<route> on the configured server. The handler always receives an Answer,
    // with status 0 when nothing usable came back.
    QNetworkRequest request(serverAddress(serverUrl_, QStringLiteral("auth/v1/") + route));
    // 60 s without any transfer, that is 60000 ms, ends the request as a transport failure.
    request.setTransferTimeout(int(std::chrono::milliseconds(requestTimeout).count()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    QNetworkReply* reply =
        network_.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    NetworkReplies::limitAnswer(reply, NetworkReplies::maxAuthAnswerBytes);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, route, handler = std::move(handler)] {
                // deleteLater, not delete: the reply is still emitting finished.
                reply->deleteLater();
                const QString name = QStringLiteral("POST auth/v1/") + route;
                // Every answer of every route overwrites lastFault_, refreshes and revocations
                // included.
                lastFault_ = NetworkReplies::faultOf(reply, name);
                Answer answer;
                if (!NetworkReplies::isTransportFailure(reply)) {
                    answer.status = NetworkReplies::status(reply);
                    QJsonParseError error{};
                    const QJsonDocument json = QJsonDocument::fromJson(reply->readAll(), &error);
                    // A body that is not an object gives an empty object. An error status with
                    // such a body still reaches the handler, and failure() then finds no message.
                    answer.body = json.object();
                    // A success that is no JSON object answers nothing: taken as no answer.
                    if (answer.status >= 200 && answer.status <= 299 && !json.isObject()) {
                        lastFault_ = ServerFault{ServerFault::Malformed, answer.status, name,
                                                 QStringLiteral("not a JSON object")};
                        answer = {};
                    }
                }
                handler(answer);
            });
}

// status 0 means unreachable; any other status keeps the first word of error.message as the code.
// A missing message gives an empty code, which goes to fromHttp as it is.
Failure RestAuth::Answer::failure() const {
    if (status == 0) {
        return Failure::unreachable();
    }
    const QString message =
        body.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
    // "WEAK_PASSWORD : Password should be at least 6 characters" names its code first.
    const QString code = message.section(u' ', 0, 0);
    // A provider's token refused names the check that failed ("INVALID_IDP_RESPONSE : wrong
    // audience"): kept whole, so that the CLI can say which.
    return Failure::fromHttp(status, code == u"INVALID_IDP_RESPONSE" ? message : code);
}

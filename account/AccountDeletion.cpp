#include "account/AccountDeletion.h"

#include "account/AccountRecords.h"
#include "platform/AuthService.h"

AccountDeletion::AccountDeletion(AuthService& auth, RealtimeDatabase* database, FileStore* files)
    : auth_(auth)
    , database_(database)
    , files_(files) {}

void AccountDeletion::deleteAccount(bool retry, const QStringList& knownConnections, Done done) {
    const std::optional<AuthUser> user = auth_.currentUser();
    if (retry) {
        // Only the user who was asked to sign in again is deleted; anyone else signing in on this
        // phone keeps their account.
        const std::optional<QString> waiting = std::exchange(waitingUid_, std::nullopt);
        if (!user || !waiting || user->uid != *waiting) {
            done(waiting ? Outcome::Failed : Outcome::NobodySignedIn);
            return;
        }
    }
    if (!user || user->uid.isEmpty()) {
        done(Outcome::NobodySignedIn);
        return;
    }
    const QString uid = user->uid;
    if (!database_) {
        deleteUser(retry, uid, std::move(done));
        return;
    }
    AccountRecords::removeUserData(
        *database_, files_, uid, user->email, knownConnections,
        [this, retry, uid, done = std::move(done)] { deleteUser(retry, uid, done); });
}

void AccountDeletion::deleteUser(bool retry, const QString& uid, Done done) {
    auth_.deleteCurrentUser([this, retry, uid, done](const std::optional<Failure>& error) {
        if (!error) {
            done(Outcome::Deleted);
            return;
        }
        if (retry) {
            done(Outcome::Failed);
            return;
        }
        // Any refusal is taken as a request for a fresh sign-in of this same user.
        auth_.signOut();
        waitingUid_ = uid;
        done(Outcome::SignInAgain);
    });
}

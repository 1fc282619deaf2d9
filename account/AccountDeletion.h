#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AuthService;
class FileStore;
class RealtimeDatabase;

// Deleting the signed-in account: the user's nodes and photos first, while the token is still
// valid, then the account. When the service refuses, the user is signed out and asked to sign in
// again; the deletion then repeats for that same user only.
class AccountDeletion {
public:
    enum class Outcome {
        Deleted,        // the account and its data are gone; nobody is signed in
        SignInAgain,    // refused: signed out, the sign-in screen should open
        Failed,         // refused again, or another user signed in: show the error toast
        NobodySignedIn, // nothing to delete
    };
    using Done = std::function<void(Outcome)>;

    AccountDeletion(AuthService& auth, RealtimeDatabase* database, FileStore* files);

    // `retry`: the deletion follows the fresh sign-in that a refusal asked for.
    // `knownConnections`: the users the store knows to be connected.
    void deleteAccount(bool retry, const QStringList& knownConnections, Done done);
    // The user whose deletion waits for a fresh sign-in, if any.
    const std::optional<QString>& waitingUid() const { return waitingUid_; }

private:
    void deleteUser(bool retry, const QString& uid, Done done);

    AuthService& auth_;
    RealtimeDatabase* database_;
    FileStore* files_;
    std::optional<QString> waitingUid_;
};

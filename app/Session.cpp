/*
 * Keeps a copy of the signed-in user's uid and email, read from the authentication service on
 * request or dropped on sign-out. It passes the store's connections and their change signal
 * straight through for QML.
 */
#include "app/Session.h"

#include "platform/AuthService.h"
#include "store/MealPlan.h"

Session::Session(AuthService& auth, MealPlan& store, QObject* parent)
    : QObject(parent)
    , auth_(auth)
    , store_(store) {
    connect(&store_, &MealPlan::connectionsChanged, this, &Session::connectionsChanged);
}

const TextList& Session::connections() const {
    return store_.connections();
}

void Session::readCurrentUser() {
    const std::optional<AuthUser> user = auth_.currentUser();
    uid_ = user ? std::optional<QString>(user->uid) : std::nullopt;
    email_ = user ? user->email : std::nullopt;
    Q_EMIT userChanged();
}

void Session::clear() {
    uid_.reset();
    email_.reset();
    Q_EMIT userChanged();
}

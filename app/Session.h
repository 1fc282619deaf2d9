#pragma once

#include "store/StoreTypes.h"

#include <QObject>

#include <optional>

class AuthService;
class MealPlan;

// The signed-in user as the app last read it from the authentication service (`uid` and
// `email`, absent when nobody is signed in), and the connections of that user that the store
// keeps. The store has its own `uid` and `email`, which the startup sequence brings in line.
class Session : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString uid READ uidText NOTIFY userChanged)
    Q_PROPERTY(QString email READ emailText NOTIFY userChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY userChanged)
    Q_PROPERTY(QStringList connections READ connections NOTIFY connectionsChanged)

public:
    Session(AuthService& auth, MealPlan& store, QObject* parent = nullptr);

    const std::optional<QString>& uid() const { return uid_; }
    const std::optional<QString>& email() const { return email_; }
    QString uidText() const { return uid_.value_or(QString()); }
    QString emailText() const { return email_.value_or(QString()); }
    bool signedIn() const { return uid_.has_value(); }
    const TextList& connections() const;

    // Reads the authentication service's current user.
    void readCurrentUser();
    // Sign-out forgets only this copy of the user; the next startup sequence hands the absent
    // user over to the store.
    void clear();

Q_SIGNALS:
    void userChanged();
    void connectionsChanged();

private:
    AuthService& auth_;
    MealPlan& store_;
    std::optional<QString> uid_;
    std::optional<QString> email_;
};

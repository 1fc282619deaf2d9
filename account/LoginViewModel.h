#pragma once

#include <QObject>
#include <QString>

class AuthService;
class RealtimeDatabase;

// The sign-in screen: e-mail and password, "sign in" and "create account", a busy state while
// the server answers, and its refusals as a localization key shown under the fields. A signed-in
// result records the user in the database ("users" and the e-mail index) and ends the flow.
// `database` may be null (no backend).
class LoginViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    // Empty, or the localization key of the last refusal.
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY errorKeyChanged)

public:
    LoginViewModel(AuthService& auth, RealtimeDatabase* database, QObject* parent = nullptr);

    const QString& email() const { return email_; }
    void setEmail(const QString& email);
    const QString& password() const { return password_; }
    void setPassword(const QString& password);
    bool busy() const { return busy_; }
    bool canSubmit() const;
    const QString& errorKey() const { return errorKey_; }

    // The screen appeared: the fields start empty, without a refusal.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void createAccount();
    // Closing the screen without signing in ends the flow with nobody signed in.
    Q_INVOKABLE void cancel();

    // The localization key that explains a refusal of the accounts service.
    static QString errorKeyFor(const QString& serviceError);

Q_SIGNALS:
    void emailChanged();
    void passwordChanged();
    void busyChanged();
    void canSubmitChanged();
    void errorKeyChanged();
    // The flow ended: signed in (`signedIn`), or closed.
    void finished(bool signedIn);

private:
    enum class Request { SignIn, SignUp };
    void submit(Request request);
    void setBusy(bool busy);
    void setErrorKey(const QString& key);

    AuthService& auth_;
    RealtimeDatabase* database_;
    QString email_;
    QString password_;
    bool busy_ = false;
    QString errorKey_;
};

#pragma once

#include "platform/Failure.h"
#include "platform/ProviderSignIn.h"

#include <QObject>
#include <QString>
#include <QStringList>

class AuthService;
class RealtimeDatabase;

// The sign-in screen: e-mail and password, "sign in" and "create account", a busy state while
// the server answers, and its refusals as a localization key shown under the fields. A signed-in
// result records the user in the database ("users" and the e-mail index) and ends the flow.
// `database` may be null (no backend). Below the form, one button per OpenID provider that the
// configuration names: the provider's flow runs in the browser while the screen is busy, and
// its ID token signs in at the server. Its end closes the screen, signed in or not.
class LoginViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    // Empty, or the localization key of the last refusal.
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY errorKeyChanged)
    // The providers offered below the form, in order: "google", "apple".
    Q_PROPERTY(QStringList providers READ providers NOTIFY providersChanged)
    // A provider's sign-in waits for the user in the browser; cancel() ends it. (Once the
    // provider's answer goes to the server, the sign-in runs to its end.)
    Q_PROPERTY(bool waitingForBrowser READ waitingForBrowser NOTIFY busyChanged)

public:
    LoginViewModel(AuthService& auth, RealtimeDatabase* database, QObject* parent = nullptr);

    const QString& email() const { return email_; }
    void setEmail(const QString& email);
    const QString& password() const { return password_; }
    void setPassword(const QString& password);
    bool busy() const { return busy_; }
    bool canSubmit() const;
    const QString& errorKey() const { return errorKey_; }
    QStringList providers() const;
    bool waitingForBrowser() const { return waitingForBrowser_; }
    // Why the last provider sign-in ended without a user ("CANCELLED", a server code, …).
    const QString& lastProviderError() const { return providerError_; }

    // The flow that runs the providers' sign-ins, and the providers to offer.
    void setProviderSignIn(ProviderSignIn* flow, const QList<SignInProvider>& providers);

    // The screen appeared: the fields start empty, without a refusal.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void createAccount();
    // Signs in with the provider of that name (one of `providers`).
    Q_INVOKABLE void signInWith(const QString& providerName);
    // Closing the screen without signing in ends the flow with nobody signed in.
    Q_INVOKABLE void cancel();

    // The localization key that explains a refusal of the accounts service.
    static QString errorKeyFor(const Failure& failure);

Q_SIGNALS:
    void emailChanged();
    void passwordChanged();
    void busyChanged();
    void canSubmitChanged();
    void errorKeyChanged();
    void providersChanged();
    // The flow ended: signed in (`signedIn`), or closed.
    void finished(bool signedIn);

private:
    enum class Request { SignIn, SignUp };
    void submit(Request request);
    void setBusy(bool busy);
    void setErrorKey(const QString& key);
    void signedIn(const std::optional<Failure>& error);
    void endProviderFlow(const Failure& error);

    AuthService& auth_;
    RealtimeDatabase* database_;
    QString email_;
    QString password_;
    bool busy_ = false;
    QString errorKey_;
    ProviderSignIn* flow_ = nullptr;
    QList<SignInProvider> providers_;
    bool providerRunning_ = false;
    bool waitingForBrowser_ = false;
    QString providerError_;
};

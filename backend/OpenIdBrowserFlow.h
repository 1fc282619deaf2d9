#pragma once

#include "platform/ProviderSignIn.h"
#include "platform/Scheduler.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// The sign-in with an OpenID provider on the desktop: OAuth 2.0 authorization code with PKCE
// (S256) in the system browser, the answer coming back to a one-time listener on 127.0.0.1.
// The provider's discovery document names its endpoints; `state` ties the answer to this
// flow, `nonce` ties the ID token to it (the server checks it), and the code verifier makes a
// code that another program caught on the way useless. `openInBrowser` shows the address:
// the platform's URL opener in the app, a line on the terminal in the CLI.
class OpenIdBrowserFlow final : public QObject, public ProviderSignIn {
    Q_OBJECT
public:
    using Opener = std::function<bool(const QUrl&)>;

    OpenIdBrowserFlow(Scheduler& scheduler, Opener openInBrowser, QObject* parent = nullptr);
    ~OpenIdBrowserFlow() override;

    void start(const SignInProvider& provider, Completion completion) override;
    void cancel() override;

    // The address the browser is sent to, while the flow waits for its answer (for tests).
    QUrl authorizationUrl() const { return authorizationUrl_; }

private:
    void discovered(const QByteArray& document);
    void answerArrived(QTcpSocket* socket);
    void exchangeCode(const QString& code);
    void finish(const std::optional<Result>& result, const std::optional<Failure>& error);
    void stopListening();

    Scheduler& scheduler_;
    Opener openInBrowser_;
    QNetworkAccessManager network_;
    QPointer<QTcpServer> listener_;

    SignInProvider provider_;
    Completion completion_;
    QString state_;
    QString nonce_;
    QString codeVerifier_;
    QUrl redirectUri_;
    QUrl tokenEndpoint_;
    // The client secret goes in an Authorization header (client_secret_basic) unless the
    // provider takes it only in the form (client_secret_post).
    bool secretInHeader_ = true;
    QUrl authorizationUrl_;
};

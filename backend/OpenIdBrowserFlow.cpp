/*
 * Runs an OpenID Connect authorization-code sign-in with PKCE through the system browser. start()
 * fetches the issuer's discovery document. discovered() checks its endpoints, opens a loopback
 * listener and sends the browser to the authorization address. answerArrived() reads the browser's
 * redirect back to that listener, and exchangeCode() trades the code for an ID token. Each path
 * that ends the flow goes through finish(), which empties the completion before scheduling it, so
 * a completion is reported at most once.
 */
#include "backend/OpenIdBrowserFlow.h"

#include "backend/NetworkReplies.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(openIdLog, "kestrova.openid")

namespace {

using namespace std::chrono_literals;

// The provider's answer or its token did not hold what a sign-in needs.
Failure invalidResponse() {
    return {Failure::Rejected, QStringLiteral("INVALID_IDP_RESPONSE")};
}

constexpr auto requestTimeout = 30s;
// Caps what one browser connection may send before its request head is complete; a larger request
// is aborted without an answer.
constexpr qsizetype maxRequestBytes = 16 * 1024;
const QString callbackPath = QStringLiteral("/callback");

// 32 random bytes from the system's generator, base64url: state, nonce, code verifier.
QString randomToken() {
    // The 32 bytes are filled as eight quint32 words and encode to 43 base64url characters without
    // padding.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / 4);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The provider's endpoints must be as safe as its issuer address: https, or http on loopback
// where the issuer itself is (a test provider).
bool acceptableEndpoint(const QUrl& endpoint, const QUrl& issuer) {
    if (endpoint.scheme() == u"https") {
        // An https endpoint needs only a host; it may be on a different host than the issuer.
        return !endpoint.host().isEmpty();
    }
    // Plain http is accepted only when both addresses are literal loopback IPs. A hostname such as
    // localhost does not parse as a QHostAddress and is refused.
    return endpoint.scheme() == u"http" && issuer.scheme() == u"http" &&
           QHostAddress(issuer.host()).isLoopback() && QHostAddress(endpoint.host()).isLoopback();
}

QByteArray page(const QByteArray& status, const QString& text) {
    // The text is HTML-escaped before it goes into the page.
    const QByteArray body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Kestrova"
                            "</title></head><body style=\"font-family:sans-serif;margin:3em\"><p>" +
                            text.toHtmlEscaped().toUtf8() + "</p></body></html>";
    // Content-Length is the byte count of the UTF-8 body. Connection: close matches the disconnect
    // that follows each page.
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
           "Connection: close\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

OpenIdBrowserFlow::OpenIdBrowserFlow(Scheduler& scheduler, Opener openInBrowser, QObject* parent)
    : QObject(parent)
    , scheduler_(scheduler)
    , openInBrowser_(std::move(openInBrowser)) {
    // No cache, and no redirect to a less secure scheme.
    network_.setCache(nullptr);
    network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

OpenIdBrowserFlow::~OpenIdBrowserFlow() {
    // Aborting with the handlers cut off means no finished lambda capturing this runs once the
    // flow is gone.
    NetworkReplies::abortAll(network_, this);
}

void OpenIdBrowserFlow::start(const SignInProvider& provider, Completion completion) {
    // Cancelling first drops the previous flow's completion, listener and requests before their
    // fields are reused.
    cancel();
    provider_ = provider;
    completion_ = std::move(completion);
    // Each is fresh for every flow. The state is matched in answerArrived(), the nonce is handed
    // back in the Result, and the verifier is sent only at the code exchange.
    state_ = randomToken();
    nonce_ = randomToken();
    codeVerifier_ = randomToken();
    const QUrl issuer(provider.issuer);
    // The issuer is checked against itself: https with a host, or http on a loopback IP.
    if (!acceptableEndpoint(issuer, issuer)) {
        finish(std::nullopt, invalidResponse());
        return;
    }
    QString address = provider.issuer;
    // Dropping a trailing slash keeps the discovery path from getting a double slash.
    if (address.endsWith(u'/')) {
        address.chop(1);
    }
    QNetworkRequest request(QUrl(address + QStringLiteral("/.well-known/openid-configuration")));
    request.setTransferTimeout(int(std::chrono::milliseconds(requestTimeout).count()));
    QNetworkReply* reply = network_.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // Any status other than 200 counts as unreachable, just as a broken connection does.
        if (NetworkReplies::isTransportFailure(reply) || NetworkReplies::status(reply) != 200) {
            finish(std::nullopt, Failure::unreachable());
            return;
        }
        discovered(reply->readAll());
    });
}

void OpenIdBrowserFlow::discovered(const QByteArray& document) {
    const QJsonObject discovery = QJsonDocument::fromJson(document).object();
    const QUrl issuer(provider_.issuer);
    const QUrl authorization(discovery.value(QStringLiteral("authorization_endpoint")).toString());
    tokenEndpoint_ = QUrl(discovery.value(QStringLiteral("token_endpoint")).toString());
    // Without the list a provider takes client_secret_basic (OpenID Connect Discovery 1.0).
    const QJsonArray methods =
        discovery.value(QStringLiteral("token_endpoint_auth_methods_supported")).toArray();
    // Basic is used when the provider lists no methods or lists client_secret_basic. Otherwise the
    // secret goes in the form body.
    secretInHeader_ = methods.isEmpty() || methods.contains(QStringLiteral("client_secret_basic"));
    // The issuer in the document must equal the configured string exactly, trailing slash
    // included.
    if (discovery.value(QStringLiteral("issuer")).toString() != provider_.issuer ||
        !acceptableEndpoint(authorization, issuer) || !acceptableEndpoint(tokenEndpoint_, issuer)) {
        qCWarning(openIdLog) << "the discovery document of" << provider_.issuer << "is unusable";
        finish(std::nullopt, invalidResponse());
        return;
    }

    // A one-time listener on the loopback interface only: nobody else on the network can
    // answer in the browser's place.
    listener_ = new QTcpServer(this);
    // Port 0 lets the system pick a free port, which the redirect address below reads back.
    if (!listener_->listen(QHostAddress::LocalHost, 0)) {
        finish(std::nullopt, Failure::unreachable());
        return;
    }
    connect(listener_, &QTcpServer::newConnection, this, [this] {
        // listener_ is checked on each pass because stopListening() may already have cleared it.
        while (listener_ && listener_->hasPendingConnections()) {
            QTcpSocket* socket = listener_->nextPendingConnection();
            // The answer page must get out after the listener has closed.
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this,
                    [this, socket] { answerArrived(socket); });
        }
    });
    redirectUri_ = QUrl(
        QStringLiteral("http://127.0.0.1:%1%2").arg(listener_->serverPort()).arg(callbackPath));

    // The S256 challenge is the base64url SHA-256 of the verifier.
    const QByteArray challenge =
        QCryptographicHash::hash(codeVerifier_.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Starts from any query the authorization endpoint already carries, then appends the sign-in
    // parameters.
    QUrlQuery query(authorization);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), provider_.clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri_.toString());
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid email"));
    query.addQueryItem(QStringLiteral("state"), state_);
    query.addQueryItem(QStringLiteral("nonce"), nonce_);
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    QUrl url = authorization;
    url.setQuery(query.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    authorizationUrl_ = url;
    // If the opener refuses, the flow ends at once; finish() also closes the listener.
    if (!openInBrowser_(url)) {
        qCWarning(openIdLog) << "no browser took the sign-in address";
        finish(std::nullopt, Failure{Failure::Rejected, QStringLiteral("NO_BROWSER")});
    }
}

void OpenIdBrowserFlow::answerArrived(QTcpSocket* socket) {
    // Checked before reading anything: what is already kept plus what is waiting must stay within
    // 16 KB, or the connection is dropped.
    if (socket->bytesAvailable() + socket->property("received").toByteArray().size() >
        maxRequestBytes) {
        socket->abort();
        return;
    }
    // The request head may arrive over several reads, so the bytes so far are kept in a dynamic
    // property of the socket.
    QByteArray received = socket->property("received").toByteArray() + socket->readAll();
    socket->setProperty("received", received);
    const qsizetype lineEnd = received.indexOf("\r\n");
    // Waits for the blank line that ends the head; any body is ignored.
    if (lineEnd < 0 || !received.contains("\r\n\r\n")) {
        return; // the whole request head first
    }
    // "GET /callback?code=…&state=… HTTP/1.1"
    const QList<QByteArray> parts = received.left(lineEnd).split(' ');
    // parts.value(1) is empty when the line has fewer than two fields, so a malformed line fails
    // the path check.
    const QUrl target(QString::fromLatin1(parts.value(1)));
    const QUrlQuery query(target);
    auto item = [&](const char* name) {
        return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    // A missing completion_ means the flow has already finished or been cancelled, so even a
    // matching state gets the 404 page.
    if (parts.value(0) != "GET" || target.path() != callbackPath || item("state") != state_ ||
        !completion_) {
        // Not the answer to this sign-in (another page the browser asks for, or a stale tab).
        socket->write(page("404 Not Found", QStringLiteral("Not found.")));
        socket->disconnectFromHost();
        return;
    }
    const QString error = item("error");
    const QString code = item("code");
    // The page is sent before the exchange, so "Signed in" appears even if the token endpoint
    // later refuses the code.
    socket->write(page("200 OK", error.isEmpty()
                                     ? QStringLiteral("Signed in. You can close this window and "
                                                      "return to Kestrova.")
                                     : QStringLiteral("Sign-in cancelled. You can close this "
                                                      "window.")));
    socket->disconnectFromHost();
    // No further connections are accepted once a callback matching this sign-in has arrived.
    stopListening();
    if (!error.isEmpty() || code.isEmpty()) {
        // access_denied, or no code and no error at all, counts as cancelled. Any other provider
        // error is an invalid response.
        finish(std::nullopt, error == u"access_denied" || error.isEmpty()
                                 ? Failure{Failure::Cancelled, QStringLiteral("CANCELLED")}
                                 : invalidResponse());
        return;
    }
    exchangeCode(code);
}

void OpenIdBrowserFlow::exchangeCode(const QString& code) {
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.addQueryItem(QStringLiteral("code"), code);
    form.addQueryItem(QStringLiteral("redirect_uri"), redirectUri_.toString());
    form.addQueryItem(QStringLiteral("client_id"), provider_.clientId);
    form.addQueryItem(QStringLiteral("code_verifier"), codeVerifier_);
    // The secret goes in the form only when the provider does not take Basic. A client without a
    // secret sends it in neither place.
    if (!provider_.clientSecret.isEmpty() && !secretInHeader_) {
        form.addQueryItem(QStringLiteral("client_secret"), provider_.clientSecret);
    }
    QNetworkRequest request(tokenEndpoint_);
    if (!provider_.clientSecret.isEmpty() && secretInHeader_) {
        // RFC 6749 2.3.1: both form-encoded, then Basic.
        auto encoded = [](const QString& text) {
            // Percent-encoding with spaces as "+", applied to both parts before they are joined
            // with ":" and base64-encoded.
            return QUrl::toPercentEncoding(text).replace("%20", "+");
        };
        request.setRawHeader(
            "Authorization",
            "Basic " +
                (encoded(provider_.clientId) + ':' + encoded(provider_.clientSecret)).toBase64());
    }
    request.setTransferTimeout(int(std::chrono::milliseconds(requestTimeout).count()));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Form encoding: "+" would read as a space, so it is sent encoded.
    QByteArray body = form.toString(QUrl::FullyEncoded).toUtf8().replace("+", "%2B");
    QNetworkReply* reply = network_.post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // Only a broken connection counts as unreachable. An error status still has its body read
        // for the error field it logs.
        if (NetworkReplies::isTransportFailure(reply)) {
            finish(std::nullopt, Failure::unreachable());
            return;
        }
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        const QString idToken = answer.value(QStringLiteral("id_token")).toString();
        if (NetworkReplies::status(reply) != 200 || idToken.isEmpty()) {
            qCWarning(openIdLog) << "the token endpoint refused the code:"
                                 << answer.value(QStringLiteral("error")).toString();
            finish(std::nullopt, invalidResponse());
            return;
        }
        // Hands back the nonce sent in the authorization request, beside the ID token and the
        // access token, which may be empty.
        finish(Result{idToken, nonce_, answer.value(QStringLiteral("access_token")).toString()},
               {});
    });
}

void OpenIdBrowserFlow::finish(const std::optional<Result>& result,
                               const std::optional<Failure>& error) {
    stopListening();
    // Emptying completion_ before the call makes any later finish() in the same flow do nothing.
    Completion completion = std::exchange(completion_, {});
    if (completion) {
        // The scheduled call holds its own copies of the completion, result and error, so it does
        // not depend on this flow's fields.
        scheduler_.onMain([completion, result, error] { completion(result, error); });
    }
}

void OpenIdBrowserFlow::stopListening() {
    if (listener_) {
        listener_->close();
        // Deleted later rather than at once, because this may run inside one of the listener's own
        // handlers.
        listener_->deleteLater();
        listener_.clear();
    }
}

void OpenIdBrowserFlow::cancel() {
    completion_ = {};
    stopListening();
    authorizationUrl_.clear();
    NetworkReplies::abortAll(network_, this);
    // abortAll() cut off the finished handlers that would have called deleteLater(), so the
    // replies are scheduled for deletion here instead.
    for (QNetworkReply* reply : network_.findChildren<QNetworkReply*>()) {
        reply->deleteLater();
    }
}

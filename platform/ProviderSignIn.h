#pragma once

#include "platform/Failure.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// An OpenID provider the app offers on its sign-in screen ("google", "apple"), as the
// configuration names it: the provider's issuer address and the app's client id there. Some
// providers give installed apps a client secret that is not secret at all; it is sent when set.
struct SignInProvider {
    QString name;
    QString issuer;
    QString clientId;
    QString clientSecret;
};

// The sign-in with a provider in the system browser: the user signs in there, and the flow ends
// with the provider's ID token and the nonce the flow made for it, or with a failure (Cancelled
// when the user declined; its message the code: "CANCELLED", "NETWORK_ERROR",
// "INVALID_IDP_RESPONSE", …). The completion arrives on the main thread, exactly once, unless the
// flow is cancelled first.
class ProviderSignIn {
public:
    struct Result {
        QString idToken;
        QString nonce;
        // The provider's access token: the server asks the provider's userinfo endpoint for the
        // address with it when the ID token names none.
        QString accessToken;
    };
    using Completion = std::function<void(const std::optional<Result>& result,
                                          const std::optional<Failure>& error)>;

    virtual ~ProviderSignIn() = default;
    virtual void start(const SignInProvider& provider, Completion completion) = 0;
    // Ends a running flow without its completion.
    virtual void cancel() = 0;
};

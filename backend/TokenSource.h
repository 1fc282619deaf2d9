#pragma once

#include <QString>

#include <functional>

// Gives the backend clients the signed-in user's ID token, refreshed when it is about to expire.
class TokenSource {
public:
    // Empty when nobody is signed in or the token cannot be refreshed now.
    using TokenCallback = std::function<void(const QString& idToken)>;

    virtual ~TokenSource() = default;
    virtual void withToken(TokenCallback callback) = 0;
    // The server refused `idToken` (401): the next withToken refreshes it first.
    virtual void tokenRejected(const QString& idToken) = 0;
};

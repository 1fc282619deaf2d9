#pragma once

#include "platform/ProviderSignIn.h"

#include <QObject>

// The provider sign-in of the QML tests: a started flow waits until the test answers it, as the
// browser would, so a test sees the busy state, the cancel and every end of the flow.
class TestProviderSignIn : public QObject, public ProviderSignIn {
    Q_OBJECT
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(QString lastProvider MEMBER lastProvider_ NOTIFY pendingChanged)

public:
    void start(const SignInProvider& provider, Completion completion) override {
        lastProvider_ = provider.name;
        pending_ = std::move(completion);
        Q_EMIT pendingChanged();
    }
    void cancel() override {
        pending_ = {};
        Q_EMIT pendingChanged();
    }
    bool pending() const { return static_cast<bool>(pending_); }

    // The browser came back with an ID token (empty `error`), or with that error.
    Q_INVOKABLE void answer(const QString& error) {
        Completion completion = std::exchange(pending_, {});
        Q_EMIT pendingChanged();
        if (error.isEmpty()) {
            completion(
                Result{QStringLiteral("id-token-of-") + lastProvider_, QStringLiteral("nonce")},
                {});
        } else {
            completion(
                std::nullopt,
                Failure{error == u"CANCELLED" ? Failure::Cancelled : Failure::Rejected, error});
        }
    }

Q_SIGNALS:
    void pendingChanged();

private:
    Completion pending_;
    QString lastProvider_;
};

// The sign-in with an OpenID provider as the app runs it: the sign-in screen's model, the
// browser flow with PKCE and a loopback redirect, the real server, and a provider of our own.
// The "browser" is a double that follows the authorization address over HTTP, as a browser
// does once the user agreed.
#include "ServerProcess.h"
#include "TestOpenIdProvider.h"
#include "account/AccountRecords.h"
#include "account/LoginViewModel.h"
#include "backend/OpenIdBrowserFlow.h"
#include "backend/RestAuth.h"
#include "backend/RestDatabase.h"
#include "tests/support/EventLoop.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using kestrova::test::TestOpenIdProvider;

// The server loads the test provider's configuration from a file the provider writes. The fixture
// builds one auth client, database and browser flow, and a login screen model over them that
// offers two providers. `signInAs` drives one whole provider sign-in.
class ProviderSignInTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }

    void SetUp() override {
        provider.writeServerConfig(dir.path() + "/providers.json");
        server = std::make_unique<kestrova::test::ServerProcess>(
            dir.path() + "/data",
            std::vector<std::string>{"--identity-providers", dir.path() + "/providers.json",
                                     "--allow-insecure-issuer"});
        const QUrl serverUrl(QStringLiteral("http://127.0.0.1:%1").arg(server->port()));
        auth = std::make_unique<RestAuth>(scheduler, serverUrl,
                                          QString::fromStdString(dir.path()) + "/account.json");
        database = std::make_unique<RestDatabase>(scheduler, serverUrl, *auth);
        // The flow opens addresses through this callback, which records each one and returns true
        // for every one. When `browserFollows` is set, the address is visited on a later
        // event-loop pass.
        flow = std::make_unique<OpenIdBrowserFlow>(scheduler, [this](const QUrl& url) {
            opened << url;
            if (browserFollows) {
                // The browser loads the page after the app asked, never inside the call.
                QTimer::singleShot(0, &browser, [this, url] { browse(url); });
            }
            return true;
        });
        login = std::make_unique<LoginViewModel>(*auth, database.get());
        // "google" points at the test provider. "apple" points at port 1 on loopback, where
        // nothing listens, for the unreachable case. The last field is the client secret, left
        // empty here.
        login->setProviderSignIn(flow.get(),
                                 {SignInProvider{QStringLiteral("google"),
                                                 QString::fromStdString(provider.issuer()),
                                                 QString::fromLatin1(TestOpenIdProvider::clientId),
                                                 {}},
                                  SignInProvider{QStringLiteral("apple"),
                                                 QStringLiteral("http://127.0.0.1:1"),
                                                 QStringLiteral("apple-client"),
                                                 {}}});
        QObject::connect(login.get(), &LoginViewModel::finished,
                         [this](bool signedIn) { outcomes << signedIn; });
    }

    // Follows the address and its redirects as a browser would, and records where the chain ended
    // in `browserLanded`. The no-less-safe policy does not follow a redirect from https to http.
    void browse(const QUrl& url) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = browser.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            browserLanded = reply->url();
            reply->deleteLater();
        });
    }

    // Signs in with the test provider as `next`; true when the screen ended signed in.
    bool signInAs(const TestOpenIdProvider::NextSignIn& next) {
        // Sets the identity the provider answers with next, then starts the sign-in, which must
        // report busy at once. After `finished`, it waits for the database to drain so that the
        // user records the sign-in writes are stored. `value(0, false)` reads a missing outcome as
        // a failure.
        provider.setNextSignIn(next);
        outcomes.clear();
        login->signInWith(QStringLiteral("google"));
        EXPECT_TRUE(login->busy());
        EXPECT_TRUE(runUntilWithDelays(scheduler, [&] { return !outcomes.isEmpty(); }));
        EXPECT_TRUE(runUntilWithDelays(scheduler, [&] { return !database->hasPendingRequests(); }));
        EXPECT_FALSE(login->busy());
        return outcomes.value(0, false);
    }

    // Ignores any read error, and returns an invalid value both for a missing node and when no
    // answer comes.
    QVariant readNode(const QString& path) {
        std::optional<QVariant> value;
        database->readOnce(path, [&](const std::optional<Failure>&, const DatabaseSnapshot& s) {
            value = s.exists ? s.value : QVariant();
        });
        EXPECT_TRUE(runUntilWithDelays(scheduler, [&] { return value.has_value(); }));
        return value.value_or(QVariant());
    }

    kestrova::test::TempDir dir;
    TestOpenIdProvider provider;
    std::unique_ptr<kestrova::test::ServerProcess> server;
    VirtualScheduler scheduler;
    std::unique_ptr<RestAuth> auth;
    std::unique_ptr<RestDatabase> database;
    std::unique_ptr<OpenIdBrowserFlow> flow;
    std::unique_ptr<LoginViewModel> login;
    QNetworkAccessManager browser;
    bool browserFollows = true;
    QList<QUrl> opened;
    QUrl browserLanded;
    QList<bool> outcomes;
};

TEST_F(ProviderSignInTest, TheScreenOffersTheConfiguredProvidersInOrder) {
    // The providers are listed in the order they were configured.
    EXPECT_EQ(login->providers(), (QStringList{"google", "apple"}));
    LoginViewModel without(*auth, database.get());
    without.setProviderSignIn(nullptr, {SignInProvider{"google", "https://x", "id", {}}});
    EXPECT_TRUE(without.providers().isEmpty()) << "no flow, no buttons";
}

TEST_F(ProviderSignInTest, ANewUserSignsInAndIsRecordedAReturningUserGetsTheSameAccount) {
    // The fields are the subject, the address, whether the address is verified and whether the
    // user declines.
    ASSERT_TRUE(signInAs({"subject-a", "Anna@Example.org", true, false}));
    const auto user = auth->currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->email, QStringLiteral("Anna@Example.org"));
    // The sign-in records the user as a password sign-in does.
    EXPECT_EQ(readNode("users/" + user->uid).toString(), "Anna@Example.org");
    // In these cases the bucket is the address's first two characters in lower case: "Anna" gives
    // "an", "maybe" gives "ma", "x7k2q" gives "x7".
    EXPECT_EQ(readNode("userbuckets/an/" + user->uid).toString(), "Anna@Example.org");

    // What the browser was sent to: the code flow with PKCE, a nonce and the loopback address.
    ASSERT_EQ(opened.size(), 1);
    const QUrlQuery query(opened[0]);
    EXPECT_EQ(query.queryItemValue("response_type"), "code");
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
    // 43 characters is the unpadded base64url length of a SHA-256 digest, which S256 requires.
    EXPECT_EQ(query.queryItemValue("code_challenge").size(), 43);
    EXPECT_GE(query.queryItemValue("nonce").size(), 43);
    EXPECT_TRUE(query.queryItemValue("redirect_uri").startsWith("http://127.0.0.1:"));
    EXPECT_EQ(browserLanded.host(), "127.0.0.1") << "the browser came back to the app";

    const QString uid = user->uid;
    auth->signOut();
    // The same subject signing in again maps to the existing account, so the uid is unchanged.
    ASSERT_TRUE(signInAs({"subject-a", "Anna@Example.org", true, false}));
    EXPECT_EQ(auth->currentUser()->uid, uid);
}

TEST_F(ProviderSignInTest, TheSecretGoesAsTheProviderAsksAndTheAddressComesFromUserInfo) {
    int users = 0;
    // Each pass reconfigures the screen with the secret and uses a new subject, so each pass
    // creates a new user.
    for (const char* method : {"client_secret_basic", "client_secret_post"}) {
        provider.requireClientSecret(method, "shh-secret");
        login->setProviderSignIn(
            flow.get(),
            {SignInProvider{QStringLiteral("google"), QString::fromStdString(provider.issuer()),
                            QString::fromLatin1(TestOpenIdProvider::clientId),
                            QStringLiteral("shh-secret")}});
        const std::string subject = "userinfo-" + std::to_string(++users);
        // Standard providers name the address at their userinfo endpoint only.
        ASSERT_TRUE(signInAs({subject, subject + "@example.org", true, false, true})) << method;
        EXPECT_EQ(auth->currentUser()->email, QString::fromStdString(subject + "@example.org"))
            << method;
        auth->signOut();
    }
}

TEST_F(ProviderSignInTest, AnUnverifiedAddressLeavesTheAccountWithoutOne) {
    ASSERT_TRUE(signInAs({"subject-b", "maybe@example.org", false, false}));
    const auto user = auth->currentUser();
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->email.has_value());
    // With no verified address, the users node holds an empty string and no bucket entry is
    // written.
    EXPECT_EQ(readNode("users/" + user->uid).toString(), "");
    EXPECT_FALSE(readNode("userbuckets/ma/" + user->uid).isValid());
}

TEST_F(ProviderSignInTest, ARelayAddressIsAnAddressLikeAnyOther) {
    ASSERT_TRUE(signInAs({"subject-c", "x7k2q@privaterelay.appleid.com", true, false}));
    EXPECT_EQ(auth->currentUser()->email, QStringLiteral("x7k2q@privaterelay.appleid.com"));
    EXPECT_EQ(readNode("userbuckets/x7/" + auth->currentUser()->uid).toString(),
              "x7k2q@privaterelay.appleid.com");
}

TEST_F(ProviderSignInTest, DecliningInTheBrowserEndsTheFlowSignedOut) {
    // Declining yields a false outcome, no user, and the error "CANCELLED".
    EXPECT_FALSE(signInAs({"subject-d", "d@example.org", true, true}));
    EXPECT_FALSE(auth->currentUser());
    EXPECT_EQ(login->lastProviderError(), "CANCELLED");
}

TEST_F(ProviderSignInTest, CancelWhileTheBrowserIsOpenEndsTheFlowAndItsListener) {
    // The opened address is not visited, so the flow stays waiting until the test cancels it.
    browserFollows = false;
    login->signInWith(QStringLiteral("google"));
    ASSERT_TRUE(runUntilWithDelays(scheduler, [&] { return !opened.isEmpty(); }));
    EXPECT_TRUE(login->waitingForBrowser());
    login->cancel();
    EXPECT_EQ(outcomes, QList<bool>{false});
    EXPECT_FALSE(login->busy());
    // The browser that comes back late finds nobody listening; nothing signs in.
    browse(opened[0]);
    ASSERT_TRUE(runUntilWithDelays(scheduler, [&] { return !browserLanded.isEmpty(); }));
    settle(scheduler);
    EXPECT_FALSE(auth->currentUser());
    EXPECT_EQ(outcomes.size(), 1);
}

TEST_F(ProviderSignInTest, AnAddressAnotherAccountHoldsEndsTheFlowSignedOut) {
    bool done = false;
    // A password account claims the address first, then signs out. The provider sign-in with that
    // address then ends with "EMAIL_EXISTS".
    auth->signUp("taken@example.org", "correct horse", [&](const auto&) { done = true; });
    ASSERT_TRUE(runUntilWithDelays(scheduler, [&] { return done; }));
    auth->signOut();
    EXPECT_FALSE(signInAs({"subject-e", "taken@example.org", true, false}));
    EXPECT_EQ(login->lastProviderError(), "EMAIL_EXISTS");
    EXPECT_FALSE(auth->currentUser());
}

TEST_F(ProviderSignInTest, AnUnreachableProviderEndsTheFlow) {
    outcomes.clear();
    login->signInWith(QStringLiteral("apple")); // nobody listens on port 1
    ASSERT_TRUE(runUntilWithDelays(scheduler, [&] { return !outcomes.isEmpty(); }));
    EXPECT_EQ(outcomes, QList<bool>{false});
    EXPECT_EQ(login->lastProviderError(), "NETWORK_ERROR");
    // The flow fails before any address is handed to the browser.
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace

// kestrova-cli signin-idp against the real server and a test OpenID provider: the command prints
// the address to open, a "browser" follows it over HTTP, and the command signs in.
#include "ServerProcess.h"
#include "TestHttpClient.h"
#include "TestOpenIdProvider.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using kestrova::test::HttpClient;
using kestrova::test::TestOpenIdProvider;

// Starts a test OpenID provider and a server configured with it. A fresh profile gets a config
// that names that server and lists the provider as "google" with the test client id.
class ProviderSignInCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Written first, because the server is started with the path of this file.
        provider.writeServerConfig(serverData.path() + "/providers.json");
        server = std::make_unique<kestrova::test::ServerProcess>(
            serverData.path() + "/data",
            std::vector<std::string>{"--identity-providers", serverData.path() + "/providers.json",
                                     "--allow-insecure-issuer"});
        QFile config(profile.filePath("kestrova.json"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(
            QJsonDocument(
                QJsonObject{
                    {"backendUrl", QStringLiteral("http://127.0.0.1:%1").arg(server->port())},
                    {"signInProviders",
                     QJsonObject{{"google",
                                  QJsonObject{{"issuer", QString::fromStdString(provider.issuer())},
                                              {"clientId", TestOpenIdProvider::clientId}}}}}})
                .toJson());
    }

    // Started without waiting for the end, because the command blocks until the browser step comes
    // back.
    void start(const QStringList& arguments) {
        cli.start(QStringLiteral(KESTROVA_CLI),
                  QStringList{"--profile-dir", profile.path(), "--locale", "en_US"} + arguments);
        ASSERT_TRUE(cli.waitForStarted());
    }

    // The address the command prints, once it has printed it.
    QUrl printedAddress() {
        // Polls stderr in 100 ms steps for up to 20 s. Everything read stays in errors, so a line
        // split across reads is found once it is complete, and the text is there for failure
        // messages.
        const QDeadlineTimer guard(20000);
        while (!guard.hasExpired()) {
            cli.waitForReadyRead(100);
            errors += cli.readAllStandardError();
            for (const QByteArray& line : errors.split('\n')) {
                if (line.startsWith("http://")) {
                    return QUrl(QString::fromUtf8(line.trimmed()));
                }
            }
        }
        // On timeout: an empty QUrl, which the tests reject as invalid.
        return {};
    }

    // The browser: loads the address and follows the provider's redirect back to the command.
    int browse(const QUrl& url) {
        // Requests the address's path and query from the provider, on the address's port.
        const auto authorization =
            HttpClient(static_cast<unsigned short>(url.port()))
                .get(url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded)
                         .toStdString());
        // The redirect target, empty if no Location header came back.
        const QUrl back(QString::fromStdString(authorization.headers.count("location")
                                                   ? authorization.headers.at("location")
                                                   : std::string()));
        // Anything but a redirect to loopback is reported with the provider's own status.
        if (authorization.status != 302 || back.host() != "127.0.0.1") {
            return authorization.status;
        }
        // The second request reaches the command itself; its status is the browser's result.
        return HttpClient(static_cast<unsigned short>(back.port()))
            .get(back.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded)
                     .toStdString())
            .status;
    }

    // Waits up to 30 s and returns stdout, where the command prints its sign-in result as JSON.
    QByteArray finish() {
        EXPECT_TRUE(cli.waitForFinished(30000));
        return cli.readAllStandardOutput();
    }

    kestrova::test::TempDir serverData;
    TestOpenIdProvider provider;
    std::unique_ptr<kestrova::test::ServerProcess> server;
    QTemporaryDir profile;
    QProcess cli;
    // All stderr read so far; printedAddress and the failure messages use it.
    QByteArray errors;
};

TEST_F(ProviderSignInCliTest, PrintsTheAddressWaitsForTheBrowserAndSignsIn) {
    // The last flag is false here. The decline test sets it to true and expects CANCELLED.
    provider.setNextSignIn({"cli-user", "Cli.User@example.org", true, false});
    // Names the provider by its issuer URL, not by its configured name.
    start({"signin-idp", QString::fromStdString(provider.issuer())});
    const QUrl address = printedAddress();
    ASSERT_TRUE(address.isValid()) << errors.constData();
    EXPECT_EQ(address.path(), "/authorize");
    // 200 is the status of the command's own page after the redirect.
    EXPECT_EQ(browse(address), 200);
    const QJsonObject who = QJsonDocument::fromJson(finish()).object();
    EXPECT_EQ(cli.exitCode(), 0) << errors.constData();
    // The address keeps the capitals the provider gave it.
    EXPECT_EQ(who.value("email").toString(), "Cli.User@example.org");
    EXPECT_EQ(who.value("uid").toString().size(), 28);

    // The profile stays signed in for later commands.
    QProcess whoami;
    // A separate process on the same profile, so the sign-in must have been stored, not only held
    // in memory.
    whoami.start(QStringLiteral(KESTROVA_CLI),
                 {"--profile-dir", profile.path(), "--locale", "en_US", "whoami"});
    ASSERT_TRUE(whoami.waitForFinished(30000));
    EXPECT_EQ(QJsonDocument::fromJson(whoami.readAllStandardOutput()).object(), who);
}

TEST_F(ProviderSignInCliTest, ADeclineInTheBrowserEndsTheCommandSignedOut) {
    provider.setNextSignIn({"cli-user", "cli@example.org", true, true});
    // Uses the configured name google instead of an issuer URL.
    start({"signin-idp", "google"});
    const QUrl address = printedAddress();
    ASSERT_TRUE(address.isValid()) << errors.constData();
    EXPECT_EQ(browse(address), 200);
    finish();
    // printedAddress stopped reading at the address; the rest of stderr is collected here.
    errors += cli.readAllStandardError();
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_TRUE(errors.contains("not signed in: CANCELLED")) << errors.constData();
}

TEST_F(ProviderSignInCliTest, AnIssuerTheConfigurationDoesNotNameNeedsAClientId) {
    // No browser step: the command ends on its own because no client id is known.
    start({"signin-idp", "https://issuer.example.net"});
    finish();
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_TRUE(cli.readAllStandardError().contains("--client-id"));
}

} // namespace

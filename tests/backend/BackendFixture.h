/*
 * A fixture that starts a fresh server process for each test in its own temporary data directory.
 * It creates phones whose auth, database and file clients all share one virtual scheduler, and it
 * turns callback APIs into returned values by running that scheduler until the answer comes.
 * `SetUp` sets `serverUrl`, which `phone` needs. When no answer comes, each helper fails an
 * expectation and returns a fallback value.
 */
#pragma once

// A real kestrova-server on loopback with phones that talk to it through the app's clients.
#include "ServerProcess.h"
#include "backend/RestAuth.h"
#include "backend/RestDatabase.h"
#include "backend/RestFileStore.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

// One password serves every account, so a second phone can sign into an account another phone
// created.
inline const QString password = QStringLiteral("correct horse battery");

// One phone: its account file and the three clients.
struct Phone {
    // Members are built in declaration order, so `auth` exists before `database` and `files`,
    // which both receive it.
    Phone(Scheduler& scheduler, const QUrl& server, const QString& accountFile)
        : auth(scheduler, server, accountFile)
        , database(scheduler, server, auth)
        , files(scheduler, server, auth) {}

    RestAuth auth;
    RestDatabase database;
    RestFileStore files;
};

struct ReadResult {
    std::optional<QString> error;
    DatabaseSnapshot snapshot;
};

class BackendFixture : public ::testing::Test {
protected:
    // The core application must exist once per suite, before any Qt networking object is used.
    static void SetUpTestSuite() { ensureCoreApplication(); }

    void SetUp() override {
        server = std::make_unique<kestrova::test::ServerProcess>(serverData.path());
        serverUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server->port()));
    }

    // Gives each phone name its own account file under `profiles`, for example "a" becomes
    // ".../a.json".
    QString accountFile(const QString& name) const {
        return QString::fromStdString(profiles.path()) + u'/' + name + QStringLiteral(".json");
    }

    std::unique_ptr<Phone> phone(const QString& name) {
        return std::make_unique<Phone>(scheduler, serverUrl, accountFile(name));
    }

    std::optional<QString> signUp(Phone& phone, const QString& email) {
        return finish([&](AuthService::Completion done) {
            phone.auth.signUp(email, password, std::move(done));
        });
    }

    // Turns an auth call's completion into a value: the failure's message, or nullopt on success.
    std::optional<QString> finish(const std::function<void(AuthService::Completion)>& call) {
        bool finished = false;
        std::optional<QString> error;
        call([&](const std::optional<Failure>& e) {
            error = e ? std::optional(e->message) : std::nullopt;
            finished = true;
        });
        EXPECT_TRUE(runUntilWithDelays(scheduler, [&] { return finished; }));
        return error;
    }

    ReadResult read(RestDatabase& database, const QString& path) {
        std::optional<ReadResult> result;
        database.readOnce(
            path, [&](const std::optional<Failure>& error, const DatabaseSnapshot& snapshot) {
                result = ReadResult{error ? std::optional(error->message) : std::nullopt, snapshot};
            });
        EXPECT_TRUE(runUntilWithDelays(scheduler, [&] { return result.has_value(); }));
        return result.value_or(ReadResult{QStringLiteral("no answer"), {}});
    }

    // Returns once the client has no requests in flight, so fire-and-forget writes have been
    // answered.
    void drain(RestDatabase& database) {
        EXPECT_TRUE(runUntilWithDelays(scheduler, [&] { return !database.hasPendingRequests(); }));
    }

    VirtualScheduler scheduler;
    kestrova::test::TempDir serverData;
    kestrova::test::TempDir profiles;
    // Declared after `serverData`, so the server is destroyed before its data directory is
    // removed.
    std::unique_ptr<kestrova::test::ServerProcess> server;
    QUrl serverUrl;
};

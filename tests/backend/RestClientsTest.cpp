// The REST clients against the real kestrova-server on loopback.
#include "tests/backend/BackendFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using RestClients = BackendFixture;

TEST_F(RestClients, SignUpKeepsTheUserPrivatelyAndTheServersErrorsComeBackAsCodes) {
    auto a = phone("a");
    // Every later step needs a signed-in user, so a returned error code stops the test here
    // instead of failing further on.
    ASSERT_EQ(signUp(*a, "Anna@example.com"), std::nullopt);
    const std::optional<AuthUser> user = a->auth.currentUser();
    ASSERT_TRUE(user.has_value());
    EXPECT_FALSE(user->uid.isEmpty());
    EXPECT_EQ(user->email, QStringLiteral("Anna@example.com"));

    // The kept user is readable by its owner only and holds no ID token.
    const QFileInfo kept(accountFile("a"));
    // The 0x0777 mask keeps the user, group and other permission bits and drops the owner bits, so
    // the check demands read and write for the user and nothing at all for group or others.
    EXPECT_EQ(kept.permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    QFile file(accountFile("a"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The current ID token's text must not appear in the file, so the restart further down has to
    // fetch a new one.
    EXPECT_FALSE(file.readAll().contains(a->auth.idToken().toUtf8()));

    struct Case {
        const char* call;
        QString email;
        QString password;
        QString error;
    };
    // Wrong password and unknown address expect the same code, and the third case differs from the
    // kept address only in letter case yet must still be a duplicate.
    const Case cases[] = {
        {"signIn", "anna@example.com", "wrong password", "INVALID_LOGIN_CREDENTIALS"},
        {"signIn", "nobody@example.com", password, "INVALID_LOGIN_CREDENTIALS"},
        {"signUp", "ANNA@example.com", password, "EMAIL_EXISTS"},
        {"signUp", "ben@example.com", "12345", "WEAK_PASSWORD"},
        {"signUp", "not an address", password, "INVALID_EMAIL"},
    };
    // The refused calls run on a separate profile, so the first phone's user is untouched and each
    // failure can be checked to leave no signed-in user behind.
    auto other = phone("other");
    for (const Case& c : cases) {
        const auto error = finish([&](AuthService::Completion done) {
            // The case names which call to make; the completion's error text is then compared with
            // the case's expected code.
            if (QByteArray(c.call) == "signIn") {
                other->auth.signIn(c.email, c.password, std::move(done));
            } else {
                other->auth.signUp(c.email, c.password, std::move(done));
            }
        });
        EXPECT_EQ(error, c.error) << c.call << " " << c.email.toStdString();
        EXPECT_FALSE(other->auth.currentUser().has_value());
    }

    // A restarted app knows the user and gets a fresh token from the refresh token.
    const QString uid = user->uid;
    // Destroying the phone and opening the same profile again stands for an app restart: the user
    // must come back from the account file alone.
    a.reset();
    auto again = phone("a");
    ASSERT_TRUE(again->auth.currentUser().has_value());
    EXPECT_EQ(again->auth.currentUser()->uid, uid);
    // With no ID token after the restart, the write and read below succeed only if a token is
    // obtained on demand.
    EXPECT_TRUE(again->auth.idToken().isEmpty());
    again->database.setValue("users/" + uid, "Anna@example.com");
    EXPECT_EQ(read(again->database, "users/" + uid).snapshot.text(), "Anna@example.com");

    // The spy is attached before signOut so its single userChanged emission is counted; settle
    // lets queued work finish before the count is read.
    QSignalSpy changed(&again->auth, &RestAuth::userChanged);
    again->auth.signOut();
    settle(scheduler);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(again->auth.currentUser().has_value());
    // Signing out deletes the account file, so a later restart of this profile starts signed out.
    EXPECT_FALSE(QFile::exists(accountFile("a")));
}

// A copy of the account file taken before sign-out shows the refresh token is refused by the
// server, not only forgotten locally; signOutEverywhere then cuts off a second device of the same
// user.
TEST_F(RestClients, SigningOutRevokesTheRefreshTokenThatACopiedProfileHolds) {
    // A copy of the kept account, taken before the sign-out, gets no ID token afterwards.
    auto tokenOf = [&](Phone& phone) {
        std::optional<QString> token;
        phone.auth.withToken([&](const QString& t) { token = t; });
        // Waits, with simulated delays, until withToken calls back; if it never does, the "(none)"
        // fallback differs from every value the test expects.
        EXPECT_TRUE(runUntilWithDelays(scheduler, [&] { return token.has_value(); }));
        return token.value_or(QStringLiteral("(none)"));
    };
    auto a = phone("a");
    ASSERT_EQ(signUp(*a, "anna@example.com"), std::nullopt);
    ASSERT_TRUE(QFile::copy(accountFile("a"), accountFile("a-copy")));
    a->auth.signOut();
    EXPECT_FALSE(a->auth.currentUser().has_value());
    // The copy is opened only after revoking() turns false, so the revocation has finished before
    // the copy asks for a token.
    EXPECT_TRUE(runUntilWithDelays(scheduler, [&] { return !a->auth.revoking(); }));
    auto copy = phone("a-copy");
    ASSERT_TRUE(copy->auth.currentUser().has_value());
    // The copied refresh token is refused: withToken hands back an empty token and the copy loses
    // its user.
    EXPECT_EQ(tokenOf(*copy), QString());
    EXPECT_FALSE(copy->auth.currentUser().has_value());

    // Everywhere: the other devices' tokens go too.
    auto b = phone("b");
    ASSERT_EQ(signUp(*b, "ben@example.com"), std::nullopt);
    auto tablet = phone("b-tablet");
    ASSERT_EQ(finish([&](AuthService::Completion done) {
                  tablet->auth.signIn("ben@example.com", password, std::move(done));
              }),
              std::nullopt);
    // The tablet must hold a working token first, so the empty token later can only come from the
    // sign-out everywhere.
    EXPECT_FALSE(tokenOf(*tablet).isEmpty());
    ASSERT_EQ(
        finish([&](AuthService::Completion done) { b->auth.signOutEverywhere(std::move(done)); }),
        std::nullopt);
    EXPECT_FALSE(b->auth.currentUser().has_value());
    tablet.reset(); // a restarted tablet has only its refresh token
    auto restarted = phone("b-tablet");
    // The restarted tablet has to trade its refresh token, which the sign-out everywhere
    // invalidated, so it gets an empty token and drops its user.
    EXPECT_EQ(tokenOf(*restarted), QString());
    EXPECT_FALSE(restarted->auth.currentUser().has_value());
}

// Points a database, a file store and an auth client at a server that answers every request with a
// 307 to a decoy on another port; each must finish without any connection reaching the decoy.
TEST_F(RestClients, NoRequestFollowsARedirectToAnotherOrigin) {
    // A decoy on another port that counts who reaches it, and a server that sends every
    // request there with a 307.
    QTcpServer decoy;
    ASSERT_TRUE(decoy.listen(QHostAddress::LocalHost));
    int decoyConnections = 0;
    QObject::connect(&decoy, &QTcpServer::newConnection, [&] {
        // Several connections may be queued when the signal is handled, so each one is taken,
        // counted and dropped at once.
        while (QTcpSocket* socket = decoy.nextPendingConnection()) {
            ++decoyConnections;
            socket->abort();
        }
    });
    QTcpServer redirector;
    ASSERT_TRUE(redirector.listen(QHostAddress::LocalHost));
    int redirected = 0;
    // Content-Length 0 makes the reply complete without a body, and Connection: close matches the
    // disconnect that follows the write.
    const QByteArray answer = "HTTP/1.1 307 Temporary Redirect\r\nLocation: http://127.0.0.1:" +
                              QByteArray::number(decoy.serverPort()) +
                              "/elsewhere\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    QObject::connect(&redirector, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = redirector.nextPendingConnection()) {
            // readyRead can fire several times on one socket; the "answered" property makes each
            // socket send the redirect once, so redirected counts connections rather than reads.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                socket->readAll();
                if (!socket->property("answered").toBool()) {
                    socket->setProperty("answered", true);
                    ++redirected;
                    socket->write(answer);
                    socket->disconnectFromHost();
                }
            });
        }
    });

    auto a = phone("a");
    ASSERT_EQ(signUp(*a, "anna@example.com"), std::nullopt);
    // The copied file gives the third client its own refresh token, separate from the phone's
    // RestAuth.
    ASSERT_TRUE(QFile::copy(accountFile("a"), accountFile("a-copy")));
    const QUrl elsewhere(QStringLiteral("http://127.0.0.1:%1").arg(redirector.serverPort()));
    // Clients with the user's ID token and refresh token, pointed at the redirecting server.
    RestDatabase database(scheduler, elsewhere, a->auth);
    RestFileStore files(scheduler, elsewhere, a->auth);
    RestAuth auth(scheduler, elsewhere, accountFile("a-copy"));
    int finished = 0;
    database.readOnce(QStringLiteral("backups/x"),
                      [&](const std::optional<Failure>&, const DatabaseSnapshot&) { ++finished; });
    files.download(QStringLiteral("shared/x/y.jpg"), QString::fromStdString(profiles.path()) + "/y",
                   [&](const std::optional<Failure>&) { ++finished; });
    auth.withToken([&](const QString&) { ++finished; });
    // Each callback increments finished once, whatever the error, so 3 means every client has
    // completed or given up.
    EXPECT_TRUE(runUntilWithDelays(scheduler, [&] { return finished == 3; }));
    // At least one redirect per client shows every request reached the redirector; more than three
    // are allowed.
    EXPECT_GE(redirected, 3);
    EXPECT_EQ(decoyConnections, 0);
}

// Queues 104 calls without waiting, one of them refused by the rules, then checks the node holds
// the effect of each call in call order.
TEST_F(RestClients, WritesArriveInCallOrderAndARefusedOneDoesNotBlockTheQueue) {
    auto a = phone("a");
    ASSERT_EQ(signUp(*a, "anna@example.com"), std::nullopt);
    const QString node = "backups/" + a->auth.currentUser()->uid;
    for (int i = 0; i < 100; ++i) {
        a->database.setValue(node + "/timestamp", qint64(i));
        // After timestamp 50: a refused write, then a set and a remove of stores, so stores must
        // end absent while shoppingList is set once.
        if (i == 50) {
            // Refused by the rules (403): dropped, and the writes after it still go out.
            a->database.setValue("backups/somebody-else/stores", "x");
            a->database.setValue(node + "/stores", "Market\nBakery");
            a->database.removeValue(node + "/stores");
            a->database.setValue(node + "/shoppingList", "Milk;;;");
        }
    }
    // No waiting: the read goes out after every write above.
    const ReadResult result = read(a->database, node);
    ASSERT_EQ(result.error, std::nullopt);
    // Only the last timestamp, 99, remains, and stores is gone because its remove followed its
    // set; any write applied out of order would leave different values.
    EXPECT_EQ(result.snapshot.value,
              QVariant(QVariantMap{{"timestamp", qint64(99)}, {"shoppingList", "Milk;;;"}}));
    // The refused path cannot be read by this user either, so the read reports an error.
    EXPECT_NE(read(a->database, "backups/somebody-else").error, std::nullopt);
    // A missing child reads without error, as a snapshot that does not exist.
    EXPECT_FALSE(read(a->database, node + "/nothing").snapshot.exists);
}

// One user watches a connections node while another writes into it: the watcher must see the
// initial absent value, each change, and nothing once its watchers are removed.
TEST_F(RestClients, AWatcherGetsTheValueThenEveryChangeAndNothingOnceRemoved) {
    auto a = phone("a");
    auto b = phone("b");
    ASSERT_EQ(signUp(*a, "anna@example.com"), std::nullopt);
    ASSERT_EQ(signUp(*b, "ben@example.com"), std::nullopt);
    const QString uidA = a->auth.currentUser()->uid;
    const QString uidB = b->auth.currentUser()->uid;

    // Ben asks Anna: his record under her connections is what her watcher sees.
    QList<DatabaseSnapshot> seen;
    a->database.watch("connections/" + uidA, [&](const DatabaseSnapshot& s) { seen << s; });
    // The first callback arrives before any write and carries the node's current value, here
    // absent.
    ASSERT_TRUE(runUntilWithDelays(scheduler, [&] { return seen.size() == 1; }));
    EXPECT_FALSE(seen[0].exists);

    b->database.setValue("connections/" + uidA + "/" + uidB,
                         QVariantMap{{"status", "pending"}, {"user_to", uidB}});
    ASSERT_TRUE(runUntilWithDelays(scheduler, [&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1].map().value(uidB).toMap().value("status"), "pending");

    a->database.setValue("connections/" + uidA + "/" + uidB + "/status", "approved");
    // Waits on the content rather than on the number of callbacks, so the test does not fix how
    // many callbacks this change produces.
    ASSERT_TRUE(runUntilWithDelays(scheduler, [&] {
        return !seen.isEmpty() &&
               seen.last().map().value(uidB).toMap().value("status") == "approved";
    }));
    // Setting only the status child leaves user_to as it was: the write replaces one leaf, not the
    // whole record.
    EXPECT_EQ(seen.last().map().value(uidB).toMap().value("user_to"), uidB);

    // A second watcher of the node gets the current value at once.
    int second = 0;
    a->database.watch("connections/" + uidA, [&](const DatabaseSnapshot&) { ++second; });
    ASSERT_TRUE(runUntilWithDelays(scheduler, [&] { return second == 1; }));

    // One call removes both callbacks registered on the node.
    a->database.removeAllWatchers("connections/" + uidA);
    const qsizetype before = seen.size();
    a->database.removeValue("connections/" + uidA + "/" + uidB);
    // drain sends the queued removal and settle runs any pending callbacks, so a watcher still
    // attached would have fired before the counts are compared.
    drain(a->database);
    settle(scheduler);
    EXPECT_EQ(seen.size(), before);
    EXPECT_EQ(second, 1);
}

// Kills the server while writes are queued, restarts it on the same port, and checks that every
// write lands in order and the watcher catches up to the final value.
TEST_F(RestClients, AServerRestartLosesNoQueuedWriteAndTheWatcherCatchesUp) {
    auto a = phone("a");
    ASSERT_EQ(signUp(*a, "anna@example.com"), std::nullopt);
    const QString node = "backups/" + a->auth.currentUser()->uid;
    QVariant watched;
    a->database.watch(node, [&](const DatabaseSnapshot& s) { watched = s.value; });
    a->database.setValue(node + "/timestamp", qint64(1));
    ASSERT_TRUE(
        runUntilWithDelays(scheduler, [&] { return watched.toMap().contains("timestamp"); }));

    server->kill();
    for (int i = 0; i < 20; ++i) {
        // newKey makes keys that sort in creation order, which the order check on the log relies
        // on.
        a->database.setValue(node + "/log/" + a->database.newKey(), qint64(i));
    }
    a->database.setValue(node + "/timestamp", qint64(2));
    settle(scheduler);
    // The writes made while the server was down are still held, not dropped.
    EXPECT_TRUE(a->database.hasPendingRequests());
    // While the server is away, reads fail instead of waiting behind the writes.
    EXPECT_NE(read(a->database, node).error, std::nullopt);

    // Reusing the port lets the client's unchanged base URL reach the restarted server.
    server->startOnSamePort();
    drain(a->database);
    ASSERT_TRUE(runUntilWithDelays(
        scheduler, [&] { return watched.toMap().value("timestamp") == qint64(2); }));
    const QVariantMap log = read(a->database, node + "/log").snapshot.map();
    ASSERT_EQ(log.size(), 20);
    // Keys sort in the order they were made, and the values came in that order.
    qint64 expected = 0;
    // QVariantMap iterates in key order, so with keys made in call order the values must read 0 to
    // 19.
    for (const QVariant& value : log) {
        EXPECT_EQ(value, expected++);
    }
    // The watcher's last value holds the same 20 entries, so it caught up on writes made while the
    // server was down.
    EXPECT_EQ(watched.toMap().value("log").toMap(), log);
}

TEST_F(RestClients, TokensAreRefreshedAndADeletedAccountSignsEveryPhoneOut) {
    auto a = phone("a");
    ASSERT_EQ(signUp(*a, "anna@example.com"), std::nullopt);
    const QString uid = a->auth.currentUser()->uid;
    const QString firstToken = a->auth.idToken();

    // An hour later the token is renewed before the request goes out.
    scheduler.advance(1h);
    a->database.setValue("users/" + uid, "anna@example.com");
    EXPECT_EQ(read(a->database, "users/" + uid).snapshot.text(), "anna@example.com");
    EXPECT_NE(a->auth.idToken(), firstToken);

    // A second phone of the same user, signed in from the kept file.
    QFile::copy(accountFile("a"), accountFile("a2"));
    auto a2 = phone("a2");
    // The spy is attached before the delete so the single sign-out emission on the second phone is
    // caught.
    QSignalSpy signedOut(&a2->auth, &RestAuth::userChanged);

    ASSERT_EQ(
        finish([&](AuthService::Completion done) { a->auth.deleteCurrentUser(std::move(done)); }),
        std::nullopt);
    EXPECT_FALSE(a->auth.currentUser().has_value());

    // The other phone learns it when it next needs a token.
    a2->database.setValue("users/" + uid, "anna@example.com");
    // The write makes the second phone ask for a token; the refresh for the deleted account fails,
    // which signs it out and removes its account file.
    ASSERT_TRUE(runUntilWithDelays(scheduler, [&] { return signedOut.count() == 1; }));
    EXPECT_FALSE(a2->auth.currentUser().has_value());
    EXPECT_FALSE(QFile::exists(accountFile("a2")));
}

// Uploads a 300 KiB file, checks its download address, downloads it back byte for byte, removes
// the user's folder, then checks a later download fails and leaves no file.
TEST_F(RestClients, PhotosGoUpComeDownWholeAndGo) {
    auto a = phone("a");
    ASSERT_EQ(signUp(*a, "anna@example.com"), std::nullopt);
    const QString uid = a->auth.currentUser()->uid;
    const QString folder = QString::fromStdString(profiles.path());
    QByteArray bytes(300 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // A varying byte pattern rather than zeros, so a truncated or misplaced chunk makes the
        // byte comparison after download fail.
        bytes[i] = char(i * 7919 % 251);
    }
    QFile photo(folder + "/1702474839.123456.jpg");
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write(bytes);
    photo.close();
    // The object sits under shared/<uid>/ and its name prefixes the uid to the local file name.
    const QString object = "shared/" + uid + "/" + uid + "_1702474839.123456.jpg";

    ASSERT_EQ(finish([&](FileStore::Completion done) {
                  a->files.upload(photo.fileName(), object, std::move(done));
              }),
              std::nullopt);

    std::optional<QUrl> address;
    a->files.downloadAddress(object, [&](const std::optional<Failure>& error, const QUrl& url) {
        EXPECT_EQ(error, std::nullopt);
        address = url;
    });
    ASSERT_TRUE(runUntilWithDelays(scheduler, [&] { return address.has_value(); }));
    EXPECT_EQ(address->query(), "alt=media");

    const QString copy = folder + "/copy.jpg";
    ASSERT_EQ(finish([&](FileStore::Completion done) {
                  a->files.download(object, copy, std::move(done));
              }),
              std::nullopt);
    QFile downloaded(copy);
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), bytes);

    ASSERT_EQ(finish([&](FileStore::Completion done) {
                  // Removing the folder prefix must remove the object inside it, which the failing
                  // download below proves.
                  a->files.remove("shared/" + uid, std::move(done));
              }),
              std::nullopt);
    const QString missing = folder + "/missing.jpg";
    EXPECT_NE(finish([&](FileStore::Completion done) {
                  a->files.download(object, missing, std::move(done));
              }),
              std::nullopt);
    // A failed download must leave no partial or empty file at the target path.
    EXPECT_FALSE(QFile::exists(missing));
}

} // namespace

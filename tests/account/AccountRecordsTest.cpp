/*
 * Checks the account record helpers. userBucketPath chooses an index bucket from an e-mail, and
 * recordSignIn writes the user's node and its bucket entry. removeUserData is checked on a backend
 * fixture with two connected phones. It must remove the user's own nodes, the other phone's record
 * of the connection and an uploaded photo before its completion runs.
 */
#include "account/AccountRecords.h"
#include "platform/InMemoryDatabase.h"
#include "tests/backend/BackendFixture.h"

#include <QFile>

using namespace AccountRecords;

TEST(AccountRecords, BucketKeysAndPaths) {
    struct Case {
        QString email;
        QString path;
    };
    // As these cases show, the bucket is the first two characters, lower-cased ("Anna" gives "an",
    // "ÄB" gives "äb"). A '.', '#' or ']' among them sends the entry to "other", and so does an
    // e-mail of two characters or fewer. "abcd" shows that no '@' is needed.
    const Case cases[] = {
        {"Anna@example.com", "userbuckets/an/u1"},
        {"abcd", "userbuckets/ab/u1"},
        {".abc@example.com", "userbuckets/other/u1"},
        {"a#bc@example.com", "userbuckets/other/u1"},
        {"a]", "userbuckets/other/u1"},
        // One or two characters are indexed under "other" whatever they are.
        {"ab", "userbuckets/other/u1"},
        {"Ä", "userbuckets/other/u1"},
        {"ÄB@example.com", "userbuckets/äb/u1"},
        // Characters, not UTF-16 units: an emoji is one.
        {"😀a@example.com", "userbuckets/😀a/u1"},
    };
    // Every case uses the same uid, so only the bucket part of the path varies.
    for (const Case& c : cases) {
        EXPECT_EQ(userBucketPath("u1", c.email), c.path) << c.email.toStdString();
    }
}

TEST(AccountRecords, SignInRecordsTheEmailAndItsBucket) {
    VirtualScheduler clock;
    InMemoryDatabase database(clock);
    recordSignIn(database, "u1", QStringLiteral("Anna@example.com"));
    // A sign-in without an e-mail still writes the user's node.
    recordSignIn(database, "u2", std::nullopt);
    EXPECT_EQ(database.valueAt("users/u1").text(), "Anna@example.com");
    EXPECT_EQ(database.valueAt("userbuckets/an/u1").text(), "Anna@example.com");
    // Without an e-mail: the empty text and no index entry.
    EXPECT_TRUE(database.valueAt("users/u2").exists);
    EXPECT_EQ(database.valueAt("users/u2").text(), "");
    // Only u1's bucket exists, so the user without an e-mail is missing from the index.
    EXPECT_EQ(database.valueAt("userbuckets").map().keys(), QStringList{"an"});
}

using AccountDataRemoval = BackendFixture;

// Anna's sign-in record, backup timestamp, her connection record and Ben's record of her, plus an
// uploaded photo, are all expected to disappear.
TEST_F(AccountDataRemoval, RemovesEveryNodeAndPhotoOfTheUserBeforeTheAccountGoes) {
    auto anna = phone("anna");
    auto ben = phone("ben");
    ASSERT_EQ(signUp(*anna, "anna@example.com"), std::nullopt);
    ASSERT_EQ(signUp(*ben, "ben@example.com"), std::nullopt);
    const QString a = anna->auth.currentUser()->uid;
    const QString b = ben->auth.currentUser()->uid;
    recordSignIn(anna->database, a, QStringLiteral("anna@example.com"));
    anna->database.setValue("backups/" + a + "/timestamp", qint64(5));
    // Anna and Ben are connected: each holds a record of the other.
    ben->database.setValue("connections/" + b + "/" + a,
                           QVariantMap{{"status", "approved"}, {"user_to", a}});
    anna->database.setValue("connections/" + a + "/" + b,
                            QVariantMap{{"status", "approved"}, {"user_to", b}});
    // Both phones' writes are drained, and Ben's record is confirmed readable before the removal
    // starts.
    drain(ben->database);
    drain(anna->database);
    ASSERT_TRUE(read(ben->database, "connections/" + b + "/" + a).snapshot.exists);
    // The photo is written into the fixture's profile directory and uploaded under Anna's shared
    // folder, named after her uid.
    QFile photo(QString::fromStdString(profiles.path()) + "/p.jpg");
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("jpeg bytes");
    photo.close();
    ASSERT_EQ(finish([&](FileStore::Completion done) {
                  anna->files.upload(photo.fileName(), "shared/" + a + "/" + a + "_1.jpg",
                                     std::move(done));
              }),
              std::nullopt);

    // The store knew of no connection (an empty list after a restart): the node is read.
    bool removed = false;
    // The empty list forces the connections to be found by reading Anna's node; `done` only sets a
    // flag that the scheduler loop waits for.
    removeUserData(anna->database, &anna->files, a, QStringLiteral("anna@example.com"), {},
                   [&] { removed = true; });
    ASSERT_TRUE(runUntilWithDelays(scheduler, [&] { return removed; }));
    // Everything is gone by the time `done` runs, while Anna's token is still valid.
    for (const QString& path :
         {"users/" + a, "userbuckets/an/" + a, "backups/" + a, "connections/" + a}) {
        // Reads go through Anna's database, so a missing error shows her access still worked while
        // the data is absent.
        const ReadResult result = read(anna->database, path);
        EXPECT_EQ(result.error, std::nullopt) << path.toStdString();
        EXPECT_FALSE(result.snapshot.exists) << path.toStdString();
    }
    // Ben's record of the connection is gone too, although Ben's phone wrote it.
    EXPECT_FALSE(read(ben->database, "connections/" + b).snapshot.exists);
    std::optional<QString> photoError;
    // The callback stores the error message, or "exists" when an address came back; HTTP_404 means
    // the photo was removed.
    anna->files.downloadAddress("shared/" + a + "/" + a + "_1.jpg",
                                [&](const std::optional<Failure>& error, const QUrl&) {
                                    photoError = error ? error->message : QStringLiteral("exists");
                                });
    ASSERT_TRUE(runUntilWithDelays(scheduler, [&] { return photoError.has_value(); }));
    EXPECT_EQ(photoError, "HTTP_404");
}

// Phones as kestrova-cli profiles against a real kestrova-server: accounts, sign-in on a new
// device, sign-out and deletion.
#include "CliPhones.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using AccountsAndBackup = CliPhones;

TEST_F(AccountsAndBackup, ANewPhoneOfTheUserGetsTheListsAndBothFollowEachOther) {
    // The password comes on standard input, ended by a newline, and matches the text in the
    // password file.
    const CliRun signup = cli("a", {"signup", "anna@example.com"}, "correct horse battery\n");
    ASSERT_EQ(signup.exitCode, 0) << signup.err.constData();
    const QString uid = signup.json().toObject().value("uid").toString();
    EXPECT_FALSE(uid.isEmpty());
    ASSERT_EQ(cli("a", {"add", "Milk"}).exitCode, 0);
    ASSERT_EQ(cli("a", {"add", "Butter", "--section", "Dairy"}).exitCode, 0);
    const QJsonValue lists = shoppingList("a");
    ASSERT_EQ(lists.toArray().size(), 2);

    // The same password, this time from the file, and the address in other capitals: the same uid
    // is expected.
    const CliRun signin =
        cli("b", {"signin", "ANNA@example.com", "--password-file", passwordFile()});
    ASSERT_EQ(signin.exitCode, 0) << signin.err.constData();
    EXPECT_EQ(signin.json().toObject().value("uid").toString(), uid);
    // Syncs b until its list equals a's, or until the helper's deadline.
    ASSERT_TRUE(syncUntil("b", lists));

    // A change on the new phone goes back up; the first phone follows.
    ASSERT_EQ(cli("b", {"add", "Bread"}).exitCode, 0);
    // The target is read from b once, after its Bread was added.
    ASSERT_TRUE(syncUntil("a", shoppingList("b")));
    EXPECT_EQ(shoppingList("a").toArray().size(), 3);
}

TEST_F(AccountsAndBackup, ThePhonesListsBelongToTheirUser) {
    ASSERT_EQ(cli("a", {"signup", "anna@example.com", "--password-file", passwordFile()}).exitCode,
              0);
    ASSERT_EQ(cli("a", {"add", "Milk"}).exitCode, 0);
    ASSERT_EQ(cli("a", {"backup"}).exitCode, 0);

    // A new phone: a few items typed before signing in join Anna's real lists, and go up.
    ASSERT_EQ(cli("c", {"add", "Tea"}).exitCode, 0);
    // Expected after the merge: Anna's Milk, then the Tea typed on c before signing in.
    QJsonArray merged = shoppingList("a").toArray();
    merged.append(shoppingList("c").toArray().at(0));
    ASSERT_EQ(merged.size(), 2);
    ASSERT_EQ(cli("c", {"signin", "anna@example.com", "--password-file", passwordFile()}).exitCode,
              0);
    EXPECT_TRUE(syncUntil("c", merged));
    // With c's backup done, a syncs until it holds the Tea too.
    ASSERT_EQ(cli("c", {"backup"}).exitCode, 0);
    EXPECT_TRUE(syncUntil("a", merged));

    // Bob's phone: Anna signing in there never sees Bob's lists, and Bob's backup keeps them.
    ASSERT_EQ(cli("d", {"signup", "bob@example.com", "--password-file", passwordFile()}).exitCode,
              0);
    ASSERT_EQ(cli("d", {"add", "Beer"}).exitCode, 0);
    // Captured before signing out, to check later what Bob's account kept.
    const QJsonValue beer = shoppingList("d");
    ASSERT_EQ(cli("d", {"signout"}).exitCode, 0);
    ASSERT_EQ(cli("d", {"signin", "anna@example.com", "--password-file", passwordFile()}).exitCode,
              0);
    // Anna's lists replace Bob's Beer on d.
    EXPECT_TRUE(syncUntil("d", merged));
    ASSERT_EQ(cli("e", {"signin", "bob@example.com", "--password-file", passwordFile()}).exitCode,
              0);
    // A fresh phone signed in as Bob finds the Beer from his backup.
    EXPECT_TRUE(syncUntil("e", beer));
}

TEST_F(AccountsAndBackup, SignInRefusalsSignOutAndDeletion) {
    ASSERT_EQ(cli("a", {"signup", "anna@example.com", "--password-file", passwordFile()}).exitCode,
              0);
    const CliRun wrong = cli("b", {"signin", "anna@example.com"}, "wrong password\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.err.contains("The e-mail address or the password is wrong."));
    // A refused sign-in leaves no account, so whoami prints JSON null.
    EXPECT_TRUE(cli("b", {"whoami"}).json().isNull());
    // b is still signed out, so signup is tried with Anna's taken address.
    const CliRun taken = cli("b", {"signup", "anna@example.com"}, "another password\n");
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_TRUE(taken.err.contains("already exists"));

    ASSERT_EQ(cli("b", {"signin", "anna@example.com", "--password-file", passwordFile()}).exitCode,
              0);
    ASSERT_EQ(cli("b", {"signout"}).exitCode, 0);
    EXPECT_TRUE(cli("b", {"whoami"}).json().isNull());
    // Sign-out removes the profile's account file.
    EXPECT_FALSE(QFile::exists(folder.filePath("b/account.json")));

    ASSERT_EQ(cli("a", {"add", "Milk"}).exitCode, 0);
    const CliRun deleted = cli("a", {"delete-account"});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err.constData();
    EXPECT_TRUE(cli("a", {"whoami"}).json().isNull());
    // Once deleted, the account no longer signs in, even with the right password.
    EXPECT_EQ(cli("b", {"signin", "anna@example.com", "--password-file", passwordFile()}).exitCode,
              1);
    // The address is free again, and the new account starts without the old backup.
    ASSERT_EQ(cli("c", {"signup", "anna@example.com", "--password-file", passwordFile()}).exitCode,
              0);
    // Half a second of sync with the result ignored; any backup kept from the old account would
    // have had time to arrive.
    cli("c", {"sync", "--seconds", "0.5"});
    EXPECT_EQ(shoppingList("c"), QJsonArray());
}

} // namespace

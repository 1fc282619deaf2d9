// Shared lists through ordinary trouble, with kestrova-cli phones and a real kestrova-server:
// both phones offline, clocks that are off (one far ahead), a photo taken without signal, two
// phones of one user changing the list at once, and a new phone that signs in while messages
// wait for it.
#include "CliPhones.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using namespace std::chrono_literals;

class SyncFaults : public CliPhones {
protected:
    // Every phone runs in turn (sending what it kept, taking what came) until all hold the
    // names of `expected`, in one order that is the same on every phone.
    bool allBecome(const QStringList& phones, QStringList expected) {
        expected.sort();
        const QDeadlineTimer guard(60000);
        while (!guard.hasExpired()) {
            for (const QString& phone : phones) {
                cli(phone, {"sync", "--seconds", "0.5"});
            }
            const QStringList first = names(phones.first());
            QStringList sorted = first;
            sorted.sort();
            bool all = sorted == expected;
            for (const QString& phone : phones) {
                all = all && names(phone) == first;
            }
            if (all) {
                return true;
            }
        }
        for (const QString& phone : phones) {
            ADD_FAILURE() << phone.toStdString() << " has " << names(phone).join(',').toStdString();
        }
        return false;
    }
    void connectAnnaAndBert() {
        signUp("a", "anna@example.com");
        signUp("b", "bert@example.com");
        connect("a", "b", "bert@example.com");
    }
    QJsonObject dump(const QString& phone) { return cli(phone, {"dump"}).json().toObject(); }
};

TEST_F(SyncFaults, ChangesMadeWhileBothPhonesAreOfflineBothSurvive) {
    connectAnnaAndBert();
    for (const char* item : {"Milk", "Bread", "Soap"}) {
        ok("a", {"add", item});
    }
    ASSERT_TRUE(namesBecome("b", {"Milk", "Bread", "Soap"}));

    // A basement supermarket: neither phone reaches the server, and each command ends there.
    offline = {"a", "b"};
    const CliRun eggs = cli("a", {"add", "Eggs"});
    EXPECT_EQ(eggs.exitCode, 1);
    EXPECT_TRUE(eggs.err.contains("kept for the next run")) << eggs.err.constData();
    const CliRun milk = cli("b", {"check", "Milk"});
    EXPECT_EQ(milk.exitCode, 1);
    EXPECT_TRUE(milk.err.contains("kept for the next run")) << milk.err.constData();
    EXPECT_EQ(names("a"), (QStringList{"Milk", "Bread", "Soap", "Eggs"}));
    EXPECT_EQ(names("b"), (QStringList{"Bread", "Soap"}));

    offline.clear();
    EXPECT_TRUE(allBecome({"a", "b"}, {"Bread", "Soap", "Eggs"}));
}

TEST_F(SyncFaults, PhonesWhoseClocksAreOffLoseNoEdit) {
    clockOffsetMs["a"] = -30000; // 30 s slow
    clockOffsetMs["b"] = 5000;   // 5 s fast
    connectAnnaAndBert();
    ok("a", {"add", "Milk"});
    ok("b", {"add", "Bread"});
    ok("a", {"add", "Eggs"});
    ok("b", {"check", "Milk"});
    ASSERT_TRUE(allBecome({"a", "b"}, {"Bread", "Eggs"}));

    // A phone whose clock is set weeks ahead adds an item; the others' later changes, to that
    // item too, still count.
    clockOffsetMs["a"] = qint64(std::chrono::milliseconds(24h * 20).count());
    ok("a", {"add", "Jam"});
    clockOffsetMs["a"] = 0;
    ASSERT_TRUE(allBecome({"a", "b"}, {"Bread", "Eggs", "Jam"}));
    ok("b", {"edit", "Jam", "--name", "Honey"});
    ok("b", {"check", "Eggs"});
    ok("b", {"add", "Tea"});
    EXPECT_TRUE(allBecome({"a", "b"}, {"Bread", "Tea", "Honey"}));
}

TEST_F(SyncFaults, APhotoTakenWithoutSignalIsUploadedOnceThereIsOne) {
    connectAnnaAndBert();
    ok("a", {"add", "Milk"});
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    const QString picture = folder.filePath("pick.png");
    ASSERT_TRUE(image.save(picture));
    const QDir objects(QString::fromStdString(serverData.path()) + "/objects");

    offline = {"a"};
    const CliRun taken = cli("a", {"photo-add", "Milk", picture});
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_TRUE(taken.err.contains("kept for the next run: 1 photo upload"))
        << taken.err.constData();
    EXPECT_FALSE(shoppingList("a").toArray().at(0)[4].toString().isEmpty());
    // Closed and opened again, still without signal: the photo still waits, tried again after
    // a pause rather than over and over, and what Anna adds meanwhile is done and kept too.
    const CliRun added = cli("a", {"add", "Bread"});
    EXPECT_EQ(added.exitCode, 1);
    EXPECT_TRUE(added.err.contains("kept for the next run: 1 photo upload and the changed lists"))
        << added.err.constData();
    EXPECT_LE(added.err.count("a photo upload failed"), 3) << added.err.constData();
    EXPECT_EQ(names("a"), (QStringList{"Milk", "Bread"}));
    EXPECT_TRUE(objects.entryList(QDir::Files).isEmpty());

    offline.clear();
    ok("a", {"sync", "--seconds", "0.5"});
    EXPECT_EQ(objects.entryList(QDir::Files).size(), 1);
    ASSERT_TRUE(namesBecome("b", {"Milk", "Bread"}));
    const QString shown = ok("b", {"photo-show", "Milk"}).json().toString();
    EXPECT_EQ(QImage(shown).size(), QSize(32, 24)) << shown.toStdString();
}

TEST_F(SyncFaults, TwoPhonesOfOneUserChangingTheListAtOnceKeepBothChanges) {
    signUp("a1", "anna@example.com");
    ok("a2", {"signin", "anna@example.com", "--password-file", passwordFile()});
    ok("a1", {"add", "Milk"});
    ok("a1", {"backup"});
    ASSERT_TRUE(namesBecome("a2", {"Milk"}));
    // Within a moment of each other, neither phone having seen the other's change.
    ok("a1", {"add", "Bread"});
    ok("a2", {"check", "Milk"});
    ok("a2", {"add", "Eggs"});
    EXPECT_TRUE(allBecome({"a1", "a2"}, {"Bread", "Eggs"}));
}

TEST_F(SyncFaults, ANewPhoneTakesInTheBackupAndTheMessagesThatWaitForIt) {
    connectAnnaAndBert();
    ok("a", {"add", "Milk"});
    ok("a", {"check", "Milk"}); // Milk goes into the history
    ok("a", {"backup"});
    ASSERT_TRUE(dump("a")["shoppingSuggestions"].toArray().contains("Milk"));
    // Bert's change waits in Anna's queue while none of her phones runs.
    ok("b", {"add", "Bread"});

    ok("a2", {"signin", "anna@example.com", "--password-file", passwordFile()});
    ASSERT_TRUE(namesBecome("a2", {"Bread"}));
    EXPECT_TRUE(dump("a2")["shoppingSuggestions"].toArray().contains("Milk"));
    // The first phone, whose message the new phone took, follows through the backup, and keeps
    // its history.
    EXPECT_TRUE(allBecome({"a", "a2", "b"}, {"Bread"}));
    EXPECT_TRUE(dump("a")["shoppingSuggestions"].toArray().contains("Milk"));
}

} // namespace

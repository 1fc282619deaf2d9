// Photos of shopping rows on the virtual clock with a file store in memory: storing, the upload
// and download retries, the order of lookups, and when a reference may be cleared.

#include "shopping/ShoppingPhotos.h"
#include "shopping/PhotoUploads.h"
#include "shopping/ShoppingListModel.h"
#include "tests/app/AppFixture.h"
#include "tests/shopping/FakeFileStore.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;
const QString milk = QStringLiteral("Milk");
const QByteArray jpeg = QByteArrayLiteral("\xFF\xD8 a photo \xFF\xD9");

class ShoppingPhotosTest : public ::testing::Test {
protected:
    ShoppingPhotosTest() {
        testApplication();
        list.setPhotos(&photos); // the list writes the rows' photo references
    }

    MealPlan& store() { return fixture.store(); }
    VirtualScheduler& clock() { return *fixture.clock; }
    const Documents& documents() { return fixture.services->documents(); }

    // Puts the same uid in both the store and the upload queue so that uploads queued for that uid
    // may be sent. The connections and whether they are known feed the lookup order and the
    // clearing rule tested further down; only the "connections not known yet" case passes known as
    // false.
    void signIn(const QString& uid, const QStringList& connections = {}, bool known = true) {
        store().changeUser(uid, uid + QStringLiteral("@example.org"));
        uploads.setUser(uid);
        store().setConnections(connections);
        store().setConnectionsKnown(known);
    }
    // The bytes are captured by value, and the encoder hands back the same bytes on every call.
    // Passing std::nullopt stands for a picture that cannot be encoded.
    ShoppingPhotos::Encoder encoder(std::optional<QByteArray> bytes = jpeg) {
        return [bytes] { return bytes; };
    }
    // A photo of another phone: a folder that does not exist here.
    static QString foreignReference(const QString& name = QStringLiteral("1600000000.25.jpg")) {
        // The folder is never the documents folder here, so only the file name can lead to a copy:
        // remote lookups use shared/<uid>/<uid>_<name>.
        return QStringLiteral("file:///var/mobile/Documents/") + name;
    }
    // The id of the first row, where these tests keep their milk.
    QString milkId() { return store().shoppingIds().value(0); }
    // Asks for the photo of the first row and drains the virtual clock so every check, download
    // and retry runs to the end. It then insists that the callback answered, and returns the path
    // it gave or std::nullopt.
    std::optional<QString> show(const QString& reference) {
        std::optional<QString> shown;
        bool answered = false;
        photos.loadShoppingPhoto(milkId(), reference, [&](const std::optional<QString>& path) {
            shown = path;
            answered = true;
        });
        clock().runUntilIdle();
        EXPECT_TRUE(answered);
        return shown;
    }
    Row row(int index = 0) { return store().shoppingList().at(index); }

    // Members are built in declaration order, so the fixture's clock and documents exist before
    // the list, the fake store, the queue and photos use them. Destruction runs in reverse, so
    // photos goes first and never outlives the files and uploads it points to.
    AppFixture fixture;
    ShoppingListModel list{fixture.services->listContext()};
    FakeFileStore files{*fixture.clock};
    PhotoUploads uploads{fixture.services->documents(), *fixture.clock, files};
    // Photos gets the store, the clock, the documents, pointers to the fake file store and the
    // upload queue, and an empty last field.
    ShoppingPhotos photos{
        {fixture.store(), *fixture.clock, fixture.services->documents(), &files, &uploads, {}}};
};

// Names are seconds since 1970 with the shortest fraction that reads back exactly:
// 1'765'650'000'100'000 µs gives "1765650000.1", a whole second keeps ".0", and 123456 µs keeps
// all six digits.
TEST(ShoppingPhotoNames, ShortestRoundTripSecondsAndObjectPaths) {
    using Clock = Scheduler::Clock;
    const struct {
        std::chrono::microseconds since1970;
        QString name;
    } cases[] = {
        {1'700'000'000'000'000us, QStringLiteral("1700000000.0.jpg")},
        {1'700'000'000'500'000us, QStringLiteral("1700000000.5.jpg")},
        {1'765'650'000'123'456us, QStringLiteral("1765650000.123456.jpg")},
        {1'765'650'000'100'000us, QStringLiteral("1765650000.1.jpg")},
    };
    for (const auto& c : cases) {
        const QString name = ShoppingPhotos::photoFileName(Clock::time_point(c.since1970));
        EXPECT_EQ(name, c.name);
        // The number reads back as the same double.
        EXPECT_EQ(name.chopped(4).toDouble(), double(c.since1970.count()) / 1e6);
    }
    // Only the file name of the reference survives, so the folder /a/b/ plays no part in the
    // object path.
    EXPECT_EQ(ShoppingPhotos::remoteObjectPath(QStringLiteral("u1"),
                                               QStringLiteral("file:///a/b/1700000000.5.jpg")),
              QStringLiteral("shared/u1/u1_1700000000.5.jpg"));
    // A URL ending in a slash has no file name, and the result is empty.
    EXPECT_EQ(ShoppingPhotos::referenceFileName(QStringLiteral("file:///a/")), QString());
}

TEST_F(ShoppingPhotosTest, StoringWritesTheFileReferencesRowAndNameAndUploads) {
    // The same steps run signed in and signed out. Requests, the list and the image mapping are
    // reset each round, so the second round sees nothing left over from the first.
    for (const bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn);
        files.requests.clear();
        if (signedIn) {
            signIn(QStringLiteral("u1"));
        } else {
            store().changeUser(std::nullopt, std::nullopt);
            // The queue is given an empty user as well, so it has no one to send for.
            uploads.setUser({});
        }
        store().setShoppingList({{milk, {}, {}, {}}});
        store().setImageMapping({});
        std::optional<QString> stored;
        photos.storeShoppingPhoto(milkId(), milk, encoder(),
                                  [&](const std::optional<QString>& r) { stored = r; });
        clock().runUntilIdle();

        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->startsWith(QStringLiteral("file:///")));
        const QString path = QUrl(*stored).toLocalFile();
        // The new file sits directly in the documents folder, not in a subfolder.
        EXPECT_EQ(QFileInfo(path).dir().absolutePath(), QDir(documents().folder()).absolutePath());
        EXPECT_TRUE(path.endsWith(QStringLiteral(".jpg")));
        EXPECT_EQ(documents().readBytes(QFileInfo(path).fileName()), jpeg);
        EXPECT_EQ(row(), (Row{milk, {}, {}, {}, *stored}));
        // The mapping is keyed by the lowercase name ("Milk" becomes "milk") and holds the same
        // reference as the row.
        EXPECT_EQ(store().imageMapping(), (Mapping{{QStringLiteral("milk"), *stored}}));
        if (signedIn) {
            const QString object = ShoppingPhotos::remoteObjectPath(QStringLiteral("u1"), *stored);
            EXPECT_EQ(files.requests, QStringList{QStringLiteral("upload ") + object});
            EXPECT_EQ(files.objects.value(object), jpeg);
        } else {
            EXPECT_EQ(files.requests, QStringList());
        }
    }
}

// When the encoder returns nothing, the answer is std::nullopt. No file is added, the row and
// mapping stay as they were, and no upload is requested.
TEST_F(ShoppingPhotosTest, APictureThatCannotBeEncodedLeavesNoTrace) {
    signIn(QStringLiteral("u1"));
    store().setShoppingList({{milk, {}, {}, {}}});
    const QStringList before = QDir(documents().folder()).entryList(QDir::Files);
    bool answered = false;
    photos.storeShoppingPhoto(milkId(), milk, encoder(std::nullopt),
                              [&](const std::optional<QString>& r) {
                                  answered = true;
                                  EXPECT_FALSE(r);
                              });
    clock().runUntilIdle();
    EXPECT_TRUE(answered);
    EXPECT_EQ(QDir(documents().folder()).entryList(QDir::Files), before);
    EXPECT_EQ(row(), (Row{milk, {}, {}, {}}));
    EXPECT_EQ(store().imageMapping(), Mapping());
    EXPECT_EQ(files.requests, QStringList());
}

TEST_F(ShoppingPhotosTest, AFailedUploadIsTriedAgainWithAGrowingPauseUntilTheStoreTakesIt) {
    signIn(QStringLiteral("u1"));
    // The check expects no error from writing, and the upload at the end confirms the bytes
    // landed.
    ASSERT_FALSE(documents().writeBytes(QStringLiteral("1.5.jpg"), jpeg));
    const QString object = QStringLiteral("shared/u1/u1_1.5.jpg");
    const Failure fail = Failure::unreachable();
    // The scripted answers are used up one per request, so the fourth attempt is the first the
    // store accepts.
    files.script = {fail, fail, fail};
    std::vector<std::chrono::milliseconds> attempts;
    const auto start = clock().now();
    files.onRequest = [&](const QString&) {
        attempts.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock().now() - start));
    };
    int uploaded = 0;
    uploads.onUploaded = [&](const PhotoUploads::Entry& entry) {
        EXPECT_EQ(entry.objectPath, object);
        ++uploaded;
    };
    EXPECT_TRUE(photos.uploadShoppingPhoto(
        QStringLiteral("u1"),
        QUrl::fromLocalFile(documents().pathOf(QStringLiteral("1.5.jpg"))).toString(),
        documents().pathOf(QStringLiteral("1.5.jpg"))));
    clock().runUntilIdle();
    // 3 s, then 6 s, then 12 s after each failure.
    EXPECT_EQ(attempts, (std::vector<std::chrono::milliseconds>{0ms, 3000ms, 9000ms, 21000ms}));
    EXPECT_EQ(uploaded, 1);
    EXPECT_EQ(files.objects.value(object), jpeg);
    // Once the store takes the upload, nothing is left queued for u1.
    EXPECT_EQ(uploads.pendingFor(QStringLiteral("u1")), 0);
}

TEST_F(ShoppingPhotosTest, AnUnsentPhotoSurvivesARestartAndWaitsForItsOwnUser) {
    ASSERT_FALSE(documents().writeBytes(QStringLiteral("2.5.jpg"), jpeg));
    const QString object = QStringLiteral("shared/u1/u1_2.5.jpg");
    {
        // Taken without signal; the app is closed before any answer.
        FakeFileStore offline{clock()};
        // Only one failure is scripted, but the queue is gone before any retry could run.
        offline.script = {Failure::unreachable()};
        PhotoUploads before{fixture.services->documents(), clock(), offline};
        before.setUser(QStringLiteral("u1"));
        before.add({QStringLiteral("u1"), object, QStringLiteral("2.5.jpg")});
        // The first attempt runs and fails within this millisecond, so the entry is still pending
        // when the queue goes out of scope.
        clock().advance(1ms);
        EXPECT_EQ(before.pendingFor(QStringLiteral("u1")), 1);
    }
    clock().runUntilIdle(); // the queue is on disk

    // A fresh queue over the same documents finds the entry written by the earlier one.
    PhotoUploads after{fixture.services->documents(), clock(), files};
    EXPECT_EQ(after.pendingFor(QStringLiteral("u1")), 1);
    // Another user signed in on this phone never sends it.
    after.setUser(QStringLiteral("u2"));
    clock().runUntilIdle();
    EXPECT_EQ(files.requests, QStringList());
    after.setUser(QStringLiteral("u1"));
    clock().runUntilIdle();
    EXPECT_EQ(files.requests, QStringList{QStringLiteral("upload ") + object});
    EXPECT_EQ(files.objects.value(object), jpeg);
    EXPECT_EQ(after.pendingFor(QStringLiteral("u1")), 0);
    clock().runUntilIdle();
    // A queue built afterwards finds nothing, so the removal was written back too.
    EXPECT_EQ(PhotoUploads(fixture.services->documents(), clock(), files)
                  .pendingFor(QStringLiteral("u1")),
              0);
}

TEST_F(ShoppingPhotosTest, APhotoOverTheUploadLimitStaysLocalAndReferenced) {
    signIn(QStringLiteral("u1"));
    store().setShoppingList({{milk, {}, {}, {}}});
    // One byte over the limit is enough for the photo to stay local.
    QByteArray huge(int(ShoppingPhotos::uploadLimit) + 1, 'x');
    std::optional<QString> stored;
    photos.storeShoppingPhoto(milkId(), milk, encoder(huge),
                              [&](const std::optional<QString>& r) { stored = r; });
    clock().runUntilIdle();
    ASSERT_TRUE(stored);
    EXPECT_EQ(files.requests, QStringList());
    // The fifth field of the row holds the reference even though nothing was uploaded.
    EXPECT_EQ(row().value(4), *stored);
}

// The "address" requests are existence checks. The search stops at the first folder that has the
// object, so c3's different bytes are never fetched.
TEST_F(ShoppingPhotosTest, LooksInTheOwnFolderFirstThenEachConnectionInOrder) {
    signIn(QStringLiteral("me"),
           {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")});
    const QString reference = foreignReference();
    store().setShoppingList({{milk, {}, {}, {}, reference}});
    const QString f = QStringLiteral("1600000000.25.jpg");
    files.objects.insert(QStringLiteral("shared/c2/c2_") + f, jpeg);
    files.objects.insert(QStringLiteral("shared/c3/c3_") + f, "not this one");

    const std::optional<QString> shown = show(reference);
    EXPECT_EQ(files.requests, (QStringList{
                                  QStringLiteral("address shared/me/me_") + f,
                                  QStringLiteral("address shared/c1/c1_") + f,
                                  QStringLiteral("address shared/c2/c2_") + f,
                                  QStringLiteral("download shared/c2/c2_") + f,
                              }));
    ASSERT_TRUE(shown);
    EXPECT_NE(QFileInfo(*shown).fileName(), f); // a new local name
    EXPECT_EQ(QFileInfo(*shown).dir().absolutePath(), QDir(documents().folder()).absolutePath());
    EXPECT_EQ(documents().readBytes(QFileInfo(*shown).fileName()), jpeg);
    // The sync mapping links the foreign reference to the local copy's URL, while the row keeps
    // the foreign reference.
    EXPECT_EQ(store().imageSyncMapping().value(reference), QUrl::fromLocalFile(*shown).toString());
    EXPECT_EQ(row().value(4), reference); // never rewritten

    // Shown again: the local copy, without any request.
    files.requests.clear();
    // The second time, the sync mapping answers, so the same path comes back without any request.
    EXPECT_EQ(show(reference), shown);
    EXPECT_EQ(files.requests, QStringList());
}

// No stored objects and no scripted answer means every existence check reports not found. Only "no
// connections" clears the row: signed in, connections known and empty, and the own folder
// definitely lacks the file. An unreachable or forbidden answer stops the search after one
// request.
TEST_F(ShoppingPhotosTest, AReferenceIsClearedOnlyOnADefiniteNotFoundWithKnownConnections) {
    const Failure network = Failure::unreachable();
    const Failure forbidden = Failure::fromHttp(403);
    const struct {
        const char* name;
        bool signedIn;
        bool connectionsKnown;
        QStringList connections;
        std::deque<std::optional<Failure>> script; // the answers to the existence checks
        bool cleared;
        int requests;
    } cases[] = {
        {"signed out", false, true, {}, {}, false, 0},
        {"own folder unreachable", true, true, {}, {network}, false, 1},
        {"own folder forbidden", true, true, {}, {forbidden}, false, 1},
        {"connections not known yet", true, false, {}, {}, false, 1},
        {"no connections", true, true, {}, {}, true, 1},
        {"nobody has it", true, true, {QStringLiteral("c1")}, {}, false, 2},
        {"connection unreachable",
         true,
         true,
         {QStringLiteral("c1")},
         {std::nullopt, network},
         false,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Signing out first keeps a signed-out case from inheriting the previous case's user.
        store().changeUser(std::nullopt, std::nullopt);
        if (c.signedIn) {
            signIn(QStringLiteral("me"), c.connections, c.connectionsKnown);
        }
        files.requests.clear();
        files.script = c.script;
        const QString reference = foreignReference();
        store().setShoppingList({{milk, {}, {}, {}, reference}});
        // None of these cases finds the photo, and the only difference between them is whether the
        // row was cleared.
        EXPECT_EQ(show(reference), std::nullopt);
        EXPECT_EQ(row().value(4), c.cleared ? QString() : reference);
        EXPECT_EQ(files.requests.size(), c.requests);
    }
}

// The download goes straight to the given uid's object, so the first request is the download
// itself. The retry comes exactly 1000 ms later, and there is never a third attempt.
TEST_F(ShoppingPhotosTest, DownloadRetriesOnceAfterOneSecond) {
    const QString reference = foreignReference();
    const QString object = ShoppingPhotos::remoteObjectPath(QStringLiteral("me"), reference);
    const Failure fail = Failure::unreachable();
    for (const bool secondSucceeds : {true, false}) {
        SCOPED_TRACE(secondSucceeds);
        signIn(QStringLiteral("me"));
        store().setShoppingList({{milk, {}, {}, {}, reference}});
        // Emptying the sync mapping keeps the second round from reusing the first round's copy.
        store().setImageSyncMapping({});
        files.objects.insert(object, jpeg);
        files.requests.clear();
        files.script = {fail};
        if (!secondSucceeds) {
            files.script.push_back(fail);
        }
        // The outer optional shows whether the callback ran at all, and the inner one what it
        // answered.
        std::optional<std::optional<QString>> shown;
        photos.downloadPhotoFile(QStringLiteral("me"), milkId(), reference,
                                 [&](const std::optional<QString>& path) { shown = path; });
        clock().advance(999ms);
        EXPECT_EQ(files.requests.size(), 1);
        clock().advance(1ms);
        EXPECT_EQ(files.requests.size(), 2);
        clock().runUntilIdle();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->has_value(), secondSucceeds);
        EXPECT_EQ(store().imageSyncMapping().contains(reference), secondSucceeds);
        EXPECT_EQ(files.requests.size(), 2);
    }
}

TEST_F(ShoppingPhotosTest, AReferenceWhoseFolderMovedIsFoundInTheDocumentsFolder) {
    signIn(QStringLiteral("me"));
    const QString name = QStringLiteral("1650000000.75.jpg");
    ASSERT_FALSE(documents().writeBytes(name, jpeg));
    // The folder of an earlier installation.
    const QString reference = QStringLiteral("file:///old/install/Documents/") + name;
    store().setShoppingList({{milk, {}, {}, {}, reference}});
    // The folder in the reference does not exist, but a file of the same name in the documents
    // folder is shown as a plain path without any request.
    EXPECT_EQ(show(reference), documents().pathOf(name));
    EXPECT_EQ(files.requests, QStringList());
}

TEST_F(ShoppingPhotosTest, OnlyFilesOfTheDocumentsFolderAreShown) {
    signIn(QStringLiteral("me"));
    // A readable file elsewhere that a row of another phone names.
    QTemporaryDir elsewhere;
    const QString path = elsewhere.filePath(QStringLiteral("1650000000.5.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();
    const QString reference = QUrl::fromLocalFile(path).toString();
    store().setShoppingList({{milk, {}, {}, {}, reference}});
    // A readable file outside the documents folder is still refused.
    EXPECT_EQ(show(reference), std::nullopt);
}

TEST_F(ShoppingPhotosTest, ADownloadUpdatesOnlyTheRowThatStillHoldsItsReference) {
    signIn(QStringLiteral("me"));
    const QString mine = QStringLiteral("file:///x/1600000000.5.jpg");
    const QString theirs = foreignReference();
    files.objects.insert(ShoppingPhotos::remoteObjectPath(QStringLiteral("me"), theirs), jpeg);
    // Both rows share the name but differ in the fourth field. Bakery's photo is its own, so it
    // must come through unchanged.
    const Row bakeryRow{milk, {}, {}, QStringLiteral("null;Bakery"), mine};
    store().setShoppingList({bakeryRow, {milk, {}, {}, QStringLiteral("null;Dairy"), theirs}});
    std::optional<QString> shown;
    photos.loadShoppingPhoto(store().shoppingIds().at(1), theirs,
                             [&](const std::optional<QString>& path) { shown = path; });
    // The Dairy row goes (checked off on another phone) while the photo downloads; the Bakery
    // row of the same name keeps its own photo.
    files.onRequest = [&](const QString& request) {
        if (request.startsWith(QStringLiteral("download"))) {
            store().setShoppingList({bakeryRow});
        }
    };
    clock().runUntilIdle();
    EXPECT_TRUE(shown);
    // The finished download did not write its reference into the Bakery row, which does not hold
    // it.
    EXPECT_EQ(store().shoppingList(), Table{bakeryRow});
    // The copy is still recorded under the reference it was fetched for.
    EXPECT_TRUE(store().imageSyncMapping().contains(theirs));
}

} // namespace

// Item photos between two connected phones (kestrova-cli profiles) through a real
// kestrova-server: the photo travels, is downloaded once into a file of the receiving phone and
// then shown from there; a signed-out phone keeps the reference it cannot look up.
#include "CliPhones.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace {

class Photos : public CliPhones {
protected:
    // Cell 4 of the first row named `name` on the phone's list, once it arrived.
    QString referenceOn(const QString& phone, const QString& name) {
        const QDeadlineTimer guard(30000);
        while (!guard.hasExpired()) {
            for (const QJsonValue& row : shoppingList(phone).toArray()) {
                if (row[0].toString() == name && !row[4].toString().isEmpty()) {
                    return row[4].toString();
                }
            }
            cli(phone, {"sync", "--seconds", "0.5"});
        }
        return {};
    }
    QJsonObject dump(const QString& phone) { return cli(phone, {"dump"}).json().toObject(); }
    // The photos the server holds, as files of its object store.
    int storedObjects() const {
        return int(QDir(QString::fromStdString(serverData.path()) + "/objects")
                       .entryList(QDir::Files)
                       .size());
    }
    // A picture of 64 × 48 pixels in the test's folder.
    QString picture() {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = folder.filePath("pick.png");
        EXPECT_TRUE(image.save(path));
        return path;
    }
};

TEST_F(Photos, APhotoTravelsToTheConnectedPhoneAndIsDownloadedOnce) {
    signUp("a", "anna@example.com");
    signUp("b", "bert@example.com");
    ok("a", {"connect", "bert@example.com"});
    ok("b", {"approve"});
    ok("a", {"add", "Milk"});

    const CliRun added = ok("a", {"photo-add", "Milk", picture()});
    const QString reference = added.json().toString();
    ASSERT_TRUE(reference.startsWith("file:///")) << added.out.constData();
    const QString anneFile = QUrl(reference).toLocalFile();
    EXPECT_EQ(QFileInfo(anneFile).absolutePath(),
              QDir(folder.filePath("a/Documents")).absolutePath());
    EXPECT_EQ(QImage(anneFile).size(), QSize(64, 48)); // neither scaled nor cropped
    EXPECT_EQ(dump("a")["imageMapping"].toObject()["milk"].toString(), reference);
    EXPECT_EQ(storedObjects(), 1);
    // A shows its own file.
    EXPECT_EQ(ok("a", {"photo-show", "Milk"}).json().toString(), anneFile);

    // B gets the row with A's reference, and downloads the photo into a file of its own.
    ASSERT_EQ(referenceOn("b", "Milk"), reference);
    const QString bertFile = ok("b", {"photo-show", "Milk"}).json().toString();
    ASSERT_FALSE(bertFile.isEmpty());
    EXPECT_EQ(QFileInfo(bertFile).absolutePath(),
              QDir(folder.filePath("b/Documents")).absolutePath());
    EXPECT_NE(QFileInfo(bertFile).fileName(), QFileInfo(anneFile).fileName());
    EXPECT_EQ(QImage(bertFile).size(), QSize(64, 48));
    EXPECT_EQ(dump("b")["imageSyncMapping"].toObject()[reference].toString(),
              QUrl::fromLocalFile(bertFile).toString());

    // Showing a downloaded photo never uploaded it. Shown again, it comes from the local copy:
    // the server no longer has the bytes, so a download could only fail.
    EXPECT_EQ(storedObjects(), 1);
    const QDir objects(QString::fromStdString(serverData.path()) + "/objects");
    for (const QString& blob : objects.entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::remove(objects.filePath(blob)));
    }
    EXPECT_EQ(ok("b", {"photo-show", "Milk"}).json().toString(), bertFile);
    EXPECT_EQ(shoppingList("b").toArray().at(0)[4].toString(), reference);
}

TEST_F(Photos, ASignedOutPhoneShowsNoPhotoAndKeepsTheReference) {
    signUp("a", "anna@example.com");
    ok("a", {"add", "Milk"});
    const QString reference = ok("a", {"photo-add", "Milk", picture()}).json().toString();
    ASSERT_FALSE(reference.isEmpty());
    ok("a", {"signout"});
    // The photo is still on this phone; another phone's reference is not.
    EXPECT_FALSE(ok("a", {"photo-show", "Milk"}).json().isNull());
    QFile::remove(QUrl(reference).toLocalFile());
    EXPECT_TRUE(ok("a", {"photo-show", "Milk"}).json().isNull());
    EXPECT_EQ(shoppingList("a").toArray().at(0)[4].toString(), reference);
}

// On a phone of its own (nobody signed in): the name's memory is local.
TEST_F(Photos, RemovingAndAddingTheItemAgainBringsThePhotoBack) {
    ok("a", {"add", "Milk"});
    const QString reference = ok("a", {"photo-add", "Milk", picture()}).json().toString();
    ok("a", {"photo-remove", "Milk"});
    EXPECT_TRUE(ok("a", {"photo-show", "Milk"}).json().isNull());
    ok("a", {"check", "Milk"});
    ok("a", {"add", "milk"});
    EXPECT_EQ(shoppingList("a").toArray().at(0)[4].toString(), reference);
    EXPECT_EQ(ok("a", {"photo-show", "milk"}).json().toString(), QUrl(reference).toLocalFile());
    // A file that is no picture stores nothing.
    ok("a", {"add", "Eggs"});
    const CliRun bad = cli("a", {"photo-add", "Eggs", passwordFile()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(shoppingList("a").toArray().at(1).toArray().size(), 4);
}

} // namespace

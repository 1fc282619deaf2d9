// A picture taken with the camera goes the way of a picked picture file: written as JPEG into the
// documents folder, referenced by the row and the name, and uploaded under the signed-in user's
// folder. The camera itself is left out (there is none here): the picture is handed to
// `PhotoCamera::pictureTaken` as the camera hands it over.

#include "shopping/PhotoCodec.h"
#include "shopping/PhotoUploads.h"
#include "shopping/ShoppingListModel.h"
#include "shopping/ShoppingPhotos.h"
#include "shopping/qml/PhotoCamera.h"
#include "tests/app/AppFixture.h"
#include "tests/shopping/FakeFileStore.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
const QString milk = QStringLiteral("Milk");

QImage picture() {
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(46, 158, 79));
    QPainter painter(&image);
    painter.fillRect(160, 120, 320, 240, QColor(255, 204, 0));
    return image;
}

class PhotoCaptureTest : public ::testing::Test {
protected:
    PhotoCaptureTest() {
        testApplication();
        list.setPhotos(&photos); // the list writes the rows' photo references
        fixture.store().changeUser(QStringLiteral("u1"), QStringLiteral("u1@example.org"));
        fixture.store().setShoppingList({{milk, {}, {}, {}}});
        uploads.setUser(QStringLiteral("u1"));
    }

    AppFixture fixture;
    ShoppingListModel list{fixture.services->listContext()};
    FakeFileStore files{*fixture.clock};
    PhotoUploads uploads{fixture.services->documents(), *fixture.clock, files};
    ShoppingPhotos photos{{fixture.store(), *fixture.clock, fixture.services->documents(), &files,
                           &uploads, PhotoCodec::encodePictureFile}};
};

TEST_F(PhotoCaptureTest, ATakenPictureIsStoredAndUploadedLikeAPickedFile) {
    const QImage taken = picture();
    const QString picked = fixture.dir.filePath(QStringLiteral("picked.png"));
    ASSERT_TRUE(taken.save(picked));
    PhotoCamera camera;
    QSignalSpy captured(&camera, &PhotoCamera::captured);

    for (const bool fromCamera : {false, true}) {
        SCOPED_TRACE(fromCamera ? "taken with the camera" : "picked from a file");
        fixture.store().setShoppingList({{milk, {}, {}, {}}});
        files.requests.clear();
        if (fromCamera) {
            // No camera here: the capture asks nothing of a camera and waits for its picture.
            camera.capture(&photos, fixture.store().shoppingIds().at(0), milk);
            EXPECT_EQ(captured.count(), 0);
            camera.pictureTaken(taken);
            EXPECT_EQ(captured.count(), 1);
        } else {
            photos.storePictureFile(fixture.store().shoppingIds().at(0), milk,
                                    QUrl::fromLocalFile(picked).toString());
        }
        fixture.clock->runUntilIdle();

        const Row row = fixture.store().shoppingList().at(0);
        ASSERT_EQ(row.size(), 5);
        const QString reference = row.at(4);
        EXPECT_EQ(fixture.store().imageMapping().value(QStringLiteral("milk")), reference);
        const QString path = QUrl(reference).toLocalFile();
        EXPECT_EQ(QFileInfo(path).absolutePath(),
                  QFileInfo(fixture.services->documents().folder()).absoluteFilePath());
        QSize size;
        const QImage stored = PhotoCodec::decode(path, {}, &size);
        EXPECT_EQ(size, taken.size());
        // JPEG keeps the colours within a few steps.
        const QColor centre = stored.pixelColor(320, 240);
        EXPECT_NEAR(centre.red(), 255, 6);
        EXPECT_NEAR(centre.green(), 204, 6);
        const QString object = ShoppingPhotos::remoteObjectPath(QStringLiteral("u1"), reference);
        EXPECT_EQ(files.requests, QStringList{QStringLiteral("upload ") + object});
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(files.objects.value(object), file.readAll());
    }
}

TEST_F(PhotoCaptureTest, APictureWithoutACaptureOrAnEmptyPictureStoresNothing) {
    PhotoCamera camera;
    QSignalSpy captured(&camera, &PhotoCamera::captured);
    camera.pictureTaken(picture()); // nothing asked for a picture
    camera.capture(&photos, fixture.store().shoppingIds().at(0), milk);
    camera.pictureTaken(QImage());
    fixture.clock->runUntilIdle();
    EXPECT_EQ(captured.count(), 0);
    EXPECT_EQ(fixture.store().shoppingList().at(0), (Row{milk, {}, {}, {}}));
    EXPECT_EQ(files.requests, QStringList());
}
} // namespace

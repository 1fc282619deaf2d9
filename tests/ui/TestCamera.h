#pragma once

#include "shopping/qml/PhotoCamera.h"

#include <QImage>
#include <QObject>

// Stands in for the camera of the QML tests (there is none here): hands a picture file to the
// views' PhotoCamera as the camera hands over the picture it took.
class TestCamera : public QObject {
    Q_OBJECT
public:
    // Returns false when `camera` is no PhotoCamera or the file holds no picture.
    Q_INVOKABLE bool takePicture(QObject* camera, const QString& pictureFile) {
        auto* photoCamera = qobject_cast<PhotoCamera*>(camera);
        const QImage picture(pictureFile);
        if (!photoCamera || picture.isNull()) {
            return false;
        }
        photoCamera->pictureTaken(picture);
        return true;
    }
};

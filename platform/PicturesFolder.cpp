/*
 * Returns the writable Pictures location as a file URL when it is known and exists, otherwise the
 * home folder.
 */
#include "platform/PicturesFolder.h"

#include <QDir>
#include <QStandardPaths>

QUrl picturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QUrl::fromLocalFile(!pictures.isEmpty() && QDir(pictures).exists() ? pictures
                                                                              : QDir::homePath());
}

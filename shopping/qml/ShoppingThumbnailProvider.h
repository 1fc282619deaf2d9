#pragma once

#include "shopping/ThumbnailCache.h"

#include <QQuickAsyncImageProvider>
#include <QThreadPool>

// Photos of shopping rows for `Image { source: "image://shoppingphoto/" + encoded path }`,
// decoded on worker threads at the size the view asks for (`sourceSize`), so a thumbnail never
// decodes the whole picture and the list keeps scrolling while photos load. Thumbnails are kept
// in `cacheFolder` (when given), so each photo is decoded for its row only once.
class ShoppingThumbnailProvider : public QQuickAsyncImageProvider {
public:
    static inline const QString id = QStringLiteral("shoppingphoto");

    explicit ShoppingThumbnailProvider(QString cacheFolder = {});

    QQuickImageResponse* requestImageResponse(const QString& encodedPath,
                                              const QSize& requestedSize) override;

private:
    ThumbnailCache cache_;
    QThreadPool pool_;
};

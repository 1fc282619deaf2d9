#pragma once

#include <QQuickAsyncImageProvider>
#include <QThreadPool>

// Photos of shopping rows for `Image { source: "image://shoppingphoto/" + encoded path }`,
// decoded on worker threads at the size the view asks for (`sourceSize`), so a thumbnail never
// decodes the whole picture and the list keeps scrolling while photos load.
class ShoppingThumbnailProvider : public QQuickAsyncImageProvider {
public:
    static inline const QString id = QStringLiteral("shoppingphoto");

    ShoppingThumbnailProvider();

    QQuickImageResponse* requestImageResponse(const QString& encodedPath,
                                              const QSize& requestedSize) override;

private:
    QThreadPool pool_;
};

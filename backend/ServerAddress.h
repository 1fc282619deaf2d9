#pragma once

#include <QString>
#include <QUrl>

// The address of `encodedPath` (already percent-encoded, no leading "/") on the server at
// `serverUrl`, which may itself sit below a path of a reverse proxy.
inline QUrl serverAddress(const QUrl& serverUrl, const QString& encodedPath) {
    QUrl url = serverUrl;
    QString base = url.path(QUrl::FullyEncoded);
    if (!base.endsWith(u'/')) {
        base += u'/';
    }
    url.setPath(base + encodedPath, QUrl::TolerantMode);
    url.setQuery(QString());
    return url;
}

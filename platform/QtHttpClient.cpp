#include "platform/QtHttpClient.h"

#include <QNetworkReply>
#include <QNetworkRequest>

QtHttpClient::QtHttpClient() {
    // Answers are never served from a disk cache of ours; the protocol's rules alone apply.
    manager_.setCache(nullptr);
}

void QtHttpClient::get(const HttpRequest& request, Completion completion) {
    QMetaObject::invokeMethod(&manager_,
                              [this, request, completion = std::move(completion)]() mutable {
                                  start(request, std::move(completion));
                              });
}

void QtHttpClient::start(const HttpRequest& request, Completion completion) {
    QNetworkRequest networkRequest(request.url);
    // The timeout counts time without any transfer, as a phone's URL loader does.
    networkRequest.setTransferTimeout(int(request.timeout.count()));
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(name, value);
    }
    QNetworkReply* reply = manager_.get(networkRequest);
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, completion = std::move(completion)] {
            HttpResponse response;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid()) {
                response.isHttp = true;
                response.statusCode = status.toInt();
                response.body = reply->readAll();
            } else if (reply->error() != QNetworkReply::NoError) {
                response.transportError = reply->errorString();
            } else {
                // An answer without a status line, e.g. from a file address.
                response.body = reply->readAll();
            }
            reply->deleteLater();
            completion(response);
        });
}

/*
 * Helpers shared by the lookup tests: a reader for files under the LOOKUP_FIXTURES folder, and an
 * HTTP client that keeps each request and fails it synchronously.
 */
#pragma once

#include "platform/HttpClient.h"
#include "platform/VirtualScheduler.h"
#include "tests/support/EventLoop.h"
#include "tests/support/RecordingDatabase.h"

#include <QFile>
#include <QStringList>

inline QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(LOOKUP_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        // qFatal ends the test process, so a missing fixture never yields an empty body.
        qFatal("missing fixture %s", qPrintable(name));
    }
    return file.readAll();
}

// Records the requests it is given and answers each with a transport error at once.
class OfflineHttpClient final : public HttpClient {
public:
    void get(const HttpRequest& request, Completion completion) override {
        requests << request;
        HttpResponse response;
        response.transportError = QStringLiteral("offline");
        completion(response);
    }
    QList<HttpRequest> requests;
};

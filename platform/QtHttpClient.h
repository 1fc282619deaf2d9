#pragma once

#include "platform/HttpClient.h"

#include <QNetworkAccessManager>

// HTTP over Qt Network. Requests go out on the thread that created the client and their
// completions arrive there; a call from another thread is handed over to it first.
class QtHttpClient final : public HttpClient {
public:
    QtHttpClient();

    void get(const HttpRequest& request, Completion completion) override;

private:
    void start(const HttpRequest& request, Completion completion);

    QNetworkAccessManager manager_;
};

#pragma once

#include "platform/HttpClient.h"

#include <QNetworkAccessManager>

#include <memory>

class Scheduler;

// HTTP over Qt Network. Requests go out on the thread that created the client and their
// completions arrive there; a call from another thread is handed over to it first.
//
// Each request's deadline runs on `clock` (the app's scheduler, a virtual clock in tests), whose
// main thread must be the client's thread; the clock must outlive the client.
class QtHttpClient final : public HttpClient {
public:
    explicit QtHttpClient(Scheduler& clock);
    ~QtHttpClient() override;

    void get(const HttpRequest& request, Completion completion) override;

private:
    void start(const HttpRequest& request, Completion completion);

    Scheduler& clock_;
    // Cleared when the client goes, so that replies aborted on the way out complete nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QNetworkAccessManager manager_;
};

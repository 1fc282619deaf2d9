#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// One GET request: the address, how long the transfer may stall, and extra header fields.
struct HttpRequest {
    QUrl url;
    std::chrono::milliseconds timeout{0};
    QList<QPair<QByteArray, QByteArray>> headers;
};

// What came back: either a transport error (no answer at all, a timeout) or an answer. An answer
// of a protocol without status codes counts as not HTTP.
struct HttpResponse {
    std::optional<QString> transportError;
    bool isHttp = false;
    int statusCode = 0;
    QByteArray body;

    bool isSuccess() const {
        return !transportError && isHttp && statusCode >= 200 && statusCode <= 299;
    }
};

// The app's HTTP client. The completion is called exactly once, on the thread the client
// delivers its answers on (the main thread for the Qt client).
class HttpClient {
public:
    using Completion = std::function<void(const HttpResponse&)>;

    virtual ~HttpClient() = default;
    virtual void get(const HttpRequest& request, Completion completion) = 0;
};

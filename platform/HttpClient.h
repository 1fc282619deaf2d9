#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// One GET request: the address, how long the whole request may take, how large its answer may
// be, and extra header fields.
struct HttpRequest {
    // Far above any answer this app asks for; a longer body ends the request.
    static constexpr qint64 defaultMaxBodyBytes = 2 * 1024 * 1024;

    QUrl url;
    // From sending the request to the last byte of the answer, on the client's clock; zero means
    // no limit.
    std::chrono::milliseconds timeout{0};
    qint64 maxBodyBytes = defaultMaxBodyBytes;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// What came back: either a transport error (no complete answer: no connection, a timeout, a
// body cut short, a body over the limit) or a whole answer. An answer of a protocol without
// status codes counts as not HTTP.
struct HttpResponse {
    std::optional<QString> transportError;
    bool isHttp = false;
    int statusCode = 0;
    QByteArray body;

    bool isSuccess() const {
        return !transportError && isHttp && statusCode >= 200 && statusCode <= 299;
    }
};

// The app's HTTP client: one per process, owned by the service graph and living as long as it.
// The completion is called exactly once, on the thread the client delivers its answers on (the
// main thread for the Qt client). A completion may outlive its caller: it must hold on to what it
// touches (or check that it is still there) instead of borrowing it from the request's owner.
// Requests still running when the client itself goes away (at the end of the process) are dropped
// without their completion.
class HttpClient {
public:
    using Completion = std::function<void(const HttpResponse&)>;

    virtual ~HttpClient() = default;
    virtual void get(const HttpRequest& request, Completion completion) = 0;
};

#pragma once

#include "backend/ServerFault.h"

#include "platform/FileStore.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

class QNetworkReply;
class Scheduler;
class TokenSource;

// Item photos in kestrova-server's photo store (/storage/v0). Completions run on the main thread
// through the scheduler; a download is written atomically, so a failed one leaves no file.
class RestFileStore final : public QObject, public FileStore {
    Q_OBJECT
public:
    RestFileStore(Scheduler& scheduler, QUrl serverUrl, TokenSource& tokens,
                  QObject* parent = nullptr);
    ~RestFileStore() override;

    void upload(const QString& localPath, const QString& objectPath,
                Completion completion) override;
    void download(const QString& objectPath, const QString& localPath,
                  Completion completion) override;
    void downloadAddress(const QString& objectPath, UrlCompletion completion) override;
    void remove(const QString& objectPath, Completion completion) override;

    // The address of an object's bytes (without any token).
    QUrl mediaUrl(const QString& objectPath) const;

    // Why the last exchange with the server gave no usable answer; nothing after a good one.
    const std::optional<ServerFault>& lastFault() const { return lastFault_; }

private:
    using ReplyHandler = std::function<void(QNetworkReply*)>;
    void send(const QByteArray& method, const QUrl& url, const QByteArray& body,
              ReplyHandler handler);
    QUrl objectUrl(const QString& objectPath) const;
    void complete(const Completion& completion, std::optional<Failure> error);

    Scheduler& scheduler_;
    QUrl serverUrl_;
    TokenSource& tokens_;
    QNetworkAccessManager network_;
    std::optional<ServerFault> lastFault_;
};

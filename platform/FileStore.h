#pragma once

#include "platform/Failure.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The hosted file store for item photos. Completions arrive on the main thread.
class FileStore {
public:
    using Completion = std::function<void(const std::optional<Failure>& error)>;
    using UrlCompletion =
        std::function<void(const std::optional<Failure>& error, const QUrl& address)>;

    virtual ~FileStore() = default;

    virtual void upload(const QString& localPath, const QString& objectPath,
                        Completion completion) = 0;
    virtual void download(const QString& objectPath, const QString& localPath,
                          Completion completion) = 0;
    virtual void downloadAddress(const QString& objectPath, UrlCompletion completion) = 0;
    // A folder path removes everything below it. Callers that need not know the outcome pass no
    // completion.
    virtual void remove(const QString& objectPath, Completion completion) = 0;
};

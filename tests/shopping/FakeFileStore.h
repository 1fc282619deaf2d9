#pragma once

#include "platform/FileStore.h"
#include "platform/Scheduler.h"

#include <QFile>
#include <QMap>
#include <QStringList>

#include <deque>
#include <functional>

// A file store in memory that records every request ("upload PATH", "address PATH",
// "download PATH") and answers on the main queue, as the real client does. `script` holds
// answers for the next requests in order (a failure, or nothing for the natural answer);
// once it is used up, objects that exist succeed and others are "not found".
class FakeFileStore final : public FileStore {
public:
    explicit FakeFileStore(Scheduler& scheduler) : scheduler_(scheduler) {}

    QMap<QString, QByteArray> objects;
    QStringList requests;
    std::deque<std::optional<Failure>> script;
    // Called with each request as it is made.
    std::function<void(const QString& request)> onRequest;

    void upload(const QString& localPath, const QString& objectPath,
                Completion completion) override {
        requests << QStringLiteral("upload ") + objectPath;
        std::optional<Failure> error = scripted();
        if (!error) {
            QFile file(localPath);
            if (file.open(QIODevice::ReadOnly)) {
                objects.insert(objectPath, file.readAll());
            } else {
                error = Failure{Failure::Files, QStringLiteral("The file cannot be read")};
            }
        }
        answer(completion, error);
    }

    void download(const QString& objectPath, const QString& localPath,
                  Completion completion) override {
        requests << QStringLiteral("download ") + objectPath;
        std::optional<Failure> error = scripted();
        if (!error && !objects.contains(objectPath)) {
            error = Failure::fromHttp(404);
        }
        if (!error) {
            QFile file(localPath);
            if (!file.open(QIODevice::WriteOnly) || file.write(objects.value(objectPath)) < 0) {
                error = Failure{Failure::Files, QStringLiteral("The file cannot be written")};
            }
        }
        answer(completion, error);
    }

    void downloadAddress(const QString& objectPath, UrlCompletion completion) override {
        requests << QStringLiteral("address ") + objectPath;
        std::optional<Failure> error = scripted();
        if (!error && !objects.contains(objectPath)) {
            error = Failure::fromHttp(404);
        }
        scheduler_.onMain([completion, error] { completion(error, QUrl()); });
    }

    void remove(const QString& objectPath, Completion completion) override {
        requests << QStringLiteral("remove ") + objectPath;
        objects.remove(objectPath);
        if (completion) {
            answer(completion, std::nullopt);
        }
    }

private:
    std::optional<Failure> scripted() {
        if (onRequest) {
            onRequest(requests.last());
        }
        if (script.empty()) {
            return std::nullopt;
        }
        std::optional<Failure> next = script.front();
        script.pop_front();
        return next;
    }
    void answer(const Completion& completion, std::optional<Failure> error) {
        scheduler_.onMain([completion, error] { completion(error); });
    }

    Scheduler& scheduler_;
};

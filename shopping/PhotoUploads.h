#pragma once

#include "platform/Failure.h"
#include "platform/RetryPacer.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Documents;
class FileStore;
class Scheduler;

// Photos that the file store has not acknowledged yet, kept in the profile
// ("photo-uploads.json") so that a photo taken without signal, or before a restart, a kill or a
// power loss, still reaches the other phones. Uploads go out one at a time and are tried again
// with a growing pause (3 s, doubling, at most 5 min) until the store takes them. Each belongs
// to the user who took the photo and goes out only while that user is signed in.
class PhotoUploads {
public:
    static inline const QString fileName = QStringLiteral("photo-uploads.json");

    struct Entry {
        QString uid;        // the user who took the photo
        QString objectPath; // where the file store keeps it
        QString localName;  // the photo's file in the documents folder
    };

    // `retryClock` times the pauses between attempts (by default `scheduler`).
    PhotoUploads(Documents& documents, Scheduler& scheduler, FileStore& files,
                 Scheduler* retryClock = nullptr);
    ~PhotoUploads();

    // Uploads the entries of `uid` (nobody: none).
    void setUser(const QString& uid);
    void add(const Entry& entry);

    qsizetype pendingFor(const QString& uid) const;
    // The last attempt failed: the uploads wait for a later one.
    bool waitingForServer() const { return pacer_.failures() > 0; }

    // The file store took the photo.
    std::function<void(const Entry&)> onUploaded;

private:
    void uploadNext();
    void finish(const Entry& entry, const std::optional<Failure>& error);
    void persist();

    Documents& documents_;
    Scheduler& scheduler_;
    FileStore& files_;
    QString uid_;
    QList<Entry> entries_;
    bool uploading_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    // Declared last, so it goes first: no pause ends on half-gone uploads.
    RetryPacer pacer_;
};

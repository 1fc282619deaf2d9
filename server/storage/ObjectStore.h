#pragma once

#include "storage/CommitQueue.h"

#include <chrono>

#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>

namespace kestrova::server {

class ChangeFeed;

struct ObjectMeta {
    std::string name;
    std::string blobId; // generated file name under objects/; never derived from `name`
    std::int64_t size = 0;
    std::string contentType;
    std::int64_t updatedMs = 0;
};

// The photo store. Bytes live in files with random names in the objects folder; names and
// metadata live in the database file. An upload is acknowledged after its file was synced and
// its row committed; files left behind by a crash are swept at start.
class ObjectStore {
public:
    static constexpr std::size_t maxObjectBytes = 20 * 1024 * 1024;
    static constexpr std::size_t maxNameBytes = 1024;
    static constexpr std::chrono::hours sharedSweepAge{1};
    using Reply = std::function<void(int status, std::string body)>;

    // `quotaBytes`: what all objects of one user's folder (shared/<uid>) may hold together.
    // With a `feed`, the objects folder is shared by several instances: each records its
    // changes there and follows the others', and files are swept only once older than
    // `sharedSweepAge` (another instance may be about to commit a file it just wrote).
    ObjectStore(Database& db, CommitQueue& commits, std::string objectsDir, std::int64_t quotaBytes,
                ChangeFeed* feed = nullptr);
    ~ObjectStore();

    // Splits a name at "/" after checking it: no empty segment, no "." or "..", no backslash,
    // no control character, valid UTF-8, at most 1,024 bytes. Throws ServiceError 400.
    static std::vector<std::string> validateName(std::string_view name);

    void upload(const std::string& name, const std::string& bytes, std::string contentType,
                Reply reply);
    // Removes the object `name` and every object below the folder `name`.
    void remove(const std::string& name, Reply reply);
    std::optional<ObjectMeta> find(const std::string& name) const;
    std::string readBytes(const ObjectMeta& meta) const;
    static std::string metadataJson(const ObjectMeta& meta);

    // The type an object is served with: the type it was uploaded with when that is one of the
    // photo types, else the photo type its name ends in (".jpg": JPEG), else
    // application/octet-stream. So no upload is ever served as a page or a script.
    static std::string servedContentType(std::string_view declared, std::string_view name);

private:
    std::string blobPath(const std::string& blobId) const;
    void sweepOrphans();

    CommitQueue& commits_;
    ChangeFeed* feed_;
    std::string dir_;
    std::unique_ptr<Statement> upsert_;
    std::unique_ptr<Statement> deleteOne_;
    std::unique_ptr<Statement> deleteRange_;
    std::unique_ptr<Statement> selectRange_;
    std::unique_ptr<Statement> folderSize_;
    const std::int64_t quotaBytes_;
    mutable std::shared_mutex mutex_;
    std::map<std::string, ObjectMeta> byName_;
};

} // namespace kestrova::server

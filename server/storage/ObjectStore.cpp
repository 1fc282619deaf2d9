/*
 * Keeps photo bytes in randomly named, synced files and their metadata in the `objects` table,
 * with `byName_` as the in-memory index that readers consult under `mutex_`. Construction loads
 * every row, deletes unreferenced files and, with a feed, subscribes to other instances' changes.
 * An upload first writes and syncs its file, then submits a CommitJob whose `run` checks the quota
 * and upserts the row. Only `committed` touches `byName_` and deletes replaced files; `failed`
 * deletes the new file. Removal follows the same job pattern, and reads go through `find` then
 * `readBytes`.
 */
#include "storage/ObjectStore.h"

#include "Log.h"
#include "ServiceError.h"
#include "storage/ChangeFeed.h"
#include "tree/Path.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova::server {

namespace {

using Json = nlohmann::json;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Sixteen random bytes become 32 hex characters, and the 33rd byte of `hex` holds the terminating
// NUL that sodium_bin2hex writes.
std::string newBlobId() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[33];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

bool writeFileSynced(const std::string& path, const std::string& bytes) {
    // O_EXCL makes the open fail if the file already exists, so an existing blob is never
    // overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte write counts as failure so the loop cannot spin; the partial file is
        // unlinked, so a false result leaves no file behind.
        if (n <= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // The sync happens before the caller submits the row, so a committed row points to bytes
    // already on disk; a failed sync also removes the file.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) {
        ::unlink(path.c_str());
    }
    return synced;
}

std::string errorBody(int status, const std::string& message) {
    return nlohmann::json{{"error", {{"code", status}, {"message", message}}}}.dump();
}

// A ServiceError keeps its own status and message. Any other std::exception is logged and answered
// as a generic 500, so its text never reaches the client.
void replyError(const ObjectStore::Reply& reply, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ServiceError& e) {
        reply(e.status, errorBody(e.status, e.what()));
    } catch (const std::exception& e) {
        logLine(LogLevel::Error, std::string("object store: ") + e.what());
        reply(500, errorBody(500, "Internal error"));
    }
}

} // namespace

ObjectStore::ObjectStore(Database& db, CommitQueue& commits, std::string objectsDir,
                         std::int64_t quotaBytes, ChangeFeed* feed)
    : commits_(commits)
    , feed_(feed)
    , dir_(std::move(objectsDir))
    , quotaBytes_(quotaBytes) {
    ::mkdir(dir_.c_str(), 0700);
    // Only SQLite creates the table here; on PostgreSQL the `objects` table comes from the schema
    // migrations.
    if (db.engine() == Database::Engine::Sqlite) {
        db.exec("CREATE TABLE IF NOT EXISTS objects (name TEXT PRIMARY KEY, blob_id TEXT NOT "
                "NULL, size INTEGER NOT NULL, content_type TEXT NOT NULL, updated_ms INTEGER "
                "NOT NULL)");
    }
    // The upsert replaces the blob id of an existing name. The previous id is read from `byName_`
    // in the job's `committed`, not from the database.
    upsert_ = db.prepare("INSERT INTO objects (name, blob_id, size, content_type, updated_ms) "
                         "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (name) DO UPDATE SET "
                         "blob_id = excluded.blob_id, size = excluded.size, content_type = "
                         "excluded.content_type, updated_ms = excluded.updated_ms");
    deleteOne_ = db.prepare("DELETE FROM objects WHERE name = ?1");
    deleteRange_ = db.prepare("DELETE FROM objects WHERE name >= ?1 AND name < ?2");
    // Names never end in "/", so a folder's objects are exactly the names in ["name/", "name0").
    selectRange_ =
        db.prepare("SELECT name FROM objects WHERE name = ?1 OR (name >= ?2 AND name < ?3)");
    // What a user's folder holds besides the object about to be replaced: the folder's own
    // name and everything below it.
    folderSize_ =
        db.prepare("SELECT COALESCE(SUM(size), 0) FROM objects WHERE (name = ?1 OR (name >= ?2 "
                   "AND name < ?3)) AND name != ?4");
    // Every row is loaded before `sweepOrphans`, which treats any file not named by a loaded row
    // as an orphan.
    const auto all =
        db.prepare("SELECT name, blob_id, size, content_type, updated_ms FROM objects");
    while (all->step()) {
        ObjectMeta meta{all->columnText(0), all->columnText(1), all->columnInt(2),
                        all->columnText(3), all->columnInt(4)};
        byName_[meta.name] = std::move(meta);
    }
    sweepOrphans();
    if (feed_) {
        // Applies another instance's committed upload to the index; the payload has the shape that
        // `upload` appends to the feed.
        feed_->on("object", [this](const std::string& payload) {
            const Json meta = Json::parse(payload);
            std::unique_lock lock(mutex_);
            const std::string name = meta.at("name").get<std::string>();
            byName_[name] = ObjectMeta{name, meta.at("blobId").get<std::string>(),
                                       meta.at("size").get<std::int64_t>(),
                                       meta.at("contentType").get<std::string>(),
                                       meta.at("updatedMs").get<std::int64_t>()};
        });
        feed_->on("objects_removed", [this](const std::string& payload) {
            const Json names = Json::parse(payload);
            std::unique_lock lock(mutex_);
            for (const auto& name : names) {
                byName_.erase(name.get<std::string>());
            }
        });
    }
}

ObjectStore::~ObjectStore() = default;

std::vector<std::string> ObjectStore::validateName(std::string_view name) {
    if (name.empty() || name.size() > maxNameBytes) {
        throw ServiceError(400, "Invalid object name");
    }
    if (!isValidUtf8(name)) {
        throw ServiceError(400, "Invalid object name");
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        // When no slash remains, `slash` is npos and `slash - start` wraps to a huge count, so
        // substr takes the rest of the name. Example: "a//b" yields an empty second segment and is
        // refused, and so is a trailing "/".
        const std::string_view segment = name.substr(start, slash - start);
        if (segment.empty() || segment == "." || segment == "..") {
            throw ServiceError(400, "Invalid object name");
        }
        for (const char ch : segment) {
            const auto c = static_cast<unsigned char>(ch);
            // Rejects C0 control characters, DEL and backslash in every segment.
            if (c < 0x20 || c == 0x7F || ch == '\\') {
                throw ServiceError(400, "Invalid object name");
            }
        }
        segments.emplace_back(segment);
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return segments;
}

std::string ObjectStore::blobPath(const std::string& blobId) const {
    return dir_ + "/" + blobId;
}

// Without a feed, every file not referenced by a loaded row is deleted whatever its age. With a
// feed, files younger than `sharedSweepAge` are kept, and a file whose stat fails is deleted.
void ObjectStore::sweepOrphans() {
    std::set<std::string> known;
    for (const auto& [name, meta] : byName_) {
        known.insert(meta.blobId);
    }
    DIR* dir = ::opendir(dir_.c_str());
    if (!dir) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        if (file == "." || file == ".." || known.count(file) != 0) {
            continue;
        }
        struct stat info {};
        if (feed_ && ::stat(blobPath(file).c_str(), &info) == 0 &&
            std::chrono::system_clock::now() -
                    std::chrono::system_clock::from_time_t(info.st_mtime) <
                sharedSweepAge) {
            continue;
        }
        ::unlink(blobPath(file).c_str());
    }
    ::closedir(dir);
}

void ObjectStore::upload(const std::string& name, const std::string& bytes, std::string contentType,
                         Reply reply) {
    // The size is checked before anything is written, so an oversized upload leaves no file.
    if (bytes.size() > maxObjectBytes) {
        reply(413, errorBody(413, "Object is larger than 20 MB"));
        return;
    }
    // The content type is normalized once, at upload, and stored that way.
    auto meta = std::make_shared<ObjectMeta>(
        ObjectMeta{name, newBlobId(), static_cast<std::int64_t>(bytes.size()),
                   servedContentType(contentType, name), nowMs()});
    if (!writeFileSynced(blobPath(meta->blobId), bytes)) {
        reply(500, errorBody(500, "Cannot store the object"));
        return;
    }
    auto replaced = std::make_shared<std::string>();
    CommitJob job;
    // The name is validated inside `run`, so an invalid name is refused through `failed`, which
    // also deletes the file already written.
    job.run = [this, meta] {
        // Counted inside the transaction, so uploads of the same batch count too.
        const std::vector<std::string> segments = validateName(meta->name);
        // The quota applies to the first two segments, e.g. "shared/u1/a.jpg" gives folder
        // "shared/u1" and the range ["shared/u1/", "shared/u10"). A one-segment name counts only
        // the objects below it.
        const std::string folder =
            segments.size() >= 2 ? segments[0] + "/" + segments[1] : meta->name;
        // Parameter ?4 leaves out the object being replaced, so its old size is not counted twice.
        // Example: quota 100, others 70, new size 40: 110 > 100 gives 413.
        folderSize_->bind(1, folder)
            .bind(2, folder + "/")
            .bind(3, folder + "0")
            .bind(4, meta->name);
        folderSize_->step();
        const std::int64_t others = folderSize_->columnInt(0);
        folderSize_->reset();
        if (others + meta->size > quotaBytes_) {
            throw ServiceError(413, "Storage quota exceeded");
        }
        upsert_->bind(1, meta->name)
            .bind(2, meta->blobId)
            .bind(3, meta->size)
            .bind(4, meta->contentType)
            .bind(5, meta->updatedMs)
            .run();
        if (feed_) {
            feed_->append("object", meta->name,
                          Json{{"name", meta->name},
                               {"blobId", meta->blobId},
                               {"size", meta->size},
                               {"contentType", meta->contentType},
                               {"updatedMs", meta->updatedMs}}
                              .dump());
        }
    };
    job.committed = [this, meta, replaced, reply] {
        {
            std::unique_lock lock(mutex_);
            // operator[] creates an empty entry for a new name, so `replaced` is empty and no file
            // is deleted.
            auto& slot = byName_[meta->name];
            *replaced = slot.blobId;
            slot = *meta;
        }
        // The old file is deleted after the lock is released and only once the new row has
        // committed.
        if (!replaced->empty()) {
            ::unlink(blobPath(*replaced).c_str());
        }
        reply(200, metadataJson(*meta));
    };
    job.failed = [this, meta, reply](std::exception_ptr error) {
        ::unlink(blobPath(meta->blobId).c_str());
        replyError(reply, error);
    };
    commits_.submit(std::move(job));
}

void ObjectStore::remove(const std::string& name, Reply reply) {
    auto removed = std::make_shared<std::vector<std::string>>();
    CommitJob job;
    job.run = [this, name, removed] {
        removed->clear(); // a batch may run again
        // Read from the database, which already holds uploads of this same batch.
        selectRange_->bind(1, name).bind(2, name + "/").bind(3, name + "0");
        while (selectRange_->step()) {
            removed->push_back(selectRange_->columnText(0));
        }
        selectRange_->reset();
        // Nothing matched, so the job is refused with 404 and nothing is deleted.
        if (removed->empty()) {
            throw ServiceError(404, "Not Found");
        }
        deleteOne_->bind(1, name).run();
        deleteRange_->bind(1, name + "/").bind(2, name + "0").run();
        if (feed_) {
            feed_->append("objects_removed", name, Json(*removed).dump());
        }
    };
    // Blob ids come from `byName_`, so a removed name missing from the index deletes no file,
    // though it is still counted in the reply.
    job.committed = [this, removed, reply] {
        std::vector<std::string> blobs;
        {
            std::unique_lock lock(mutex_);
            for (const auto& objectName : *removed) {
                const auto it = byName_.find(objectName);
                if (it != byName_.end()) {
                    blobs.push_back(it->second.blobId);
                    byName_.erase(it);
                }
            }
        }
        for (const auto& blob : blobs) {
            ::unlink(blobPath(blob).c_str());
        }
        reply(200, nlohmann::json{{"removed", removed->size()}}.dump());
    };
    job.failed = [reply](std::exception_ptr error) { replyError(reply, error); };
    commits_.submit(std::move(job));
}

std::optional<ObjectMeta> ObjectStore::find(const std::string& name) const {
    // Catching up first means a read sees uploads committed through other instances; a feed
    // failure becomes 503 rather than a stale answer.
    if (feed_) {
        try {
            feed_->catchUp(); // an upload through another instance a moment ago
        } catch (const std::exception& e) {
            logLine(LogLevel::Error, std::string("cannot read the change log: ") + e.what());
            throw ServiceError(503, "Storage unavailable");
        }
    }
    // Readers share the lock, while the commit callbacks and feed handlers take it exclusively.
    std::shared_lock lock(mutex_);
    const auto it = byName_.find(name);
    return it == byName_.end() ? std::nullopt : std::optional<ObjectMeta>(it->second);
}

std::string ObjectStore::readBytes(const ObjectMeta& meta) const {
    const int fd = ::open(blobPath(meta.blobId).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw ServiceError(404, "Not Found");
    }
    // Exactly `meta.size` bytes are read. End of file before that point means the file is shorter
    // than its row, which gives 500; a missing file gives 404.
    std::string bytes(static_cast<std::size_t>(meta.size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done != bytes.size()) {
        throw ServiceError(500, "Object data is damaged");
    }
    return bytes;
}

std::string ObjectStore::servedContentType(std::string_view declared, std::string_view name) {
    static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> photos = {
        {"image/jpeg", {".jpg", ".jpeg"}}, {"image/png", {".png"}},   {"image/gif", {".gif"}},
        {"image/webp", {".webp"}},         {"image/heic", {".heic"}}, {"image/heif", {".heif"}},
    };
    auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return out;
    };
    // "image/jpeg; charset=x" is image/jpeg.
    std::string type = lower(declared.substr(0, declared.find(';')));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
        type.pop_back();
    }
    const std::string file = lower(name);
    // An exact photo type wins over the name's ending.
    for (const auto& [photoType, endings] : photos) {
        if (type == photoType) {
            return std::string(photoType);
        }
    }
    for (const auto& [photoType, endings] : photos) {
        for (const auto ending : endings) {
            // The name must be longer than the ending, so a name that is only ".jpg" does not
            // match. Example: declared "text/html" with name "x.JPG" gives image/jpeg.
            if (file.size() > ending.size() &&
                file.compare(file.size() - ending.size(), ending.size(), ending) == 0) {
                return std::string(photoType);
            }
        }
    }
    return "application/octet-stream";
}

std::string ObjectStore::metadataJson(const ObjectMeta& meta) {
    // The type is recomputed from the stored values, and the time is sent under the key "updated".
    return nlohmann::json{{"name", meta.name},
                          {"size", meta.size},
                          {"contentType", servedContentType(meta.contentType, meta.name)},
                          {"updated", meta.updatedMs}}
        .dump();
}

} // namespace kestrova::server

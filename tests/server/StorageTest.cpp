// The photo store against the real server: upload, existence, download, folder delete, access
// and names.
#include "ServerProcess.h"
#include "TestAccounts.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova::test {
namespace {

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = signUpUser(http);
        friendUser = signUpUser(http);
        stranger = signUpUser(http);
    }
    HttpResult upload(const std::string& name, const std::string& bytes, const std::string& token) {
        return http.request("POST", "/storage/v0/o?name=" + encodeComponent(name), bytes,
                            {{"Authorization", "Bearer " + token}, {"Content-Type", "image/jpeg"}});
    }
    static std::string object(const std::string& name, const std::string& query = "") {
        return "/storage/v0/o/" + encodeComponent(name) + query;
    }
    std::string photo(const std::string& file) const {
        return "shared/" + owner.uid + "/" + owner.uid + "_" + file;
    }

    TempDir dir;
    ServerProcess server{dir.path() + "/data"};
    HttpClient http{server.port()};
    TestUser owner, friendUser, stranger;
};

TEST_F(StorageTest, UploadExistenceDownload) {
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 % 256);
    }
    const std::string name = photo("1702474839.123456.jpg");
    EXPECT_EQ(http.get(object(name), owner.idToken).status, 404);
    const auto uploaded = upload(name, bytes, owner.idToken);
    ASSERT_EQ(uploaded.status, 200) << uploaded.body;
    EXPECT_EQ(uploaded.json()["name"], name);
    EXPECT_EQ(uploaded.json()["size"], bytes.size());

    const auto meta = http.get(object(name), owner.idToken);
    ASSERT_EQ(meta.status, 200);
    EXPECT_EQ(meta.json()["contentType"], "image/jpeg");
    const auto media = http.get(object(name, "?alt=media"), owner.idToken);
    ASSERT_EQ(media.status, 200);
    EXPECT_EQ(media.headers.at("content-type"), "image/jpeg");
    EXPECT_TRUE(media.body == bytes);
    // The same object through ?auth= and with raw slashes in the path.
    EXPECT_EQ(http.get("/storage/v0/o/" + name + "?alt=media&auth=" + owner.idToken).body.size(),
              bytes.size());
    // Stored under a generated name, never under the object's own name.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().string().find("1702474839"), std::string::npos) << entry.path();
    }
}

TEST_F(StorageTest, ReadsFollowConnectionsWritesOnlyTheOwner) {
    const std::string name = photo("a.jpg");
    ASSERT_EQ(upload(name, "jpeg", owner.idToken).status, 200);
    EXPECT_EQ(upload(name, "evil", friendUser.idToken).status, 403);
    EXPECT_EQ(upload("shared/" + friendUser.uid + "/x.jpg", "x", owner.idToken).status, 403);
    EXPECT_EQ(upload("elsewhere/x.jpg", "x", owner.idToken).status, 403);
    EXPECT_EQ(http.request("POST", "/storage/v0/o?name=" + encodeComponent(name), "x").status, 401);

    EXPECT_EQ(http.get(object(name), friendUser.idToken).status, 403);
    // The owner keeps a record of the friend: the friend may now read the owner's photos.
    const std::string record = "/db/connections/" + owner.uid + "/" + friendUser.uid + ".json";
    ASSERT_EQ(http.put(record,
                       Json{{"status", "approved"},
                            {"user_to", friendUser.uid},
                            {"user_to_mail", friendUser.email}}
                           .dump(),
                       owner.idToken)
                  .status,
              200);
    EXPECT_EQ(http.get(object(name, "?alt=media"), friendUser.idToken).body, "jpeg");
    EXPECT_EQ(http.get(object(name), stranger.idToken).status, 403);
    EXPECT_EQ(http.del(object(name), friendUser.idToken).status, 403);
    EXPECT_EQ(http.get(object(name, "?alt=media"), owner.idToken).body, "jpeg");
}

TEST_F(StorageTest, DeletingAFolderRemovesEverythingBelowIt) {
    const std::string folder = "shared/" + owner.uid;
    for (const char* file : {"a.jpg", "sub/c.jpg", "sub/deeper/d.jpg", "subway.jpg"}) {
        ASSERT_EQ(upload(folder + "/" + file, file, owner.idToken).status, 200);
    }
    // "sub" holds two objects; "subway.jpg" merely starts with the same letters and stays.
    const auto sub = http.del(object(folder + "/sub"), owner.idToken);
    ASSERT_EQ(sub.status, 200) << sub.body;
    EXPECT_EQ(sub.json()["removed"], 2);
    EXPECT_EQ(http.get(object(folder + "/sub/c.jpg"), owner.idToken).status, 404);
    EXPECT_EQ(http.get(object(folder + "/subway.jpg"), owner.idToken).status, 200);

    const auto all = http.del(object(folder), owner.idToken);
    ASSERT_EQ(all.status, 200) << all.body;
    EXPECT_EQ(all.json()["removed"], 2);
    for (const char* file : {"a.jpg", "subway.jpg"}) {
        EXPECT_EQ(http.get(object(folder + "/" + file), owner.idToken).status, 404) << file;
    }
    EXPECT_EQ(http.del(object(folder), owner.idToken).status, 404);
    // No file is left behind in the data folder.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/data/objects")) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 0u);
}

TEST_F(StorageTest, InvalidNamesAreRefused) {
    const std::string base = "shared/" + owner.uid + "/";
    const std::vector<std::string> names = {
        "",
        base,              // ends in an empty segment
        base + "a//b.jpg", // empty segment
        base + "./a.jpg",  // "."
        base + "../" + owner.uid + "/a.jpg",
        base + "a\\b.jpg",  // backslash
        base + "a\x01.jpg", // control character
        base + "a\x7f.jpg",
        base + std::string("\xc3\x28", 2), // not UTF-8
        base + std::string(1025, 'n'),     // over 1,024 bytes
    };
    for (const auto& name : names) {
        const auto result = upload(name, "x", owner.idToken);
        EXPECT_EQ(result.status, 400) << "name: " << name.substr(0, 60) << " → " << result.body;
        if (!name.empty()) {
            EXPECT_EQ(http.get(object(name), owner.idToken).status, 400) << name.substr(0, 60);
        }
    }
    EXPECT_EQ(upload(base + std::string(1024 - base.size(), 'n'), "x", owner.idToken).status, 200);
}

TEST_F(StorageTest, UploadsAboveTwentyMegabytesAreRefused) {
    const std::string name = photo("big.jpg");
    EXPECT_EQ(upload(name, std::string(20 * 1024 * 1024 + 1, 'b'), owner.idToken).status, 413);
    EXPECT_EQ(http.get(object(name), owner.idToken).status, 404);
    EXPECT_EQ(upload(name, std::string(20 * 1024 * 1024, 'b'), owner.idToken).status, 200);
}

TEST_F(StorageTest, PhotosAreServedAsPhotosNeverAsPages) {
    struct Case {
        std::string file;
        std::string uploadedAs;
        std::string servedAs;
    };
    const std::vector<Case> cases = {
        {"1.jpg", "image/jpeg", "image/jpeg"},
        {"2.jpg", "text/html", "image/jpeg"},
        {"3.jpg", "", "image/jpeg"},
        {"4.png", "image/png", "image/png"},
        {"5.jpg", "IMAGE/PNG; q=1", "image/png"},
        {"page.html", "text/html; charset=utf-8", "application/octet-stream"},
        {"drawing.svg", "image/svg+xml", "application/octet-stream"},
        {"x", "application/javascript", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        const std::string name = photo(c.file);
        Headers headers = {{"Authorization", "Bearer " + owner.idToken}};
        if (!c.uploadedAs.empty()) {
            headers.emplace_back("Content-Type", c.uploadedAs);
        }
        const auto uploaded = http.request("POST", "/storage/v0/o?name=" + encodeComponent(name),
                                           "<script>x</script>", headers);
        ASSERT_EQ(uploaded.status, 200) << c.file << ": " << uploaded.body;
        EXPECT_EQ(uploaded.json()["contentType"], c.servedAs) << c.file;
        const auto media = http.get(object(name, "?alt=media"), owner.idToken);
        EXPECT_EQ(media.headers.at("content-type"), c.servedAs) << c.file;
        EXPECT_EQ(media.headers.at("x-content-type-options"), "nosniff") << c.file;
    }
}

TEST(StorageQuotaTest, EachUsersPhotosHaveAQuota) {
    TempDir dir;
    ServerProcess server(dir.path() + "/data", {"--storage-quota-mb", "1"});
    HttpClient http(server.port());
    const TestUser owner = signUpUser(http);
    const TestUser other = signUpUser(http);
    auto upload = [&](const TestUser& who, const std::string& file, std::size_t bytes) {
        return http.request(
            "POST", "/storage/v0/o?name=" + encodeComponent("shared/" + who.uid + "/" + file),
            std::string(bytes, 'p'),
            {{"Authorization", "Bearer " + who.idToken}, {"Content-Type", "image/jpeg"}});
    };
    const std::size_t kb = 1024;
    ASSERT_EQ(upload(owner, "a.jpg", 600 * kb).status, 200);
    const auto over = upload(owner, "b.jpg", 500 * kb);
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(over.errorMessage(), "Storage quota exceeded");
    // A replacement counts instead of the object it replaces.
    EXPECT_EQ(upload(owner, "a.jpg", 900 * kb).status, 200);
    EXPECT_EQ(upload(owner, "b.jpg", 100 * kb).status, 200);
    // Each user has a quota of its own.
    EXPECT_EQ(upload(other, "a.jpg", 900 * kb).status, 200);
    // Deleting makes room again.
    ASSERT_EQ(http.del("/storage/v0/o/" + encodeComponent("shared/" + owner.uid + "/a.jpg"),
                       owner.idToken)
                  .status,
              200);
    EXPECT_EQ(upload(owner, "c.jpg", 800 * kb).status, 200);
}

TEST_F(StorageTest, ObjectsSurviveARestart) {
    const std::string name = photo("keep.jpg");
    ASSERT_EQ(upload(name, "kept bytes", owner.idToken).status, 200);
    server.restart();
    HttpClient after(server.port());
    EXPECT_EQ(after.get(object(name, "?alt=media"), owner.idToken).body, "kept bytes");
}

} // namespace
} // namespace kestrova::test

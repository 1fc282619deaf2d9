// Durability: kill -9 the server while clients write, restart it, and find every acknowledged
// write.
#include "ServerProcess.h"
#include "TestAccounts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace kestrova::test {
namespace {

// Eight threads write increasing integers under w<w>/k<i> until stopped. Once 300 writes are
// acknowledged, the server is killed, and after a restart every recorded path must hold its value.
TEST(DurabilityTest, EveryAcknowledgedWriteSurvivesKillNine) {
    TempDir dir;
    ServerProcess server(dir.path() + "/data");
    HttpClient http(server.port());
    const TestUser user = signUpUser(http);

    constexpr int writers = 8;
    std::atomic<bool> stop{false};
    std::atomic<int> acknowledged{0};
    std::mutex mutex;
    // Guarded by mutex, and read by the main thread only after every writer has joined.
    std::vector<std::pair<std::string, int>> confirmed; // path below the user's node, value
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; !stop; ++i) {
                const std::string path = "w" + std::to_string(w) + "/k" + std::to_string(i);
                HttpResult result;
                try {
                    result = http.put("/db/backups/" + user.uid + "/" + path + ".json",
                                      std::to_string(i), user.idToken);
                } catch (const std::exception&) {
                    // A write that failed on the connection is never recorded, so only writes
                    // answered with 200 are checked.
                    return; // the server is gone
                }
                if (result.status != 200) {
                    return;
                }
                std::lock_guard lock(mutex);
                confirmed.emplace_back(path, i);
                // acknowledged is atomic, so the main thread can poll it in a loop without taking
                // the mutex.
                ++acknowledged;
            }
        });
    }
    // Kill while the writers are busy, once a fair number of writes are through.
    while (acknowledged < 300) {
        std::this_thread::yield();
    }
    // The kill comes before stop, so writes are still in flight when the server dies.
    server.kill();
    stop = true;
    for (auto& t : threads) {
        t.join();
    }
    ASSERT_GE(confirmed.size(), 300u);

    server.restart();
    HttpClient after(server.port());
    const Json all = after.get("/db/backups/" + user.uid + ".json", user.idToken).json();
    ASSERT_TRUE(all.is_object());
    std::size_t missing = 0;
    for (const auto& [path, value] : confirmed) {
        // A path such as "w3/k17" splits into the folder "w3" and the key "k17".
        const auto slash = path.find('/');
        const Json& folder = all.value(path.substr(0, slash), Json());
        const Json stored =
            folder.is_object() ? folder.value(path.substr(slash + 1), Json()) : Json();
        // A missing folder or key gives null, which never equals the integer written, so it counts
        // as missing.
        if (stored != value) {
            ++missing;
        }
    }
    EXPECT_EQ(missing, 0u) << "of " << confirmed.size() << " acknowledged writes";
}

} // namespace
} // namespace kestrova::test
